// "銷售分析報表": one month of the chain's sales as a table, one row per day that sold anything and one
// column per branch, with the day's total, each branch's month and the grand total last; in amounts,
// quantities or profits. Opened from the head office's reports.
#pragma once

#include "client/reports/report_frame_form.h"

class TSaleBranchReportForm : public TReportFrameForm {
  public:
    explicit TSaleBranchReportForm(TForm* owner);

    TPanel Panel2;
    TLabel Label1;
    TEdit year;
    TLabel Label2;
    TComboBox month;  // "1" to "12"
    TLabel Label3;
    TComboBox report;  // "金額", "數量", "利潤"
    TButton queryButton;
    TButton exportButton;
    TButton printButton;
    TButton closeButton;

    void queryButtonClick();

  protected:
    bool sortable() const override { return false; }
    std::vector<std::string> printTitles() const override;
    bool exportNumbers() const override { return true; }
    // Counts the days that went out, not the title or the totals row.
    std::string exportedQuestion(const std::string& fileName) const override;

  private:
    // The title row of the branches and the row of each day; false when the reply ends too soon.
    bool readDays();
};
