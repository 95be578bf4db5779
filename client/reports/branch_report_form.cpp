/*
 * Runs the server's reports for one branch and period and shows them in a grid. A table gives each
 * button either a handler of its own or a report: its name and columns, the method that writes the
 * request's arguments and the one that reads the reply. A click on a report button goes to run,
 * which sets the hint, the period line and the order-line flag and passes both methods to the base
 * window's runReport. Writers and readers share one connection and must keep the server's order
 * and number widths exactly. Afterwards the report's kind decides how columns sort and what opens
 * behind a row.
 */
#include "client/reports/branch_report_form.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "client/reports/detail_report_form.h"
#include "client/reports/product_stock_report_form.h"
#include "client/reports/report_windows.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/file_replace.h"
#include "tables/datetime.h"

namespace {

// The kinds of report the window shows.
enum : int32_t {
    // The numbers drive sorting and drill-down, not the request's name. Two reports may share a
    // kind when their rows behave alike, as 11, 15 and 17 do; where they differ, as in kind 15,
    // orderLines tells them apart.
    salesKind = 1,         // "B_SO"
    paymentKind = 2,       // "B_PAYMENT"
    lackKind = 3,          // "B_LACK"
    cashKind = 4,          // "B_CASH"
    commissionKind = 5,    // "SO_COMMISSION_EMP"
    turnoverKind = 7,      // "B_TURNOVER"
    noSaleKind = 8,        // "B_NOSALE"
    noActionKind = 9,      // "B_NOACTION"
    detailKind = 11,       // "B_SO_DETAIL", "B_SO_NO_COMPLETE"
    goodsInKind = 12,      // "B_PO"
    orderLineKind = 15,    // "B_SO_Product", "B_SO_UPDATE"
    smsKind = 16,          // "SmsMsg"
    dailyKind = 17,        // "B_DAILY", "B_TODAY"
};

const char* const salesHint = "連按數值兩下可查看詳細報表.";
const char* const orderHint = "連按數值兩下可查看銷售單.";
const char* const dashes = "------------";

// A date typed as the system writes dates (year/month/day); false for a text that is no such date.
bool readShortDate(const std::string& text, dbDateTime& date)
{
    // The fourth conversion catches trailing text: "2024/1/5" converts three items and passes,
    // "2024/1/5x" converts four and is refused. The year's upper limit keeps the stamp within the
    // 32 bits in which it is sent.
    int year = 0, month = 0, day = 0;
    char end = 0;
    if (sscanf(text.c_str(), "%d/%d/%d%c", &year, &month, &day, &end) != 3 || year < 1970 || year > 2037 ||
        month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    // The range test alone would let 2023/2/30 through. Comparing the parts the date object holds
    // with those typed keeps such a day from being accepted as another date.
    dbDateTime read(year, month, day, 0, 0, 0);
    if (read.year() != year || read.month() != month || read.day() != day)
        return false;
    // The caller's date is written only on success, so a refused text leaves the value it already
    // had.
    date = read;
    return true;
}

// Nothing is left of the reply: a report that found nothing to report on sends its end mark alone.
bool replyEnded(const WWWconnection& connection)
{
    return connection.getRequestPosition() >= connection.getRequestLength();
}

// The number a text of the reply gives, or false when it gives none.
bool addNumber(const std::string& text, double& sum)
{
    // A text that is no number leaves the sum as it was. The readers pass the false on, so the
    // report fails instead of showing a total that leaves a row out.
    try {
        sum += textToFloat(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

}  // namespace

// A button of the window: the report it runs, or the handler of a button that opens another window or asks
// before its report.
struct TBranchReportForm::TReportButton {
    // Pointers to members, not to objects: the one static table serves every instance of the
    // window, and each instance applies them to itself.
    TButton TBranchReportForm::*button;
    const char* caption;
    void (TBranchReportForm::*handler)();  // none: the button runs the report
    TReportKind kind;
    const char* title;
    const char* hint;                       // over the grid while the report is shown; none: no hint
    // Needed in every entry without a handler, because run calls it without testing it.
    void (TBranchReportForm::*arguments)(); // what the request carries after the name
    bool (TBranchReportForm::*rows)();      // reads the reply; none: rows of texts
};

// In the order of the buttons on the panel.
const TBranchReportForm::TReportButton TBranchReportForm::reportButtons[] = {
    {&TBranchReportForm::soAmountButton, "銷售金額", nullptr,
     {salesKind, 3, "B_SO",
      {{"ID", 1}, {"貨品類別", 80}, {"貨品名稱", 230}, {"貨品條碼", 80}, {"數量", 40}, {"金額", 80}, {"成本", 60},
       {"單價", 60}, {"利潤", 60}},
      {6, 8}},
     "銷售金額報表", salesHint, &TBranchReportForm::appendBranchPeriod, nullptr},
    {&TBranchReportForm::employeeReport, "員工佣金", nullptr,
     {commissionKind, 2, "SO_COMMISSION_EMP",
      {{"ID", 1}, {"日期", 100}, {"類別", 50}, {"編號", 100}, {"金額", 100}, {"數量", 50}, {"低價數量", 100},
       {"低出金額", 100}, {"佣金", 100}},
      {}},
     "員工銷售佣金報表", orderHint, &TBranchReportForm::appendEmployeePeriod, &TBranchReportForm::readCommissions},
    {&TBranchReportForm::paymentButton, "付款報表", nullptr,
     {paymentKind, 0, "B_PAYMENT", {{"付款類別", 200}, {"金額", 100}}, {}}, "付款報表", nullptr,
     &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readPayments},
    {&TBranchReportForm::cashReport, "現金報表", nullptr,
     {cashKind, 0, "B_CASH", {{"項目", 200}, {"金額", 100}}, {}}, "現金報表", nullptr,
     &TBranchReportForm::appendBranchStart, &TBranchReportForm::readCash},
    {&TBranchReportForm::productButton, "銷售貨品", nullptr,
     {orderLineKind, 11, "B_SO_Product",
      {{"ID", 1}, {"銷售編號", 80}, {"銷售日期", 110}, {"付款方式", 80}, {"備註", 80}, {"員工", 60},
       {"客戶編號", 80}, {"客戶名稱", 80}, {"貨品類別", 80}, {"貨品編號", 80}, {"貨品條碼", 80},
       {"貨品名稱", 150}, {"數量", 40}, {"單價", 80}, {"金額", 80}, {"總額", 80}, {"成本", 80}, {"注消", 40},
       {"pid", 0}},
      {16},
      0,
      false},  // the last row is a line like the others
     "銷售貨品報表", nullptr, &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readOrderLines},
    {&TBranchReportForm::XiButton1, "銷售詳表", nullptr,
     {detailKind, 1, "B_SO_DETAIL",
      {{"貨品編號", 100}, {"貨品名稱", 360}, {"數量", 40}, {"單價", 100}, {"金額", 100}}, {}, 0, true, 0},
     "銷售詳表", nullptr, &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readDetails},
    {&TBranchReportForm::productReport, "貨品進銷", &TBranchReportForm::productReportClick, {}, nullptr, nullptr,
     nullptr, nullptr},
    {&TBranchReportForm::lowPriceReport, "調低價格", nullptr,
     {orderLineKind, 9, "B_SO_UPDATE",
      {{"ID", 1}, {"銷售編號", 80}, {"銷售日期", 110}, {"員工", 60}, {"客戶編號", 60}, {"客戶名稱", 60},
       {"貨品類別", 80}, {"貨品編號", 80}, {"貨品條碼", 80}, {"貨品名稱", 150}, {"由單價", 60}, {"至單價", 80}},
      {},
      0,
      false},  // the last row is a line like the others
     "調低價格報表", orderHint, &TBranchReportForm::appendBranchPeriod, nullptr},
    {&TBranchReportForm::todayButton, "是日銷售", nullptr,
     {dailyKind, 0, "B_TODAY", {{"項目", 100}, {"數據", 100}}, {}}, "每日收入報表", nullptr,
     &TBranchReportForm::appendBranch, &TBranchReportForm::readToday},
    {&TBranchReportForm::dailyButton, "每日收入", nullptr,
     {dailyKind, 0, "B_DAILY",
      {{"Date", 80}, {"磅數", 50}, {"磅單", 50}, {"Laundry", 80}, {"Other", 80}, {"Total", 80}, {"Cash", 80},
       {"Non-Cash", 80}},
      {}},
     "每日收入報表", nullptr, &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readDaily},
    {&TBranchReportForm::XiButton3, "SMS報表", nullptr,
     {smsKind, 2, "SmsMsg", {{"日期時間", 130}, {"電話", 100}, {"內容", 400}}, {}}, "SMS報表", nullptr,
     &TBranchReportForm::appendPeriodOnly, &TBranchReportForm::readMessages},
    {&TBranchReportForm::noCompleteButton, "追貨單", nullptr,
     {detailKind, 4, "B_SO_NO_COMPLETE", {{"貨品編號", 100}, {"貨品名稱", 400}, {"牌字", 100}, {"顏色", 100}}, {},
      0, true, 0},
     "銷售詳表", nullptr, &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readUnfinished},
    {&TBranchReportForm::XiButton2, "銷售圖表", &TBranchReportForm::XiButton2Click, {}, nullptr, nullptr, nullptr,
     nullptr},
    {&TBranchReportForm::profitLose, "營業簡報", nullptr,
     {turnoverKind, 0, "B_TURNOVER", {{"項目", 200}, {"金額", 100}}, {}}, "總簡報表", nullptr,
     &TBranchReportForm::appendBranchPeriod, &TBranchReportForm::readTurnover},
    {&TBranchReportForm::noSaleReport, "滯銷報表", &TBranchReportForm::noSaleReportClick, {}, nullptr, nullptr,
     nullptr, nullptr},
    {&TBranchReportForm::noActionButton, "無交易貨", &TBranchReportForm::noActionButtonClick, {}, nullptr, nullptr,
     nullptr, nullptr},
    {&TBranchReportForm::lackProductReport, "缺貨報表", nullptr,
     // The purchase cost is the cost column.
     {lackKind, 8, "B_LACK", purchasingColumns({{"缺貨數量", 50}, {"入貨數量", 50}}), {purchaseCostColumn}, 0, true,
      0},
     "缺貨報表", nullptr, &TBranchReportForm::appendBranchToday, &TBranchReportForm::readShortages},
    {&TBranchReportForm::poButton, "入貨報表", nullptr,
     // The unit and whole purchase prices are costs.
     {goodsInKind, 2, "B_PO",
      {{"ID", 1}, {"貨品類別", 80}, {"貨品名稱", 310}, {"數量", 40}, {"單價", 80}, {"金額", 60}}, {4, 5}},
     "入貨報表", salesHint, &TBranchReportForm::appendBranchPeriod, nullptr},
    {&TBranchReportForm::stockReport, "存貨報表", &TBranchReportForm::stockReportClick, {}, nullptr, nullptr,
     nullptr, nullptr},
    {&TBranchReportForm::supplierButton, "供應商報表", &TBranchReportForm::supplierButtonClick, {}, nullptr,
     nullptr, nullptr, nullptr},
};

// The initializers name each control's parent, so the two panels must be constructed before the
// controls placed on them. Members are constructed in the order of their declaration, and the
// header therefore declares each panel ahead of its controls.
TBranchReportForm::TBranchReportForm(TForm* owner)
    : TReportFrameForm(owner, "branchReport.htm"), Panel2(*this), Label1(Panel2), fromDate(Panel2), Label2(Panel2),
      toDate(Panel2), Label3(Panel2), branch(Panel2), exportButton(Panel2), printButton(Panel2),
      closeButton(Panel2), reportPanel(*this), soAmountButton(reportPanel), employeeReport(reportPanel),
      paymentButton(reportPanel), cashReport(reportPanel), productButton(reportPanel), XiButton1(reportPanel),
      productReport(reportPanel), lowPriceReport(reportPanel), todayButton(reportPanel), dailyButton(reportPanel),
      XiButton3(reportPanel), noCompleteButton(reportPanel), XiButton2(reportPanel), profitLose(reportPanel),
      noSaleReport(reportPanel), noActionButton(reportPanel), lackProductReport(reportPanel), poButton(reportPanel),
      stockReport(reportPanel), supplierButton(reportPanel), hint(reportPanel)
{
    setCaption("分行報表");

    Panel2.setAlign(alTop);
    Panel2.setHeight(44);
    placePeriod(Label1, fromDate, Label2, toDate, 8);
    placeFields({.labelWidth = 42, .gap = 2, .labelDrop = 4, .fieldHeight = 28}, {
        {Label3, "分店:", branch, 372, 8, 150},
    });
    // A list without free typing: the choice is then an item of the list or nothing, which
    // branchOid needs to turn its index into an oid.
    branch.setStyle(csDropDownList);
    placeOutputButtons(exportButton, printButton, closeButton, 584, false);
    // The period is today.
    setPeriod(fromDate, toDate);

    reportPanel.setAlign(alTop);
    reportPanel.setHeight(84);
    // Two rows of seven; the buttons that are never shown would make a third.
    int index = 0;
    for (const TReportButton& b : reportButtons) {
        TButton& button = this->*b.button;
        // Seven buttons to a row, 100 apart across and 38 down: index 6 sits at x 608, y 6, and
        // index 7 starts the second row at x 8, y 44. Moving an entry in the table moves its
        // button.
        button.setBounds(8 + (index % 7) * 100, 6 + (index / 7) * 38, 96, 34);
        button.setCaption(b.caption);
        // The handler is copied into the closure. The other branch keeps a reference to the table
        // entry, which stays valid after the loop because the table is static.
        if (b.handler != nullptr)
            button.OnClick = [this, handler = b.handler] { (this->*handler)(); };
        else
            button.OnClick = [this, &b] { run(b); };
        ++index;
    }
    // These are the last six entries of the table, so hiding them leaves no gaps in the two
    // visible rows. A new visible button belongs before them.
    for (TButton* hidden : {&noSaleReport, &noActionButton, &lackProductReport, &poButton, &stockReport,
                            &supplierButton})
        hidden->setVisible(false);
    // The seventh button ends at 608 + 96 = 704, so the hint at 712 stands clear to the right of
    // the first row.
    placeControls({{hint, 712, 12, 300, 22, nullptr, psHidden}});

    // The windows of other parts: their buttons stay off until those parts are installed.
    productReport.setEnabled(bool(shellWindows().productReport));
    supplierButton.setEnabled(bool(shellWindows().supplierReport));
    XiButton2.setEnabled(bool(reportWindows().saleChart));
}

int32_t TBranchReportForm::branchOid() const
{
    // The index is negative when nothing is chosen, and it can also lie past the ids when the list
    // holds more names than ids. Both give 0, which goes to the server as the branch.
    int index = branch.itemIndex();
    return index >= 0 && size_t(index) < branchIds.length() ? *branchIds.at(size_t(index)) : 0;
}

// The steps before runReport set what the report needs while it runs. The period line has to come
// first, since an arguments method such as appendBranchToday replaces it with its own text.
void TBranchReportForm::run(const TReportButton& report)
{
    showHint(report.hint);
    periodText = periodLine(fromDate, toDate);
    // "B_SO_Product" and "B_SO_UPDATE" share one kind but not their columns. drillDown reads this
    // flag to know which of the two is in the grid.
    orderLines = std::strcmp(report.kind.name, "B_SO_Product") == 0;
    // The second part prepares the grid and is used by noMovementReport only. Without a reader as
    // third part the base window reads the reply as plain rows of texts.
    TReportRun parts{[this, &report] { (this->*report.arguments)(); }, nullptr, nullptr};
    if (report.rows != nullptr)
        parts.rows = [this, &report] { return (this->*report.rows)(); };
    runReport(report.kind, report.title, parts);
}

void TBranchReportForm::showHint(const char* rowHint)
{
    // A null hint also clears the caption and hides the label, so the hint of the previous report
    // does not stay over a grid it does not fit.
    hint.setCaption(rowHint != nullptr ? rowHint : "");
    hint.setVisible(rowHint != nullptr);
}

// Finds the entry by its button and not by a position, so the table can be reordered without
// changing this.
void TBranchReportForm::lackProductReportClick()
{
    for (const TReportButton& b : reportButtons)
        if (b.button == &TBranchReportForm::lackProductReport)
            run(b);
}

// ---- what the requests carry ----

void TBranchReportForm::appendBranchPeriod()
{
    // The oid goes first and the two dates follow; the server reads them by position.
    connection->appendInt4(branchOid());
    appendPeriod(fromDate, toDate);
}

void TBranchReportForm::appendBranch() { connection->appendInt4(branchOid()); }

void TBranchReportForm::appendBranchToday()
{
    // Overwrites the period line that run has just set, because these figures are as of today
    // whatever dates are chosen.
    periodText = "截至 " + todayText();
    appendBranch();
}

void TBranchReportForm::appendBranchStart()
{
    appendBranchToday();
    // Only the start of the period is sent: the report runs from that date to the cash as it is
    // now, so toDate plays no part.
    connection->appendInt4(stampOf(fromDate));
}

void TBranchReportForm::appendPeriodOnly() { appendPeriod(fromDate, toDate); }

void TBranchReportForm::appendEmployeePeriod()
{
    // The report is the logged-in employee's: the name leads the caption.
    setCaption(loginEmployeeName + caption());
    appendPeriod(fromDate, toDate);
    // The name takes the place of a branch oid: no branch is sent, and the branch chosen has no
    // effect on the rows.
    connection->appendString(loginEmployeeName.c_str());
}

// ---- how the replies read ----

bool TBranchReportForm::readPayments()
{
    // The methods and a first count, then the rows "總數", "今日數" and "非今日數".
    int32_t count = connection->readInt4();
    // The count is widened to 64 bits before 2 is added, so a huge count in a damaged reply cannot
    // overflow and pass. The test comes before the grid is sized, as the count would otherwise
    // decide how many rows are allocated.
    if (connection->readFailed() || count < 1 || !countFits(int64_t(count) + 2, 2))
        return false;
    // Two more rows than the count, and the heading: a count of 5 gives rows 1 to 7 and a grid of
    // 8 rows.
    grid.setRowCount(count + 3);
    for (int row = 1; row <= count + 2; ++row) {
        grid.setCell(0, row, connection->readString());
        grid.setCell(1, row, connection->readString());
    }
    return !connection->readFailed();
}

bool TBranchReportForm::readShortages() { return readPurchasingRows(12, {11}); }

bool TBranchReportForm::readCash()
{
    // 1 sales cash, 2 payments of debts, 3 stored value bought, 4 refunds, 5 cash expenses, 6 cash
    // entries, 7 the cash now.
    double value[8] = {};
    // Filled from 1 so that the indexes match the numbers listed above; element 0 stays unused.
    for (int i = 1; i <= 7; ++i)
        value[i] = connection->readReal8();
    // Tested before the first row is added, so a reply cut short leaves no half-filled statement.
    if (connection->readFailed())
        return false;
    // The opening balance is not sent but worked back from the cash now. With 1000 now, sales 500,
    // debts paid 100, stored value 50, refunds 30, expenses 20 and entries 200 it is 1000 + 30 -
    // 200 + 20 - 500 - 100 - 50 = 200, and the rows below lead from 200 back to 1000.
    double opening = value[7] + value[4] - value[6] + value[5] - value[1] - value[2] - value[3];
    addRow({"期初結餘", formatAmount(opening)});
    addRow({"銷售現金", formatAmount(value[1])});
    addRow({"付款現金", formatAmount(value[2])});
    addRow({"儲值現金", formatAmount(value[3])});
    // The refunds of returns leave the cash as expenses do: with their row the figures add up to the end.
    addRow({"退貨現金", formatAmount(-value[4])});
    addRow({"支出現金", formatAmount(-value[5])});
    addRow({"現金管理", formatAmount(value[6])});
    addRow({"最後結餘", formatAmount(value[7])});
    return true;
}

bool TBranchReportForm::readCommissions()
{
    for (;;) {
        // An oid of 0 ends the rows. The failure test stands before it, so a reply that broke off
        // is not taken for one that ended.
        int32_t oid = connection->readInt4();
        if (connection->readFailed())
            return false;
        if (oid == 0)
            break;
        int32_t stamp = connection->readInt4();
        int row = addRow({std::to_string(oid), formatDate(dbDateTime(time_t(stamp)))});
        for (int col = 2; col <= 8; ++col)
            grid.setCell(col, row, connection->readString());
        if (connection->readFailed())
            return false;
    }
    // Taken before the total row is added and without the heading, so it is the number of
    // commission rows.
    int rows = grid.rowCount() - 1;
    int total = addRow({"", "總數", std::to_string(rows), ""});
    // No employee of the name: the end mark alone, without totals.
    if (rows > 0 || !replyEnded(*connection)) {
        // The totals come as texts for columns 4 to 8, the same columns as in the rows above. Once
        // there are rows they must follow, and a reply without them fails.
        for (int col = 4; col <= 8; ++col)
            grid.setCell(col, total, connection->readString());
        if (connection->readFailed())
            return false;
    }
    return true;
}

bool TBranchReportForm::readTurnover()
{
    // 1 sales, 2 their cost, 3 refunds, 4 the cost of the returned goods, 5 expenses, 6 advanced expenses,
    // 7 goods-in, 8 stock adjustments, 9 unpaid goods-in and 10 the stock's value, the last two as now.
    double value[11] = {};
    for (int i = 1; i <= 4; ++i)
        value[i] = connection->readReal8();
    // This one value is a 4-byte whole number between 8-byte reals. Reading it in the loops would
    // shift every value after it.
    value[5] = connection->readInt4();
    for (int i = 6; i <= 10; ++i)
        value[i] = connection->readReal8();
    if (connection->readFailed())
        return false;
    addRow({"銷售金額", formatAmount(value[1])});
    addRow({"銷售成本", formatAmount(value[2])});
    addRow({"銷售利益", formatAmount(value[1] - value[2])});
    addRow({"支出", formatAmount(value[5])});
    addRow({"進階支出", formatAmount(value[6])});
    // Refunds lower the result, and the cost of the goods that came back raises it. Sales 1000,
    // cost 600, expenses 100, advanced expenses 50, refunds 80 and returned cost 40 give 1000 -
    // 600 - 100 - 50 - 80 + 40 = 210.
    addRow({"損益", formatAmount(value[1] - value[2] - value[5] - value[6] - value[3] + value[4])});
    addRow({"", ""});
    addRow({"入貨金額", formatAmount(value[7])});
    addRow({"調整金額", formatAmount(value[8])});
    addRow({"", ""});
    addRow({"以下是直到現在金額", ""});
    addRow({"未付金額", formatAmount(value[9])});
    addRow({"存貨金額", formatAmount(value[10])});
    return true;
}

void TBranchReportForm::noSaleReportClick()
{
    // The prompt proposes a date 90 days back; the report for goods without any movement proposes
    // 30.
    noMovementReport(noSaleKind, "B_NOSALE", "滯銷報表", "輸入在那日期前沒有銷售的貨品:", 90, "最近銷售日");
}

void TBranchReportForm::noActionButtonClick()
{
    noMovementReport(noActionKind, "B_NOACTION", "無交易貨品報表", "輸入在那日期前沒有銷售, 調查和入貨的貨品:", 30,
                     "最近交易日");
}

// Builds its report kind on the spot instead of taking it from the table, since the date column's
// title differs between its two callers and the date must be asked for first.
void TBranchReportForm::noMovementReport(int32_t type, const char* name, const char* title, const char* prompt,
                                         int daysBack, const char* dateTitle)
{
    dbDateTime today = dbDateTime::currentDate();
    // The day may become zero or negative, and the date's constructor has to carry it into an
    // earlier month: 10 March less 30 days is day -20 of March, which is 8 February in a common
    // year.
    std::string asked = formatDate(dbDateTime(today.year(), today.month(), today.day() - daysBack, 0, 0, 0));
    // The proposed text goes in and the typed one comes out. Cancelling returns before the hint
    // and period line change, so the report on show keeps its own.
    if (!askInput(prompt, asked, this))
        return;
    dbDateTime since = today;
    readShortDate(asked, since);

    showHint(nullptr);
    periodText = "日期: " + asked;
    // The stock's value is a cost: it is seen with the cost right, and not by an employee of one branch.
    bool valueHidden = !costRight() || !branch.enabled();
    // The closures borrow this method's local variables by reference, so they can be used only
    // until runReport returns and must not be kept.
    runReport({type, 2, name, {{"貨品類別", 150}, {"貨品名稱", 350}, {dateTitle, 70}, {"數量", 50}, {"金額", 80}}, {}},
              title,
              {[&] {
                   connection->appendInt4(branchOid());
                   connection->appendInt4(since.getStamp());
               },
               [&] {
                   if (valueHidden) {
                       // The value column gets no width, and column sizing is switched off so that
                       // it cannot be dragged open again. readUnmoved also writes "NA" into its
                       // cells, so the figures are not in the grid to be printed or exported
                       // either.
                       grid.setColWidth(4, 0);
                       grid.setOptions(grid.options() & ~goColSizing);
                   }
               },
               [&] { return readUnmoved(valueHidden); }});
}

// An empty category ends the rows. The stamp, quantity and value that follow each product are 4, 2
// and 4 bytes wide and must be read with those widths.
bool TBranchReportForm::readUnmoved(bool valueHidden)
{
    double quantity = 0, value = 0;
    for (;;) {
        std::string category = connection->readString();
        if (connection->readFailed())
            return false;
        if (category.empty())
            break;
        std::string product = connection->readString();
        int32_t stamp = connection->readInt4();
        int16_t count = connection->readInt2();
        float worth = connection->readReal4();
        if (connection->readFailed())
            return false;
        addRow({category, product, formatDate(dbDateTime(time_t(stamp))), formatAmount(count, true),
                valueHidden ? "NA" : formatAmount(worth)});
        // The sums are doubles although the values arrive as 4-byte floats, so long lists lose
        // less to rounding.
        quantity += count;
        value += worth;
    }
    // The argument is worked out before the row is added: with three products the grid has four
    // rows including the heading, and the total says 3. A reply without products still gets this
    // row, with 0.
    addRow({"總數", std::to_string(grid.rowCount() - 1), "", formatAmount(quantity),
            valueHidden ? "NA" : formatAmount(value)});
    return true;
}

// Returns true only at the empty date that ends the orders. Each order must be read to its last
// text, including what orderEnd takes, or the next order's date would be read from the wrong
// place.
bool TBranchReportForm::readOrders(int width, const std::function<bool()>& orderEnd)
{
    const std::vector<std::string> dashRow(size_t(width), dashes);
    for (;;) {
        std::string taken = connection->readString();
        if (connection->readFailed())
            return false;
        if (taken.empty())
            return true;
        std::string number = connection->readString();
        // Five columns leave one over, so an empty cell in the middle puts the order number under
        // the last column; with four the two pairs fill the row.
        if (width == 5)
            addRow({"銷售日期:", taken, "", "銷售編號:", number});
        else
            addRow({"銷售日期:", taken, "銷售編號:", number});
        std::string customer = connection->readString();
        // The customer's text is in the reply even when it is empty and has to be read then too;
        // only its row is left out.
        if (!customer.empty())
            addRow({"客戶:", customer});
        addCells(dashRow);
        int32_t lines = connection->readInt4();
        // The number of lines is checked against the reply, with width texts to a line, before the
        // loop relies on it.
        if (connection->readFailed() || !countFits(lines, size_t(width)))
            return false;
        for (int32_t line = 0; line < lines; ++line) {
            std::vector<std::string> cells;
            for (int col = 0; col < width; ++col)
                cells.push_back(connection->readString());
            addCells(cells);
        }
        addCells(dashRow);
        // Without an orderEnd the next order's date follows the lines directly, as in the list of
        // unfinished orders.
        if (orderEnd && !orderEnd())
            return false;
        addRow({});
    }
}

void TBranchReportForm::addCells(const std::vector<std::string>& cells)
{
    // The row is added empty and then filled, because the number of cells is known only at run
    // time. There must not be more cells than the grid has columns.
    int row = addRow({});
    for (size_t col = 0; col < cells.size(); ++col)
        grid.setCell(int(col), row, cells[col]);
}

bool TBranchReportForm::readDetails()
{
    double quantity = 0, amount = 0, owing = 0;
    // Runs after the lines of each order and adds to the three sums outside it. Orders of 3 pieces
    // for 300 and 2 pieces for 150, the second with 50 owing, end in totals of 5, 450 and 50.
    bool read = readOrders(5, [&] {
        std::string orderQuantity = connection->readString();
        std::string orderAmount = connection->readString();
        // Shown as the server wrote it; the texts are turned into numbers only for the totals at
        // the end.
        addRow({"", "", orderQuantity, "總額", orderAmount});
        if (!addNumber(orderQuantity, quantity) || !addNumber(orderAmount, amount))
            return false;
        // The payments, and what is still owed.
        for (;;) {
            // Pairs of label and amount follow until an empty label, which has no amount after it.
            std::string label = connection->readString();
            if (connection->readFailed())
                return false;
            if (label.empty())
                return true;
            std::string paid = connection->readString();
            addRow({"", "", "", label, paid});
            // Only the amount still owed is summed. The payments themselves are shown but enter no
            // total.
            if (label == "尚欠" && !addNumber(paid, owing))
                return false;
        }
    });
    if (!read)
        return false;
    // Only the heading is there: no orders came, and the grid stays empty instead of showing
    // totals of zero.
    if (grid.rowCount() == 1)
        return true;
    addRow({"", "總數", formatAmount(quantity, true), "總額", formatAmount(amount)});
    if (owing > 0)
        addRow({"", "", "", "總尚欠", formatAmount(owing)});
    return true;
}

bool TBranchReportForm::readUnfinished() { return readOrders(4, nullptr); }

bool TBranchReportForm::readOrderLines()
{
    if (!readTextRows())
        return false;
    // Without the cost right the costs are wiped from the cells themselves, so the grid no longer
    // holds them, whatever the column's width. Column 16 must stay the cost column of
    // "B_SO_Product".
    if (!costRight())
        for (int row = 1; row < grid.rowCount(); ++row)
            grid.setCell(16, row, "");
    return true;
}

bool TBranchReportForm::readMessages()
{
    if (!readTextRows())
        return false;
    // The count is taken before its own row is added, so it covers the messages alone; without
    // messages there is no total row.
    if (grid.rowCount() > 1)
        addRow({"總數", std::to_string(grid.rowCount() - 1), ""});
    return true;
}

bool TBranchReportForm::readDaily()
{
    if (!readTextRows())
        return false;
    // Fixed before the total row is added, so the sums below run over the days only and never
    // include the total.
    int rows = grid.rowCount() - 1;
    if (rows == 0)
        return true;
    int total = addRow({"總計"});
    // Every column after the date is summed, so each must hold a number in every row; one that
    // does not makes the whole report fail.
    for (int col = 1; col <= 7; ++col) {
        double sum = 0;
        for (int row = 1; row <= rows; ++row)
            if (!addNumber(grid.cell(col, row), sum))
                return false;
        grid.setCell(col, total, formatAmount(sum));
    }
    return true;
}

bool TBranchReportForm::readToday()
{
    if (!readTextRows())
        return false;
    // With no figures in the reply nothing is written, and a file from earlier in the day stays as
    // it is.
    if (grid.rowCount() > 1)
        writeDayFile();
    return true;
}

void TBranchReportForm::writeDayFile()
{
    std::string folder = programDir + "/daily";
    std::error_code ignored;
    // A folder that already exists is no error, and the error code form does not throw when the
    // folder cannot be made.
    std::filesystem::create_directories(folder, ignored);
    std::string lines;
    // Starts at row 0, so the column titles form the first line of the file.
    for (int row = 0; row < grid.rowCount(); ++row)
        lines += grid.cell(0, row) + "," + grid.cell(1, row) + "\n";
    // The name comes from the current date and not from the chosen period, so all runs of one day
    // write to the same file.
    writeWholeFile(folder + "/" + formatDateYYYYMMDD(dbDateTime::current()) + ".txt", lines);
}

// ---- other windows ----

void TBranchReportForm::productReportClick()
{
    // The window takes this window's branch choice from its owner.
    if (shellWindows().productReport)
        shellWindows().productReport(*this, *connection, 0, "");
}

void TBranchReportForm::stockReportClick()
{
    TProductStockReportForm stock(this);
    stock.connection = connection;
    for (int i = 0; i < branch.itemCount(); ++i)
        stock.branch.addItem(branch.item(i));
    // The stock window's list must hold one entry of its own ahead of the names added here, hence
    // the shift: the first branch, 0 here, is 1 there, and no choice, -1, selects that leading
    // entry.
    stock.branch.setItemIndex(branch.itemIndex() + 1);
    // An employee tied to one branch cannot change it here and must not be able to in the stock
    // window.
    stock.branch.setEnabled(branch.enabled());
    stock.showModal();
}

void TBranchReportForm::supplierButtonClick()
{
    if (shellWindows().supplierReport)
        shellWindows().supplierReport(*this, *connection, 0, "");
}

void TBranchReportForm::XiButton2Click()
{
    if (reportWindows().saleChart)
        reportWindows().saleChart(*this, *connection, true);
}

// ---- what the kinds do ----

bool TBranchReportForm::sortable() const { return reportType != paymentKind && TReportFrameForm::sortable(); }

bool TBranchReportForm::numericColumn(int col) const
{
    // Only columns of numbers: codes, barcodes and document numbers keep their texts.
    switch (reportType) {
    case salesKind:
    case commissionKind:
        // Column 4 is the quantity in the sales report and the amount in the commission report;
        // from there on both hold figures only. Changing their columns means changing this limit.
        return col >= 4;
    case lackKind:
        return col == 3 || col >= 9;
    case cashKind:
    case noSaleKind:
    case noActionKind:
        return col >= 3;
    default:
        return false;
    }
}

std::vector<std::string> TBranchReportForm::printTitles() const
{
    // The third line is the period or whatever the report put in its place, such as "截至" and
    // today's date.
    return {companyName, branch.text() + " --- " + caption(), periodText};
}

void TBranchReportForm::drillDown(int col, int row)
{
    switch (reportType) {
    case salesKind:
        // Column 3 is the barcode and leads to the product; a double-click anywhere else in the
        // row opens the product's sales in the period.
        if (col == 3)
            openProduct(oidAt(0, row));
        else
            showProductSales(row);
        break;
    case lackKind:
        openProduct(oidAt(0, row));
        break;
    case commissionKind:
        // A return's oid is no order's.
        if (grid.cell(2, row) == "退貨")
            showMessageBox("無法檢視.", this);
        else
            openOrder(oidAt(0, row), grid.cell(3, row));
        break;
    case orderLineKind:
        // Only "B_SO_Product" carries the product's oid, in column 18, which has no width. The
        // lowered prices have 12 columns and no such oid, so there the barcode opens the order
        // like any other cell.
        if (orderLines && col == 10)
            openProduct(oidAt(18, row));
        else
            openOrder(oidAt(0, row), grid.cell(1, row));
        break;
    default:
        break;
    }
}

// Adds the branch and period to the row's product and calls the base window's method of the same
// name. The class name in that call is needed, as this method hides the inherited one.
void TBranchReportForm::showProductSales(int row)
{
    // The profit is seen with the cost right.
    TReportFrameForm::showProductSales(branch.text() + " " + grid.cell(1, row) + " 銷售報表", fromDate, toDate,
                                       branch.text(), grid.cell(0, row), true);
}
