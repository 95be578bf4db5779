/*
 * Builds the fields, buttons and keys common to the office entry dialogs and closes them with OK
 * or cancel. A derived dialog places its rows, calls placeButtons with their count and supplies
 * fieldsChecked, which saving must pass. The list that opened the dialog reads the fields after
 * mrOk, so nothing is stored here; the server is asked just for the employee's name.
 */
#include "client/documents/office_entry_form.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "client/shell/form_actions.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"

namespace {

}  // namespace

double plainNumber(const std::string& text)
{
    std::string number(trimmedText(text));
    // The character set keeps out words such as "inf" and "nan" and hexadecimal forms, which
    // strtod would otherwise take as numbers.
    bool plain = !number.empty() && number.find_first_not_of("+-.0123456789eE") == std::string::npos;
    const char* start = number.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    double value = plain ? std::strtod(start, &end) : 0;
    // end must reach the end of the text: "1-2" passes the character test, but strtod stops after
    // the 1. "1e39" converts as a double yet exceeds FLT_MAX, so it is refused before a caller
    // narrows it to float.
    if (!plain || end != start + number.size() || errno == ERANGE || std::fabs(value) > FLT_MAX)
        throw notANumber(text);
    return value;
}

TOfficeEntryForm::TOfficeEntryForm(TForm* owner, const char* caption, const char* helpPage)
    : TForm(owner), branchLabel(*this), branch(*this), transDateLabel(*this), transDate(*this),
      descriptionLabel(*this), description(*this), amountLabel(*this), amount(*this), employeeLabel(*this),
      employee(*this), saveButton(*this), cancelButton(*this), printButton(*this), ActionList1(*this),
      saveAction(ActionList1), cancelAction(ActionList1), printAction(ActionList1), helpAction(ActionList1),
      help(helpPage)
{
    askBeforeClosing(*this);
    setCaption(caption);
    setBorderStyle(bsDialog);
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TOfficeEntryForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TOfficeEntryForm::cancelActionExecute, &cancelButton},
        {printAction, "列印 F10", vkF10, &TOfficeEntryForm::printActionExecute, &printButton},
        {helpAction, "說明 F1", vkF1, &TOfficeEntryForm::helpActionExecute},
    });
    saveButton.setHint("儲存資料");

    branch.setStyle(csDropDownList);
    branch.OnKeyPress = [this](char& key) { comboKeyPress(branch, key); };
    transDate.setKind(dtkDate);
    // Starting values for a new entry; recordToEntry replaces the date when a record is shown.
    transDate.setDateTime(nowDateTime());
    amount.setText("0");
    employee.setEnabled(false);
}

void TOfficeEntryForm::placeButtons(int rows)
{
    // Rows count from 0, so rowTop(rows) is the first free row: for 6 rows 16 + 216 = 232, the
    // buttons stand at 242 and the client height is 298, leaving 16 below the 40 high buttons.
    int top = rowTop(rows) + 10;
    placeControls({
        {saveButton, rowLeft, top, 120, 40},
        {cancelButton, rowLeft + 130, top, 120, 40},
        {printButton, rowLeft + 260, top, 120, 40},
    });
    setClientWidth(470);
    setClientHeight(top + 56);
}

void TOfficeEntryForm::saveActionExecute()
{
    // F2 triggers the action without the button, so hiding the button alone would not stop a save.
    // TOfficeEntryList hides it for another branch's entry.
    if (!saveButton.visible())
        return;
    if (fieldsChecked())
        setModalResult(mrOk);
}

void TOfficeEntryForm::cancelActionExecute() { setModalResult(mrCancel); }

void TOfficeEntryForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    preview.drawControls(*this, 50, 50, false);
    preview.showModal();
}

void TOfficeEntryForm::helpActionExecute() { openHelpPage(help); }

void TOfficeEntryForm::comboKeyPress(TComboBox& combo, char& key)
{
    if (key != '\r')
        return;
    // Clearing the key consumes the Enter, so the combo box does not handle it as well.
    key = 0;
    selectNext(combo);
}

void TOfficeEntryForm::showEmployee(const dbReference<Employee>& who)
{
    // The record is unpacked from the connection that carried the request, so no other request may
    // come between the two.
    if (requestRecord(*connection, "Employee", int32_t(who.getOid())) != statusDone)
        return;
    Employee person;
    if (person.unpack(*connection))
        employee.setText(person.name);
}

bool TOfficeEntryForm::branchChosen()
{
    // Item 0 is a real branch here, unlike in the expense list's search field; TOfficeEntryList
    // adds 1 to the index to find the same branch in its own list.
    if (branch.itemIndex() >= 0)
        return true;
    showMessageBox("請選擇分店.", this);
    branch.setFocus();
    return false;
}
