/*
 * Lists the transfers and runs the transfer form for entering and showing them. Each path makes
 * its own form, hands it the connection and fills its branch lists before anything else is asked
 * of it. While a transfer is entered, entry i of those lists is entry i + 1 of this list's branch
 * box, whose entry 0 sets no branch. On mrOk sendTransfer builds the record and sends it with the
 * lines; after a refusal the same form is shown again, so nothing typed is lost.
 */
#include "client/products/shift_list_form.h"

#include "client/products/product_list_form.h"
#include "client/products/shift_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/purchasing.h"

namespace {

// Positions in the title list of the constructor, counted from 0; they must move with it.
constexpr int numberColumn = 2;
constexpr int cancelColumn = 5;

}  // namespace

TShiftListForm::TShiftListForm(TForm* owner)
    : TDocumentListForm(owner, "調貨列表", "Shift",
                        {{"ID", 1},
                         {"日期", 80},
                         {"調貨編號", 70},
                         {"由分店", 100},
                         {"至分店", 100},
                         {"注銷", 50},
                         {"數量", 100}},
                        TListDate::date),
      idLabel(searchPanel), id(searchPanel), cancel(searchPanel)
{
    firstAmountColumn = 6;
    rightAlignedFrom = 5;
    helpPage = "shift.htm";
    updateAction.setCaption("檢視 F3");
    deleteAction.setCaption("注消 F4");

    // From three days back at 00:00 to the end of today.
    dbDateTime start(time_t(dbDateTime::current().getStamp() - 3 * 86400));
    // Taking off whole days keeps the time of day, so it is reset separately: opened on the 10th
    // at 15:30, the list starts on the 7th at 00:00.
    setTimeOfDay(start, "00:00");
    fromDate.setDateTime(toTDateTime(start));

    placeFields(searchFields, {
        {fromLabel, "調貨日期由", fromDate, 8, 8, 130, 0, 84},
        {toLabel, "至", toDate, 230, 8, 130, 0, 24},
        {branchLabel, "分店:", branch, 400, 8, 150, 0, 44},
        {idLabel, "調貨編號 (輸入最後數字)", id, 610, 8, 90, 0, 196},
    });
    id.setCharCase(ecUpperCase);
    id.OnKeyPress = [this](char& key) { idKeyPress(id, key); };
    placeControls({{cancel, 902, 8, 84, 26, "未注銷"}});
    // Ticked before its handler is attached, so that this does not start a search while the form
    // is being built.
    cancel.setChecked(true);
    setHandlers(*this, {{cancel.OnClick, &TShiftListForm::searchButtonClick}});
}

// condition() puts the number into its text as it stands, without quotes, so this must hold before
// the condition is used.
bool TShiftListForm::searchable() const { return documentNumber(trimmedText(id.text())); }

// With branch oid 7, number 123 and the box ticked, the result is "and (from=7 or to=7) and id=123
// and cancel=false". The cancel part is there in every case.
std::string TShiftListForm::condition() const
{
    std::string c;
    if (int index = branch.itemIndex(); index > 0) {
        // Into the branch or out of it.
        std::string oid = std::to_string(branchOidAt(index));
        c = "and (from=" + oid + " or to=" + oid + ")";
    }
    std::string number(trimmedText(id.text()));
    if (!number.empty())
        c += " and id=" + number;
    c += cancel.checked() ? " and cancel=false" : " and cancel=true";
    return c;
}

void TShiftListForm::fillBranches(TShiftForm& form) const
{
    form.from.clearItems();
    form.to.clearItems();
    // Starts at 1 to leave out the entry for all branches, which is why positions in the form's
    // lists are one lower than here.
    for (int i = 1; i < branch.itemCount(); ++i) {
        form.from.addItem(branch.item(i));
        form.to.addItem(branch.item(i));
    }
    form.from.setItemIndex(-1);
    form.to.setItemIndex(-1);
}

bool TShiftListForm::sendTransfer(TShiftForm& form, int32_t& oid, std::string& number)
{
    Shift record{};
    form.formToRecord(record);
    // One is added for the entry the form's lists leave out: position 0 in the form is branch 1
    // here.
    record.from = dbReference<Branch>(oid_t(branchOidAt(form.from.itemIndex() + 1)));
    record.to = dbReference<Branch>(oid_t(branchOidAt(form.to.itemIndex() + 1)));
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.cancel = false;
    // The record goes ahead of its lines. It is captured by reference, so it must be complete
    // before sendDocument is called.
    auto body = [&] {
        record.pack(*connection);
        form.appendLines(*connection);
    };
    // No value means that nothing was stored; oid is then 0 and the caller keeps the form open.
    std::optional<int32_t> stored = sendDocument(body, number);
    oid = stored.value_or(0);
    return stored.has_value();
}

void TShiftListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    TShiftForm form(this);
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    // The transfer leaves the employee's branch, else the branch the list shows, else the first.
    fillDialogBranches(form.from);
    // Disabled before the first showing, because FormShow leaves a disabled source as it is but
    // would set an enabled one by the mode.
    form.from.setEnabled(false);
    form.to.clearItems();
    for (int i = 1; i < branch.itemCount(); ++i)
        form.to.addItem(branch.item(i));
    form.to.setItemIndex(-1);
    // The products are picked with the figures of the source branch.
    productListAt(*this, *connection, branchOidAt(form.from.itemIndex() + 1));
    // The form lives across the rounds: a refused transfer comes back with its lines for another
    // try, and only cancelling or a stored transfer ends the loop.
    while (form.showModal() == mrOk) {
        int32_t oid = 0;
        std::string number;
        if (!sendTransfer(form, oid, number))
            continue;
        showSaved(oid);
        form.id.setText(number);
        // Switches the form from entering to showing, so the second showModal presents the stored
        // transfer with its new number, ready to print.
        form.saveButton.setVisible(false);
        form.showModal();
        return;
    }
}

void TShiftListForm::insertWithBarcode(int32_t source, int32_t destination, const std::string& barcode)
{
    TShiftForm form(this);
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    fillBranches(form);
    // Both branches are chosen before the barcode is entered: the lookup needs the source, and
    // without a target the form would refuse the line.
    selectDialogBranch(form.from, source);
    selectDialogBranch(form.to, destination);
    form.barcode.setText(barcode);
    // A variable, because the handler takes the key by reference and sets it to 0.
    char enter = '\r';
    form.barcodeKeyPress(enter);
    while (form.showModal() == mrOk) {
        int32_t oid = 0;
        std::string number;
        if (sendTransfer(form, oid, number))
            return;
    }
}

void TShiftListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateButton.enabled())
        return;
    if (int row = chosenRow(); row != 0)
        showRecord(rowOid(row));
}

void TShiftListForm::showRecord(int32_t oid)
{
    TShiftForm form(this);
    // Comes before the form is shown, since FormShow sets up its controls by this button.
    form.saveButton.setVisible(false);
    form.connection = connection;
    Shift record{};
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法更改.", this);
        return;
    }
    form.id.setText(connection->readString());
    form.recordToForm(record);
    // Each list gets just the name of its branch. That is enough to show it, but position 0 no
    // longer leads to the branch's oid.
    for (auto [list, branchOid] : {std::pair{&form.from, int32_t(record.from.getOid())},
                                   std::pair{&form.to, int32_t(record.to.getOid())}}) {
        list->clearItems();
        list->addItem(branchName(branchOid));
        list->setItemIndex(0);
    }
    form.loadItems(oid);
    form.showModal();
}

void TShiftListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    cancelSelected(
        cancelColumn, [this](int row) { return "注消調貨編號 '" + grid.cell(numberColumn, row) + "'?"; },
        [this](int row) { return "無法注消調貨編號 '" + grid.cell(numberColumn, row) + "'"; });
}
