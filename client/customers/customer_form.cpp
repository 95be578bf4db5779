/*
 * Carries a customer record into the dialog's fields and back, and runs the smaller dialogs that
 * fill single fields. The opener sets the connection before recordToForm or a picker runs, since
 * both dereference it. Saving sends nothing: it checks the input and closes with OK, after which
 * formToRecord gives the opener a record whose texts belong to this dialog. The version passes
 * through unchanged from the record shown to the record filled. The statement buttons share one
 * helper that also works while the dialog is hidden.
 */
#include "client/customers/customer_form.h"

#include <array>
#include <string>

#include "client/codes/palette_list_form.h"
#include "client/customers/address_list_form.h"
#include "client/customers/customer_card.h"
#include "client/printing/rewrite_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"
#include "tables/datetime.h"

// The actions are constructed with ActionList1, so the class has to declare the list before them:
// members are built in the order of declaration, not of this list.
TCustomerForm::TCustomerForm(TForm* owner)
    : TForm(owner), categoryLabel(*this), category(*this), nameLabel(*this), name(*this), nameButton(*this),
      idLabel(*this), id(*this), cardNoLabel(*this), cardNo(*this), cardButton(*this), addressLabel(*this),
      address1(*this), address2(*this), address3(*this), address4(*this), addButton(*this), personLabel(*this),
      person(*this), XiButton1(*this), telephoneLabel(*this), telephone(*this), faxLabel(*this), fax(*this),
      emailLabel(*this), email(*this), employeeLabel(*this), employee(*this), lastUpdateLabel(*this),
      lastUpdate(*this), remarkLabel(*this), remark(*this), markLeftLabel(*this), markLeft(*this),
      markLeftButton(*this), couponLeftLabel(*this), couponLeft(*this), couponLeftButton(*this),
      balanceLabel(*this), balance(*this), balanceButton(*this), printButton(*this), saveButton(*this),
      cancelButton(*this), ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1),
      printAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("客戶表格");
    setPosition(poScreenCenter);
    setBorderStyle(bsDialog);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    // The fields down the left, a row every 34 pixels; the pickers beside their fields.
    placeFields({.labelWidth = 118, .gap = 6}, {
        {categoryLabel, "客戶類別:", category, 16, 14, 300},
        {nameLabel, "客戶名稱:", name, 16, 48, 300},
        {idLabel, "客戶電話:", id, 16, 82, 300},
        {cardNoLabel, "咭號:", cardNo, 16, 116, 300},
        {addressLabel, "地址:", address1, 16, 150, 300},
        {personLabel, "聯絡人:", person, 16, 286, 300},
        {telephoneLabel, "聯絡電話:", telephone, 16, 320, 300},
        {faxLabel, "傳真:", fax, 16, 354, 300},
        {emailLabel, "客戶電郵:", email, 16, 388, 300},
        {employeeLabel, "最近更改員工:", employee, 16, 422, 300, psDisabled},
        {lastUpdateLabel, "最近更改日期:", lastUpdate, 16, 456, 300, psDisabled},
    });
    // These line up with the rows above: address1 starts at 16 + 118 + 6 = 140, and its three
    // further lines follow at 184, 218 and 252, which is why the contact person's row waits until
    // 286. The pickers stand 8 pixels right of the fields, at 140 + 300 + 8 = 448.
    placeControls({
        {address2, 140, 184, 300, 26},
        {address3, 140, 218, 300, 26},
        {address4, 140, 252, 300, 26},
        {nameButton, 448, 47, 70, 28, "姓氏表"},
        {cardButton, 448, 115, 70, 28, "寫入"},
        {addButton, 448, 149, 70, 28, "地址表"},
        {XiButton1, 448, 285, 70, 28, "姓氏表"},
    });
    // Only listed entries can be chosen, so the item index alone tells the category; formToRecord
    // relies on that.
    category.setStyle(csDropDownList);
    category.OnKeyPress = [this](char& key) { categoryKeyPress(key); };
    id.setCharCase(ecUpperCase);
    cardNo.setCharCase(ecUpperCase);
    // A new customer keeps this time; recordToForm replaces it when the record has a date of its
    // own.
    lastUpdate.setDateTime(nowDateTime());

    // The remark and the amounts the server keeps on the right.
    placeControls({
        {remarkLabel, 540, 17, 100, 22, "客戶備註:"},
        {remark, 540, 42, 240, 210},
    });
    // The amounts are for display only: formToRecord doesn't read them back into the record.
    placeFields({.labelWidth = 86, .gap = 2}, {
        {markLeftLabel, "可用積分:", markLeft, 540, 270, 90, psReadOnly},
        {couponLeftLabel, "可用儲值:", couponLeft, 540, 304, 90, psReadOnly},
        {balanceLabel, "未付餘額:", balance, 540, 338, 90, psReadOnly | psHidden},
    });
    placeControls({
        {markLeftButton, 722, 269, 58, 28, "詳表"},
        {couponLeftButton, 722, 303, 58, 28, "詳表"},
        {balanceButton, 722, 337, 58, 28, "詳表", psHidden},
    });
    // Looked up once here, so the shell has to install its statement window before the dialog is
    // made; otherwise the three detail buttons stay disabled.
    bool statements = bool(shellWindows().customerStatement);
    for (TEdit* amount : {&markLeft, &couponLeft, &balance})
        amount->setText("0");
    for (TButton* details : {&markLeftButton, &couponLeftButton, &balanceButton})
        details->setEnabled(statements);
    setHandlers(*this, {
        {nameButton.OnClick, &TCustomerForm::nameButtonClick},
        {cardButton.OnClick, &TCustomerForm::cardButtonClick},
        {addButton.OnClick, &TCustomerForm::addButtonClick},
        {XiButton1.OnClick, &TCustomerForm::XiButton1Click},
        {markLeftButton.OnClick, &TCustomerForm::markLeftButtonClick},
        {couponLeftButton.OnClick, &TCustomerForm::couponLeftButtonClick},
        {balanceButton.OnClick, &TCustomerForm::balanceButtonClick},
    });

    // Each action ties a key to its handler, and the first three also drive a button; help has the
    // F1 key alone.
    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TCustomerForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TCustomerForm::cancelActionExecute, &cancelButton},
        {printAction, "列印 F10", vkF10, &TCustomerForm::printActionExecute, &printButton},
        {helpAction, "", vkF1, &TCustomerForm::helpActionExecute},
    });
    placeControls({
        {printButton, 330, 506, 140, 40},
        {saveButton, 480, 506, 140, 40},
        {cancelButton, 630, 506, 140, 40},
    });
    // The focus waits for the dialog to show, as a control that isn't visible yet can't take it.
    OnShow = [this] { name.setFocus(); };
}

// The category is left untouched here. The record's texts are copied into the fields before the
// employee is requested, and a failed request only leaves the employee field as it was.
void TCustomerForm::recordToForm(const Customer& record)
{
    const struct {
        TEdit& field;
        const char* text;
    } texts[] = {
        {id, record.id},         {cardNo, record.cardNo},       {name, record.name},
        {email, record.email},   {telephone, record.telephone}, {fax, record.fax},
        {address1, record.address1}, {address2, record.address2}, {address3, record.address3},
        {address4, record.address4}, {person, record.person},
    };
    for (const auto& t : texts)
        t.field.setText(t.text);
    remark.setText(record.remark);
    // A negative stamp stands for no date, and the picker then keeps the time it already shows.
    if (record.lastUpdate.getStamp() >= 0)
        lastUpdate.setDateTime(toTDateTime(record.lastUpdate));
    // Kept for formToRecord, which puts the same number into the record it fills.
    version = record.version;
    balance.setText(formatNumber(record.balance));
    markLeft.setText(formatNumber(record.markLeft));
    couponLeft.setText(formatNumber(record.couponLeft));
    // The reply's texts go with the next request: the employee's name is asked for last.
    if (requestRecord(*connection, "Employee", int32_t(record.employee.getOid())) != statusDone)
        return;
    Employee editor{};
    if (editor.unpack(*connection))
        employee.setText(editor.name);
}

// The record only borrows its texts: they hold until the next call resets the pool or the dialog
// is destroyed, so the opener has to send or copy them before that.
void TCustomerForm::formToRecord(Customer& record)
{
    pool.reset();
    const struct {
        const char* Customer::*field;
        std::string text;
    } texts[] = {
        {&Customer::id, id.text()},           {&Customer::cardNo, cardNo.text()},
        {&Customer::name, name.text()},       {&Customer::email, email.text()},
        {&Customer::remark, remark.text()},   {&Customer::telephone, telephone.text()},
        {&Customer::fax, fax.text()},         {&Customer::address1, address1.text()},
        {&Customer::address2, address2.text()}, {&Customer::address3, address3.text()},
        {&Customer::address4, address4.text()}, {&Customer::person, person.text()},
    };
    // The strings in the table die when this function returns, so the record must point at copies
    // in the pool.
    for (const auto& t : texts)
        record.*t.field = pool.copyString(t.text.c_str());
    // The third entry, for example, gives 2 here, which is still a position in the list and no
    // oid.
    record.category = dbReference<CustomerCategory>(oid_t(category.itemIndex()));
    record.lastUpdate = makeDbDateTime(lastUpdate.dateTime());
    // The logged-in employee is recorded as the one who changed the customer, not the name the
    // employee field shows.
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.version = version;
}

// A failed check shows its message, moves the focus to the field concerned and leaves the dialog
// open. Past both checks the category index is zero or more, as formToRecord needs.
void TCustomerForm::saveActionExecute()
{
    // The size counts bytes, not characters: 65535 still passes, and Chinese text reaches the
    // limit with far fewer characters.
    if (remark.text().size() >= 65536) {
        showMessageBox("客戶資料太長.", this);
        remark.setFocus();
        return;
    }
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return;
    }
    // Only these three lose the blanks around them; the other texts go into the record as typed.
    for (TEdit* field : {&id, &cardNo, &name})
        field->setText(trimmedText(field->text()));
    setModalResult(mrOk);
}

void TCustomerForm::cancelActionExecute() { setModalResult(mrCancel); }

void TCustomerForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    preview.drawControls(*this, 50, 50, false);
    preview.showModal();
}

void TCustomerForm::helpActionExecute() { openHelpPage("customer.htm"); }

void TCustomerForm::categoryKeyPress(char& key)
{
    if (key != '\r')
        return;
    // Clearing the key swallows the Enter, so the combo box doesn't handle it as well.
    key = 0;
    name.setFocus();
}

void TCustomerForm::nameButtonClick()
{
    TSurnameListForm surnames(this);
    surnames.connection = connection;
    surnames.actionPanel.setVisible(false);
    if (surnames.showModal() == mrOk)
        name.setText(surnames.chinese.text());
}

// Unlike the picker for the customer's name, this one starts from the text already in the field.
void TCustomerForm::XiButton1Click()
{
    TSurnameListForm surnames(this);
    surnames.connection = connection;
    surnames.actionPanel.setVisible(false);
    surnames.chinese.setText(person.text());
    if (surnames.showModal() == mrOk)
        person.setText(surnames.chinese.text());
}

// Cancelling the picker leaves the four lines as they are.
void TCustomerForm::addButtonClick()
{
    std::array<std::string, 5> picked;
    if (!pickAddress(*this, *connection, {address1.text(), address2.text(), address3.text(), address4.text()},
                     picked))
        return;
    auto [court, building, block, floor, room] = picked;
    // Without a court the lines move up.
    if (court != "沒指定" && !trimmedText(court).empty()) {
        // Floor and room share the last line: "5樓" and "A室" become "5樓A室".
        address1.setText(court);
        address2.setText(building);
        address3.setText(block);
        address4.setText(floor + room);
    } else {
        address1.setText(building);
        address2.setText(block);
        address3.setText(floor + room);
        // Moving up leaves the fourth line free, so it is cleared or an old floor and room would
        // remain there.
        address4.setText("");
    }
}

// Without stored writer settings nothing happens. The card gets the number as the field shows it
// now, whether or not the customer has been saved. The device has to be opened first, and the
// write belongs between the other two button calls.
void TCustomerForm::cardButtonClick()
{
    int port = 0;
    int printer = 0;
    if (!cardWriterSetting(port, printer))
        return;
    TRewriteForm writer(this);
    openCardWriter(writer, port, printer);
    writer.ciButtonClick();
    writer.writeEdit.setText(cardNo.text());
    writer.writeButtonClick();
    writer.coButtonClick();
}

namespace {

// The window is checked for again because the order form can come here without a button that was
// enabled. The statement gets the amount as the text in its field, so recordToForm has to run
// first for a stored customer.
void showStatement(TCustomerForm& form, TCustomerStatementKind kind, const TEdit& amount)
{
    if (!shellWindows().customerStatement || form.connection == nullptr)
        return;
    // A dialog that is never shown (the order form's) leaves the window to its own owner.
    TForm* owner = &form;
    // The climb stops at the first visible form, or at the topmost one if none is visible, so the
    // owner is never null.
    while (!owner->widget()->isVisible() && owner->owner() != nullptr)
        owner = owner->owner();
    shellWindows().customerStatement(*owner, *form.connection, form.customerOid, form.name.text(), kind,
                                     amount.text());
}

}  // namespace

void TCustomerForm::markLeftButtonClick() { showStatement(*this, TCustomerStatementKind::points, markLeft); }

void TCustomerForm::couponLeftButtonClick()
{
    showStatement(*this, TCustomerStatementKind::storedValue, couponLeft);
}

void TCustomerForm::balanceButtonClick() { showStatement(*this, TCustomerStatementKind::outstanding, balance); }
