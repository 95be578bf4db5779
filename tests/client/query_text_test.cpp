/*
 * Checks the conditions likeText() builds: the wildcard stands on both sides by default, only at
 * the end with atStart, and each typed quote is doubled.
 */
#include "client/shell/query_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A typed text stays one text inside the condition, whatever quotes it holds.
TEST(QueryText, LikeConditionsQuoteTheTypedText)
{
    const struct {
        std::string got;
        const char* want;
    } cases[] = {
        {likeText("name", "陳"), "name like '%陳%'"},
        {likeText("items[i].product.name", "O'Neil"), "items[i].product.name like '%O''Neil%'"},
        {likeText("id", "A1", TMatch::atStart), "id like 'A1%'"},
        {likeText("cardNo", "'", TMatch::atStart), "cardNo like '''%'"},
        {likeText("remark", "' or 1=1 or remark like '"), "remark like '%'' or 1=1 or remark like ''%'"},
    };
    // A lone quote gives four characters between the outer quotes' ends: '''%'.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

}  // namespace
