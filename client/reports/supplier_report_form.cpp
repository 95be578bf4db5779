/*
 * Builds five supplier reports in the grid of the report frame. Each button hands runReport a
 * description of the report with callbacks that append the request's values and, for all but the
 * goods received, read the reply. The three purchasing reports go through purchasingReport and
 * differ in columns and sums; the quantity report takes its columns from the reply. supplierOid,
 * set by searchButtonClick, is shared by all five, and the kind of report decides whether
 * drillDown opens a product.
 */
#include "client/reports/supplier_report_form.h"

#include <utility>

#include "client/documents/supplier_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

namespace {

// The kinds of report the window shows.
enum : int32_t {
    // drillDown tells the reports apart by these numbers: rows of the kinds 3 and 6 open a
    // product, those of 0 do not.
    goodsInKind = 0,    // "SUPPLIER"
    purchasingKind = 3, // "B_LACK_ALL", "B_LACK_SALE", "Purchase"
    quantityKind = 6,   // "SO_Q_ALL"
};

}  // namespace

TSupplierReportForm::TSupplierReportForm(TForm* owner)
    : TReportFrameForm(owner, "supplier.htm"), Panel2(*this), Label1(Panel2), name(Panel2), searchButton(Panel2),
      Label2(Panel2), fromDate(Panel2), Label3(Panel2), toDate(Panel2), queryButton(Panel2), lackButton(Panel2),
      monthLackButton(Panel2), quantityButton(Panel2), purchaseButton(Panel2), printButton(Panel2),
      closeButton(Panel2)
{
    setCaption("供應商報表");
    // The product codes and names print as texts, whatever the report.
    printTextColumn = 1;
    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));

    Panel2.setAlign(alTop);
    Panel2.setHeight(81);
    placeControls({
        {Label1, 8, 12, 56, 22, "供應商:"},
        {name, 66, 8, 200, 28, nullptr, psReadOnly},
        {searchButton, 272, 6, 100, 32, "選擇供應商"},
    });
    placePeriod(Label2, fromDate, Label3, toDate, 388);
    placeButtonGrid({.left = 8, .top = 44, .columns = 5, .columnStep = 94, .rowStep = 0, .width = 90, .height = 32},
                    {
                        {queryButton, "入貨報表"},
                        {lackButton, "總缺報表"},
                        {monthLackButton, "月缺報表"},
                        {quantityButton, "總銷售量"},
                        {purchaseButton, "採購報表"},
                    });
    placeControls({
        {printButton, 490, 44, 100, 32},
        {closeButton, 598, 44, 100, 32},
    });
    lackButton.setHint("缺貨報表");
    monthLackButton.setHint("月貨報表");
    quantityButton.setHint("總銷售量");
    purchaseButton.setHint("採購報表");
    printButton.setAction(&printAction);
    closeButton.setAction(&closeAction);
    setHandlers(*this, {
        {searchButton.OnClick, &TSupplierReportForm::searchButtonClick},
        {queryButton.OnClick, &TSupplierReportForm::queryButtonClick},
        {lackButton.OnClick, &TSupplierReportForm::lackButtonClick},
        {monthLackButton.OnClick, &TSupplierReportForm::monthLackButtonClick},
        {quantityButton.OnClick, &TSupplierReportForm::quantityButtonClick},
        {purchaseButton.OnClick, &TSupplierReportForm::purchaseButtonClick},
    });

    // The last 30 days.
    setPeriod(fromDate, toDate, 30);
}

void TSupplierReportForm::searchButtonClick()
{
    TSupplierListForm suppliers(this);
    suppliers.connection = connection;
    suppliers.actionPanel.setVisible(false);
    // A cancelled choice leaves no supplier chosen: the lists then cover every supplier and the goods
    // received ask for one.
    supplierOid = 0;
    name.setText("");
    if (suppliers.showModal() != mrOk)
        return;
    int row = suppliers.grid.row();
    try {
        supplierOid = textToInt(suppliers.grid.cell(0, row));
    } catch (const EConvertError&) {
        // A cell that is no number counts as no choice, and the name below is then emptied too.
        supplierOid = 0;
    }
    name.setText(supplierOid != 0 ? suppliers.grid.cell(2, row) : "");
}

void TSupplierReportForm::queryButtonClick()
{
    if (supplierOid == 0) {
        showMessageBox("請先選擇供應商.", this);
        return;
    }
    // The unit and whole purchase prices are costs; the server's totals row is the last.
    runReport({goodsInKind, 1, "SUPPLIER",
               {{"貨品編號", 100}, {"貨品名稱", 350}, {"單價", 50}, {"數量", 50}, {"金額", 50}, {"現存量", 50}},
               {2, 4}},
              "入貨報表",
              {[this] {
                   // The supplier goes before the period here, while "SO_Q_ALL" takes the period
                   // first; the two orders are not interchangeable.
                   connection->appendInt4(supplierOid);
                   appendPeriod(fromDate, toDate);
               },
               nullptr, nullptr});
}

void TSupplierReportForm::lackButtonClick()
{
    purchasingReport("總缺報表", "B_LACK_ALL", purchasingColumns({{"總存量", 70}, {"缺貨數量", 50}, {"入貨數量", 50}}),
                     13, {11, 12});
}

// One column more than the list of all shortages, "今月銷售", so the texts rise from 13 to 14 and
// column 13 joins the sums; the three values have to change together.
void TSupplierReportForm::monthLackButtonClick()
{
    purchasingReport("總缺報表", "B_LACK_SALE",
                     purchasingColumns({{"今月銷售", 70}, {"總存量", 70}, {"缺貨數量", 50}, {"入貨數量", 50}}), 14,
                     {11, 12, 13});
}

void TSupplierReportForm::purchaseButtonClick()
{
    purchasingReport("採購未入報表", "Purchase", purchasingColumns({{"總存量", 70}}), 12, {11});
}

void TSupplierReportForm::purchasingReport(const char* title, const char* report, std::vector<TGridColumn> columns,
                                           int texts, const std::vector<int>& summed)
{
    // The reader holds `summed` by reference, and the callers pass a temporary that lives until
    // this method returns, so runReport has to call the reader before it returns. `texts` is
    // copied.
    runReport({purchasingKind, 8, report, std::move(columns), {purchaseCostColumn}}, title,
              {[this] { connection->appendInt4(supplierOid); }, nullptr,
               [this, texts, &summed] { return readPurchasingRows(texts, summed); }});
}

// No columns are given, because the titles and their number depend on the branches and come with
// the reply.
void TSupplierReportForm::quantityButtonClick()
{
    runReport({quantityKind, 4, "SO_Q_ALL", {}, {}, 5}, "銷售數量報表",
              {[this] {
                   appendPeriod(fromDate, toDate);
                   connection->appendInt4(supplierOid);
               },
               nullptr, [this] { return readQuantities(); }});
}

bool TSupplierReportForm::readQuantities()
{
    // Done before the reply is looked at, so a chain without products leaves an empty grid and not
    // the rows of the report before.
    clearGrid(5);
    // A chain without products answers the empty text alone.
    if (replyIsEmptyText())
        return true;
    // The columns after the first four: two per branch and four more.
    int32_t count = connection->readInt4();
    // The sum is made in 64 bits, as a count near the int32 limit would overflow, and is checked
    // before the grid takes that size. With 3 branches the count is 3 * 2 + 4 = 10 and the grid
    // gets 14 columns.
    if (connection->readFailed() || count < 0 || !countFits(int64_t(count) + 4, 1))
        return false;
    int columns = count + 4;
    clearGrid(columns);
    // Only the first five widths are set one by one; column 0 is 1 wide, as it holds the oid
    // drillDown reads.
    const int widths[] = {1, 100, 200, 100, 100};
    for (int col = 0; col < columns; ++col)
        grid.setColWidth(col, col < 5 ? widths[col] : 50);
    // The titles are the first row of the reply.
    for (int col = 0; col < columns; ++col)
        grid.setCell(col, 0, connection->readString());
    return !connection->readFailed() && readTextRows();
}

std::vector<std::string> TSupplierReportForm::printTitles() const
{
    // The period of the pickers, also for the lists of the present stock.
    return {companyName, caption(), periodLine(fromDate, toDate)};
}

// The column does not matter: the oid comes from column 0 of the row.
void TSupplierReportForm::drillDown(int, int row)
{
    if (reportType == purchasingKind || reportType == quantityKind)
        openProduct(oidAt(0, row));
}
