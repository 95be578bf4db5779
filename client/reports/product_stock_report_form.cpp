/*
 * Asks for the stock of one branch or all of them at a chosen moment and lists it with a totals
 * row. queryButtonClick hands three steps to runReport: appendRequest writes the filters, the
 * second hides the value from users without the cost right, and readStock turns the reply into
 * rows. The boxes for branch and category both start with an "all" item, which shifts their
 * indexes by one against the id arrays.
 */
#include "client/reports/product_stock_report_form.h"

#include "client/documents/document_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

TProductStockReportForm::TProductStockReportForm(TForm* owner)
    : TReportFrameForm(owner, "branchReport.htm"), Panel2(*this), Label13(Panel2), branch(Panel2), Label6(Panel2),
      category(Panel2), showZero(Panel2), Label2(Panel2), toDate(Panel2), queryButton(Panel2), printButton(Panel2),
      closeButton(Panel2)
{
    setCaption("貨品存貨報表");
    lastTextColumn = 4;
    printAction.setCaption("列印 F10");
    printAction.setShortCut(shortCut(vkF10));

    Panel2.setAlign(alTop);
    Panel2.setHeight(80);
    placeFields({.labelWidth = 42, .gap = 2, .labelDrop = 4, .fieldHeight = 28}, {
        {Label13, "分店:", branch, 8, 8, 150},
        {Label6, "類別:", category, 216, 8, 150},
        {Label2, "日期至:", toDate, 8, 44, 130, 0, 62},
    });
    placeControls({
        {showZero, 428, 10, 170, 24, "列出零庫存貨品"},
        {queryButton, 216, 42, 80, 32, "查詢"},
        {printButton, 304, 42, 100, 32},
        {closeButton, 412, 42, 100, 32},
    });
    branch.setStyle(csDropDownList);
    branch.addItem("所有");
    branch.setItemIndex(0);
    category.setStyle(csDropDownList);
    toDate.setKind(dtkDate);
    printButton.setAction(&printAction);
    closeButton.setAction(&closeAction);
    setHandlers(*this, {{queryButton.OnClick, &TProductStockReportForm::queryButtonClick}});

    // The stock at the end of today.
    dbDateTime endOfDay = dbDateTime::current();
    // The time is moved to the end of the day because the whole moment is sent, not the date
    // alone; with the present time, later movements of today would fall outside the request.
    setTimeOfDay(endOfDay, "23:59");
    toDate.setDateTime(toTDateTime(endOfDay));

    OnShow = [this] { FormShow(); };
}

void TProductStockReportForm::FormShow()
{
    // The categories are loaded on show, not in the constructor, because addCodeNames needs the
    // connection. "所有" goes in first to take index 0.
    category.addItem("所有");
    addCodeNames(*connection, "ProductCategory", category, &categoryIds);
    category.setItemIndex(0);
}

void TProductStockReportForm::queryButtonClick()
{
    runReport({0, 4, "B_STOCK",
               {{"貨品編號", 120}, {"數量", 50}, {"盤點", 50}, {"貨品類別", 100}, {"貨品名稱", 300}, {"金額", 80}}, {}},
              "存貨報表",
              {[this] { appendRequest(); },
               [this] {
                   // The value is a cost: it stays in the rows but cannot be seen or widened.
                   if (!costRight()) {
                       grid.setOptions(grid.options() & ~goColSizing);
                       grid.setColWidth(5, 0);
                   }
               },
               [this] { return readStock(); }});
}

void TProductStockReportForm::appendRequest()
{
    // Item 0 and no selection both send 0, for all. Item 3 sends entry 2 of the ids, and the
    // length test keeps an index without an id from being looked up.
    int branchIndex = branch.itemIndex();
    int categoryIndex = category.itemIndex();
    connection->appendInt4(branchIndex > 0 && size_t(branchIndex) <= branchIds.length()
                               ? *branchIds.at(size_t(branchIndex - 1))
                               : 0);
    connection->appendInt4(categoryIndex > 0 && size_t(categoryIndex) <= categoryIds.length()
                               ? *categoryIds.at(size_t(categoryIndex - 1))
                               : 0);
    connection->appendInt1(showZero.checked() ? 1 : 0);
    connection->appendInt4(makeDbDateTime(toDate.dateTime()).getStamp());
}

bool TProductStockReportForm::readStock()
{
    int32_t quantity = 0;
    double value = 0;
    for (;;) {
        // An empty product number ends the rows, so a failed read is tested first to tell a broken
        // reply from a finished one.
        std::string id = connection->readString();
        if (connection->readFailed())
            return false;
        if (id.empty())
            break;
        // The reply's order differs from the grid's: the count comes before the category and the
        // name, and the value comes last.
        int16_t count = connection->readInt2();
        std::string categoryName = connection->readString();
        std::string name = connection->readString();
        float worth = connection->readReal4();
        if (connection->readFailed())
            return false;
        addRow({id, formatAmount(count, true), "", categoryName, name, formatAmount(worth)});
        // The sums use the numbers read, not the formatted cells, and wider types than the
        // two-byte count and the four-byte value.
        quantity += count;
        value += worth;
    }
    // The count is worked out before this row is added: with 40 products the grid has 41 rows
    // including the title row, giving "總數 (40)". An empty reply still gets a totals row, with
    // zeros.
    addRow({"總數 (" + std::to_string(grid.rowCount() - 1) + ")", formatAmount(quantity, true), "", "", "",
            formatAmount(value)});
    return true;
}

std::vector<std::string> TProductStockReportForm::printTitles() const
{
    // The stock is that of the date asked for; the print says when it was made.
    return {companyName, branch.text() + " --- " + caption(), "截至 " + todayText()};
}
