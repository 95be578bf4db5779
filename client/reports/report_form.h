// "報表": the head office's reports over every branch of the chain for a period, opened from the settings
// menu. One button per report shows the server's report in the grid; the window prints, exports and sorts
// it, and a double-click opens what lies behind a cell: one product's orders at one branch, an employee's
// documents, a customer's purchases or a customer's statements. Other buttons open the daily sales by
// branch, the sales chart and (never shown) the supplier report.
#pragma once

#include "client/reports/report_frame_form.h"

class TReportForm : public TReportFrameForm {
  public:
    explicit TReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label1;
    TDateTimePicker fromDate;
    TLabel Label2;
    TDateTimePicker toDate;
    TButton exportButton;
    TButton printButton;
    TButton closeButton;
    TPanel reportPanel;
    TButton soAmountButton;
    TButton lackProductReport;  // "銷售數量"
    TButton soProfitButton;
    TButton paymentButton;
    TButton custButton;
    TButton emplyeeReport;
    TButton catProfitButton;
    TButton saleAnalyse;
    TButton profitLose;
    TButton XiButton1;
    // Never shown.
    TButton supplierReport;
    TButton poButton;
    TButton stockReport;
    TLabel hint;

    void soAmountButtonClick();
    void lackProductReportClick();
    void soProfitButtonClick();
    void paymentButtonClick();
    void custButtonClick();
    void emplyeeReportClick();
    void catProfitButtonClick();
    void saleAnalyseClick();
    void profitLoseClick();
    void XiButton1Click();
    void supplierReportClick();
    void poButtonClick();
    void stockReportClick();

  protected:
    bool sortable() const override;
    bool numericColumn(int col) const override { return col >= 1; }
    std::vector<std::string> printTitles() const override;
    bool exportNumbers() const override { return true; }
    void drillDown(int col, int row) override;

  private:
    struct THeadOfficeReport;
    static const THeadOfficeReport reports[];
    // Runs the report of the kind with its hint over the grid.
    void run(int32_t type);
    // The reports of products by branch, each a row of the product's id, name, figure at each branch and
    // total: "SO_A" and "SO_P", and "SO_Q" and "PO_A" with the product's stock, excess and shortage after
    // them; false when the reply ends too soon.
    bool readBranchFigures();
    bool readBranchFiguresWithStock();
    bool readProductsByBranch(int moreColumns);
    // The rows of the payments, of "貨品類別利潤報表" with their totals, of the turnover and of "存貨報表" (a
    // compressed reply); false when the reply ends too soon.
    bool readPayments();
    bool readCategoryRows();
    bool readTurnover();
    bool readStockRows();
    // A product's orders at the branch of the column, in the detail window.
    void showProductSales(int col, int row);
    // The documents of the row's employee.
    void showEmployeeDocuments(int row);
    // The products the row's customer bought.
    void showCustomerProducts(int row);
    // The row's customer's statement of the column: stored value, what is owed or points.
    void showCustomerStatement(int col, int row);

    // The count that the last report of products by branch gave: the branches and one.
    int32_t branchCount = 0;
};
