/*
 * Gives the report windows a shared grid and the steps for filling, sorting, printing and
 * exporting it. A run sets the report's layout, appends the report name and arguments to the
 * connection, sends them, then reads the reply from that same connection into the grid, so
 * requests cannot overlap. Row 0 holds the titles, and reports that keep totals have them in the
 * last row, which sorting and double-clicks treat apart. Readers return false when a reply ends
 * too soon, and the grid is then cut back to its title row under a message. Employees without the
 * cost right get cost columns of zero width filled with "NA".
 */
#include "client/reports/report_frame_form.h"

#include <cstdio>
#include <cstring>

#include "client/orders/so_form.h"
#include "client/reports/detail_report_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/datetime.h"
#include "tables/orders.h"

// A refusal is a status number followed by one text that ends exactly at the reply's end. Testing
// the whole shape keeps a report whose first number happens to equal statusRefused from being
// taken for one. For example, a 4-byte status with "abc" and its zero byte makes 8 bytes, and the
// 3 bytes between must hold no other zero. The connection's read position is not moved, so the
// caller can still read the reply from its start.
bool refusedReply(const WWWconnection& connection)
{
    const char* body = connection.getRequestBuffer();
    size_t length = connection.getRequestLength();
    // Four bytes of status and a closing zero are the least a refusal can have; checking this
    // first also keeps body[length - 1] within the buffer.
    if (length < sizeof(int32_t) + 1 || body[length - 1] != '\0')
        return false;
    int32_t status = 0;
    memcpy(&status, body, sizeof status);
    return status == statusRefused &&
           memchr(body + sizeof status, '\0', length - sizeof status - 1) == nullptr;
}

TReportFrameForm::TReportFrameForm(TForm* owner, const char* page)
    : TForm(owner), grid(*this), ActionList1(*this), printAction(ActionList1), exportAction(ActionList1),
      helpAction(ActionList1), closeAction(ActionList1), helpPage(page)
{
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    setActions(*this, {
        {printAction, "列印", 0, &TReportFrameForm::printActionExecute},
        {exportAction, "輸出", 0, &TReportFrameForm::exportActionExecute},
        {helpAction, "", vkF1, &TReportFrameForm::helpActionExecute},
        {closeAction, "離開 Esc", vkEscape, &TReportFrameForm::closeActionExecute},
    });

    SaveDialog2.defaultExt = "xlsx";
    SaveDialog2.filter = "Excel File|*.xlsx";

    grid.setAlign(alClient);
    grid.setColCount(1);
    grid.setRowCount(1);
    // No row is fixed yet because the grid has just its title row; fixTitleRow fixes it once there
    // are rows below.
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(21);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goTitleSort);
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    // A sort comes in two halves: gridCanSort prepares before the rows move, and gridClickSort
    // tidies up after. They pass state through numbersPlain, totalsSaved and savedTotals.
    grid.OnCanSort = [this](int col, bool& allow) { gridCanSort(col, allow); };
    grid.OnClickSort = [this](int col) { gridClickSort(col); };
    grid.OnDblClickCell = [this](int col, int row) { gridDblClickCell(col, row); };
}

bool TReportFrameForm::costRight() { return loginEmployee.productCost; }

// Columns up to lastTextColumn are drawn from the left as text and the later ones from the right
// as figures, so a report must set lastTextColumn before its cells are drawn. The title row takes
// the grid's fixed colour even while it is not a fixed row.
void TReportFrameForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state)
{
    if (row == 0)
        canvas.brush.color = grid.fixedColor();
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    // Black text, but on the highlight of the chosen cell.
    if (row == 0 || !(state & gdSelected))
        canvas.font.color = clBlack;
    std::string text = grid.cell(col, row);
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    if (col > lastTextColumn)
        canvas.textOut(rect.right - 1 - canvas.textWidth(text), y, text);
    else
        canvas.textOut(rect.left + 1, y, text);
}

void TReportFrameForm::gridCanSort(int col, bool& allow)
{
    // Both flags are cleared before the early return, so a refused sort leaves gridClickSort
    // nothing to do from an earlier one.
    numbersPlain = false;
    totalsSaved = false;
    if (!sortable()) {
        allow = false;
        return;
    }
    int last = grid.rowCount() - 1;
    // The totals must stay at the bottom. Their texts are saved, and the last row becomes a fixed
    // footer for the length of the sort.
    if (keepsTotals) {
        savedTotals.clear();
        for (int c = 0; c < grid.colCount(); ++c)
            savedTotals.push_back(grid.cell(c, last));
        if (scratchGrid != nullptr) {
            scratchGrid->setColCount(grid.colCount());
            scratchGrid->setRowCount(1);
            for (int c = 0; c < grid.colCount(); ++c)
                scratchGrid->setCell(c, 0, savedTotals[size_t(c)]);
        }
        totalsSaved = true;
        grid.setFixedFooters(1);
    }
    // The grid compares the texts of numbers as numbers; what is left is whether they all are numbers,
    // to be written in the short style once sorted.
    if (numericColumn(col)) {
        // The check runs to the last row, totals included. One cell that does not convert, such as
        // "NA", leaves the column's texts as they are after the sort.
        try {
            for (int row = 1; row <= last; ++row)
                textToFloat(grid.cell(col, row));
            numbersPlain = true;
        } catch (const EConvertError&) {
            numbersPlain = false;
        }
    }
}

void TReportFrameForm::gridClickSort(int col)
{
    // Reformatting comes before the totals are put back, so the totals row ends with the exact
    // texts it had before the sort.
    if (numbersPlain) {
        for (int row = 1; row < grid.rowCount(); ++row)
            grid.setCell(col, row, formatAmount(textToFloat(grid.cell(col, row)), true));
    }
    if (totalsSaved) {
        // The footer lasts just for the sort; afterwards the totals are an ordinary last row
        // again, which the next gridCanSort saves anew.
        grid.setFixedFooters(0);
        int last = grid.rowCount() - 1;
        for (int c = 0; c < grid.colCount() && size_t(c) < savedTotals.size(); ++c) {
            // The scratch grid's copy is used when its column count still matches this grid's;
            // otherwise the texts in savedTotals are.
            std::string cell = scratchGrid != nullptr && scratchGrid->colCount() == grid.colCount()
                                   ? scratchGrid->cell(c, 0)
                                   : savedTotals[size_t(c)];
            grid.setCell(c, last, cell);
        }
        totalsSaved = false;
    }
}

// Lets drillDown work on data cells: the title row and positions outside the grid are dropped
// here. The totals row is dropped too, unless the report sets lastRowDrills.
void TReportFrameForm::gridDblClickCell(int col, int row)
{
    if (row <= 0 || row >= grid.rowCount() || col < 0 || col >= grid.colCount())
        return;
    if (keepsTotals && !lastRowDrills && row == grid.rowCount() - 1)
        return;
    drillDown(col, row);
}

void TReportFrameForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    preview.gridLines = printGridLines;
    preview.GmPreview1.setOrientation(printOrientation(grid));
    std::vector<std::string> titles = printTitles();
    // printTitles may give fewer than three lines; the resize adds empty ones so that the three
    // indexes below are valid.
    titles.resize(3);
    preview.setTitles(titles[0], titles[1], titles[2]);
    // A negative printTextColumn means that the print aligns its columns as the screen does, by
    // lastTextColumn.
    preview.addGrid(50, 150, grid, printTextColumn >= 0 ? printTextColumn : lastTextColumn);
    preview.showModal();
}

// Writes the grid's texts to a workbook, skipping the columns before exportFirstColumn, which
// startReport sets to 1 to leave out the leading column. Column width plays no part here, so a
// column hidden by zero width is still written; that is why cost cells are overwritten with "NA"
// and not merely hidden.
void TReportFrameForm::exportActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("沒有資料.", this);
        return;
    }
    if (!SaveDialog2.execute(this))
        return;
    std::string fileName = SaveDialog2.fileName;
    if (fileExists(fileName)) {
        if (!askYesNo("檔案存在, 取代它嗎?", this))
            return;
        std::remove(fileName.c_str());
    }
    {
        // The inner block ends the hourglass and the spreadsheet object before the question is
        // asked and the file is opened.
        THourGlass hourGlass;
        TKorExcel excel(fileName);
        excel.setVisible(false);
        int first = exportFirstColumn;
        for (int row = 0; row < grid.rowCount(); ++row) {
            for (int col = first; col < grid.colCount(); ++col) {
                std::string text = grid.cell(col, row);
                if (text.empty())
                    continue;
                // Sheet columns and rows count from 1. With exportFirstColumn at 1, grid column 1
                // of row 0 goes to sheet column 1, row 1.
                int column = col - first + 1;
                // Figures go in as numbers so the sheet can calculate with them. A text that does
                // not convert, such as "NA", falls through to be written as text, and titles in
                // row 0 are not tried as numbers.
                if (exportNumbers() && row > 0 && col > lastTextColumn) {
                    try {
                        excel.setCell(column, row + 1, textToFloat(text));
                        continue;
                    } catch (const EConvertError&) {
                    }
                }
                excel.setCell(column, row + 1, text);
            }
        }
        excel.save(fileName);
        excel.close();
    }
    if (askYesNo(exportedQuestion(fileName), this))
        shellOpen(fileName);
}

std::string TReportFrameForm::exportedQuestion(const std::string& fileName) const
{
    // The count takes in each row below the titles, so a totals row is counted as well.
    return std::to_string(grid.rowCount() - 1) + "資料已成功輸出到" + fileName + ", 開啟嗎?";
}

void TReportFrameForm::helpActionExecute() { openHelpPage(helpPage); }

void TReportFrameForm::closeActionExecute() { close(); }

// Resets what the previous report left behind, so it has to run before the new rows are read.
// Totals are assumed and the first column is left out of exports; runReport then replaces both
// with the values of its kind.
void TReportFrameForm::startReport(int32_t type, int32_t textColumns, const std::string& title)
{
    reportType = type;
    lastTextColumn = textColumns;
    keepsTotals = true;
    exportFirstColumn = 1;
    numbersPlain = false;
    setCaption(title);
}

// Sends what the callers have already appended to the connection: the report's name, then its
// arguments. On true the reply is still unread from its start. On false the leading number has
// been taken off and the text after it kept in failure for showFailure.
bool TReportFrameForm::askServer()
{
    bool sent = connection->sendCommand(reportCommand);
    // The receive stands first in the condition, so it is carried out even when the send failed.
    bool received = connection->receiveMessage() && sent;
    if (received && !refusedReply(*connection))
        return true;
    connection->readInt4();
    failure = connection->readString();
    return false;
}

void TReportFrameForm::clearGrid(int columns)
{
    // Fixed rows and footers are released before the grid shrinks to one row, in keeping with
    // fixTitleRow, which fixes the title just when a row stands below it.
    grid.setFixedFooters(0);
    grid.setFixedRows(0);
    grid.setRowCount(1);
    grid.setSelection(TGridRect());
    grid.setColCount(columns);
    grid.setOptions(grid.options() | goColSizing);
    for (int col = 0; col < columns; ++col)
        grid.setCell(col, 0, "");
}

void TReportFrameForm::setColumns(const std::vector<TGridColumn>& columns, const std::vector<int>& costColumns)
{
    clearGrid(int(columns.size()));
    setGridColumns(grid, columns);
    // Zero width hides the costs on screen only; the row readers also replace the values, because
    // printing and exporting work from the cells.
    if (!costRight())
        for (int cost : costColumns)
            grid.setColWidth(cost, 0);
}

// Cuts the grid back to its titles and shows the text kept by askServer. The over form carries the
// message when this window is not itself on screen, as when showProductSales fails before its
// detail window opens.
void TReportFrameForm::showFailure(TForm* over)
{
    grid.setFixedRows(0);
    grid.setRowCount(1);
    showMessageBox(failure, over != nullptr ? over : this);
}

void TReportFrameForm::showUnreadable(TForm* over)
{
    grid.setFixedRows(0);
    grid.setRowCount(1);
    showMessageBox("無法檢視.", over != nullptr ? over : this);
}

// Reads rows of as many texts as the grid has columns, so the column count must be set first. With
// 4 columns, each row is one text and three more. An empty first text ends the list, which means a
// row can never start with an empty cell. On false the rows read so far remain, and showUnreadable
// removes them.
bool TReportFrameForm::readTextRows(const std::vector<int>& costColumns)
{
    for (;;) {
        std::string first = connection->readString();
        // Failure is tested before emptiness, so a reply cut off here is reported as unreadable
        // and not taken for the end of the list.
        if (connection->readFailed())
            return false;
        if (first.empty())
            return true;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, first);
        for (int col = 1; col < grid.colCount(); ++col)
            grid.setCell(col, row, connection->readString());
        if (connection->readFailed())
            return false;
        if (!costRight())
            for (int cost : costColumns)
                grid.setCell(cost, row, "NA");
    }
}

bool TReportFrameForm::replyIsEmptyText() const
{
    size_t position = connection->getRequestPosition();
    // The length test comes first, so the byte is looked at only when exactly one is left unread.
    return connection->getRequestLength() == position + 1 && connection->getRequestBuffer()[position] == '\0';
}

bool TReportFrameForm::countFits(int64_t count, size_t minimumBytes) const
{
    size_t left = connection->getRequestLength() - connection->getRequestPosition();
    // A negative count is turned down before the cast, which would make it a huge positive one.
    // For 3 records of at least 5 bytes each, 15 unread bytes are needed.
    return count >= 0 && uint64_t(count) * minimumBytes <= left;
}

// Fills the new row from column 0 and returns its index. Fewer cells than columns may be given;
// readPurchasingRows passes just the id and writes the rest through the returned index.
int TReportFrameForm::addRow(std::initializer_list<std::string> cells)
{
    int row = grid.rowCount();
    grid.setRowCount(row + 1);
    int col = 0;
    for (const std::string& cell : cells)
        grid.setCell(col++, row, cell);
    return row;
}

void TReportFrameForm::fixTitleRow()
{
    if (grid.rowCount() > 1)
        grid.setFixedRows(1);
}

// For figures already in the grid: blanks them in every row under the title, totals included, so
// it must run after the last row is added.
void TReportFrameForm::hideCostColumn(int col)
{
    grid.setColWidth(col, 0);
    for (int row = 1; row < grid.rowCount(); ++row)
        grid.setCell(col, row, "NA");
}

std::string TReportFrameForm::dateText(const TDateTimePicker& picker)
{
    return formatDate(makeDbDateTime(picker.dateTime()));
}

std::string TReportFrameForm::todayText() { return formatDate(dbDateTime::current()); }

// For reports whose columns are known beforehand. The columns are set even when the server
// refused, so the titles stay above the empty grid; columnsSet gets its turn after them and before
// any row is read.
void TReportFrameForm::showTextReport(const std::vector<TGridColumn>& columns, const std::vector<int>& costColumns,
                                      const TReportRun& run)
{
    bool answered = askServer();
    setColumns(columns, costColumns);
    if (run.columnsSet)
        run.columnsSet();
    showRows(answered, run, costColumns);
}

void TReportFrameForm::showRows(bool answered, const TReportRun& run, const std::vector<int>& costColumns)
{
    if (!answered)
        return showFailure();
    // A report's own reader takes the place of readTextRows when it has one. The title row is
    // fixed last, after the reader has added its rows.
    if (!(run.rows ? run.rows() : readTextRows(costColumns)))
        return showUnreadable();
    fixTitleRow();
}

void TReportFrameForm::runReport(const TReportKind& kind, const std::string& caption, const TReportRun& run)
{
    startReport(kind.type, kind.textColumns, caption);
    keepsTotals = kind.keepsTotals;
    exportFirstColumn = kind.exportFirstColumn;
    // The name goes first and the arguments follow; askServer then sends both, so nothing else may
    // be appended in between.
    connection->appendString(kind.name);
    if (run.arguments)
        run.arguments();
    if (!kind.columns.empty())
        return showTextReport(kind.columns, kind.costColumns, run);
    // Without columns in the kind, they depend on the reply. The grid is cleared here just for a
    // failure; on success it still has the last report's shape, and run.rows has to set it up
    // before adding rows.
    bool answered = askServer();
    if (!answered)
        clearGrid(kind.blankColumns);
    showRows(answered, run, kind.costColumns);
}

// The id sits in column 0 at zero width, out of sight but still readable from the cell. Extra
// columns go behind the 11 common ones, from index 11 on, so the indexes of the common ones hold
// for each report that uses them.
std::vector<TGridColumn> TReportFrameForm::purchasingColumns(std::initializer_list<TGridColumn> more)
{
    std::vector<TGridColumn> columns{{"ID", 0},      {"貨品類別", 100}, {"貨品編號", 80}, {"已採購量", 70},
                                       {"貨品名稱", 200}, {"摘要一", 100},   {"供應商", 100},  {"採購日期", 80},
                                       {"負責員工", 50},  {"入貨成本", 70},  {"最小訂量", 70}};
    columns.insert(columns.end(), more);
    return columns;
}

// Reads rows of the given number of texts, id included, up to an empty id, then adds a totals row.
// Columns from texts on are left unfilled. Quantities of 3 and 4 in a summed column give 7 in the
// totals row; a summed cell that is not a whole number makes the whole reply unreadable.
bool TReportFrameForm::readPurchasingRows(int texts, const std::vector<int>& summed)
{
    for (;;) {
        std::string oid = connection->readString();
        if (connection->readFailed())
            return false;
        if (oid.empty())
            break;
        int row = addRow({oid});
        for (int col = 1; col < texts; ++col)
            grid.setCell(col, row, connection->readString());
        if (connection->readFailed())
            return false;
        if (!costRight())
            grid.setCell(purchaseCostColumn, row, "NA");
    }
    // Rows are counted and summed before the totals row is added, so it does not count itself. An
    // empty list still gets a totals row, with 0 in its brackets.
    int rows = grid.rowCount() - 1;
    std::vector<int32_t> sums;
    for (int col : summed) {
        int32_t sum = 0;
        try {
            for (int row = 1; row <= rows; ++row)
                sum += textToInt(grid.cell(col, row));
        } catch (const EConvertError&) {
            return false;
        }
        sums.push_back(sum);
    }
    int total = addRow({"", "總數 (" + std::to_string(rows) + ")"});
    for (size_t i = 0; i < summed.size(); ++i)
        grid.setCell(summed[i], total, formatAmount(sums[i], true));
    return true;
}

// Here the reply brings its own titles: one text for each column already set, then rows as
// readTextRows expects. An empty first text means an empty report, which is a success and leaves
// the title row as it was.
bool TReportFrameForm::readTitlesAndRows()
{
    std::string first = connection->readString();
    if (connection->readFailed())
        return false;
    if (first.empty())
        return true;
    grid.setCell(0, 0, first);
    for (int col = 1; col < grid.colCount(); ++col)
        grid.setCell(col, 0, connection->readString());
    return !connection->readFailed() && readTextRows();
}

// The row of controls ends at left + 350, where the second picker, starting at left + 220, has
// used its 130 of width; whatever stands beside it has to start after that.
void TReportFrameForm::placePeriod(TLabel& fromLabel, TDateTimePicker& fromDate, TLabel& toLabel,
                                   TDateTimePicker& toDate, int left)
{
    placeControls({
        {fromLabel, left, 12, 56, 22, "日期由:"},
        {fromDate, left + 58, 8, 130, 28},
        {toLabel, left + 196, 12, 20, 22, "至"},
        {toDate, left + 220, 8, 130, 28},
    });
    fromDate.setKind(dtkDate);
    toDate.setKind(dtkDate);
}

void TReportFrameForm::setPeriod(TDateTimePicker& fromDate, TDateTimePicker& toDate, int daysBack)
{
    dbDateTime today = dbDateTime::currentDate();
    // The day may come out below 1: on the 5th with daysBack 7 it is -2. The code counts on
    // dbDateTime to carry that into the month before.
    fromDate.setDateTime(toTDateTime(dbDateTime(today.year(), today.month(), today.day() - daysBack, 0, 0, 0)));
    // The period runs to 23:59 today, so documents made later in the day still fall within it.
    setTimeOfDay(today, "23:59");
    toDate.setDateTime(toTDateTime(today));
}

std::string TReportFrameForm::periodLine(const TDateTimePicker& fromDate, const TDateTimePicker& toDate)
{
    return "由" + dateText(fromDate) + "至" + dateText(toDate);
}

int32_t TReportFrameForm::stampOf(const TDateTimePicker& picker)
{
    return makeDbDateTime(picker.dateTime()).getStamp();
}

// The two stamps include the pickers' times of day, not just their dates, and go out in the order
// from, to.
void TReportFrameForm::appendPeriod(const TDateTimePicker& fromDate, const TDateTimePicker& toDate)
{
    connection->appendInt4(stampOf(fromDate));
    connection->appendInt4(stampOf(toDate));
}

void TReportFrameForm::placeOutputButtons(TButton& exportButton, TButton& printButton, TButton& closeButton, int left,
                                          bool hints)
{
    placeControls({
        {exportButton, left, 6, 80, 32},
        {printButton, left + 88, 6, 80, 32},
        {closeButton, left + 176, 6, 100, 32},
    });
    // The buttons share the actions set up in the constructor, so the close button and the Esc key
    // take the same path.
    exportButton.setAction(&exportAction);
    printButton.setAction(&printAction);
    closeButton.setAction(&closeAction);
    if (hints) {
        exportButton.setHint("輸出資料");
        printButton.setHint("列印輸出");
    }
}

// Fills a detail window from the "SO_PRODUCT" report and shows it over this one. The request is
// appended here but sent and read through the detail form, which works because both hold the same
// connection; it must be assigned before detail.askServer. The reply is lines of a time stamp and
// six texts, a zero stamp, then four totals.
void TReportFrameForm::showProductSales(const std::string& caption, const TDateTimePicker& fromDate,
                                        const TDateTimePicker& toDate, const std::string& branchName,
                                        const std::string& product, bool profitNeedsCostRight)
{
    TDetailReportForm detail(this);
    detail.connection = connection;
    detail.lastTextColumn = 2;
    detail.setCaption(caption);
    detail.title.setCaption("由 " + dateText(fromDate) + " 至 " + dateText(toDate));
    connection->appendString("SO_PRODUCT");
    appendPeriod(fromDate, toDate);
    connection->appendString(branchName.c_str());
    connection->appendString(product.c_str());
    bool answered = detail.askServer();
    const bool hideProfit = profitNeedsCostRight && !costRight();
    detail.setColumns({{"日期", 80},
                       {"銷售編號", 100},
                       {"負責員工", 100},
                       {"單價", 100},
                       {"數量", 100},
                       {"金額", 100},
                       {"利潤", 100}},
                      hideProfit ? std::initializer_list<int>{6} : std::initializer_list<int>{});
    if (!answered)
        return detail.showFailure(this);
    for (;;) {
        int32_t stamp = connection->readInt4();
        if (connection->readFailed())
            return detail.showUnreadable(this);
        if (stamp == 0)
            break;
        int line = detail.addRow({formatDate(dbDateTime(time_t(stamp)))});
        for (int col = 1; col <= 6; ++col)
            detail.grid.setCell(col, line, connection->readString());
        if (connection->readFailed())
            return detail.showUnreadable(this);
    }
    int rows = detail.grid.rowCount() - 1;
    // No such branch or product: the end mark alone, without totals, and nothing to show.
    if (rows == 0 && connection->getRequestPosition() >= connection->getRequestLength())
        return;
    // The totals row has three cells of its own, the label, the line count and a blank; the
    // reply's four totals fill columns 3 to 6.
    int total = detail.addRow({"總數", std::to_string(rows), ""});
    for (int col = 3; col <= 6; ++col)
        detail.grid.setCell(col, total, connection->readString());
    if (connection->readFailed())
        return detail.showUnreadable(this);
    // Done after the totals are in, so that the profit is replaced in that row as well as in the
    // lines.
    if (hideProfit)
        detail.hideCostColumn(6);
    // Title, one line and totals make three rows; with fewer there are no orders to show and the
    // window does not open.
    if (detail.grid.rowCount() > 2) {
        detail.fixTitleRow();
        detail.showModal();
    }
}

// Shows an order in the order form with its save button hidden. The record is fully unpacked
// before loadOrderLines uses the same connection for the lines.
void TReportFrameForm::openOrder(int32_t orderOid, const std::string& number)
{
    TSOForm form(this);
    form.saveButton.setVisible(false);
    form.connection = connection;
    int32_t status = requestRecord(*connection, "SO", orderOid);
    SO order{};
    if (status == statusRefused || !order.unpack(*connection)) {
        showMessageBox("無法檢視.", this);
        return;
    }
    oid_t branchOid = order.branch.getOid();
    form.orderOid = orderOid;
    // A found order's reply starts with the server's clock, which the order form prints.
    form.savedTime = dbDateTime(time_t(status));
    form.orderToForm(order);
    form.branch.clearItems();
    // branchIds and the main form's branch list run in parallel, so the index of the matching id
    // picks the name. The loop stops at the shorter of the two, and without a main form or a match
    // the branch box stays empty.
    for (size_t i = 0; MainForm != nullptr && i < branchIds.length() && int(i) < MainForm->branch.itemCount(); ++i) {
        if (oid_t(*branchIds.at(i)) == branchOid) {
            form.branch.addItem(MainForm->branch.item(int(i)));
            form.branch.setItemIndex(0);
        }
    }
    form.id.setText(number);
    form.loadOrderLines(orderOid);
    form.showModal();
}

void TReportFrameForm::openProduct(int32_t productOid)
{
    // Zero is what oidAt gives for a cell without a number, so a double-click on such a row opens
    // nothing. The editor is also skipped when no editProduct has been set.
    if (productOid > 0 && shellWindows().editProduct)
        shellWindows().editProduct(*this, productOid);
}

// Reads an id back from a grid cell, with 0 standing for text that is not a number, so callers
// must treat 0 as no record.
int32_t TReportFrameForm::oidAt(int col, int row) const
{
    try {
        return textToInt(grid.cell(col, row));
    } catch (const EConvertError&) {
        return 0;
    }
}
