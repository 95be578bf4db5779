/*
 * Lets the user enter or change one laundry collection: the customer, the day and time, the place
 * and the branch. An opener sets connection first, since the place list, customers and employee
 * are fetched over it; for a stored collection recordToForm fills the fields. Saving only checks
 * them and closes with OK, and formToRecord builds the record from what is left in the form. The
 * customer is held as a reference beside the edits that show its details. The form can also print
 * a ticket from its present contents, saved or not.
 */
#include "client/orders/ro_form.h"

#include <cmath>
#include <memory>

#include "client/customers/customer_list_form.h"
#include "client/printing/layout_page.h"
#include "client/printing/pos_receipt_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/keypads.h"
#include "client/shell/local_database.h"
#include "client/shell/server_connection.h"
#include "client/shell/time_text.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/office.h"
#include "tables/returns.h"

namespace {

// The time of the digits keyed: one or two give the hour, three "HMM", four "HHMM"; empty when they give
// no time of day.
std::string keyedTime(const std::string& digits)
{
    if (digits.empty() || digits.size() > 4)
        return "";
    // Digits only, so that the pieces cut out below are sure to be numbers.
    for (char c : digits)
        if (c < '0' || c > '9')
            return "";
    std::string text;
    // "9" becomes "09:00", "14" becomes "14:00", "930" becomes "09:30" and "1430" stays as
    // "14:30".
    switch (digits.size()) {
    case 1: text = "0" + digits + ":00"; break;
    case 2: text = digits + ":00"; break;
    case 3: text = "0" + digits.substr(0, 1) + ":" + digits.substr(1); break;
    default: text = digits.substr(0, 2) + ":" + digits.substr(2); break;
    }
    // The pattern alone does not make a time: "25" gives "25:00", which is refused here and
    // returned as empty.
    return isTimeOfDay(text) ? text : "";
}

}  // namespace

TROForm::TROForm(TForm* owner)
    : TForm(owner), customerIdLabel(*this), customerId(*this), customerLabel(*this), customer(*this),
      searchButton(*this), insertCustomerButton(*this), addressLabel(*this), address1(*this), address2(*this),
      address3(*this), address4(*this), descriptionLabel(*this), description(*this), Label7(*this),
      transDate(*this), Label6(*this), transTime(*this), categoryLabel(*this), category(*this), branchLabel(*this),
      branch(*this), employeeLabel(*this), employee(*this), saveButton(*this), cancelButton(*this),
      printButton(*this), calendar(*this), ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1),
      helpAction(ActionList1), printAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("收貨資料");
    setPosition(poScreenCenter);
    setFontName("細明體");
    setFontHeight(16);
    setClientWidth(698);
    setClientHeight(399);

    placeFields({.labelWidth = 110}, {
        {customerIdLabel, "客戶電話:", customerId, 10, 10, 150},
        {customerLabel, "名稱:", customer, 10, 42, 250, psReadOnly},
        {addressLabel, "地址:", address1, 10, 74, 560},
        {descriptionLabel, "備註:", description, 10, 192, 560},
        {Label7, "收衫日期:", transDate, 10, 224, 150},
        {Label6, "收衫時間:", transTime, 300, 224, 80},
        {categoryLabel, "收衫地點:", category, 10, 256, 150},
        {branchLabel, "分店:", branch, 300, 256, 150},
        {employeeLabel, "最近更改員工:", employee, 10, 288, 150, psDisabled},
    });
    placeControls({
        {searchButton, 280, 8, 80, 30, "尋找"},
        {insertCustomerButton, 370, 8, 80, 30, "新增"},
        {address2, 120, 102, 560, 26},
        {address3, 120, 130, 560, 26},
        {address4, 120, 158, 560, 26},
        {calendar, 8, 10, 500, 330, nullptr, psHidden},
        {saveButton, 10, 340, 120, 44},
        {cancelButton, 140, 340, 120, 44},
        {printButton, 270, 340, 120, 44},
    });
    // The tab order differs from the placing order: it starts at the branch, the place and the
    // remark.
    setTabOrders({&branch, &category, &description, &saveButton, &cancelButton, &transDate, &employee, &printButton,
                  &customer, &customerId, &searchButton, &insertCustomerButton, &transTime, &address1, &address2,
                  &address3, &address4, &calendar});
    // A drop-down list allows only its own entries, so itemIndex tells whether a choice was made.
    // The handler keeps its own copy of the combo pointer, as the loop variable is gone when a key
    // arrives.
    for (TComboBox* combo : {&category, &branch}) {
        combo->setStyle(csDropDownList);
        combo->OnKeyPress = [this, combo](char& key) { branchKeyPress(*combo, key); };
    }
    employee.setCharCase(ecUpperCase);
    transDate.setDateTime(nowDateTime());
    // Noon is only a starting value; recordToForm replaces it with the stored time.
    transTime.setText("12:00");

    searchButton.OnClick = [this] { searchButtonClick(); };
    insertCustomerButton.OnClick = [this] { insertCustomerButtonClick(); };
    Label7.OnClick = [this] { Label7Click(); };
    Label6.OnClick = [this] { Label6Click(); };
    calendar.OnClick = [this] { calendarClick(); };
    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TROForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TROForm::cancelActionExecute},
        {helpAction, "說明 F1", vkF1, &TROForm::helpActionExecute},
        {printAction, "列印 F10", vkF10, &TROForm::printActionExecute},
    });
    saveButton.setAction(&saveAction);
    cancelButton.setAction(&cancelAction);
    printButton.setAction(&printAction);
    OnShow = [this] { FormShow(); };
}

// Fills the combo and categoryOids side by side, so that an entry's index finds its oid. A filled
// list is kept, which makes a second call harmless; after a failed request the list stays empty
// and a later call tries again.
void TROForm::loadCategories()
{
    if (category.itemCount() > 0)
        return;
    connection->appendString("ROCategory");
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t count = connection->readInt4();
    for (int32_t row = 0; row < count; ++row) {
        int32_t oid = connection->readInt4();
        // This text is not used but must be read, or the next read would take it for the place.
        connection->readString();
        std::string place = connection->readString();
        // Tested before either list grows, so a reply that breaks off leaves no half entry and
        // both lists stay equally long.
        if (connection->readFailed())
            break;
        categoryOids.append(oid);
        category.addItem(place);
    }
}

// The first place is preselected only when the list was still empty. After recordToForm has filled
// it, the stored choice is left alone.
void TROForm::FormShow()
{
    if (category.itemCount() == 0) {
        loadCategories();
        if (category.itemCount() > 0)
            category.setItemIndex(0);
    }
    calendar.setLeft(8);
}

void TROForm::recordToForm(const RO& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    transTime.setText(formatTimeHHMM(record.transDate));
    description.setText(record.description);
    // Kept unseen in the form and handed back by formToRecord, so the record returns with the
    // version it was read with.
    version = record.version;
    int32_t categoryOid = int32_t(record.category.getOid());
    int32_t employeeOid = int32_t(record.employee.getOid());
    loadCustomer(record.customer);
    // loadCustomer has read its reply by now; the requests share one connection and go out one
    // after the other. If the employee cannot be read, the field stays as it was.
    if (requestRecord(*connection, "Employee", employeeOid) == statusDone) {
        Employee person;
        if (person.unpack(*connection))
            employee.setText(person.name);
    }
    loadCategories();
    // Clears the choice first: a category that is not in the list leaves none selected, and saving
    // then asks for one.
    category.setItemIndex(-1);
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (*categoryOids.at(i) == categoryOid)
            category.setItemIndex(int(i));
}

// Builds the record from the fields. Its description points into textPool, so it is valid until
// the next call or the end of the form.
void TROForm::formToRecord(RO& record)
{
    textPool.reset();
    // The picker's value counts days, with the time as the fraction: floor turns 45000.75 into
    // 45000, the start of the day, and the keyed time is then set on it.
    record.transDate = makeDbDateTime(std::floor(transDate.dateTime()));
    setTimeOfDay(record.transDate, transTime.text().c_str());
    record.description = textPool.copyString(description.text().c_str());
    int index = category.itemIndex();
    // Without a valid choice the reference gets oid 0 instead of reading past the list.
    record.category = dbReference<ROCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
    record.customer = customerRef;
    record.version = version;
}

// Checks customer, branch, place and time in turn and stops at the first one missing, so the user
// sees one message at a time. Nothing is sent from here.
void TROForm::saveActionExecute()
{
    // A hidden save button marks a form that may only be looked at; F2 must not get round that.
    if (!saveButton.visible())
        return;
    if (customerRef.getOid() == 0) {
        showMessageBox("請選擇客戶.", this);
        return;
    }
    if (branch.itemIndex() < 0) {
        showMessageBox("請選擇分店.", this);
        branch.setFocus();
        return;
    }
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return;
    }
    // A time the record cannot take would be replaced by another without a word.
    if (!isTimeOfDay(transTime.text())) {
        showMessageBox("時間錯誤.", this);
        transTime.setFocus();
        return;
    }
    setModalResult(mrOk);
}

void TROForm::cancelActionExecute() { setModalResult(mrCancel); }

void TROForm::helpActionExecute() { openHelpPage("expense.htm"); }

void TROForm::branchKeyPress(TWinControl& field, char& key)
{
    if (key != '\r')
        return;
    // Enter is used up here and only moves the focus on.
    key = 0;
    selectNext(field);
}

// Emptying both fields first makes the search start without a filter.
void TROForm::searchButtonClick()
{
    customerId.setText("");
    customer.setText("");
    searchCustomer();
}

// Searches with the telephone and name in the form. A single match is taken at once; otherwise the
// customer list opens as a picker, and cancelling it leaves the customer unchanged.
void TROForm::searchCustomer()
{
    if (!saveButton.visible())
        return;
    TCustomerListForm list(this);
    list.connection = connection;
    list.actionPanel.setVisible(false);
    list.id.setText(customerId.text());
    list.name.setText(customer.text());
    list.loadList();
    // Two rows are the title and one customer. The test comes first, so the list is not shown in
    // that case.
    if (list.grid.rowCount() == 2 || list.showModal() == mrOk) {
        // Row 0 is the title, so a grid still standing there yields the first customer.
        int row = list.grid.row() > 0 ? list.grid.row() : 1;
        loadCustomer(dbReference<Customer>(oid_t(textToInt(list.grid.cell(0, row)))));
    } else {
        customerId.setFocus();
    }
}

void TROForm::insertCustomerButtonClick()
{
    TCustomerListForm list(this);
    list.connection = connection;
    // This list is never shown, so its preparation is called by hand before the insert dialog is
    // run.
    list.FormShow();
    list.insertActionExecute();
    // 0 means that no customer was added, and the present one stays.
    if (list.newCustomerOid != 0)
        loadCustomer(dbReference<Customer>(oid_t(list.newCustomerOid)));
}

// Sets the customer of the collection and shows its details. Only the reference goes into the
// record; the texts put into the edits serve the screen and the ticket.
void TROForm::loadCustomer(dbReference<Customer> ref)
{
    customerRef = ref;
    if (requestRecord(*connection, "Customer", int32_t(ref.getOid())) != statusDone)
        return;
    Customer record;
    if (!record.unpack(*connection))
        return;
    customerId.setText(record.id);
    customer.setText(record.name);
    address1.setText(record.address1);
    address2.setText(record.address2);
    address3.setText(record.address3);
    address4.setText(record.address4);
}

void TROForm::Label7Click() { calendar.setVisible(!calendar.visible()); }

// The calendar covers much of the form while it is open, so a click both takes the date and hides
// it.
void TROForm::calendarClick()
{
    transDate.setDateTime(calendar.date());
    calendar.setVisible(false);
}

void TROForm::Label6Click()
{
    TNumPadForm pad(this);
    if (pad.showModal() != mrOk)
        return;
    std::string text = keyedTime(pad.num.text());
    // Digits that give no time leave the old time standing.
    if (!text.empty())
        transTime.setText(text);
}

// Draws the ticket downwards on the receipt's canvas, with y in millimetres as the next free line.
// With a table ending at 40, the place is printed at 45, and two filled fields follow at 50 and
// 55.
void TROForm::drawTicket(TPOSReceiptForm& receipt)
{
    receipt.fillFromOrder(nullptr, formatDate(makeDbDateTime(transDate.dateTime())) + " " + transTime.text(), "");
    TCanvas& canvas = receipt.GmPreview1.canvas();
    double y = receipt.tableBottom + 5;
    // Captures y by reference: each call moves it 5 mm down for the next line.
    auto line = [&](const std::string& text) {
        textAtMm(canvas, receipt.tableLeftMm, y, text);
        y += 5;
    };
    line("收衫地點: " + category.text());
    const struct {
        const char* title;
        const TEdit& field;
    } fields[] = {{"地址一: ", address1}, {"地址二: ", address2},   {"地址三: ", address3},
                  {"地址四: ", address4}, {"客戶名稱: ", customer}, {"客戶電話: ", customerId},
                  {"備註: ", description}};
    // An empty field is skipped without using up a line, which keeps the ticket short.
    for (const auto& f : fields)
        if (!f.field.text().empty())
            line(f.title + f.field.text());
    int footLeft = editInt(receipt.footLeft);
    // A left margin of 0 or less leaves the foot out.
    if (footLeft > 0) {
        // The foot has its own font, so it must be set after the lines above are drawn.
        canvas.font = receipt.foot.font();
        for (int i = 0; i < receipt.foot.lineCount(); ++i) {
            textAtMm(canvas, footLeft, y, receipt.foot.line(i));
            y += 4;
        }
    }
    // The paper length is known only now: it ends 5 mm below the next free line.
    receipt.GmPreview1.setCustomPaper(y + 5, editFloat(receipt.pageWidth));
}

void TROForm::printActionExecute()
{
    {
        TPOSReceiptForm receipt(this);
        // All drawing belongs between beginUpdate and endUpdate, and print comes after both.
        receipt.GmPreview1.beginUpdate();
        drawTicket(receipt);
        receipt.GmPreview1.endUpdate();
        receipt.print();
    }
    // The inner block has ended, so the receipt form is already destroyed when the local database
    // is committed.
    localDatabase.commit();
}
