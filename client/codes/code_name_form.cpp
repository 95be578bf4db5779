/*
 * Edits one record's name and code in a dialog whose captions come from a TCodeNameKind. The
 * record's texts go in through recordToForm, and formToRecord hands out copies held by the
 * dialog's pool. Saving closes the dialog with OK only when the virtual nameAccepted agrees, which
 * is how the pick-up time dialog puts in a stricter check.
 */
#include "client/codes/code_name_form.h"

#include "client/codes/code_help.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/time_text.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"

TCodeNameForm::TCodeNameForm(TForm* owner, const TCodeNameKind& kind)
    : TForm(owner), nameLabel(*this), name(*this), idLabel(*this), id(*this), saveButton(*this),
      cancelButton(*this), helpButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption(kind.caption);
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontName("細明體");
    setFontHeight(16);
    setClientWidth(420);
    setClientHeight(150);

    placeFields({.labelWidth = 130}, {
        {nameLabel, kind.nameCaption, name, 10, 14, 260},
        {idLabel, "代嗎:", id, 10, 50, 160},
    });
    id.setCharCase(ecUpperCase);
    // Both edits share one handler, and the edit is passed along so that it knows where to move on
    // from.
    name.OnKeyPress = [this](char& key) { nameKeyPress(name, key); };
    id.OnKeyPress = [this](char& key) { nameKeyPress(id, key); };

    setActions(*this, {
        {saveAction, "儲存 F4", vkF4, &TCodeNameForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TCodeNameForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TCodeNameForm::helpActionExecute, &helpButton},
    });
    placeControls({
        {saveButton, 10, 100, 120, 38},
        {cancelButton, 140, 100, 120, 38},
        {helpButton, 270, 100, 120, 38},
    });
    // The code is typed before the dialog is saved.
    setTabOrders({&name, &id, &saveButton, &cancelButton, &helpButton});
}

void TCodeNameForm::recordToForm(const char* recordName, const char* recordId)
{
    name.setText(recordName);
    id.setText(recordId);
}

// Nothing here rewinds the pool, so a repeated call adds new copies and the pointers of an earlier
// call stay valid. The dialog must outlive the use of the record.
void TCodeNameForm::formToRecord(const char*& recordName, const char*& recordId)
{
    recordName = pool.copyString(name.text().c_str());
    recordId = pool.copyString(id.text().c_str());
}

bool TCodeNameForm::nameAccepted()
{
    // Trimming serves the check alone: " A " passes and formToRecord copies it with its blanks.
    if (!trimmedText(name.text()).empty())
        return true;
    showMessageBox("請輸名稱.", this);
    return false;
}

void TCodeNameForm::saveActionExecute()
{
    if (nameAccepted())
        setModalResult(mrOk);
}

void TCodeNameForm::cancelActionExecute() { setModalResult(mrCancel); }

void TCodeNameForm::helpActionExecute() { openProgramPage("client_help/other.htm"); }

void TCodeNameForm::nameKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    // Clears the key so that the edit does not process Enter as well.
    key = 0;
    selectNext(field);
}

// The kind is a temporary that ends with the constructor call, which works because the base only
// reads it there and keeps no reference.
TProductColorForm::TProductColorForm(TForm* owner) : TCodeNameForm(owner, {"顏色表格", "名稱:"}) {}
TProductBrandForm::TProductBrandForm(TForm* owner) : TCodeNameForm(owner, {"牌子輸入表格", "名稱:"}) {}
TProductInstructionForm::TProductInstructionForm(TForm* owner) : TCodeNameForm(owner, {"洗衣提示輸入表格", "名稱:"}) {}
TProductPartForm::TProductPartForm(TForm* owner) : TCodeNameForm(owner, {"配件輸入表格", "名稱:"}) {}
TProductRemarkForm::TProductRemarkForm(TForm* owner) : TCodeNameForm(owner, {"貨品備註輸入表格", "名稱:"}) {}
TSurnameForm::TSurnameForm(TForm* owner) : TCodeNameForm(owner, {"輸入表格", "名稱:"}) {}

// Makes room for a third row: the buttons move from 100 down to 136 and the height grows from 150
// to 186, both by 36, the distance between the rows.
TAddressForm::TAddressForm(TForm* owner)
    : TCodeNameForm(owner, {"輸入大廈表格", "名稱:"}), courtLabel(*this), court(*this)
{
    placeFields({.labelWidth = 130}, {{courtLabel, "屋苑:", court, 10, 86, 260}});
    // A list without free typing, so the choice is always one of the courts filled in by the
    // opener.
    court.setStyle(csDropDownList);
    court.setTabOrder(5);  // after the buttons
    placeControls({
        {saveButton, 10, 136, 120, 38},
        {cancelButton, 140, 136, 120, 38},
        {helpButton, 270, 136, 120, 38},
    });
    setClientHeight(186);
}

TTakeTimeForm::TTakeTimeForm(TForm* owner) : TCodeNameForm(owner, {"取衣時間表格", "取衣時間HH:MM:"}) {}

// A pick-up time is a time of the day, typed with blanks around it or not.
bool TTakeTimeForm::nameAccepted()
{
    // "09:30 " passes because the blank is trimmed first, while a name that is not a time, even a
    // non-empty one, is refused.
    if (isTimeOfDay(trimmedText(name.text())))
        return true;
    showMessageBox("時間請輸入HH:MM", this);
    return false;
}
