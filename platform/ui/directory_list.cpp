/*
 * Shows the folders of the file system in a tree view whose current index is the chosen folder, so
 * no separate copy of the path is kept. A move of the current index by the user calls OnChange,
 * while setDirectory moves it with signals blocked.
 */
#include "platform/ui/directory_list.h"

#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QDir>
#include <QFileSystemModel>
#include <QTreeView>

namespace {

QTreeView* tree(const TDirectoryListBox& list) { return static_cast<QTreeView*>(list.widget()); }
QFileSystemModel* folders(const TDirectoryListBox& list)
{
    return static_cast<QFileSystemModel*>(tree(list)->model());
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(TWinControl& parent) : TWinControl(new QTreeView(parent.widget()), &parent, true)
{
    setDefaultColor(clWindow);
    QTreeView* view = tree(*this);
    widget()->resize(145, 97);
    auto* model = new QFileSystemModel(view);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // The model reads the file system from the root path on, so it is set before the view looks up
    // folders.
    model->setRootPath(QDir::rootPath());
    view->setModel(model);
    view->setHeaderHidden(true);
    // Column 0 holds the names; the file details after it are hidden.
    for (int column = 1; column < model->columnCount(); ++column)
        view->hideColumn(column);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, [this] { callHandler(OnChange); });
    setDirectory(fromQString(QDir::currentPath()));
}

std::string TDirectoryListBox::directory() const
{
    return fromQString(folders(*this)->filePath(tree(*this)->currentIndex()));
}

bool TDirectoryListBox::setDirectory(std::string_view directory)
{
    // A relative path is resolved against the current directory.
    QString path = QDir(toQString(directory)).absolutePath();
    if (!QDir(path).exists())
        return false;
    QModelIndex index = folders(*this)->index(path);
    if (!index.isValid())
        return false;
    QTreeView* view = tree(*this);
    QSignalBlocker quiet(view->selectionModel());
    view->setCurrentIndex(index);
    view->scrollTo(index);
    return true;
}
