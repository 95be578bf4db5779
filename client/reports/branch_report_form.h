// "分行報表": the reports of one branch for a period. One button per report shows the server's report in
// the grid; the window prints it, exports it, sorts it and opens the detail, order or product behind a row.
// "是日銷售" also writes today's figures into the day file daily/YYYYMMDD.txt of the program folder. Other
// buttons open the product history, the stock report, the supplier report and the sales chart.
#pragma once

#include "client/reports/report_frame_form.h"

class TBranchReportForm : public TReportFrameForm {
  public:
    explicit TBranchReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label1;
    TDateTimePicker fromDate;
    TLabel Label2;
    TDateTimePicker toDate;
    TLabel Label3;
    TComboBox branch;  // the branch names in the order of branchIds
    TButton exportButton;
    TButton printButton;
    TButton closeButton;
    TPanel reportPanel;
    TButton soAmountButton;
    TButton employeeReport;
    TButton paymentButton;
    TButton cashReport;
    TButton productButton;
    TButton XiButton1;
    TButton productReport;
    TButton lowPriceReport;
    TButton todayButton;
    TButton dailyButton;
    TButton XiButton3;
    TButton noCompleteButton;
    TButton XiButton2;
    TButton profitLose;  // shown to an employee with function right 10 only
    // Never shown.
    TButton noSaleReport;
    TButton noActionButton;
    TButton lackProductReport;
    TButton poButton;
    TButton stockReport;
    TButton supplierButton;
    TLabel hint;

    // The reports that ask first or open other windows; the other buttons run their report of the table.
    void lackProductReportClick();
    void noSaleReportClick();
    void noActionButtonClick();
    void productReportClick();
    void stockReportClick();
    void supplierButtonClick();
    void XiButton2Click();

    // The oid of the branch chosen, 0 when none is.
    int32_t branchOid() const;

  protected:
    bool sortable() const override;
    bool numericColumn(int col) const override;
    std::vector<std::string> printTitles() const override;
    void drillDown(int col, int row) override;

  private:
    struct TReportButton;
    // The buttons of the report panel and what each runs.
    static const TReportButton reportButtons[];

    // Runs the report of a button: its hint shown, the period as the third title line.
    void run(const TReportButton& report);
    void showHint(const char* rowHint);
    // What the requests carry after the report's name. The reports of the stock and cash as they stand now
    // print "截至" today in place of the period.
    void appendBranchPeriod();
    void appendBranch();
    void appendBranchToday();
    void appendBranchStart();
    void appendPeriodOnly();
    void appendEmployeePeriod();
    // How the replies read, each false when the reply ends too soon.
    bool readPayments();
    bool readShortages();
    bool readCash();
    bool readCommissions();
    bool readTurnover();
    bool readUnmoved(bool valueHidden);
    bool readDetails();
    bool readUnfinished();
    // Reads the orders of the detailed lists: each its date (an empty text ends them), number and customer,
    // and its lines of width texts between rows of dashes; orderEnd reads what follows an order's lines.
    bool readOrders(int width, const std::function<bool()>& orderEnd);
    // Adds a row of the cells at the bottom.
    void addCells(const std::vector<std::string>& cells);
    bool readOrderLines();
    bool readMessages();
    bool readDaily();
    bool readToday();
    // The product's sales in the period, of the "銷售金額" row, in the detail window.
    void showProductSales(int row);
    // The slow-moving goods since a date asked for; nothing when the prompt was cancelled.
    void noMovementReport(int32_t type, const char* name, const char* caption, const char* prompt,
                          int daysBack, const char* dateTitle);
    // Writes the grid into today's day file.
    void writeDayFile();

    // The order lines of "銷售貨品" are shown (not the lowered prices, of the same kind).
    bool orderLines = false;
};
