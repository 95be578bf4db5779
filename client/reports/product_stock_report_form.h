// "貨品存貨報表": the stock of the products of one branch, or of all branches, as it stood at the end of a
// day, with its value; a column is left empty for counting the stock on paper. Opened from the branch
// report.
#pragma once

#include "client/reports/report_frame_form.h"
#include "engine/core/array.h"

class TProductStockReportForm : public TReportFrameForm {
  public:
    explicit TProductStockReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label13;
    TComboBox branch;  // "所有", then the branch names in the order of branchIds
    TLabel Label6;
    TComboBox category;  // "所有", then the product categories
    TCheckBox showZero;
    TLabel Label2;
    TDateTimePicker toDate;
    TButton queryButton;
    TButton printButton;
    TButton closeButton;

    // The oids of the product categories: entry i belongs to item i + 1 of category.
    dbArray<int> categoryIds;

    void FormShow();
    void queryButtonClick();

  protected:
    // Any number of rows sorts, the totals row staying last; the texts sort as the grid orders them.
    bool sortable() const override { return true; }
    std::vector<std::string> printTitles() const override;

  private:
    // The branch, the category, whether products without stock are listed, and the day.
    void appendRequest();
    // The rows of the stock and their totals; false when the reply ends too soon.
    bool readStock();
};
