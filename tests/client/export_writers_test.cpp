// The CSV and HTML texts of a table.
#include "client/shell/export_writers.h"

#include <gtest/gtest.h>

namespace {

// A comma, a quote or a line break puts a cell in quotes, and quotes inside are doubled; spaces at
// the ends do not. An empty row still gives a line end, while an empty table gives no text.
TEST(ExportWriters, CsvQuotesOnlyWhatNeedsIt) {
    TTextTable rows = {
        {"洗衣連鎖", "", ""},
        {"貨品", "價錢, 元", "說 \"明\""},
        {"兩行\r\n文字", " 空格 ", "1,234.00"},
        {},
    };
    EXPECT_EQ(csvText(rows),
              "洗衣連鎖,,\r\n"
              "貨品,\"價錢, 元\",\"說 \"\"明\"\"\"\r\n"
              "\"兩行\r\n文字\", 空格 ,\"1,234.00\"\r\n"
              "\r\n");
    EXPECT_EQ(csvText({}), "");
}

TEST(ExportWriters, HtmlPageInBig5) {
    std::string page = htmlText({{"貨品<1>", ""}, {"A&B", "\"x\""}});
    // Only the declared charset is Big5: the cells below are found in this source's own encoding.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>貨品&lt;1&gt;</td><td>&nbsp;</td></tr>\r\n"
                        "<tr><td>A&amp;B</td><td>&quot;x&quot;</td></tr>\r\n</table>"),
              std::string::npos)
        << page;
}

}  // namespace
