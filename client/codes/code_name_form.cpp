#include "client/codes/code_name_form.h"

#include "client/codes/code_help.h"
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

    nameLabel.setBounds(10, 17, 130, 22);
    nameLabel.setCaption(kind.nameCaption);
    name.setBounds(140, 14, 260, 26);
    idLabel.setBounds(10, 53, 130, 22);
    idLabel.setCaption("代嗎:");
    id.setBounds(140, 50, 160, 26);
    id.setCharCase(ecUpperCase);
    name.OnKeyPress = [this](char& key) { nameKeyPress(name, key); };
    id.OnKeyPress = [this](char& key) { nameKeyPress(id, key); };

    saveAction.setCaption("儲存 F4");
    saveAction.setShortCut(shortCut(vkF4));
    saveAction.OnExecute = [this] { saveActionExecute(); };
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { cancelActionExecute(); };
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.OnExecute = [this] { helpActionExecute(); };
    saveButton.setBounds(10, 100, 120, 38);
    saveButton.setAction(&saveAction);
    cancelButton.setBounds(140, 100, 120, 38);
    cancelButton.setAction(&cancelAction);
    helpButton.setBounds(270, 100, 120, 38);
    helpButton.setAction(&helpAction);
    // Tab order: name, code, save, cancel, help; the code is typed before the dialog is saved.
    int order = 0;
    for (TWinControl* control : {static_cast<TWinControl*>(&name), static_cast<TWinControl*>(&id),
                                 static_cast<TWinControl*>(&saveButton), static_cast<TWinControl*>(&cancelButton),
                                 static_cast<TWinControl*>(&helpButton)})
        control->setTabOrder(order++);
}

void TCodeNameForm::recordToForm(const char* recordName, const char* recordId)
{
    name.setText(recordName);
    id.setText(recordId);
}

void TCodeNameForm::formToRecord(const char*& recordName, const char*& recordId)
{
    recordName = pool.copyString(name.text().c_str());
    recordId = pool.copyString(id.text().c_str());
}

bool TCodeNameForm::nameAccepted()
{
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
    key = 0;
    selectNext(field);
}

TProductColorForm::TProductColorForm(TForm* owner) : TCodeNameForm(owner, {"顏色表格", "名稱:"}) {}
TProductBrandForm::TProductBrandForm(TForm* owner) : TCodeNameForm(owner, {"牌子輸入表格", "名稱:"}) {}
TProductInstructionForm::TProductInstructionForm(TForm* owner) : TCodeNameForm(owner, {"洗衣提示輸入表格", "名稱:"}) {}
TProductPartForm::TProductPartForm(TForm* owner) : TCodeNameForm(owner, {"配件輸入表格", "名稱:"}) {}
TProductRemarkForm::TProductRemarkForm(TForm* owner) : TCodeNameForm(owner, {"貨品備註輸入表格", "名稱:"}) {}
TSurnameForm::TSurnameForm(TForm* owner) : TCodeNameForm(owner, {"輸入表格", "名稱:"}) {}

TAddressForm::TAddressForm(TForm* owner)
    : TCodeNameForm(owner, {"輸入大廈表格", "名稱:"}), courtLabel(*this), court(*this)
{
    courtLabel.setBounds(10, 89, 130, 22);
    courtLabel.setCaption("屋苑:");
    court.setBounds(140, 86, 260, 26);
    court.setStyle(csDropDownList);
    court.setTabOrder(5);  // after the buttons
    saveButton.setTop(136);
    cancelButton.setTop(136);
    helpButton.setTop(136);
    setClientHeight(186);
}

TTakeTimeForm::TTakeTimeForm(TForm* owner) : TCodeNameForm(owner, {"取衣時間表格", "取衣時間HH:MM:"}) {}

// A pick-up time is a time of the day, typed with blanks around it or not.
bool TTakeTimeForm::nameAccepted()
{
    if (isTimeOfDay(trimmedText(name.text())))
        return true;
    showMessageBox("時間請輸入HH:MM", this);
    return false;
}
