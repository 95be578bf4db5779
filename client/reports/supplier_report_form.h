// "供應商報表": purchasing's reports of one supplier, or of every supplier where no supplier is chosen: the
// goods received from the supplier in the period, the products short of their stock bounds or of this
// month's sales, the products still on order, and the quantities sold per branch with the stock. A
// double-click on a product of the lists opens it in the product dialog. Opened from the supplier's form
// (for that supplier, its goods received shown at once), from the branch report and from the head office's.
#pragma once

#include "client/reports/report_frame_form.h"

class TSupplierReportForm : public TReportFrameForm {
  public:
    explicit TSupplierReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label1;
    TEdit name;  // the chosen supplier's name
    TButton searchButton;
    TLabel Label2;
    TDateTimePicker fromDate;
    TLabel Label3;
    TDateTimePicker toDate;
    TButton queryButton;
    TButton lackButton;
    TButton monthLackButton;
    TButton quantityButton;
    TButton purchaseButton;
    TButton printButton;
    TButton closeButton;

    // The chosen supplier; 0 when none is.
    int32_t supplierOid = 0;

    void searchButtonClick();
    void queryButtonClick();
    void lackButtonClick();
    void monthLackButtonClick();
    void quantityButtonClick();
    void purchaseButtonClick();

  protected:
    bool sortable() const override { return grid.rowCount() >= 2; }
    bool numericColumn(int col) const override { return col > lastTextColumn; }
    std::vector<std::string> printTitles() const override;
    void drillDown(int col, int row) override;

  private:
    // "總缺報表", "月缺報表" and "採購報表": the products with the texts of each row and the columns summed.
    void purchasingReport(const char* caption, const char* name, std::vector<TGridColumn> columns, int texts,
                          const std::vector<int>& summed);
    // The rows of "SO_Q_ALL" under the titles the reply gives; false when the reply ends too soon.
    bool readQuantities();
};
