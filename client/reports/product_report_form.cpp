/*
 * Runs four reports on one product at one branch and opens the document behind a row. Each report
 * button ends in runProductReport, which sends the product, the branch and the period; the reply
 * then goes through readRows, where a stamp of zero closes the rows. Sales, goods received and
 * adjustments share documentsReport and end in a totals row, while the movements are sorted and
 * given running balances by readMovements. The column positions set in the button handlers are
 * used again in addTotals and gridDblClick, so a moved column has to be changed in all of them.
 */
#include "client/reports/product_report_form.h"

#include "client/orders/order_list_form.h"
#include "client/products/po_list_form.h"
#include "client/products/product_list_form.h"
#include "client/products/shift_list_form.h"
#include "client/products/sr_list_form.h"
#include "client/products/stock_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

namespace {

// The kinds of report the window shows.
enum : int32_t {
    // addTotals, gridDblClick and printTitles compare reportType with these values to know which
    // report the grid holds.
    movementKind = 1,  // "B_PRODUCT"
    salesKind = 2,     // "B_PRODUCT_SO"
    goodsInKind = 3,   // "B_PRODUCT_PO"
    stockKind = 4,     // "B_PRODUCT_STOCK"
};

// The columns of the movements.
enum { movementKindColumn = 1, movementPriceColumn = 4, movementQuantityColumn = 5, movementBalanceColumn = 6, movementStampColumn = 7, movementOidColumn = 8 };

}  // namespace

TProductReportForm::TProductReportForm(TForm* owner)
    : TReportFrameForm(owner, "branchReport.htm"), Panel2(*this), Label1(Panel2), fromDate(Panel2), Label2(Panel2),
      toDate(Panel2), Label3(Panel2), branch(Panel2), Label7(Panel2), name(Panel2), searchButton(Panel2),
      queryButton(Panel2), soButton(Panel2), poButton(Panel2), stockButton(Panel2), printButton(Panel2),
      closeButton(Panel2)
{
    setCaption("貨品進銷報表");
    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));

    Panel2.setAlign(alTop);
    Panel2.setHeight(81);
    placePeriod(Label1, fromDate, Label2, toDate, 8);
    placeFields({.labelWidth = 42, .gap = 2, .labelDrop = 4, .fieldHeight = 28}, {
        {Label3, "分店:", branch, 372, 8, 150},
        {Label7, "貨品:", name, 8, 44, 180, psReadOnly},
    });
    placeControls({
        {searchButton, 238, 42, 90, 32, "選擇貨品"},
        {queryButton, 336, 42, 86, 32, "進銷報表"},
        {soButton, 426, 42, 86, 32, "銷售報表"},
        {poButton, 516, 42, 86, 32, "入貨報表"},
        {stockButton, 606, 42, 116, 32, "庫存調整報表"},
        {printButton, 734, 42, 100, 32},
        {closeButton, 842, 42, 100, 32},
    });
    branch.setStyle(csDropDownList);
    printButton.setAction(&printAction);
    closeButton.setAction(&closeAction);
    setHandlers(*this, {
        {searchButton.OnClick, &TProductReportForm::searchButtonClick},
        {queryButton.OnClick, &TProductReportForm::queryButtonClick},
        {soButton.OnClick, &TProductReportForm::soButtonClick},
        {poButton.OnClick, &TProductReportForm::poButtonClick},
        {stockButton.OnClick, &TProductReportForm::stockButtonClick},
    });

    // The last 30 days.
    setPeriod(fromDate, toDate, 30);

    // A double-click anywhere opens the document of the row selected.
    grid.OnDblClickCell = nullptr;
    grid.OnDblClick = [this] { gridDblClick(); };
}

int32_t TProductReportForm::branchOid() const
{
    // Item i of the box belongs to entry i of branchIds, with no "all branches" item in front. An
    // index of -1, or one past the ids, gives 0.
    int index = branch.itemIndex();
    return index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(size_t(index)) : 0;
}

// ---- the reports ----

void TProductReportForm::runProductReport(const TReportKind& kind, const char* title, const std::function<bool()>& rows)
{
    // Without a product nothing is put on the connection, so no half-built request is left there.
    if (productOid == 0) {
        showMessageBox("請先選擇貨品.", this);
        return;
    }
    runReport(kind, title,
              {[this] {
                   // The order of these values is the order of the request: the product, the
                   // branch, then the period.
                   connection->appendInt4(productOid);
                   connection->appendInt4(branchOid());
                   appendPeriod(fromDate, toDate);
               },
               nullptr, rows});
}

void TProductReportForm::documentsReport(const TReportKind& kind, const char* title, int texts, bool sums)
{
    // The && matters: the totals are made after a complete reply, and a reply cut short is
    // reported as failed without a totals row. The last of the texts is the document's oid, in a
    // column of width 0.
    runProductReport(kind, title, [this, texts, sums] {
        return readRows([this, texts](int row, int32_t) {
            for (int col = 1; col <= texts; ++col)
                grid.setCell(col, row, connection->readString());
        }) && addTotals(sums);
    });
}

bool TProductReportForm::readRows(const std::function<void(int row, int32_t stamp)>& fill)
{
    for (;;) {
        int32_t stamp = connection->readInt4();
        // Failure is tested before the zero, so that a reply that breaks off is not taken for one
        // that ended properly, whatever number the failed read gave.
        if (connection->readFailed())
            return false;
        if (stamp == 0)
            return true;
        dbDateTime moment{time_t(stamp)};
        // The row has to exist before the fill runs, because the fill writes its cells by this row
        // number.
        int row = addRow({formatDate(moment) + " " + formatTimeHHMM(moment)});
        fill(row, stamp);
        // One test after the fill stands for all the reads the fill made.
        if (connection->readFailed())
            return false;
    }
}

namespace {

// A row's date and time, as readRows writes them, with room to be read whole.
constexpr int dateTimeWidth = 140;

}  // namespace

void TProductReportForm::queryButtonClick()
{
    // The last two columns have width 0: they carry the stamp that readMovements sorts by and the
    // oid that gridDblClick opens.
    runProductReport({movementKind, 3, "B_PRODUCT",
                      {{"進銷日期", dateTimeWidth},
                       {"進銷類別", 120},
                       {"進銷編號", 100},
                       {"客戶/供應商", 200},
                       {"價格", 80},
                       {"數量", 50},
                       {"結餘", 50},
                       {"D", 0},
                       {"ID", 0}},
                      {}},
                     "貨品進銷報表", [this] { return readMovements(); });
}

bool TProductReportForm::readMovements()
{
    // The reply gives four texts, a two-byte quantity and the oid as text for each movement. The
    // balance and the stamp are not read here: the stamp comes from readRows, and the "0" holds
    // the balance's place until the rows are in order.
    bool rowsRead = readRows([this](int row, int32_t stamp) {
        for (int col = movementKindColumn; col <= movementPriceColumn; ++col)
            grid.setCell(col, row, connection->readString());
        grid.setCell(movementQuantityColumn, row, std::to_string(connection->readInt2()));
        grid.setCell(movementBalanceColumn, row, "0");
        grid.setCell(movementStampColumn, row, std::to_string(stamp));
        grid.setCell(movementOidColumn, row, connection->readString());
    });
    if (!rowsRead)
        return false;
    int last = grid.rowCount() - 1;
    // With no movements the function ends here, before the closing stock is read.
    if (last == 0)
        return true;
    // The rows come grouped by kind: into the order of their stamps.
    for (int i = 1; i < last; ++i) {
        // Whenever a later row has a smaller stamp the two change places, so row i ends with the
        // smallest stamp left. Stamps 30, 10, 20 become 10, 30, 20 in the first pass and 10, 20,
        // 30 in the second.
        for (int j = i + 1; j <= last; ++j) {
            if (textToInt(grid.cell(movementStampColumn, j)) < textToInt(grid.cell(movementStampColumn, i))) {
                // Whole rows are exchanged, the hidden columns too, so that the stamp and the oid
                // stay with their movement.
                for (int col = 0; col < grid.colCount(); ++col) {
                    std::string kept = grid.cell(col, i);
                    grid.setCell(col, i, grid.cell(col, j));
                    grid.setCell(col, j, kept);
                }
            }
        }
    }
    // The stock at the end of the period, and from it back the stock after each movement.
    int16_t balance = connection->readInt2();
    if (connection->readFailed())
        return false;
    grid.setCell(movementBalanceColumn, last, std::to_string(balance));
    // This needs the rows in time order. With quantities 10, 5 and -3 and a closing stock of 12,
    // row 3 shows 12, row 2 shows 12 + 3 = 15 and row 1 shows 15 - 5 = 10. The quantity of row 1
    // is not taken off, as there is no earlier row to show the result.
    for (int row = last; row >= 2; --row) {
        balance = int16_t(balance - textToInt(grid.cell(movementQuantityColumn, row)));
        grid.setCell(movementBalanceColumn, row - 1, std::to_string(balance));
    }
    // The purchase prices of goods received and the costs of adjustments are seen with the cost right.
    if (!costRight())
        for (int row = 1; row <= last; ++row) {
            // The kind is compared with the text the server sent, so these two words must match it
            // exactly. The price is replaced in the cell itself; the quantity and the balance stay
            // readable.
            std::string kind = grid.cell(movementKindColumn, row);
            if (kind == "入貨" || kind == "存貨更正")
                grid.setCell(movementPriceColumn, row, "NA");
        }
    return true;
}

void TProductReportForm::soButtonClick()
{
    // Six texts fill columns 1 to 6. Column 6 is the oid that gridDblClick reads, and columns 4
    // and 5 are the quantity and the amount that addTotals sums.
    documentsReport({salesKind, 2, "B_PRODUCT_SO",
                     {{"銷售日期", dateTimeWidth}, {"銷售編號", 100}, {"客戶", 200}, {"單價", 80}, {"數量", 50}, {"金額", 80}, {"ID", 0}},
                     {}},
                    "貨品銷售報表", 6, true);
}

void TProductReportForm::poButtonClick()
{
    // The unit and whole purchase prices are costs.
    documentsReport({goodsInKind, 2, "B_PRODUCT_PO",
                     {{"入貨日期", dateTimeWidth}, {"入貨編號", 100}, {"供應商", 200}, {"單價", 80}, {"數量", 50}, {"金額", 80}, {"ID", 0}},
                     {3, 5}},
                    "貨品入貨報表", 6, true);
}

void TProductReportForm::stockButtonClick()
{
    // The unit and whole costs of the adjustments.
    documentsReport({stockKind, 0, "B_PRODUCT_STOCK", {{"調整日期", dateTimeWidth}, {"成本", 80}, {"數量", 50}, {"金額", 80}, {"ID", 0}}, {1, 3}},
                    "貨品庫存調整報表", 4, false);
}

bool TProductReportForm::addTotals(bool sums)
{
    // Taken before the totals row is added, so it is both the number of documents and the last row
    // to sum. Three documents give "總數: 3" in row 4. An empty report gets no totals row.
    int rows = grid.rowCount() - 1;
    if (rows == 0)
        return true;
    int total = addRow({"總數: " + std::to_string(rows)});
    // The adjustments come with sums false, since their columns 4 and 5 are not a quantity and an
    // amount; their totals row shows the count alone.
    if (sums) {
        double quantity = 0, amount = 0;
        try {
            for (int row = 1; row <= rows; ++row) {
                quantity += textToFloat(grid.cell(4, row));
                amount += textToFloat(grid.cell(5, row));
            }
        } catch (const EConvertError&) {
            return false;
        }
        grid.setCell(4, total, formatAmount(quantity, true));
        grid.setCell(5, total, formatAmount(amount, true));
    }
    // Hiding comes after the summing, which reads column 5. The columns are the same ones that
    // poButtonClick and stockButtonClick name as costs.
    if (!costRight()) {
        if (reportType == goodsInKind) {
            hideCostColumn(3);
            hideCostColumn(5);
        } else if (reportType == stockKind) {
            hideCostColumn(1);
            hideCostColumn(3);
        }
    }
    return true;
}

// ---- picking a product ----

void TProductReportForm::searchButtonClick()
{
    if (productListForm == nullptr)
        return;
    TProductListForm& products = *productListForm;
    // The list serves here for choosing alone, so its action panel is put away before it is shown.
    products.actionPanel.setVisible(false);
    // The list shows the products at the branch of the report.
    if (products.priceBranch != branchOid()) {
        // A list loaded for another branch starts again from offset 0. When the branch is the
        // same, the list is shown as it stands, without a new request.
        products.offset = 0;
        products.priceBranch = branchOid();
        products.loadList();
    }
    // Leaving the list without a choice keeps the earlier product and its report.
    if (products.showModal() != mrOk)
        return;
    int row = products.grid.row();
    try {
        productOid = textToInt(products.grid.cell(0, row));
    } catch (const EConvertError&) {
        // A cell that holds no number counts as no product: queryButtonClick below then shows the
        // message instead of asking the server.
        productOid = 0;
    }
    name.setText(products.grid.cell(3, row));
    queryButtonClick();
}

// ---- the document behind a row ----

void TProductReportForm::gridDblClick()
{
    int row = grid.selection().top;
    if (row <= 0 || row >= grid.rowCount())
        return;
    // The last row of the three document reports is their totals row. The movements have none, so
    // their last row opens like the others.
    bool totals = row == grid.rowCount() - 1;
    switch (reportType) {
    case movementKind:
        openDocument(grid.cell(movementKindColumn, row), oidAt(movementOidColumn, row));
        break;
    case salesKind:
        if (!totals)
            openDocument("銷售", oidAt(6, row));
        break;
    case goodsInKind:
        if (!totals)
            openDocument("入貨", oidAt(6, row));
        break;
    case stockKind:
        if (!totals)
            openDocument("存貨更正", oidAt(4, row));
        break;
    default:
        break;
    }
}

void TProductReportForm::openDocument(const std::string& kind, int32_t oid)
{
    // Each document is shown by a list of its kind that is made for it and never shown itself. A row
    // without a document (the opening stock) opens nothing.
    if (oid <= 0)
        return;
    // The kind is either the movement's own text or the fixed word passed by gridDblClick. A text
    // that matches none of the four named here is treated as a transfer.
    if (kind == "銷售") {
        TSOListForm orders(this);
        orders.connection = connection;
        orders.openOrder(oid);
    } else if (kind == "入貨") {
        TPOListForm notes(this);
        notes.connection = connection;
        notes.showRecord(oid);
    } else if (kind == "存貨更正") {
        TStockListForm adjustments(this);
        adjustments.connection = connection;
        adjustments.showRecord(oid);
    } else if (kind == "退貨") {
        TSRListForm returns(this);
        returns.connection = connection;
        returns.showRecord(oid);
    } else {
        // The two kinds of transfer rows, out of the branch and into it.
        TShiftListForm transfers(this);
        transfers.connection = connection;
        transfers.showRecord(oid);
    }
}

std::vector<std::string> TProductReportForm::printTitles() const
{
    // The goods received and the adjustments are printed as of today.
    std::string period = reportType == goodsInKind || reportType == stockKind
                             ? "截至 " + todayText()
                             : periodLine(fromDate, toDate);
    return {companyName, branch.text() + " --- " + caption(), period};
}
