/*
 * Lets the user arrange a form's named controls and keeps the arrangement in the local database,
 * one row for each control and one for the window's size. addFields registers the controls and
 * must run before applyRows, which puts stored rows on them, and insertRows, which writes them;
 * both walk the same list. Saving removes the old rows before adding new ones, and resetting only
 * removes them. The font, colour, visibility and text commands share currentControl, the control
 * last selected in the designer.
 */
#include "client/printing/field_layout_form.h"

#include <QPoint>
#include <QWidget>

#include <map>

#include "client/printing/layout_font.h"
#include "client/printing/layout_page.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "tables/local_layout.h"

TFieldLayoutForm::TFieldLayoutForm(TForm* owner, const char* windowName)
    : TForm(owner), menuBar(*this), formMenuButton(menuBar), editMenuButton(menuBar), SetValue1(formMenu),
      SetPosition1(formMenu), Save1(formMenu), Print1(formMenu), Reset1(formMenu), Close1(formMenu),
      Font1(editMenu), Color1(editMenu), Visible1(editMenu), Delete1(editMenu), text1(editMenu),
      ActionList1(*this), saveAction(ActionList1), printAction(ActionList1), closeAction(ActionList1),
      fontAction(ActionList1), visibleAction(ActionList1), invisibleAction(ActionList1), textAction(ActionList1),
      name(windowName)
{
    placeControls({
        {menuBar, 0, 0, 800, 28},
        {formMenuButton, 4, 2, 80, 24, "&Form"},
        {editMenuButton, 88, 2, 80, 24, "Edit"},
    });
    menuBar.setAlign(alTop);
    menuBar.setBevelOuter(bvNone);
    // The button is 24 high, so the point (0, 24) of the button opens the menu right below it.
    formMenuButton.OnClick = [this] { formMenu.popup(formMenuButton.widget()->mapToGlobal(QPoint(0, 24))); };
    editMenuButton.OnClick = [this] { editMenu.popup(editMenuButton.widget()->mapToGlobal(QPoint(0, 24))); };

    // The part of a caption after the tab only displays the key; the actions set up below make the
    // keys work, so a changed key must be changed in both places.
    const struct {
        TMenuItem& item;
        const char* caption;
        void (TFieldLayoutForm::*handler)();
    } items[] = {
        {SetValue1, "Value Setting", &TFieldLayoutForm::SetValue1Click},
        {SetPosition1, "Position and Font Setting", &TFieldLayoutForm::SetPosition1Click},
        {Save1, "&Save\tF4", &TFieldLayoutForm::Save1Click},
        {Print1, "&Print\tF5", &TFieldLayoutForm::Print1Click},
        {Reset1, "Reset", &TFieldLayoutForm::Reset1Click},
        {Close1, "&Close\tEsc", &TFieldLayoutForm::Close1Click},
        {Font1, "Font\tCtrl+F", &TFieldLayoutForm::Font1Click},
        {Color1, "Color", &TFieldLayoutForm::Color1Click},
        {Visible1, "Visible\tIns", &TFieldLayoutForm::Visible1Click},
        {Delete1, "Invisible\tDel", &TFieldLayoutForm::Delete1Click},
        {text1, "Text\tCtrl+T", &TFieldLayoutForm::textClick},
    };
    for (const auto& i : items) {
        i.item.setCaption(i.caption);
        // The handler is captured by value because the table exists only while the constructor
        // runs.
        i.item.OnClick = [this, handler = i.handler] { (this->*handler)(); };
    }
    // The menus' short-cuts.
    setActions(*this, {
        {saveAction, "", vkF4, &TFieldLayoutForm::Save1Click},
        {printAction, "", vkF5, &TFieldLayoutForm::Print1Click},
        {closeAction, "", vkEscape, &TFieldLayoutForm::Close1Click},
        {fontAction, "", shortCut('F', ssCtrl), &TFieldLayoutForm::Font1Click},
        {visibleAction, "", vkInsert, &TFieldLayoutForm::Visible1Click},
        {invisibleAction, "", vkDelete, &TFieldLayoutForm::Delete1Click},
        {textAction, "", shortCut('T', ssCtrl), &TFieldLayoutForm::textClick},
    });
    FormDesigner1.OnSelectControl = [this](TControl& control) { FormDesigner1SelectControl(control); };
}

// Only the pointers are kept, so the controls must live as long as the form uses its list. The
// names are the keys of the stored rows: renaming one cuts it off from layouts already saved.
void TFieldLayoutForm::addFields(std::initializer_list<std::pair<TControl*, const char*>> named)
{
    for (const auto& [control, fieldName] : named) {
        fields.emplace_back(fieldName, control);
        FormDesigner1.addControl(*control);
    }
}

// Returns the first control of that name, or null for an unknown name.
TControl* TFieldLayoutForm::field(const std::string& fieldName) const
{
    for (const auto& [n, control] : fields)
        if (n == fieldName)
            return control;
    return nullptr;
}

// Switching the designer off does not clear currentControl, so the menu commands still act on the
// control selected before.
void TFieldLayoutForm::SetValue1Click() { FormDesigner1.setActive(false); }
void TFieldLayoutForm::SetPosition1Click() { FormDesigner1.setActive(true); }

void TFieldLayoutForm::Save1Click()
{
    // The lock is taken before the removal, so that the removal and the new rows come under the
    // same lock.
    localDatabase.lock();
    // The old rows must go first: insertRows only adds, and applyRows keeps the first row it meets
    // for a field, so a leftover row could win over the new one.
    removeLayout();
    saveLayout();
    setModalResult(mrOk);
}

void TFieldLayoutForm::Reset1Click()
{
    if (!askYesNo("這功能返回最初系統的預設, 確定嗎?", this))
        return;
    // Only the stored rows are removed; the controls on screen stay as they are. Without rows,
    // applyRows leaves the design's own values in place the next time it runs. The result is mrOk,
    // as after a save.
    localDatabase.lock();
    removeLayout();
    setModalResult(mrOk);
}

void TFieldLayoutForm::Close1Click() { setModalResult(mrCancel); }

void TFieldLayoutForm::FormDesigner1SelectControl(TControl& control) { currentControl = &control; }

namespace {

// The kinds that carry a font and a text. applyRows and insertRows treat a text kind that is
// neither TLabel nor TALEdit as a TMemo, so a kind added here needs its own branch in both, or it
// would be cast to the wrong class.
bool isText(const std::string& kind) { return kind == "TLabel" || kind == "TALEdit" || kind == "TMemo"; }

}  // namespace

void TFieldLayoutForm::Font1Click()
{
    // Nothing is selected at first, so the pointer is tested before its class. Shapes, panels and
    // images are passed over.
    if (currentControl && isText(currentControl->className()))
        chooseControlFont(FontDialog1, *currentControl, this);
}

void TFieldLayoutForm::Color1Click()
{
    if (!currentControl)
        return;
    const std::string kind = currentControl->className();
    // For text the command changes the colour of the letters, not of the background; for a shape
    // it changes the brush. Other kinds, such as TPanel, are left alone.
    if (isText(kind)) {
        ColorDialog1.color = currentControl->fontColor();
        if (ColorDialog1.execute(this))
            currentControl->setFontColor(ColorDialog1.color);
    } else if (kind == "TShape") {
        auto& shape = static_cast<TShape&>(*currentControl);
        ColorDialog1.color = shape.brush().color;
        if (ColorDialog1.execute(this)) {
            // The brush is copied, changed and set back, so its other properties are kept.
            TBrush brush = shape.brush();
            brush.color = ColorDialog1.color;
            shape.setBrush(brush);
        }
    }
}

void TFieldLayoutForm::Visible1Click()
{
    if (currentControl)
        currentControl->setVisible(true);
}

void TFieldLayoutForm::Delete1Click()
{
    // The hidden control stays the current one, so Visible can bring it back without selecting it
    // again.
    if (currentControl)
        currentControl->setVisible(false);
}

void TFieldLayoutForm::textClick()
{
    if (!currentControl)
        return;
    // The control is shown before the class test and the question, so it becomes visible even if
    // it is no label or the input is given up.
    currentControl->setVisible(true);
    if (currentControl->className() != "TLabel")
        return;
    auto& label = static_cast<TLabel&>(*currentControl);
    std::string caption = label.caption();
    if (askInput("輸入新的字串:", caption, this, false))
        label.setCaption(caption);
}

namespace {

// What a stored row holds, kept apart from the cursor's buffer.
struct TStoredField {
    int32_t Top, Left, Width, Height, FontColor, Color;
    // Font holds raw bytes: a font record for the text kinds, a picture for TImage.
    std::string Font, value;
    bool Visible;
};

}  // namespace

// Works in three steps: copy the form's rows into a map, end the read with a commit, then go
// through the registered controls. A control without a row keeps its design, as does one added
// after the layout was saved.
template <class Row>
void TFieldLayoutForm::applyRows()
{
    std::map<std::string, TStoredField> byField;
    {
        // The inner block ends the cursor before the commit that follows; the map holds its own
        // copies and outlives it.
        dbCursor<Row> rows;
        const std::string condition = "formName='" + name + "'";
        // A nonzero result means the cursor already stands on the first row, hence the loop that
        // tests at its end. With no rows the map stays empty.
        if (rows.selectByCondition(condition.c_str()) != 0) {
            do {
                // The first row of a field counts, as a look-up by name finds it.
                if (byField.count(rows->fieldName))
                    continue;
                const Row& row = *rows.get();
                // The values follow the member order of TStoredField, Top before Left. The font
                // bytes are copied by length because they can contain zeros.
                byField.emplace(row.fieldName,
                                TStoredField{row.Top, row.Left, row.Width, row.Height, row.FontColor, row.Color,
                                             std::string(reinterpret_cast<const char*>(row.Font.data()),
                                                         row.Font.length()),
                                             row.value, row.Visible});
            } while (rows.next() != nullptr);
        }
    }
    localDatabase.commit();
    // The window's own row carries the form's name as its field name. Only its size is used; the
    // window stays where it is.
    if (auto own = byField.find(name); own != byField.end())
        setBounds(left(), top(), own->second.Width, own->second.Height);
    for (const auto& [fieldName, control] : fields) {
        auto found = byField.find(fieldName);
        if (found == byField.end())
            continue;
        const TStoredField& row = found->second;
        const std::string kind = control->className();
        // Here Left comes before Top, the reverse of the stored order.
        control->setBounds(row.Left, row.Top, row.Width, row.Height);
        if (isText(kind)) {
            // A font record that is not one leaves the design's font.
            TFont font = control->font();
            if (fontFromLogFont(row.Font, font))
                control->setFont(font);
            // The cast keeps the 32 bits as stored: -16777208 becomes 0xFF000008.
            control->setFontColor(TColor(uint32_t(row.FontColor)));
            control->setColor(TColor(uint32_t(row.Color)));
            if (kind == "TLabel")
                static_cast<TLabel*>(control)->setCaption(row.value);
            else if (kind == "TALEdit")
                static_cast<TALEdit*>(control)->setText(row.value);
            else
                static_cast<TMemo*>(control)->setText(row.value);
        } else if (kind == "TShape") {
            auto* shape = static_cast<TShape*>(control);
            TBrush brush = shape->brush();
            brush.color = TColor(uint32_t(row.Color));
            shape->setBrush(brush);
        } else if (kind == "TPanel") {
            control->setColor(TColor(uint32_t(row.Color)));
        } else if (kind == "TImage" && !row.Font.empty()) {
            // Bytes that do not load as a picture leave the design's picture, as an empty column
            // does.
            TPicture picture;
            if (picture.loadFromBytes(row.Font))
                static_cast<TImage*>(control)->setPicture(picture);
        }
        // Visibility is applied to every kind, including those without a branch above.
        control->setVisible(row.Visible);
    }
}

template <class Row>
void TFieldLayoutForm::insertRows()
{
    // Frees the strings of an earlier save. The rows below only point into this pool, so it must
    // not be reset again until they are inserted.
    texts.reset();
    for (const auto& [fieldName, control] : fields) {
        // Starting from an empty row leaves the columns a kind does not use at zero or null.
        Row row{};
        row.formName = texts.copyString(name.c_str());
        row.fieldName = texts.copyString(fieldName.c_str());
        row.Top = control->top();
        row.Left = control->left();
        row.Width = control->width();
        row.Height = control->height();
        row.Visible = control->visible();
        const std::string kind = control->className();
        // These branches mirror those of applyRows: what is stored for a kind here must be read
        // back for the same kind there.
        if (isText(kind)) {
            storeLayoutFont(row.Font, control->font());
            row.FontColor = int32_t(control->fontColor());
            row.Color = int32_t(control->color());
            std::string value = kind == "TLabel"    ? static_cast<TLabel*>(control)->caption()
                                : kind == "TALEdit" ? static_cast<TALEdit*>(control)->text()
                                                    : memoText(*static_cast<TMemo*>(control));
            row.value = texts.copyString(value.c_str());
        } else if (kind == "TShape") {
            row.Color = int32_t(static_cast<TShape*>(control)->brush().color);
        } else if (kind == "TPanel") {
            row.Color = int32_t(control->color());
        } else if (kind == "TImage") {
            storeLayoutPicture(row.Font, static_cast<TImage*>(control)->picture());
        }
        insert(row);
    }
    // The window's row uses the form's name for both keys, which is how applyRows finds it. No
    // position is stored, so Top and Left stay 0.
    Row own{};
    own.formName = texts.copyString(name.c_str());
    own.fieldName = own.formName;
    own.Width = width();
    own.Height = height();
    own.Visible = true;
    insert(own);
}

template <class Row>
void TFieldLayoutForm::removeRows()
{
    // The cursor is opened for update because its rows are deleted. The condition matches all rows
    // of this form, the window's own included, and leaves those of other forms in the table.
    dbCursor<Row> rows(dbCursorForUpdate);
    const std::string condition = "formName='" + name + "'";
    if (rows.selectByCondition(condition.c_str()) != 0)
        rows.removeSelected();
}

// The template bodies stand in this source file, so other files can link only to the record types
// instantiated here. A further record type needs its own three lines.
template void TFieldLayoutForm::applyRows<FieldRecord>();
template void TFieldLayoutForm::insertRows<FieldRecord>();
template void TFieldLayoutForm::removeRows<FieldRecord>();
template void TFieldLayoutForm::applyRows<FieldRecordCard>();
template void TFieldLayoutForm::insertRows<FieldRecordCard>();
template void TFieldLayoutForm::removeRows<FieldRecordCard>();
