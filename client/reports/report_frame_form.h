// What every report window of the counter program shares: a grid filled with the rows of a report that the
// server computes (command 10), drawn with its text columns left and its number columns right, sorted by a
// click on a title with a totals row kept last, printed with three title lines, exported to a workbook, a
// help page, and the drill-down from a row to its order or its product. Each report window adds its own
// controls above the grid, its report buttons and what each of its report kinds does differently.
//
// A report kind is the reportType of the grid shown now: its buttons set it with lastTextColumn and
// periodText, so that print, export, sorting and the drill-down always act on what is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/shell/grid_columns.h"
#include "platform/ui/toolkit.h"

class WWWconnection;

// The reply received is the server's refusal (or the failed receive's stand-in): the status -2 and one text
// that ends the body.
bool refusedReply(const WWWconnection& connection);

// A report of a window's table of reports: its kind and text columns, its name in the request, and the
// grid's columns with those of them that hold costs. A report whose reply gives its columns names none: its
// run's rows set them, and the grid is left with blankColumns empty columns when no reply came.
struct TReportKind {
    int32_t type;
    int32_t textColumns;
    const char* name;
    std::vector<TGridColumn> columns;
    std::vector<int> costColumns;
    int blankColumns = 0;
    // The last row is a totals row that stays last through a sort and opens nothing.
    bool keepsTotals = true;
    // The first grid column that goes into the workbook (into its column 1).
    int exportFirstColumn = 1;
};

// What one report does beyond asking and showing the grid; each part may be left out.
struct TReportRun {
    std::function<void()> arguments;   // appends what the request carries after the report's name
    std::function<void()> columnsSet;  // runs after the columns are set, whether or not a reply came
    std::function<bool()> rows;        // reads the reply into the grid, false when it ends too soon (none:
                                       // rows of texts, as readTextRows with the cost columns)
};

class TReportFrameForm : public TForm {
  public:
    // The window's help page lies in the help folder of the program folder.
    TReportFrameForm(TForm* owner, const char* helpPage);

    // The session's connection, set by the opener.
    WWWconnection* connection = nullptr;
    int32_t reportType = 0;
    // Columns 0 to this one are texts (left, printed as texts); later ones are numbers (right).
    int32_t lastTextColumn = 0;
    // The third title line of the print.
    std::string periodText;
    // The sorted column holds plain numbers until they are written in the short style again.
    bool numbersPlain = false;

    TStringGrid grid;
    TSaveDialog SaveDialog2;
    TActionList ActionList1;
    TAction printAction;
    TAction exportAction;
    TAction helpAction;
    TAction closeAction;

    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    void gridCanSort(int col, bool& allow);
    void gridClickSort(int col);
    void gridDblClickCell(int col, int row);
    void printActionExecute();
    void exportActionExecute();
    void helpActionExecute();
    void closeActionExecute();

    // The cost right of the logged-in employee: whether cost columns may be seen.
    static bool costRight();

  protected:
    // ---- what a window says of the kind of report shown ----

    // A click on a title may sort the rows: by default when two data rows lie between the titles and
    // the totals.
    virtual bool sortable() const { return grid.rowCount() > 3; }
    // The column holds numbers that are sorted as numbers and shown in the short style afterwards.
    virtual bool numericColumn(int /*col*/) const { return false; }
    // The three title lines of the print.
    virtual std::vector<std::string> printTitles() const = 0;
    // The number columns go into the workbook as numbers where they read as numbers; otherwise every cell
    // is a text.
    virtual bool exportNumbers() const { return false; }
    // The question after an export: how many rows went out, where, and whether to open the file.
    virtual std::string exportedQuestion(const std::string& fileName) const;
    // A double-click on a cell of a data row.
    virtual void drillDown(int /*col*/, int /*row*/) {}

    // What the report shown keeps of its kind: runReport sets them, startReport sets them back.
    bool keepsTotals = true;
    int exportFirstColumn = 1;

    // What every report of a window keeps.
    // A double-click on the last row drills down as on any other, even below a report that keeps totals.
    bool lastRowDrills = false;
    // Printed cells get black borders.
    bool printGridLines = true;
    // The last column that prints as text; -1: lastTextColumn.
    int printTextColumn = -1;

    // ---- running a report ----

    // Sets the kind, its text columns and the window's caption; numbersPlain becomes false.
    void startReport(int32_t type, int32_t textColumns, const std::string& caption);
    // Sends command 10 with the request built on the connection and receives the reply. False when no
    // reply came or the server refused it; its text is then kept for showFailure().
    bool askServer();
    // The grid becomes one empty row of the columns, for a report whose columns its reply gives.
    void clearGrid(int columns);
    // The grid becomes the title row of the columns; without the cost right the cost columns are 0 wide.
    void setColumns(const std::vector<TGridColumn>& columns, const std::vector<int>& costColumns = {});
    // Shows what the server answered in place of the report, once (over the owner given, else over this
    // window); the grid keeps its title row.
    void showFailure(TForm* over = nullptr);
    // A reply that ends before its rows do: the grid keeps its title row and the window says it cannot
    // show the report.
    void showUnreadable(TForm* over = nullptr);
    // Reads rows of texts of every column until an empty first text; without the cost right the cost
    // columns of each row read "NA". False when the reply ends before its end text.
    bool readTextRows(const std::vector<int>& costColumns = {});
    // What is left of the reply is one empty text and no more.
    bool replyIsEmptyText() const;
    // The count that a reply gives can stand for rows of at least minimumBytes each in what is left of it.
    bool countFits(int64_t count, size_t minimumBytes) const;
    // Adds a row of the texts at the bottom; the row's index.
    int addRow(std::initializer_list<std::string> cells);
    // One fixed row (the titles) when data rows follow them.
    void fixTitleRow();
    // "NA" in the column of every row below the titles, and the column 0 pixels wide.
    void hideCostColumn(int col);
    // Asks the server, sets the columns and shows the rows that the reply gives (the run's, else rows of
    // texts as readTextRows reads them), or the failure or the window's "cannot show" text.
    void showTextReport(const std::vector<TGridColumn>& columns, const std::vector<int>& costColumns = {},
                        const TReportRun& run = {});
    // Runs a report of the kind under the caption: the kind started, the request made of its name and the
    // run's arguments, and the reply shown as showTextReport shows it with the run's parts (a kind without
    // columns: without setting any or running columnsSet).
    void runReport(const TReportKind& kind, const std::string& caption, const TReportRun& run);
    // The columns of a list of products to purchase: the product and its purchasing up to its minimum
    // order, the purchase cost (purchaseCostColumn) among them, then more.
    static std::vector<TGridColumn> purchasingColumns(std::initializer_list<TGridColumn> more);
    static constexpr int purchaseCostColumn = 9;
    // Reads the rows of a list of products to purchase, each an oid text (an empty one ends them) and the
    // texts of the columns up to texts - 1, the purchase cost "NA" without the cost right; then adds the
    // totals row "總數 (rows)" with the sums of the summed columns' whole numbers. False when the reply
    // ends too soon or a summed cell holds no whole number.
    bool readPurchasingRows(int texts, const std::vector<int>& summed);
    // Reads a title row of a text for every column and then the rows as readTextRows does; an empty first
    // title is a report without rows, and the grid keeps its titles. False when the reply ends before.
    bool readTitlesAndRows();
    // The picker's day as the system shows dates.
    static std::string dateText(const TDateTimePicker& picker);
    // Today's date as the system shows dates.
    static std::string todayText();

    // ---- the period of two date pickers ----

    // "日期由:", the start's picker, "至" and the end's picker in a row on a panel's first line from left.
    static void placePeriod(TLabel& fromLabel, TDateTimePicker& fromDate, TLabel& toLabel, TDateTimePicker& toDate,
                            int left);
    // From 00:00:00 of the day daysBack days before today to 23:59:59 of today; the pickers keep these
    // times on other days.
    static void setPeriod(TDateTimePicker& fromDate, TDateTimePicker& toDate, int daysBack = 0);
    // The period as a title line: "由" start "至" end.
    static std::string periodLine(const TDateTimePicker& fromDate, const TDateTimePicker& toDate);
    // The picker's moment as the server's requests carry it.
    static int32_t stampOf(const TDateTimePicker& picker);
    // Appends the start and the end of the period to the request.
    void appendPeriod(const TDateTimePicker& fromDate, const TDateTimePicker& toDate);
    // The export, print and close buttons of the window's actions in a row on a panel's first line from
    // left; hints: the export and the print have their hints.
    void placeOutputButtons(TButton& exportButton, TButton& printButton, TButton& closeButton, int left,
                            bool hints = true);

    // ---- drill-downs ----

    // The sales of a product at a branch over the period ("SO_PRODUCT") with their totals, in a detail
    // window of the caption; without the cost right the profit is hidden when profitNeedsCostRight. A
    // branch or product the server does not find (the end mark alone) shows nothing.
    void showProductSales(const std::string& caption, const TDateTimePicker& fromDate,
                          const TDateTimePicker& toDate, const std::string& branchName, const std::string& product,
                          bool profitNeedsCostRight);
    // Shows the order with the oid in the order form, read-only, with its number; "無法檢視." when the
    // server has no such order.
    void openOrder(int32_t orderOid, const std::string& number);
    // The product with the oid in the product form of the product list, for change.
    void openProduct(int32_t productOid);
    // The oid that a cell holds in decimal; 0 for a text that is no number.
    int32_t oidAt(int col, int row) const;

  private:
    // Shows the failure, or the rows that the reply gives as showTextReport does.
    void showRows(bool answered, const TReportRun& run, const std::vector<int>& costColumns);

    std::string helpPage;
    std::string failure;
    // The totals row put aside while the rows are sorted.
    std::vector<std::string> savedTotals;
    bool totalsSaved = false;
};
