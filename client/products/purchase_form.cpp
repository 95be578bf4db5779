/*
 * Lays out the purchase order form and adds three things to the supplier document form it builds
 * on: purchasing figures beside a line, sorting by a click on a title, and lines taken from a
 * shortage report. Choosing a supplier reveals the report buttons; a report is requested, read
 * into a check list, and its marked rows are written after the last line, after which the totals
 * are computed again. Figures and reports share one connection, so an answer has to be read before
 * the next request is sent.
 */
#include "client/products/purchase_form.h"

#include <cstring>
#include <vector>

#include "client/shell/form_layout.h"
#include "client/shell/grid_sort.h"
#include "client/shell/list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"

namespace {

const TSupplierDocumentForm::TKind purchaseKind = {
    "採購單",
    "採購編號:",
    "採購日期:",
    "採購號碼:",
    "purchase.htm",
    "PurchaseItem",
    false,
    {{"ID", 1},
     {"貨品編號", 100},
     {"項目名稱", 200},
     {"摘要", 100},
     {"數量", 50},
     {"單價", 80},
     {"金額", 80},
     {"單價成本", 80},
     {"現存量", 56},
     {"已採購", 56},
     {"今月售", 56},
     {"最平供應商", 100}},
    {quantityColumn, {0, 1, 3, 4, 5}, {2, 6, 7, 8, 9, 10, 11}, {0, 1, 2, 3, 11}},
};

// The columns of the purchasing figures, which computeTotal fills: stock over all branches, on order,
// this month's sales, the cheapest supplier.
constexpr int stockColumn = 8;
// Places in purchaseKind's titles, counted from 0: 現存量 is 8 and 最平供應商 is 11. showLineFigures fills
// columns 8 to 11, so both numbers change when a column is added before them.
constexpr int cheapestColumn = 11;

// The columns of the two shortage reports, the check column last.
const TGridColumn shortageColumns[] = {
    {"ID", 0},        {"貨品類別", 100}, {"貨品編號", 80}, {"已採購量", 70}, {"貨品名稱", 200},
    {"摘要一", 100},  {"供應商", 100},   {"採購日期", 80}, {"負責員工", 50}, {"入貨成本", 70},
    {"最小訂量", 70},
};
// These follow the eleven shared columns, 0 to 10, so the check column is 13 in this report and 14
// in the monthly one below.
const TGridColumn lackAllColumns[] = {{"總存量", 60}, {"缺貨數量", 60}, {"選擇", 50}};
const TGridColumn lackSaleColumns[] = {
    {"今月銷售", 70}, {"總存量", 70}, {"缺貨數量", 60}, {"選擇", 50}};

// The report columns a marked row's line takes.
constexpr int reportOid = 0, reportProductId = 2, reportName = 4, reportSummary = 5, reportCost = 9,
              reportMiniOrder = 10;

// A refused report: the status -2 and one text, the reason.
bool refusedReport(const WWWconnection& connection)
{
    const char* body = connection.getRequestBuffer();
    size_t length = connection.getRequestLength();
    if (length < sizeof(int32_t) + 1 || body[length - 1] != '\0')
        return false;
    int32_t status = 0;
    std::memcpy(&status, body, sizeof status);
    // The zero at the end must be the only one after the status. A status and the reason abc make
    // eight bytes, of which the three letters are searched; report rows hold several texts and so
    // further zeros.
    return status == statusRefused && std::memchr(body + sizeof status, '\0', length - sizeof status - 1) == nullptr;
}

// Text that is not a number counts as 0, so a bad cell does not stop a whole import or a line's
// figures.
double cellNumber(const std::string& text)
{
    try {
        return textToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

}  // namespace

TPurchaseForm::TPurchaseForm(TForm* owner)
    : TSupplierDocumentForm(owner, purchaseKind), importButton(*this), monthLackButton(*this)
{
    setBounds(0, 0, 1024, 740);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    placeFields({.labelWidth = 100}, {
        {supplierLabel, "供應商名稱:", supplier, 10, 10, 250},
        {remarkLabel, kind.remarkCaption, remark, 450, 10, 150},
        {ratioLabel, "匯率:", ratio, 715, 10, 90},
        {employeeLabel, "負責員工:", employee, 10, 44, 150},
        {idLabel, kind.idCaption, id, 300, 44, 150},
        {transDateLabel, kind.dateCaption, transDate, 580, 44, 150},
        {barcodeLabel, "貨品條碼:", barcode, 10, 78, 200},
    });
    // The two import buttons start hidden, as their reports are asked for by supplier;
    // supplierChosen shows them, and showMode hides them for a document that is not being edited.
    placeControls({
        {searchButton, 365, 10, 70, 28},
        {addItemButton, 320, 78, 90, 28},
        {insertProductButton, 420, 78, 100, 28},
        {productButton, 530, 78, 100, 28},
        {importButton, 640, 78, 100, 28, "缺貨匯入", psHidden},
        {monthLackButton, 750, 78, 100, 28, "月缺匯入", psHidden},
        {grid, 10, 114, 996, 460},
        {stockLeft, 10, 580, 600, 22},
        {totalQuantityLabel, 10, 612, 70, 26},
        {totalQuantity, 80, 610, 120, 26},
        {totalAmountLabel, 220, 612, 70, 26},
        {totalAmount, 290, 610, 150, 26},
        {totalCostLabel, 460, 612, 90, 26},
        {totalCost, 550, 610, 150, 26},
        {barcodeButton, 10, 655, 110, 40},
        {printButton, 660, 655, 110, 40, nullptr, psHidden},
        {saveButton, 780, 655, 110, 40},
        {cancelButton, 900, 655, 106, 40},
    });
    importButton.OnClick = [this] { importButtonClick(); };
    monthLackButton.OnClick = [this] { monthLackButtonClick(); };
}

void TPurchaseForm::formToRecord(Purchase& record) { headerToRecord(record); }

void TPurchaseForm::recordToForm(const Purchase& record)
{
    showHeader(record.remark, record.transDate, record.ratio, int32_t(record.supplier.getOid()),
               int32_t(record.employee.getOid()));
}

void TPurchaseForm::showMode(bool editing)
{
    if (!editing) {
        importButton.setVisible(false);
        monthLackButton.setVisible(false);
    }
}

void TPurchaseForm::supplierChosen()
{
    importButton.setVisible(true);
    monthLackButton.setVisible(true);
}

void TPurchaseForm::showLineFigures(int row)
{
    int32_t oid = int32_t(cellNumber(grid.cell(oidColumn, row)));
    if (requestRecord(*connection, "ProductPurchase", oid) != statusDone)
        return;
    // All four texts are read before a cell is set, in the order of columns 8 to 11, so an answer
    // that breaks off leaves the row's old figures.
    std::string figures[4];
    for (std::string& figure : figures)
        figure = connection->readString();
    if (connection->readFailed())
        return;
    for (int col = stockColumn; col <= cheapestColumn; ++col)
        grid.setCell(col, row, figures[col - stockColumn]);
}

void TPurchaseForm::titleClicked(int col)
{
    if (col < 0 || lines.lineCount() == 0)
        return;
    // The lines alone are sorted: the rows after them stay below, as they are.
    int end = lines.closeUpLines();
    // The sorts work on the whole grid, so the rows from end on are set aside and the grid is cut
    // to the lines. With three lines in 20 rows, end is 4, and rows 4 to 19 are kept in below and
    // come back at row 4.
    std::vector<std::vector<std::string>> below;
    for (int row = end; row < grid.rowCount(); ++row) {
        below.emplace_back();
        for (int c = 0; c < grid.colCount(); ++c)
            below.back().push_back(grid.cell(c, row));
    }
    grid.setRowCount(end);
    // Columns from the quantity up to the one before the cheapest supplier hold numbers; as text,
    // 10 would sort before 9.
    if (col >= quantityColumn && col < cheapestColumn)
        sortGridByNumber(grid, col, false);
    else
        sortGridByText(grid, col);
    grid.setRowCount(end + int(below.size()));
    for (size_t i = 0; i < below.size(); ++i)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, end + int(i), below[i][size_t(c)]);
}

void TPurchaseForm::importButtonClick() { fillShortage("B_LACK_ALL", "缺貨總表"); }

void TPurchaseForm::monthLackButtonClick() { fillShortage("B_LACK_SALE", "月缺總表"); }

void TPurchaseForm::fillShortage(const char* report, const char* listCaption)
{
    TListForm list(this);
    list.setCaption(listCaption);
    list.title.setCaption("供應商: " + supplier.text());
    list.setWindowState(wsMaximized);
    list.selectButton.setVisible(true);
    list.lastTextColumn = 8;
    list.productMode = 1;

    std::vector<TGridColumn> columns(std::begin(shortageColumns), std::end(shortageColumns));
    if (std::strcmp(report, "B_LACK_SALE") == 0)
        columns.insert(columns.end(), std::begin(lackSaleColumns), std::end(lackSaleColumns));
    else
        columns.insert(columns.end(), std::begin(lackAllColumns), std::end(lackAllColumns));
    const int checkColumn = int(columns.size()) - 1;

    connection->appendString(report);
    connection->appendInt4(int32_t(supplierRef.getOid()));
    bool sent = connection->sendCommand(reportCommand);
    bool received = connection->receiveMessage() && sent;
    list.grid.setColCount(int(columns.size()));
    list.grid.setRowCount(1);
    setGridColumns(list.grid, columns);
    if (received && refusedReport(*connection)) {
        // refusedReport only looked into the buffer, so the status is still to be read before the
        // reason.
        connection->readInt4();
        showMessageBox(connection->readString(), this);
        return;
    }
    while (received) {
        std::string oid = connection->readString();
        if (oid.empty() || connection->readFailed())
            break;
        // A row enters the list only when all its texts have arrived: the oid and 12 more for
        // B_LACK_ALL, 13 more for B_LACK_SALE. The check column is not sent; it starts as 否, and
        // only rows turned to 是 are taken.
        std::vector<std::string> texts{oid};
        for (int col = 1; col < checkColumn; ++col)
            texts.push_back(connection->readString());
        if (connection->readFailed())
            break;
        int row = list.grid.rowCount();
        list.grid.setRowCount(row + 1);
        for (int col = 0; col < checkColumn; ++col)
            list.grid.setCell(col, row, texts[size_t(col)]);
        list.grid.setCell(checkColumn, row, "否");
    }
    if (list.grid.rowCount() <= 1)
        return;
    list.grid.setFixedRows(1);
    if (list.showModal() != mrOk)
        return;

    // The marked products follow the last line, each on a row of its own.
    double rate = exchangeRate();
    // Row 0 is the title row, so 0 can stand for no line filled yet.
    int target = 0;
    for (int row = 1; row < list.grid.rowCount(); ++row) {
        if (list.grid.cell(checkColumn, row) != "是")
            continue;
        searchButton.setVisible(false);
        // The first marked row closes up the lines and takes the row after them, with a new row if
        // the grid is full; the next ones go on from there.
        if (target == 0) {
            target = lines.closeUpLines();
            if (target >= grid.rowCount())
                target = lines.appendRow();
        } else {
            target = lines.rowAfter(target);
        }
        const std::string quantity = list.grid.cell(reportMiniOrder, row);
        const std::string cost = list.grid.cell(reportCost, row);
        grid.setCell(oidColumn, target, list.grid.cell(reportOid, row));
        grid.setCell(productIdColumn, target, list.grid.cell(reportProductId, row));
        grid.setCell(nameColumn, target, list.grid.cell(reportName, row));
        grid.setCell(summaryColumn, target, list.grid.cell(reportSummary, row));
        // A minimum order of 0, or one that is not a number, becomes 1. The unit cost is the
        // report's cost times the exchange rate, so 10 at a rate of 7.8 gives 78.
        grid.setCell(quantityColumn, target, cellNumber(quantity) == 0 ? std::string("1") : quantity);
        grid.setCell(priceColumn, target, cost);
        grid.setCell(unitCostColumn, target, formatAmount(cellNumber(cost) * rate, true));
    }
    // With no row marked, target is still 0 and the form is not marked as changed.
    if (target > 0)
        setTypedChanges(true);
    computeTotal();
    grid.repaint();
}
