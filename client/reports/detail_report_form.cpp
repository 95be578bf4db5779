/*
 * Builds the drill-down window and turns a double-click on a row into opening its order. The
 * caller's reportType, numberColumn and kindColumn steer that step, so they have to be set before
 * the window is shown.
 */
#include "client/reports/detail_report_form.h"

#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "helpers/dialogs.h"

TDetailReportForm::TDetailReportForm(TForm* owner)
    : TReportFrameForm(owner, "branchReport.htm"), Panel2(*this), title(Panel2), exportButton(Panel2),
      printButton(Panel2), closeButton(Panel2)
{
    setCaption("詳細報表");
    printGridLines = false;
    // A row without an oid in column 0 (a totals row) opens nothing, wherever it stands.
    lastRowDrills = true;
    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));

    Panel2.setAlign(alTop);
    Panel2.setHeight(44);
    placeControls({
        {title, 8, 12, 560, 22, "日期由:"},
        {exportButton, 580, 6, 80, 32},
        {printButton, 668, 6, 100, 32},
        {closeButton, 776, 6, 100, 32},
    });
    exportButton.setAction(&exportAction);
    exportButton.setHint("輸出資料");
    printButton.setAction(&printAction);
    closeButton.setAction(&closeAction);
}

std::vector<std::string> TDetailReportForm::printTitles() const { return {companyName, caption(), title.caption()}; }

void TDetailReportForm::drillDown(int, int row)
{
    // Column 0 is tested for text before oidAt reads it: lastRowDrills lets the last row get this
    // far, even when it is a totals row.
    if (reportType != 1 || grid.cell(0, row).empty())
        return;
    // With kindColumn at -1 this test is skipped and a row with an oid counts as an order.
    if (kindColumn >= 0 && grid.cell(kindColumn, row) == "退貨") {
        showMessageBox("無法檢視.", this);
        return;
    }
    openOrder(oidAt(0, row), grid.cell(numberColumn, row));
}
