/*
 * Runs the head office's reports from one table and opens the details behind their cells. A button
 * calls run with a kind; run finds the table entry, builds the request steps and passes them to
 * runReport, which uses the entry's own reader or, without one, reads plain rows of text. A
 * double-click reaches drillDown, which picks a detail by reportType and column. Requests and
 * replies share one connection, so a reply has to be read in exactly the order of its fields.
 * branchCount links readProductsByBranch to drillDown.
 */
#include "client/reports/report_form.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "client/customers/customer_form.h"
#include "client/reports/detail_report_form.h"
#include "client/reports/report_windows.h"
#include "client/reports/sale_branch_report_form.h"
#include "client/reports/supplier_report_form.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/zlib_stream.h"
#include "tables/datetime.h"

namespace {

// The kinds of report the window shows.
enum : int32_t {
    // The kind is the key into the table of reports, and drillDown and sortable use it again
    // through reportType.
    amountKind = 1,      // "SO_A"
    quantityKind = 2,    // "SO_Q"
    profitKind = 3,      // "SO_P"
    paymentKind = 4,     // "SO_PAYMENT"
    goodsInKind = 5,     // "PO_A"
    stockKind = 6,       // "STOCK"
    turnoverKind = 7,    // "TURNOVER"
    commissionKind = 8,  // "SO_COMMISSION"
    customerKind = 9,    // "SO_CUSTOMER"
    categoryKind = 10,   // "SO_CATEGORY"
};

const char* const detailHint = "連按數值兩下可查看詳細報表.";

// Adds the numbers of a column's cells from the first row to the last; false when a cell is no number.
bool sumColumn(const TStringGrid& grid, int col, int firstRow, int lastRow, double& sum)
{
    // An empty range gives a sum of 0 and true. After false the sum may hold part of the column,
    // so callers must not use it.
    sum = 0;
    try {
        for (int row = firstRow; row <= lastRow; ++row)
            sum += textToFloat(grid.cell(col, row));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// Of each branch in the turnover: sales, cost of sales, returns, cost of returns, expenses, advanced
// expenses, goods-in, adjustments, goods-in unpaid until now and the stock's value now.
enum { sales, salesCost, returns, returnsCost, expenses, advanced, goodsIn, adjusted, unpaid, stockValue };
using TTurnoverFigures = std::array<double, 10>;

// The rows of the turnover below the title row of its branches: a figure of each branch and their sum.
void fillTurnover(TStringGrid& grid, const std::vector<TTurnoverFigures>& figures)
{
    // The caller has already given the grid a column for the labels, one for each branch and one
    // for the sum, and has filled row 0.
    int branches = int(figures.size());
    // Row 0 and rows 1 to 12. Row 7 is left without a label or figures and parts the results of
    // the period from the goods; row 10 holds a heading alone.
    grid.setRowCount(13);
    // Fills one row from a formula applied to each branch. The last column adds the computed
    // values, not their formatted texts.
    auto fill = [&](int row, const char* label, auto value) {
        grid.setCell(0, row, label);
        double sum = 0;
        for (int col = 1; col <= branches; ++col) {
            double v = value(figures[size_t(col - 1)]);
            grid.setCell(col, row, formatAmount(v));
            sum += v;
        }
        grid.setCell(branches + 1, row, formatAmount(sum));
    };
    using Figures = const TTurnoverFigures&;
    fill(1, "銷售金額", [](Figures f) { return f[sales]; });
    fill(2, "銷售成本", [](Figures f) { return f[salesCost]; });
    fill(3, "銷售利益", [](Figures f) { return f[sales] - f[salesCost]; });
    fill(4, "支出", [](Figures f) { return f[expenses]; });
    fill(5, "進階支出", [](Figures f) { return f[advanced]; });
    // Returns take back their sales amount but give back their cost. Sales 1000, cost 600, returns
    // 100 costing 60, expenses 50 and advanced expenses 10 give 1000 - 100 + 60 - 600 - 50 - 10 =
    // 300, while row 3 shows 400, as it leaves returns and expenses out.
    fill(6, "損益", [](Figures f) {
        return f[sales] - f[returns] + f[returnsCost] - f[salesCost] - f[expenses] - f[advanced];
    });
    fill(8, "入貨金額", [](Figures f) { return f[goodsIn]; });
    fill(9, "調整金額", [](Figures f) { return f[adjusted]; });
    grid.setCell(0, 10, "* 直到現在 *");
    fill(11, "未付金額", [](Figures f) { return f[unpaid]; });
    fill(12, "存貨金額", [](Figures f) { return f[stockValue]; });
}

}  // namespace

TReportForm::TReportForm(TForm* owner)
    : TReportFrameForm(owner, "setting.htm"), Panel2(*this), Label1(Panel2), fromDate(Panel2), Label2(Panel2),
      toDate(Panel2), exportButton(Panel2), printButton(Panel2), closeButton(Panel2), reportPanel(*this),
      soAmountButton(reportPanel), lackProductReport(reportPanel), soProfitButton(reportPanel),
      paymentButton(reportPanel), custButton(reportPanel), emplyeeReport(reportPanel), catProfitButton(reportPanel),
      saleAnalyse(reportPanel), profitLose(reportPanel), XiButton1(reportPanel), supplierReport(reportPanel),
      poButton(reportPanel), stockReport(reportPanel), hint(reportPanel)
{
    setCaption("報表");

    Panel2.setAlign(alTop);
    Panel2.setHeight(44);
    placePeriod(Label1, fromDate, Label2, toDate, 8);
    placeOutputButtons(exportButton, printButton, closeButton, 376);
    // The period is today.
    setPeriod(fromDate, toDate);

    reportPanel.setAlign(alTop);
    reportPanel.setHeight(64);
    // Three rows of buttons; the third is never shown.
    const struct {
        TButton& button;
        int row, place;
        const char* caption;
        const char* hint;
        void (TReportForm::*handler)();
    } buttons[] = {
        {soAmountButton, 0, 0, "銷售金額", nullptr, &TReportForm::soAmountButtonClick},
        {lackProductReport, 0, 1, "銷售數量", "缺貨報表", &TReportForm::lackProductReportClick},
        {soProfitButton, 0, 2, "銷售利潤", nullptr, &TReportForm::soProfitButtonClick},
        {paymentButton, 0, 3, "付款報表", nullptr, &TReportForm::paymentButtonClick},
        {custButton, 0, 4, "客戶報表", nullptr, &TReportForm::custButtonClick},
        {emplyeeReport, 0, 5, "員工佣金", "員工銷售佣金報表", &TReportForm::emplyeeReportClick},
        {catProfitButton, 1, 0, "類別利潤", nullptr, &TReportForm::catProfitButtonClick},
        {saleAnalyse, 1, 1, "分店銷售", "銷售分析", &TReportForm::saleAnalyseClick},
        {profitLose, 1, 2, "營業簡報", "總簡報表", &TReportForm::profitLoseClick},
        {XiButton1, 1, 3, "銷售圖表", "總簡報表", &TReportForm::XiButton1Click},
        {supplierReport, 2, 0, "供應商入貨", "供應商採購報表", &TReportForm::supplierReportClick},
        {poButton, 2, 1, "入貨報表", "貨品採購報表", &TReportForm::poButtonClick},
        {stockReport, 2, 2, "存貨報表", nullptr, &TReportForm::stockReportClick},
    };
    for (const auto& b : buttons) {
        // The places form a grid with steps of 116 across and 30 down: row 1, place 2 lands at
        // 240, 34.
        b.button.setBounds(8 + b.place * 116, 4 + b.row * 30, 110, 25);
        b.button.setCaption(b.caption);
        if (b.hint != nullptr)
            b.button.setHint(b.hint);
        // The handler is copied into the lambda because the table is local to the constructor and
        // is gone when a click comes.
        b.button.OnClick = [this, handler = b.handler] { (this->*handler)(); };
    }
    // The hidden buttons keep their handlers, and their reports stay in the table.
    for (TButton* hidden : {&supplierReport, &poButton, &stockReport})
        hidden->setVisible(false);
    placeControls({{hint, 474, 38, 320, 22, nullptr, psHidden}});

    // The chart window is an optional hook. The button follows its state at the time this form is
    // made, and the click tests it once more.
    XiButton1.setEnabled(bool(reportWindows().saleChart));
}

// A report of the window: its kind, its title, whether the drill-down hint shows over it, whether the request
// carries the period after the name, and how the rows are read (none: rows of texts).
struct TReportForm::THeadOfficeReport {
    TReportKind kind;
    const char* title;
    bool hint;
    bool period;
    bool (TReportForm::*rows)();
};

// The reports of products by branch and of payments and the turnover take their columns from the reply.
const TReportForm::THeadOfficeReport TReportForm::reports[] = {
    {{amountKind, 1, "SO_A", {}, {}, 2}, "銷售金額報表", true, true, &TReportForm::readBranchFigures},
    {{quantityKind, 1, "SO_Q", {}, {}, 2}, "銷售數量報表", true, true, &TReportForm::readBranchFiguresWithStock},
    {{profitKind, 1, "SO_P", {}, {}, 2}, "銷售利潤報表", true, true, &TReportForm::readBranchFigures},
    {{goodsInKind, 1, "PO_A", {}, {}, 2}, "入貨數量報表", false, true, &TReportForm::readBranchFiguresWithStock},
    {{paymentKind, 0, "SO_PAYMENT", {}, {}, 1}, "付款報表", false, true, &TReportForm::readPayments},
    {{customerKind, 1, "SO_CUSTOMER",
      {{"id", 1},
       {"客戶名稱", 200},
       {"銷售單數", 80},
       {"磅洗金額", 80},
       {"其他金額", 80},
       {"銷售總額", 80},
       {"儲值餘額", 80},
       {"未付餘額", 80},
       {"積分餘額", 80}},
      {}},
     "客戶報表", true, true, nullptr},
    {{commissionKind, 0, "SO_COMMISSION",
      {{"員工名稱", 200}, {"銷售金額", 100}, {"退貨金額", 100}, {"低價數量", 100}, {"低出金額", 100}, {"佣金", 100}},
      {}},
     "員工銷售佣金報表", true, true, nullptr},
    {{categoryKind, 1, "SO_CATEGORY",
      {{"id", 1}, {"貨品類別", 200}, {"銷售數量", 100}, {"銷售金額", 100}, {"銷售成本", 100}, {"銷售利潤", 100}},
      {}},
     "貨品類別利潤報表", false, true, &TReportForm::readCategoryRows},
    {{turnoverKind, 0, "TURNOVER", {}, {}, 1}, "總簡報表", false, true, &TReportForm::readTurnover},
    {{stockKind, 1, "STOCK", {{"貨品類別", 150}, {"貨品名稱", 400}, {"數量", 50}, {"金額", 100}}, {}}, "存貨報表",
     false, false, &TReportForm::readStockRows},
};

void TReportForm::run(int32_t type)
{
    // The search result is used without a test for "not found", so the type must be one of the
    // kinds in the table; a new kind needs its entry there before a button may pass it.
    const THeadOfficeReport& report =
        *std::find_if(std::begin(reports), std::end(reports), [type](const auto& r) { return r.kind.type == type; });
    hint.setCaption(detailHint);
    hint.setVisible(report.hint);
    // The count belongs to the report of products by branch shown last.
    branchCount = 0;
    // Both steps are optional: a report without a period sends no dates, and one without a reader
    // leaves rows empty.
    TReportRun parts;
    if (report.period)
        parts.arguments = [this] { appendPeriod(fromDate, toDate); };
    // The entry may be captured by reference because the table is static and outlives the run.
    if (report.rows != nullptr)
        parts.rows = [this, &report] { return (this->*report.rows)(); };
    runReport(report.kind, report.title, parts);
}

// ---- the reports ----

void TReportForm::soAmountButtonClick() { run(amountKind); }

void TReportForm::lackProductReportClick() { run(quantityKind); }

void TReportForm::soProfitButtonClick() { run(profitKind); }

void TReportForm::poButtonClick() { run(goodsInKind); }

void TReportForm::paymentButtonClick() { run(paymentKind); }

void TReportForm::custButtonClick() { run(customerKind); }

void TReportForm::emplyeeReportClick() { run(commissionKind); }

void TReportForm::catProfitButtonClick() { run(categoryKind); }

void TReportForm::profitLoseClick() { run(turnoverKind); }

void TReportForm::stockReportClick() { run(stockKind); }

// Two columns more than the count sent: the id and the name in front take two, and the count
// covers the rest.
bool TReportForm::readBranchFigures() { return readProductsByBranch(2); }

// Three columns more than the plain figures, which readProductsByBranch treats like the others
// apart from their not opening details.
bool TReportForm::readBranchFiguresWithStock() { return readProductsByBranch(5); }

bool TReportForm::readProductsByBranch(int moreColumns)
{
    // A chain without products answers the empty text alone.
    if (replyIsEmptyText()) {
        clearGrid(2);
        grid.setColWidth(0, 1);
        grid.setColWidth(1, 380);
        return true;
    }
    // The count and moreColumns together give the width of the grid. With a count of 4 and 2 more
    // there are columns 0 to 5; drillDown accepts 2 to 4, so the last one opens nothing.
    int32_t count = connection->readInt4();
    // Every row has a text of at least one byte in each column.
    if (connection->readFailed() || count < 0 || !countFits(int64_t(count) + moreColumns, 1)) {
        clearGrid(2);
        return false;
    }
    // Set after the checks, so that a refused count never reaches drillDown.
    branchCount = count;
    int columns = count + moreColumns;
    clearGrid(columns);
    // The id column is kept one pixel wide: its text is needed by the drill-down but is not meant
    // to be read.
    grid.setColWidth(0, 1);
    grid.setColWidth(1, 380);
    for (int col = 2; col < columns; ++col)
        grid.setColWidth(col, 50);
    // The title row that the server sends.
    return readTitlesAndRows();
}

bool TReportForm::readPayments()
{
    // Cleared before anything is read, so that a failure does not leave the former report under
    // the new title.
    clearGrid(1);
    // The branches and one, the payment methods and one: a title row, one row per method, the totals.
    int32_t branches = connection->readInt4();
    // Both numbers already include the totals. Three branches and two methods arrive as 4 and 3,
    // which makes 5 columns, 4 rows and 20 texts.
    int32_t methods = connection->readInt4();
    // The sizes are checked against the reply before the grid is made that large, and in 64 bits
    // because the product of two big counts would overflow 32.
    if (connection->readFailed() || branches < 0 || methods < 0 ||
        !countFits((int64_t(branches) + 1) * (int64_t(methods) + 1), 1))
        return false;
    clearGrid(branches + 1);
    grid.setRowCount(methods + 1);
    grid.setColWidth(0, 100);
    for (int col = 1; col <= branches; ++col)
        grid.setColWidth(col, 60);
    // The texts come row by row, with the title row and the label column among them.
    for (int row = 0; row <= methods; ++row)
        for (int col = 0; col <= branches; ++col)
            grid.setCell(col, row, connection->readString());
    return !connection->readFailed();
}

bool TReportForm::readCategoryRows()
{
    // The server sends the categories alone; the totals row is made here from the cells.
    if (!readTextRows())
        return false;
    int last = grid.rowCount() - 1;
    if (last >= 1) {
        // Indexed by column number, so entries 0 and 1 stay unused. A cell that is no number makes
        // the whole report unreadable rather than giving a wrong total.
        double sums[6] = {};
        for (int col = 2; col <= 5; ++col)
            if (!sumColumn(grid, col, 1, last, sums[col]))
                return false;
        // The quantity is shown with two decimals, the three amounts in the usual form. No
        // category means no totals row.
        addRow({"", "總數", formatTwoDecimals(sums[2]), formatAmount(sums[3]), formatAmount(sums[4]),
                formatAmount(sums[5])});
    }
    return true;
}

bool TReportForm::readTurnover()
{
    int32_t branches = connection->readInt4();
    // Tested before the count is compared with 0, so that a failed read is not taken for a chain
    // without branches.
    if (connection->readFailed()) {
        clearGrid(1);
        return false;
    }
    // A chain without branches: the grid keeps what it showed.
    if (branches == 0)
        return true;
    // A name of at least one byte and ten figures of eight for each branch.
    if (branches < 0 || !countFits(branches, 81)) {
        clearGrid(1);
        return false;
    }
    // One column for the labels and one for the sums: three branches make five columns, with the
    // sums in column 4.
    clearGrid(branches + 2);
    grid.setCell(0, 0, "項目");
    grid.setColWidth(0, 80);
    // All the names come first and the figures after them, so the two cannot be read in one loop.
    for (int col = 1; col <= branches; ++col) {
        grid.setCell(col, 0, connection->readString());
        grid.setColWidth(col, 90);
    }
    grid.setCell(branches + 1, 0, "總數");
    grid.setColWidth(branches + 1, 120);
    // Ten figures for each branch, stored in the order they arrive. The positions in
    // TTurnoverFigures must therefore follow the server's order.
    std::vector<TTurnoverFigures> figures(size_t(branches), TTurnoverFigures{});
    for (auto& branch : figures)
        for (double& figure : branch)
            figure = connection->readReal8();
    // This one test covers the names and the figures. The grid already has its titles, so it is
    // cleared again instead of being left half filled.
    if (connection->readFailed()) {
        clearGrid(1);
        return false;
    }
    fillTurnover(grid, figures);
    return true;
}

bool TReportForm::readStockRows()
{
    // The server compresses the whole body; the rows are read from what it inflates to.
    if (decompressReply(*connection) != 0)
        return false;
    // Wider than the two-byte counts that are added to it, as the double below is for the
    // four-byte values.
    int32_t quantity = 0;
    double amount = 0;
    for (;;) {
        std::string category = connection->readString();
        if (connection->readFailed())
            return false;
        // An empty category is the end mark, so a product needs a category text to be listed.
        if (category.empty())
            break;
        std::string name = connection->readString();
        int16_t count = connection->readInt2();
        float value = connection->readReal4();
        if (connection->readFailed())
            return false;
        addRow({category, name, formatAmount(count, true), formatAmount(value)});
        quantity += count;
        amount += value;
    }
    // The number of products is taken while this row is not yet in the grid, so subtracting the
    // title row is enough. A reply without products still gets this row.
    addRow({"總數", std::to_string(grid.rowCount() - 1), formatAmount(quantity, true), formatAmount(amount)});
    return true;
}

// ---- other windows ----

void TReportForm::saleAnalyseClick()
{
    // The window lives on the stack until showModal returns and borrows this form's connection,
    // which it must have before it is shown.
    TSaleBranchReportForm daily(this);
    daily.connection = connection;
    daily.showModal();
}

void TReportForm::XiButton1Click()
{
    if (reportWindows().saleChart)
        reportWindows().saleChart(*this, *connection, false);
}

void TReportForm::supplierReportClick()
{
    TSupplierReportForm supplier(this);
    supplier.connection = connection;
    supplier.showModal();
}

// ---- what the kinds do ----

bool TReportForm::sortable() const
{
    // The rows of these three have a meaning by their place: in the turnover, sorting would tear
    // the blank row and the heading of row 10 from the figures they divide. For the other kinds
    // the frame decides.
    return reportType != paymentKind && reportType != stockKind && reportType != turnoverKind &&
           TReportFrameForm::sortable();
}

std::vector<std::string> TReportForm::printTitles() const
{
    // Every report of the window prints the period of the pickers, the stock of the present moment too.
    return {companyName, caption(), periodLine(fromDate, toDate)};
}

void TReportForm::drillDown(int col, int row)
{
    if (col == 0)
        return;
    switch (reportType) {
    case amountKind:
    case quantityKind:
    case profitKind:
        // The upper limit is the count of the last reply, not the width of the grid: the columns
        // after it are no single branch, so there is no branch to ask for.
        if (col >= 2 && col <= branchCount)
            showProductSales(col, row);
        break;
    case commissionKind:
        if (col <= 5)
            showEmployeeDocuments(row);
        break;
    case customerKind:
        // Columns 6, 7 and 8 are the customer's balances and open a statement of that amount.
        // Columns 1 to 5 open the products the customer bought.
        if (col >= 6)
            showCustomerStatement(col, row);
        else
            showCustomerProducts(row);
        break;
    default:
        break;
    }
}

void TReportForm::showProductSales(int col, int row)
{
    // The head office sees the profit whatever the cost right.
    TReportFrameForm::showProductSales(grid.cell(col, 0) + " " + grid.cell(1, row) + " 銷售報表", fromDate, toDate,
                                       grid.cell(col, 0), grid.cell(0, row), false);
}

void TReportForm::showEmployeeDocuments(int row)
{
    // From here the detail window owns the reading and the display, but the request still goes out
    // on this form's connection and its values must be added before askServer.
    TDetailReportForm detail(this);
    detail.connection = connection;
    detail.reportType = 1;
    detail.lastTextColumn = 2;
    // Column 2 tells a sale from a return, whose oid is no order's; column 3 holds the number.
    detail.kindColumn = 2;
    detail.numberColumn = 3;
    detail.setCaption("員工 '" + grid.cell(0, row) + "' 銷售佣金報表");
    detail.title.setCaption("由 " + dateText(fromDate) + " 至 " + dateText(toDate));
    connection->appendString("SO_COMMISSION_EMP");
    appendPeriod(fromDate, toDate);
    // The employee is identified by name, since the commission report has no id column.
    connection->appendString(grid.cell(0, row).c_str());
    bool answered = detail.askServer();
    detail.setColumns({{"ID", 1},
                       {"日期", 100},
                       {"類別", 50},
                       {"編號", 100},
                       {"金額", 100},
                       {"數量", 50},
                       {"低價數量", 100},
                       {"低出金額", 100},
                       {"佣金", 100}});
    if (!answered)
        return detail.showFailure(this);
    for (;;) {
        int32_t oid = connection->readInt4();
        if (connection->readFailed())
            return detail.showUnreadable(this);
        // An oid of 0 ends the documents. Otherwise a stamp and seven texts follow, for columns 2
        // to 8.
        if (oid == 0)
            break;
        int32_t stamp = connection->readInt4();
        int line = detail.addRow({std::to_string(oid), formatDate(dbDateTime(time_t(stamp)))});
        for (int c = 2; c <= 8; ++c)
            detail.grid.setCell(c, line, connection->readString());
        if (connection->readFailed())
            return detail.showUnreadable(this);
    }
    // An employee that the server does not find: the end mark alone.
    if (connection->getRequestPosition() == connection->getRequestLength())
        return;
    // The empty first cell keeps the totals row from opening an order. The count leaves out the
    // title row and is taken before this row is added.
    int total = detail.addRow({"", "總數", std::to_string(detail.grid.rowCount() - 1), ""});
    // These totals are sent by the server after the end mark, not summed here, so they have to be
    // read at this point.
    for (int c = 4; c <= 8; ++c)
        detail.grid.setCell(c, total, connection->readString());
    if (connection->readFailed())
        return detail.showUnreadable(this);
    // Three rows are the title row, one document and the totals. With fewer there is no document,
    // and the window is not shown.
    if (detail.grid.rowCount() >= 3) {
        detail.fixTitleRow();
        detail.showModal();
    }
}

void TReportForm::showCustomerProducts(int row)
{
    TDetailReportForm detail(this);
    detail.connection = connection;
    // The rows are products, not orders, so reportType is not set to 1 here as it is for the
    // employee's documents.
    detail.lastTextColumn = 2;
    detail.setCaption("客戶 '" + grid.cell(1, row) + "' 銷售報表");
    detail.title.setCaption("由 " + dateText(fromDate) + " 至 " + dateText(toDate));
    connection->appendString("SO_CUSTOMER_PRODUCT");
    appendPeriod(fromDate, toDate);
    // The customer is sent by oid, from the one-pixel column 0 of the report.
    connection->appendInt4(oidAt(0, row));
    bool answered = detail.askServer();
    // The cost and the profit are seen with the cost right.
    detail.setColumns({{"ID", 1},
                       {"貨品類別", 80},
                       {"貨品名稱", 310},
                       {"單價", 60},
                       {"數量", 40},
                       {"金額", 80},
                       {"成本", 60},
                       {"利潤", 60}},
                      {6, 7});
    if (!answered)
        return detail.showFailure(this);
    // The same two columns are named here as in setColumns above; the lists must stay alike.
    if (!detail.readTextRows({6, 7}))
        return detail.showUnreadable(this);
    // Without rows this is 0, the loops below add nothing, and the window still opens with a
    // totals row of zeros.
    int last = detail.grid.rowCount() - 1;
    double sums[8] = {};
    // Columns 6 and 7 are summed with the cost right alone: without it their cells need not hold
    // numbers, and a failed conversion would turn a good reply into an unreadable one.
    for (int c = 4; c <= 7; ++c)
        if ((c < 6 || costRight()) && !sumColumn(detail.grid, c, 1, last, sums[c]))
            return detail.showUnreadable(this);
    int total = detail.addRow({"", "總數", "", "", formatTwoDecimals(sums[4]), formatAmount(sums[5])});
    // Without the right the totals of cost and profit are left out, so they cannot be read from
    // the last row either.
    if (costRight()) {
        detail.grid.setCell(6, total, formatAmount(sums[6]));
        detail.grid.setCell(7, total, formatAmount(sums[7]));
    }
    detail.fixTitleRow();
    detail.showModal();
}

void TReportForm::showCustomerStatement(int col, int row)
{
    // The customer dialog's own statement buttons, on a dialog that is never shown.
    TCustomerForm customer(this);
    // The connection, the customer and the amount have to be in the dialog before its button
    // method is called, as no loading of the customer takes place here.
    customer.connection = connection;
    customer.customerOid = oidAt(0, row);
    customer.name.setText(grid.cell(1, row));
    switch (col) {
    case 6:
        // The amount is handed over as the text of the cell, and a statement works back from that
        // present amount. It therefore agrees with the figure that was double-clicked.
        customer.couponLeft.setText(grid.cell(col, row));
        customer.couponLeftButtonClick();
        break;
    case 7:
        customer.balance.setText(grid.cell(col, row));
        customer.balanceButtonClick();
        break;
    // Column 8, the points: drillDown sends nothing below 6, and the customer report has no column
    // after 8.
    default:
        customer.markLeft.setText(grid.cell(col, row));
        customer.markLeftButtonClick();
        break;
    }
}
