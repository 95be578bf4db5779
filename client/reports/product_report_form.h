// "貨品進銷報表": the history of one product at one branch over a period: every movement with the stock
// after it, the sales, the goods received and the stock adjustments. A double-click on a row opens the
// document behind it. Opened from the branch report (for a product still to be chosen) and from the product
// dialog (for its product at the employee's branch, the movements shown at once).
#pragma once

#include <functional>

#include "client/reports/report_frame_form.h"

class TProductReportForm : public TReportFrameForm {
  public:
    explicit TProductReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label1;
    TDateTimePicker fromDate;
    TLabel Label2;
    TDateTimePicker toDate;
    TLabel Label3;
    TComboBox branch;  // the branch names in the order of branchIds
    TLabel Label7;
    TEdit name;  // the chosen product's name
    TButton searchButton;
    TButton queryButton;
    TButton soButton;
    TButton poButton;
    TButton stockButton;
    TButton printButton;
    TButton closeButton;

    // The chosen product; 0 when none is.
    int32_t productOid = 0;

    void searchButtonClick();
    void queryButtonClick();
    void soButtonClick();
    void poButtonClick();
    void stockButtonClick();
    // A double-click anywhere: the document of the top row of the selection.
    void gridDblClick();

    // The oid of the branch chosen, 0 when none is.
    int32_t branchOid() const;

  protected:
    bool sortable() const override { return false; }
    std::vector<std::string> printTitles() const override;

  private:
    // Runs the report of the kind for the product, the branch and the period, its reply read by rows;
    // nothing but "請先選擇貨品." without a product.
    void runProductReport(const TReportKind& kind, const char* title, const std::function<bool()>& rows);
    // A report of the product's documents: each row a stamp and the texts of the columns 1 to texts, then
    // the totals (addTotals).
    void documentsReport(const TReportKind& kind, const char* title, int texts, bool sums);
    // The movements in the order of their stamps, with the stock after each; false when the reply ends
    // too soon.
    bool readMovements();
    // Reads the rows of the reply: each a stamp, shown as the date and time of column 0, then what the
    // fill reads into the other columns; false when the reply ends before its rows do.
    bool readRows(const std::function<void(int row, int32_t stamp)>& fill);
    // The totals row of the sales and goods received, with the quantity and the amount summed; false when a
    // summed cell holds no number.
    bool addTotals(bool sums);
    // The document of the kind of row with the oid, shown read-only.
    void openDocument(const std::string& kind, int32_t oid);
};
