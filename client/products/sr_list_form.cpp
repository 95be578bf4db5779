/*
 * Lists stored sales returns and starts entering, showing and deleting them. The constructor lays
 * out the search fields. searchable checks the two document numbers, condition turns the fields
 * into query text, and readPageHead and readPageTail keep the totals line in step with the page
 * received. Entering and showing hand the list's own connection to a TSRForm, so what is read from
 * or written to it has to keep its order.
 */
#include "client/products/sr_list_form.h"

#include "client/products/sr_form.h"
#include "client/shell/query_text.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/returns.h"

namespace {

// Counted from 0 in the constructor's titles, where "ID" is 0 and "退貨編號" is 2; moving a title
// means changing this too.
constexpr int numberColumn = 2;

}  // namespace

TSRListForm::TSRListForm(TForm* owner)
    : TDocumentListForm(owner, "退貨列表", "SR",
                        {{"ID", 1},
                         {"時間", 120},
                         {"退貨編號", 70},
                         {"客戶", 200},
                         {"銷售編號", 60},
                         {"備註", 100},
                         {"數量", 50},
                         {"總金額", 100}},
                        TListDate::dateAndTime),
      idLabel(searchPanel), id(searchPanel), customerLabel(searchPanel), customer(searchPanel),
      customerIdLabel(searchPanel), customerId(searchPanel), soIdLabel(searchPanel), soId(searchPanel),
      remarkLabel(searchPanel), remark(searchPanel), productNameLabel(searchPanel), productName(searchPanel),
      totalText(*this), noteLabel(actionPanel)
{
    // Also counted from 0 in the titles: 6 is "數量", with "總金額" after it.
    firstAmountColumn = 6;
    rightAlignedFrom = 6;
    helpPage = "sr.htm";
    // Today's returns.
    fromDate.setDateTime(toTDateTime(dbDateTime::currentDate()));

    searchPanel.setHeight(112);
    placeFields(searchFields, {
        {fromLabel, "日期由", fromDate, 8, 8, 130, 0, 52},
        {toLabel, "至", toDate, 200, 8, 130, 0, 24},
        {branchLabel, "分店:", branch, 370, 8, 150, 0, 44},
        {idLabel, "退貨編號", id, 580, 8, 100, 0, 72},
        {soIdLabel, "銷售編號", soId, 770, 8, 100, 0, 72},
        {customerLabel, "客戶名稱", customer, 8, 42, 150, 0, 72},
        {customerIdLabel, "客戶編號", customerId, 250, 42, 120, 0, 72},
        {remarkLabel, "備註", remark, 460, 42, 150, 0, 40},
        {productNameLabel, "貨品名稱:", productName, 670, 42, 150, 0, 80},
    });
    // The lambda copies the pointer, so each edit passes itself to idKeyPress after the loop
    // variable is gone.
    for (TEdit* field : {&id, &customer, &customerId, &soId, &remark, &productName})
        field->OnKeyPress = [this, field](char& key) { idKeyPress(*field, key); };
    // A third row, below the fields at 8 and 42 and within the panel height of 112.
    searchButton.setTop(76);
    previousButton.setTop(76);
    nextButton.setTop(76);
    totalRecord.setTop(80);
    displayRecord.setTop(80);
    totalText.setAlign(alTop);
    totalText.setHeight(24);

    // A return is shown by a double-click alone; F3 changes nothing here.
    updateAction.setEnabled(false);
    updateButton.setVisible(false);
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});
    placeControls({{noteLabel, 8 + 4 * 118, 16, 320, 22, "說明: 銷售編號尋找請輸入最後數字"}});
    grid.OnDblClickCell = [this](int col, int row) { gridDblClick(col, row); };
}

bool TSRListForm::searchable() const
{
    return documentNumber(trimmedText(id.text())) && documentNumber(trimmedText(soId.text()));
}

// Each filled field adds one " and ..." term, and an empty one adds nothing. Branch index 2 with
// oid 7 and return number 15 give "and so.branch=7 and id=15".
std::string TSRListForm::condition() const
{
    std::string c;
    // This term assigns instead of appending, so it must stay first. Index 0 or no selection
    // leaves the branch out.
    if (int index = branch.itemIndex(); index > 0)
        c = "and so.branch=" + std::to_string(branchOidAt(index));
    // The number goes in unquoted, as does the order number below, so both rely on the check in
    // searchable.
    if (std::string number(trimmedText(id.text())); !number.empty())
        c += " and id=" + number;
    if (std::string number(trimmedText(soId.text())); !number.empty())
        c += " and so.id=" + number;
    // Orders without a customer are excluded before the name is compared.
    if (std::string text(trimmedText(customer.text())); !text.empty())
        c += " and so.customer!=null and " + likeText("so.customer.name", text);
    if (std::string text(trimmedText(customerId.text())); !text.empty())
        c += " and so.customer!=null and so.customer.id='" + queryText(text) + "'";
    if (std::string text(trimmedText(remark.text())); !text.empty())
        c += " and " + likeText("remark", text);
    if (std::string text(trimmedText(productName.text())); !text.empty())
        c += " and exists i:(" + likeText("items[i].item.product.name", text) + ")";
    return c;
}

// The string is read only when total exceeds offset: with 40 found and offset 40, nothing is taken
// from the connection.
void TSRListForm::readPageHead(int32_t total)
{
    // The totals of every return found come when the page has rows; a page without leaves none.
    totalText.setCaption(total > offset ? connection->readString() : std::string());
}

// A page that did not arrive whole clears the totals readPageHead may already have set;
// printTitles then prints an empty line for them.
void TSRListForm::readPageTail(bool received)
{
    if (!received)
        totalText.setCaption("");
}

std::vector<std::string> TSRListForm::printTitles() const { return {caption(), totalText.caption(), ""}; }

void TSRListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    // Created outside the loop, so a failed conversion or send shows the same form again with the
    // clerk's entries kept.
    TSRForm form(this);
    form.employee.setText(loginEmployeeName);
    form.connection = connection;
    for (;;) {
        int result = form.showModal();
        if (result != mrOk && result != mrYes)
            return;
        SR record{};
        try {
            form.formToRecord(record);
        } catch (const EConvertError& error) {
            showMessageBox(error.what(), this);
            continue;
        }
        record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
        // The order sent is header, lines, then customer remark. The record's remark still lives
        // in the form, so it must be packed before formToRecord runs again.
        auto body = [&] {
            record.pack(*connection);
            form.appendLines(*connection);
            connection->appendString(form.customerRemark.text().c_str());
        };
        std::string number;
        if (!sendDocument(body, number))
            continue;
        // Set before printing, so the form already holds the number of the saved return.
        form.id.setText(number);
        if (result == mrYes) {
            form.printButton.setVisible(true);
            form.printActionExecute();
        }
        loadList();
        return;
    }
}

// Clicks on the title row or outside the cells are ignored; the return shown is the one chosenRow
// gives, not the row passed in.
void TSRListForm::gridDblClick(int col, int row)
{
    if (row < 1 || row >= grid.rowCount() || col < 0 || col >= grid.colCount() || !actionPanel.visible())
        return;
    if (int selected = chosenRow(); selected != 0)
        showRecord(rowOid(selected));
}

void TSRListForm::showRecord(int32_t oid)
{
    TSRForm form(this);
    form.connection = connection;
    SR record{};
    if (!fetchRecord(oid, record)) {
        showMessageBox("無法檢視.", this);
        return;
    }
    // The number follows the record on the connection, so it is read before recordToForm goes on
    // to load the order.
    form.id.setText(connection->readString());
    // The reply does not carry the oid.
    record.oid = oid;
    form.recordToForm(record);
    form.showModal();
}

void TSRListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    // Kept before the deletion because the question and the failure message both name it.
    const std::string number = grid.cell(numberColumn, row);
    if (!askYesNo("刪除" + idLabel.caption() + "'" + number + "'?", this, false))
        return;
    if (deleteRecord(rowOid(row), true) == statusDone)
        loadList();
    else
        showMessageBox("無法刪除" + idLabel.caption() + "'" + number + "'", this);
}
