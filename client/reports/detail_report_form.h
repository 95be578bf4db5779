// "詳細報表": the drill-down window of the report windows and of the customer form's statements. It asks
// the server nothing itself: its caller sends a report on the connection, reads the reply into the grid
// with the reading calls below, sets the caption and the title line and shows it when there is enough to
// show. The window prints, exports and sorts the rows (the last row staying last) and, for rows that are
// orders (reportType 1), opens the order of a row by a double-click.
#pragma once

#include "client/reports/report_frame_form.h"

class TDetailReportForm : public TReportFrameForm {
  public:
    explicit TDetailReportForm(TForm* owner);

    TPanel Panel2;
    TLabel title;  // the title line the caller sets
    TButton exportButton;
    TButton printButton;
    TButton closeButton;

    // reportType 1: every data row is an order, its oid in column 0 and its number in numberColumn; a
    // double-click opens it. 0: a double-click opens nothing.
    // The column of the order's number.
    int32_t numberColumn = 2;
    // The column that tells sales ("銷售") from returns ("退貨"), whose oid is no order's; -1: none.
    int32_t kindColumn = -1;

    // The caller's reading of its reply (as the report windows read theirs).
    using TReportFrameForm::addRow;
    using TReportFrameForm::askServer;
    using TReportFrameForm::countFits;
    using TReportFrameForm::fixTitleRow;
    using TReportFrameForm::hideCostColumn;
    using TReportFrameForm::readTextRows;
    using TReportFrameForm::setColumns;
    using TReportFrameForm::showFailure;
    using TReportFrameForm::showUnreadable;

  protected:
    std::vector<std::string> printTitles() const override;
    bool exportNumbers() const override { return true; }
    void drillDown(int col, int row) override;
};
