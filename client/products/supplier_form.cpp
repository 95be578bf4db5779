/*
 * Edits one supplier in a modal dialog and hands the result back as a record; storing it is left
 * to the opener. recordToForm() shows a stored supplier, saveActionExecute() checks the input and
 * closes with OK, and formToRecord() then gathers the fields. The record's version passes through
 * the form unchanged, and the record's texts live in the form's text pool, so the form must
 * outlive their use. The address book and the supplier report are reached through shell hooks that
 * may be unset.
 */
#include "client/products/supplier_form.h"

#include <array>
#include <string>

#include "client/codes/palette_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/purchasing.h"

namespace {

// The longest remark a supplier keeps, in bytes.
constexpr size_t remarkLimit = 65536;

// The payment days as the record keeps them (one signed byte); false for a text that is no whole number
// from -128 to 127.
bool payDays(std::string_view text, int8_t& days)
{
    text = trimmedText(text);
    // Index of the first digit: 1 after a sign, else 0. An empty text and a lone sign both end
    // here with no digits left. The limit of three digits keeps the sum below 1000, and it also
    // refuses "0045" although 45 would fit.
    size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (digits == text.size() || text.size() - digits > 3)
        return false;
    int value = 0;
    for (size_t i = digits; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    // Checked after the sign is applied because the range is lopsided: "-128" gives 128, then
    // -128, and passes, while "128" is refused.
    if (value < -128 || value > 127)
        return false;
    days = int8_t(value);
    return true;
}

}  // namespace

TSupplierForm::TSupplierForm(TForm* owner)
    : TForm(owner), headLabel(*this), idLabel(*this), id(*this), nameLabel(*this), name(*this), addressLabel(*this),
      address1(*this), address2(*this), address3(*this), address4(*this), addButton(*this), personLabel(*this),
      person(*this), XiButton1(*this), telephoneLabel(*this), telephone(*this), faxLabel(*this), fax(*this),
      emailLabel(*this), email(*this), remarkLabel(*this), remark(*this), payDayLabel(*this), payDay(*this),
      lastUpdateLabel(*this), lastUpdate(*this), employeeLabel(*this), employee(*this), uSave(*this),
      cancelButton(*this), printButton(*this), supplierReport(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), printAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("供應商表格");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(600);
    setClientHeight(625);

    placeControls({{headLabel, 20, 12, 300, 24, "供應商表格資料:"}});
    headLabel.setFontBold(true);
    placeFields({.labelWidth = 112, .gap = 3}, {
        {idLabel, "編號:", id, 20, 48, 150},
        {nameLabel, "名稱:", name, 20, 80, 350},
        {addressLabel, "地址:", address1, 20, 112, 350},
        {personLabel, "聯絡人:", person, 20, 240, 200},
        {telephoneLabel, "聯絡電話:", telephone, 20, 272, 200},
        {faxLabel, "傳真:", fax, 20, 304, 200},
        {emailLabel, "電郵:", email, 20, 336, 350},
        {payDayLabel, "數期 (日):", payDay, 20, 468, 80},
        {lastUpdateLabel, "最近更改日期:", lastUpdate, 20, 500, 150},
        {employeeLabel, "最近更改員工:", employee, 20, 532, 150},
    });
    // The left edge 135 is the 20 + 112 + 3 (left, label width, gap) of the labelled fields above,
    // which lines these controls up with them. The address lines go on in steps of 32 from the
    // first one at 112.
    placeControls({
        {remarkLabel, 20, 371, 112, 22, "備註:"},
        {remark, 135, 368, 350, 90},
        {address2, 135, 144, 350, 26},
        {address3, 135, 176, 350, 26},
        {address4, 135, 208, 350, 26},
    });
    id.setCharCase(ecUpperCase);
    // An empty field would be refused at save, so a new supplier starts with a valid number.
    payDay.setText("0");
    lastUpdate.setKind(dtkDate);
    lastUpdate.setDateTime(nowDateTime());
    lastUpdate.setEnabled(false);
    employee.setEnabled(false);

    placeControls({
        {addButton, 495, 112, 80, 28, "地址表"},
        {XiButton1, 345, 240, 80, 28, "姓氏表"},
        {uSave, 20, 575, 110, 36},
        {cancelButton, 140, 575, 110, 36},
        {printButton, 260, 575, 110, 36},
        {supplierReport, 380, 575, 120, 36, "供應商採購"},
    });
    // Read once, here: a hook set after the form is built leaves its button disabled. The click
    // handlers test their hooks again before calling them.
    addButton.setEnabled(bool(shellWindows().pickAddress));
    setHandlers(*this, {
        {addButton.OnClick, &TSupplierForm::addButtonClick},
        {XiButton1.OnClick, &TSupplierForm::XiButton1Click},
        {supplierReport.OnClick, &TSupplierForm::supplierReportClick},
    });
    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TSupplierForm::saveActionExecute, &uSave},
        {cancelAction, "取消 Esc", vkEscape, &TSupplierForm::cancelActionExecute, &cancelButton},
        {printAction, "列印 F10", vkF10, &TSupplierForm::printActionExecute, &printButton},
        {helpAction, "說明 F1", vkF1, &TSupplierForm::helpActionExecute},
    });
    uSave.setHint("儲存資料");
    supplierReport.setHint("供應商採購報表");
    supplierReport.setEnabled(bool(shellWindows().supplierReport));
}

// Throws when the payment days are no valid number, before anything in the record is changed.
// After an OK from saveActionExecute() that check has already passed.
void TSupplierForm::formToRecord(Supplier& record)
{
    int8_t days = 0;
    if (!payDays(payDay.text(), days))
        throw EConvertError("數值錯誤.");
    // The record gets pointers into this pool, not copies of its own. A record filled by an
    // earlier call must therefore be finished with before the next call.
    textPool.reset();
    // Each entry holds a reference to a pointer in the record, so assigning t.field in the loop
    // sets the record itself. The text beside it is a temporary copy that ends with this function,
    // which is why the pool copy is needed.
    const struct {
        const char*& field;
        std::string text;
    } texts[] = {
        {record.id, id.text()},           {record.name, name.text()},         {record.email, email.text()},
        {record.remark, remark.text()},   {record.telephone, telephone.text()}, {record.fax, fax.text()},
        {record.address1, address1.text()}, {record.address2, address2.text()}, {record.address3, address3.text()},
        {record.address4, address4.text()}, {record.person, person.text()},
    };
    for (const auto& t : texts)
        t.field = textPool.copyString(t.text.c_str());
    record.lastUpdate = makeDbDateTime(lastUpdate.dateTime());
    // The employee logged in now, not the one whose name the form shows: that name belongs to the
    // last change.
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.version = version;
    record.payDay = days;
}

// The connection must be set before this is called, because the employee's name is fetched through
// it.
void TSupplierForm::recordToForm(const Supplier& record)
{
    id.setText(record.id);
    name.setText(record.name);
    email.setText(record.email);
    remark.setText(record.remark);
    telephone.setText(record.telephone);
    fax.setText(record.fax);
    address1.setText(record.address1);
    address2.setText(record.address2);
    address3.setText(record.address3);
    address4.setText(record.address4);
    person.setText(record.person);
    lastUpdate.setDateTime(toTDateTime(record.lastUpdate));
    payDay.setText(std::to_string(record.payDay));
    // Kept only to be given back by formToRecord(), so that the saved record carries the version
    // it was read with.
    version = record.version;
    // The record holds just a reference to the employee, so the name takes a request of its own.
    // If that fails, the field keeps its text and the rest of the supplier is still shown.
    Employee last;
    if (requestRecord(*connection, "Employee", int32_t(record.employee.getOid())) == statusDone &&
        last.unpack(*connection))
        employee.setText(last.name);
}

void TSupplierForm::saveActionExecute()
{
    // Counts bytes, not characters, so Chinese text reaches the limit sooner. 65535 bytes still
    // pass, 65536 do not.
    if (remark.text().size() >= remarkLimit) {
        showMessageBox("客戶資料太長.", this);
        remark.setFocus();
        return;
    }
    // The value is dropped; the call is only a check. It keeps the form open with the focus on the
    // field, where formToRecord() would throw.
    int8_t days = 0;
    if (!payDays(payDay.text(), days)) {
        showMessageBox("數值錯誤.", this);
        payDay.setFocus();
        return;
    }
    // Trimmed in the fields themselves, since formToRecord() reads them again after the form
    // closes. The other texts go into the record as typed.
    id.setText(std::string(trimmedText(id.text())));
    name.setText(std::string(trimmedText(name.text())));
    setModalResult(mrOk);
}

void TSupplierForm::cancelActionExecute() { setModalResult(mrCancel); }

void TSupplierForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    preview.drawControls(*this, 50, 50, false);
    preview.showModal();
}

void TSupplierForm::helpActionExecute() { openHelpPage("supplier.htm"); }

// Does nothing while the oid is 0, as there is then no supplier to report on. The name passed is
// the one in the field, even if it was edited and not saved.
void TSupplierForm::supplierReportClick()
{
    const auto& report = shellWindows().supplierReport;
    if (report && supplierOid != 0)
        report(*this, *connection, supplierOid, name.text());
}

void TSupplierForm::addButtonClick()
{
    const auto& pickAddress = shellWindows().pickAddress;
    if (!pickAddress)
        return;
    // The address comes back in five parts for four fields, so the last two share the fourth with
    // nothing between them: "D" and "E" become "DE". When nothing is picked all four fields stay
    // as they were; otherwise all are replaced, also by empty parts.
    std::array<std::string, 5> picked;
    if (!pickAddress(*this, *connection, {address1.text(), address2.text(), address3.text(), address4.text()},
                     picked))
        return;
    address1.setText(picked[0]);
    address2.setText(picked[1]);
    address3.setText(picked[2]);
    address4.setText(picked[3] + picked[4]);
}

// The list starts from the contact's name already typed and its text replaces that name only on
// OK. Its action panel is hidden, as it serves here just for choosing.
void TSupplierForm::XiButton1Click()
{
    TSurnameListForm surnames(this);
    surnames.connection = connection;
    surnames.actionPanel.setVisible(false);
    surnames.chinese.setText(person.text());
    if (surnames.showModal() == mrOk)
        person.setText(surnames.chinese.text());
}
