/*
 * Asks the server for sales sums under a set of filters and draws one bar per group. Showing the
 * window fills the lists through fillList, picks the current year and month and runs the first
 * analysis; the query action and a product pick run it again. List positions carry the meaning:
 * entryOid turns them into oids through arrays filled beside the lists, and runAnalysis takes most
 * bar labels from the same lists, so lists and arrays must stay in step.
 */
#include "client/reports/sale_report_form.h"

#include <cstdio>

#include "client/products/product_list_form.h"
#include "client/reports/report_frame_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/list_page.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "tables/datetime.h"

namespace {

// The groupings, in the order of `record`: the first word of the chart's first title line.
const char* const groupingWords[] = {"貨品類別", "客戶類別", "分店", "員工", "每年", "每月", "每日"};
// Each number is the position in `record`, the index into groupingWords and the value sent to the
// server, so the order has to change in all of them together.
enum : int { byProductCategory, byCustomerCategory, byBranch, byEmployee, byYear, byMonth, byDay };

// A value as its default text and read back, as the bars show it.
double shownValue(double value)
{
    char text[64];
    // Fifteen significant digits drop the noise of binary sums: 0.30000000000000004 is written as
    // 0.3 and read back as 0.3.
    snprintf(text, sizeof text, "%.15g", value);
    try {
        return textToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

// The oid of a list's entry after its fixed entries; 0 for a fixed entry.
int32_t entryOid(const TComboBox& list, int fixedEntries, const dbArray<int>& oids)
{
    // With two fixed entries, position 3 gives index 1, the second oid; position 1 gives -1 and so
    // 0.
    int index = list.itemIndex() - fixedEntries;
    return index >= 0 && size_t(index) < oids.length() ? *oids.at(size_t(index)) : 0;
}

}  // namespace

// Adds only the entries that need no server. The lists with oids and the years wait for FormShow,
// as the opener sets the connection after construction.
TSaleReportForm::TSaleReportForm(TForm* owner)
    : TForm(owner), Panel1(*this), queryButton(Panel1), helpButton(Panel1), printButton(Panel1), closeButton(Panel1),
      productLabel(Panel1), name(Panel1), searchButton(Panel1), Panel2(*this), dataLabel(Panel2), data(Panel2),
      recordLabel(Panel2), record(Panel2), productCategoryLabel(Panel2), productCategory(Panel2),
      customerCategoryLabel(Panel2), customerCategory(Panel2), branchLabel(Panel2), branch(Panel2),
      employeeLabel(Panel2), employee(Panel2), yearLabel(Panel2), year(Panel2), monthLabel(Panel2), month(Panel2),
      dayLabel(Panel2), day(Panel2), Chart1(*this), ActionList1(*this), queryAction(ActionList1),
      helpAction(ActionList1), printAction(ActionList1), exitAction(ActionList1)
{
    setCaption("銷售分析報表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    Panel1.setAlign(alTop);
    Panel1.setHeight(44);
    placeControls({
        {queryButton, 8, 6, 92, 32},
        {helpButton, 106, 6, 92, 32},
        {printButton, 204, 6, 92, 32},
        {closeButton, 302, 6, 92, 32},
        {productLabel, 408, 12, 42, 22, "貨品:"},
        {name, 452, 8, 280, 28, nullptr, psReadOnly},
        {searchButton, 740, 6, 70, 32, "選擇"},
    });
    setActions(*this, {
        {queryAction, "查詢 F2", vkF2, &TSaleReportForm::queryActionExecute, &queryButton},
        {helpAction, "說明 F1", vkF1, &TSaleReportForm::helpActionExecute, &helpButton},
        {printAction, "列印 F11", vkF11, &TSaleReportForm::printActionExecute, &printButton},
        {exitAction, "退出 Esc", vkEscape, &TSaleReportForm::exitActionExecute, &closeButton},
    });
    setHandlers(*this, {{searchButton.OnClick, &TSaleReportForm::searchButtonClick}});

    // Each list under its label, in one row.
    Panel2.setAlign(alTop);
    Panel2.setHeight(60);
    const struct {
        TLabel& label;
        TComboBox& list;
        const char* caption;
        int width;
    } filters[] = {
        {dataLabel, data, "分析數據", 84},
        {recordLabel, record, "資料", 104},
        {productCategoryLabel, productCategory, "貨品類別", 120},
        {customerCategoryLabel, customerCategory, "客戶類別", 120},
        {branchLabel, branch, "分店", 120},
        {employeeLabel, employee, "員工", 120},
        {yearLabel, year, "年", 76},
        {monthLabel, month, "月", 60},
        {dayLabel, day, "日", 60},
    };
    int left = 8;
    for (const auto& f : filters) {
        f.label.setBounds(left, 4, f.width, 20);
        f.label.setCaption(f.caption);
        f.list.setBounds(left, 26, f.width, 28);
        f.list.setStyle(csDropDownList);
        left += f.width + 8;
    }
    // The order is fixed: runAnalysis sends the position as the value kind, and showSaleChart
    // picks the quantity as position 1.
    for (const char* kind : {"銷售額", "銷售量", "利潤"})
        data.addItem(kind);
    data.setItemIndex(0);
    for (const char* grouping : {"貨品類別", "客戶類別", "分店", "員工", "年", "月", "日"})
        record.addItem(grouping);
    record.setItemIndex(byDay);
    record.OnChange = [this] { recordChange(); };
    // Must come first in each list: position 0 means no filter, and it puts month m and day d at
    // positions m and d.
    for (TComboBox* list : {&productCategory, &customerCategory, &branch, &employee, &year, &month, &day})
        list->addItem("所有");
    // Position 1, ahead of the server's categories; runAnalysis therefore counts two fixed entries
    // for this list.
    customerCategory.addItem("非客戶");
    for (int m = 1; m <= 12; ++m)
        month.addItem(std::to_string(m));
    for (int d = 1; d <= 31; ++d)
        day.addItem(std::to_string(d));
    for (TComboBox* list : {&productCategory, &customerCategory, &branch, &employee, &year, &month, &day})
        list->setItemIndex(0);

    Chart1.setAlign(alClient);
    TFont titleFont;
    titleFont.name = "細明體";
    titleFont.height = 16;
    titleFont.setBold(true);
    titleFont.color = clBlue;
    Chart1.setTitleFont(titleFont);
    Chart1.setTitles({"銷售分析圖表"});

    OnShow = [this] { FormShow(); };
}

// Appends without clearing, so each list is to be filled once per form. A failed or refused
// request leaves the fixed entries alone in the list.
void TSaleReportForm::fillList(const char* table, const char* condition, int texts, int nameText, TComboBox& list,
                               dbArray<int>& oids)
{
    connection->appendString(table);
    if (condition != nullptr)
        connection->appendString(condition);
    if (!requestListPage(*connection) || refusedReply(*connection))
        return;
    int32_t rows = connection->readInt4();
    for (int32_t row = 0; row < rows; ++row) {
        int32_t oid = connection->readInt4();
        std::string shown;
        // Every text is read though one is shown, because the next row's oid follows the last
        // text.
        for (int text = 0; text < texts; ++text) {
            std::string read = connection->readString();
            if (text == nameText)
                shown = read;
        }
        // Checked before adding, so a row cut short adds neither an oid nor a name.
        if (connection->readFailed())
            return;
        oids.append(oid);
        list.addItem(shown);
    }
}

// No reply, a refusal, a short reply and a negative stamp all give this year, so the year list
// still gets an entry.
int TSaleReportForm::firstYear()
{
    int thisYear = dbDateTime::current().year();
    connection->appendString("SO_START");
    connection->appendString("");
    connection->sendCommand(reportCommand);
    if (!connection->receiveMessage() || refusedReply(*connection))
        return thisYear;
    int32_t stamp = connection->readInt4();
    if (connection->readFailed() || stamp < 0)
        return thisYear;
    return dbDateTime(time_t(stamp)).year();
}

// The order matters: the lists are filled before the fixed branch is looked up in them, and all
// choices are made before runAnalysis reads them.
void TSaleReportForm::FormShow()
{
    if (connection == nullptr)
        return;
    fillList("ProductCategory", nullptr, 2, 1, productCategory, productCategoryOids);
    fillList("CustomerCategory", nullptr, 2, 1, customerCategory, customerCategoryOids);
    fillList("Branch", nullptr, 3, 1, branch, branchOids);
    fillList("Employee", "", 3, 2, employee, employeeOids);
    for (TComboBox* list : {&productCategory, &customerCategory, &branch, &employee})
        list->setItemIndex(0);
    if (fixedBranch != 0) {
        // The array has no place for "所有", so oid i belongs to list position i + 1.
        for (size_t i = 0; i < branchOids.length(); ++i)
            if (*branchOids.at(i) == fixedBranch)
                branch.setItemIndex(int(i) + 1);
        branch.setEnabled(false);
    }

    dbDateTime now = dbDateTime::current();
    // With a first order in 2019 and the present year 2021, the list holds "所有", 2019, 2020 and
    // 2021, and the last, position 3, is chosen.
    for (int y = firstYear(); y <= now.year(); ++y)
        year.addItem(std::to_string(y));
    year.setItemIndex(year.itemCount() - 1);
    month.setItemIndex(now.month());
    day.setItemIndex(0);

    recordChange();
    runAnalysis();
}

// A filter on the grouped dimension would narrow the chart to one group, so it is dropped. Wider
// periods stay: by month keeps the year, by day keeps year and month. The chart itself waits for
// the next query.
void TSaleReportForm::recordChange()
{
    switch (record.itemIndex()) {
        case byProductCategory:
            productCategory.setItemIndex(0);
            break;
        case byCustomerCategory:
            customerCategory.setItemIndex(0);
            break;
        case byBranch:
            // A fixed branch stays chosen, so its oid is still sent when the grouping is by
            // branch.
            if (fixedBranch == 0)
                branch.setItemIndex(0);
            break;
        case byEmployee:
            employee.setItemIndex(0);
            break;
        case byYear:
            year.setItemIndex(0);
            month.setItemIndex(0);
            day.setItemIndex(0);
            break;
        case byMonth:
            month.setItemIndex(0);
            day.setItemIndex(0);
            break;
        case byDay:
            day.setItemIndex(0);
            break;
        default:
            break;
    }
}

void TSaleReportForm::searchButtonClick()
{
    TForm& owner = MainForm != nullptr ? static_cast<TForm&>(*MainForm) : static_cast<TForm&>(*this);
    TProductListForm& list = sharedProductList(owner, *connection);
    list.actionPanel.setVisible(false);
    // A cancelled list gives -1, which the range check below turns down together with row 0.
    int row = list.showModal() == mrOk ? list.grid.row() : -1;
    if (row > 0 && row < list.grid.rowCount()) {
        try {
            productOid = textToInt(list.grid.cell(0, row));
        } catch (const EConvertError&) {
            productOid = 0;
        }
        name.setText(productOid != 0 ? list.grid.cell(3, row) : "");
    } else {
        productOid = 0;
        name.setText("");
    }
    runAnalysis();
}

void TSaleReportForm::queryActionExecute() { runAnalysis(); }

// Writes the command name and ten int32 values in a fixed order: product, product category,
// customer category, branch, employee, year, month, day, grouping, value kind. A filter not set
// goes out as 0; those set are also collected as words for the second title line.
void TSaleReportForm::runAnalysis()
{
    std::string filters;
    connection->appendString("SO_ANALYSE_BAR");
    connection->appendInt4(productOid);
    if (productOid != 0)
        filters += " 貨品: " + name.text();
    connection->appendInt4(entryOid(productCategory, 1, productCategoryOids));
    if (productCategory.itemIndex() > 0)
        filters += " 貨品類別: " + productCategory.text();
    // Non-customers have no category oid, and 0 already means no filter, so -1 stands for them.
    if (customerCategory.itemIndex() == 1) {
        connection->appendInt4(-1);
        filters += " 客戶類別: 非客戶";
    } else {
        connection->appendInt4(entryOid(customerCategory, 2, customerCategoryOids));
        if (customerCategory.itemIndex() > 1)
            filters += " 客戶類別: " + customerCategory.text();
    }
    connection->appendInt4(entryOid(branch, 1, branchOids));
    if (branch.itemIndex() > 0)
        filters += " 分店: " + branch.text();
    connection->appendInt4(entryOid(employee, 1, employeeOids));
    if (employee.itemIndex() > 0)
        filters += " 員工: " + employee.text();
    const struct {
        TComboBox& list;
        const char* word;
    } dates[] = {{year, " 年: "}, {month, " 月: "}, {day, " 日: "}};
    for (const auto& d : dates) {
        int32_t number = 0;
        if (d.list.itemIndex() > 0) {
            number = std::atoi(d.list.text().c_str());
            filters += d.word + d.list.text();
        }
        connection->appendInt4(number);
    }
    int grouping = record.itemIndex();
    connection->appendInt4(grouping);
    connection->appendInt4(data.itemIndex());

    // Emptied before the request, so a refusal or a short reply does not leave the bars of the
    // earlier choices standing.
    Chart1.clear();
    Chart1.clearTitles();
    connection->sendCommand(reportCommand);
    connection->receiveMessage();
    if (refusedReply(*connection)) {
        // The number ahead of the refusal's text is read off so that readString starts at the
        // text.
        connection->readInt4();
        showMessageBox(connection->readString(), this);
        return;
    }

    // The labels of the groups and their values, as far as the reply holds them.
    std::vector<std::string> labels;
    std::vector<double> values;
    // The reply carries bare values here, one per list entry in list order, and the names come
    // from the list. Starting at 1 skips "所有", so customer categories begin with "非客戶" and days
    // give 31 values.
    auto readValues = [&](const TComboBox& list, int firstEntry) {
        for (int i = firstEntry; i < list.itemCount(); ++i) {
            labels.push_back(list.item(i));
            values.push_back(connection->readReal8());
        }
    };
    switch (grouping) {
        case byProductCategory:
            // Product categories come as pairs of name and value ended by an empty name; the
            // failure check ends the loop when the reply breaks off sooner.
            for (std::string label = connection->readString(); !label.empty() && !connection->readFailed();
                 label = connection->readString()) {
                labels.push_back(label);
                values.push_back(connection->readReal8());
            }
            break;
        case byCustomerCategory:
            readValues(customerCategory, 1);
            break;
        case byBranch:
            readValues(branch, 1);
            break;
        case byEmployee:
            readValues(employee, 1);
            break;
        case byYear:
            readValues(year, 1);
            break;
        case byMonth:
            readValues(month, 1);
            break;
        case byDay:
            readValues(day, 1);
            break;
        default:
            break;
    }
    if (connection->readFailed()) {
        showMessageBox("無法檢視.", this);
        return;
    }

    // Adds the values as read, not the rounded ones the bars get.
    double total = 0;
    for (double value : values)
        total += value;
    Chart1.beginUpdate();
    Chart1.setTitles({std::string(groupingWords[grouping]) + data.text() + "分析報表", filters,
                      "總數: " + formatNumber(total)});
    for (size_t i = 0; i < values.size(); ++i)
        Chart1.addBar(labels[i], shownValue(values[i]), TChart::paletteColor(int(i)));
    Chart1.endUpdate();
}

void TSaleReportForm::printActionExecute()
{
    if (PrintDialog1.execute(this))
        Chart1.printLandscape(PrintDialog1.printerName);
}

void TSaleReportForm::helpActionExecute()
{
    std::string page = programDir + "/help/anaylse.htm";
    if (fileExists(page))
        shellOpen(page);
}

void TSaleReportForm::exitActionExecute() { close(); }

// The choices made before showModal already count for the first chart, because FormShow runs the
// analysis; it leaves `data` as set here.
void showSaleChart(TForm& owner, WWWconnection& connection, bool quantityOnly)
{
    TSaleReportForm form(&owner);
    form.connection = &connection;
    // Every branch and the chain are the head office's ("進階報表"): an employee of one branch without it
    // charts his own branch.
    if (loginEmployee.branch.getOid() != 0 && !hasRight(loginEmployee.permission, 9))
        form.fixedBranch = int32_t(loginEmployee.branch.getOid());
    if (quantityOnly) {
        form.data.setItemIndex(1);
        form.data.setEnabled(false);
    }
    form.showModal();
}
