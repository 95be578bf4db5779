#include "client/reports/sale_branch_report_form.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "tables/datetime.h"

namespace {

// The whole number a text holds (blanks around it allowed); false for any other text.
bool readWholeNumber(const std::string& text, int32_t& number)
{
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return false;
    std::string digits = text.substr(begin, end - begin + 1);
    size_t first = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
    if (first == digits.size() || digits.size() - first > 9)
        return false;
    for (size_t i = first; i < digits.size(); ++i)
        if (!isdigit(static_cast<unsigned char>(digits[i])))
            return false;
    number = int32_t(std::stol(digits));
    return true;
}

}  // namespace

TSaleBranchReportForm::TSaleBranchReportForm(TForm* owner)
    : TReportFrameForm(owner, "setting.htm"), Panel2(*this), Label1(Panel2), year(Panel2), Label2(Panel2),
      month(Panel2), Label3(Panel2), report(Panel2), queryButton(Panel2), exportButton(Panel2), printButton(Panel2),
      closeButton(Panel2)
{
    setCaption("銷售分析報表");

    Panel2.setAlign(alTop);
    Panel2.setHeight(44);
    placeFields({.labelWidth = 24, .gap = 2, .labelDrop = 4, .fieldHeight = 28}, {
        {Label1, "年:", year, 8, 8, 60},
        {Label2, "月:", month, 106, 8, 60},
        {Label3, "報表:", report, 204, 8, 80, 0, 42},
    });
    placeControls({{queryButton, 344, 6, 80, 32, "查詢"}});
    month.setStyle(csDropDownList);
    for (int m = 1; m <= 12; ++m)
        month.addItem(std::to_string(m));
    report.setStyle(csDropDownList);
    for (const char* kind : {"金額", "數量", "利潤"})
        report.addItem(kind);
    setHandlers(*this, {{queryButton.OnClick, &TSaleBranchReportForm::queryButtonClick}});
    placeOutputButtons(exportButton, printButton, closeButton, 432);

    // This month's amounts.
    dbDateTime today = dbDateTime::current();
    year.setText(std::to_string(today.year()));
    month.setItemIndex(today.month() - 1);
    report.setItemIndex(0);
}

void TSaleBranchReportForm::queryButtonClick()
{
    // A year that is no whole number is refused before anything is put into the request.
    int32_t wanted = 0;
    if (!readWholeNumber(year.text(), wanted)) {
        showMessageBox("日期錯誤", this);
        return;
    }
    static const char* const captions[] = {"銷售金額每日報表", "銷售數量每日報表", "銷售利潤每日報表"};
    int kind = report.itemIndex() < 0 ? 0 : report.itemIndex();
    // Every column goes into the workbook: the day of each row and the "總數" of the totals are what the
    // figures stand for.
    runReport({1, 0, "SO_ANALYSE", {}, {}, 1, true, 0}, captions[kind],
              {[this, wanted, kind] {
                   connection->appendInt4(wanted);
                   connection->appendInt4(month.itemIndex() + 1);
                   connection->appendInt1(int8_t(kind));
               },
               nullptr, [this] { return readDays(); }});
}

bool TSaleBranchReportForm::readDays()
{
    clearGrid(1);
    // The branches and one: a column of days, one per branch and the total.
    int32_t count = connection->readInt4();
    if (connection->readFailed() || count < 0 || !countFits(int64_t(count) + 1, 1))
        return false;
    clearGrid(count + 1);
    grid.setColWidth(0, 50);
    for (int col = 1; col <= count; ++col)
        grid.setColWidth(col, 100);
    return readTitlesAndRows();
}

std::vector<std::string> TSaleBranchReportForm::printTitles() const
{
    return {companyName, caption(), year.text() + "年 " + month.text() + "月"};
}

std::string TSaleBranchReportForm::exportedQuestion(const std::string& fileName) const
{
    int days = std::max(grid.rowCount() - 2, 0);
    return std::to_string(days) + " 個資料已成功輸出到" + fileName + ", 開啟嗎?";
}
