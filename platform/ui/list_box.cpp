/*
 * Shows lists of texts in a QListWidget and passes the user's choices and ticks on to the
 * handlers. The widget owns the items, and the list box itself keeps only the row height. Changes
 * made by the program stay silent: the plain list blocks the widget's signals, while the check
 * list raises a flag that its own signal handler tests.
 */
#include "platform/ui/list_box.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QListWidget>

namespace {

QListWidget* list(const TListBox& box) { return static_cast<QListWidget*>(box.widget()); }

}  // namespace

TListBox::TListBox(TWinControl& parent) : TWinControl(new QListWidget(parent.widget()), &parent, true)
{
    setDefaultColor(clWindow);
    widget()->resize(121, 97);
    QListWidget* items = list(*this);
    // Row -1 means that no item is current any more, which does not count as a choice.
    QObject::connect(items, &QListWidget::currentRowChanged, [this](int row) {
        if (row >= 0)
            callHandler(OnClick);
    });
    QObject::connect(items, &QListWidget::itemDoubleClicked, [this] { callHandler(OnDblClick); });
}

int TListBox::itemCount() const { return list(*this)->count(); }

std::string TListBox::item(int index) const
{
    QListWidgetItem* entry = list(*this)->item(index);
    return entry ? fromQString(entry->text()) : std::string();
}

void TListBox::addItem(std::string_view item)
{
    // Constructing the item with the list as its parent appends it and hands over its ownership.
    auto* entry = new QListWidgetItem(toQString(item), list(*this));
    entry->setSizeHint(QSize(0, lineHeight));
}

void TListBox::clearItems()
{
    // Clearing takes the current row away, and the signals of that are not the user's doing.
    QSignalBlocker quiet(list(*this));
    list(*this)->clear();
}
int TListBox::itemIndex() const { return list(*this)->currentRow(); }

void TListBox::setItemIndex(int index)
{
    // Keeps OnClick for the user's choice alone.
    QSignalBlocker quiet(list(*this));
    list(*this)->setCurrentRow(index);
}

void TListBox::setItemHeight(int height)
{
    // Kept for items added later; those already present are changed one by one.
    lineHeight = height;
    for (int i = 0; i < itemCount(); ++i)
        list(*this)->item(i)->setSizeHint(QSize(0, height));
}

TCheckListBox::TCheckListBox(TWinControl& parent) : TListBox(parent)
{
    // An item remembers its tick, so that only a change of the tick counts as a click on it.
    QObject::connect(list(*this), &QListWidget::itemChanged, [this](QListWidgetItem* entry) {
        bool ticked = entry->checkState() == Qt::Checked;
        // itemChanged also comes for changes of text, flags or size. An item with no remembered
        // tick reads as false, which matches a new, unticked item.
        if (entry->data(Qt::UserRole).toBool() == ticked)
            return;
        // This raises itemChanged again, but the nested call finds both values equal and returns.
        // It is stored for the program's changes too, so the next click compares with the right
        // state.
        entry->setData(Qt::UserRole, ticked);
        if (!settingCheck) {
            userChanged();
            callHandler(OnClickCheck);
        }
    });
    // Runs while addItem() is still constructing the item, so each new row gets its check box
    // without addItem() knowing of it.
    QObject::connect(list(*this)->model(), &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int first, int last) {
                         settingCheck = true;
                         for (int i = first; i <= last; ++i) {
                             QListWidgetItem* entry = list(*this)->item(i);
                             entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
                             entry->setCheckState(Qt::Unchecked);
                         }
                         settingCheck = false;
                     });
}

bool TCheckListBox::checked(int index) const
{
    QListWidgetItem* entry = list(*this)->item(index);
    return entry && entry->checkState() == Qt::Checked;
}

void TCheckListBox::setChecked(int index, bool checked)
{
    QListWidgetItem* entry = list(*this)->item(index);
    if (!entry)
        return;
    // setCheckState() raises itemChanged before it returns, so the flag need only stand around the
    // call.
    settingCheck = true;
    entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    settingCheck = false;
}
