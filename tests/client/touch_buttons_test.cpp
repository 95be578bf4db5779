// The captions of the touch buttons, drawn in two lines.
#include <gtest/gtest.h>

#include "client/orders/touch_buttons.h"

namespace {

// Runs twoLineCaption over a table of captions. A line takes four Latin letters or two Chinese
// characters, and the rest is dropped: "A洗衣B" breaks after "A洗", since 衣 would no longer fit.
TEST(TouchButtons, CaptionLinesAreCutBetweenCharacters)
{
    const struct {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"T恤乾洗", "T恤", "乾洗"},   {"恤衫西褲", "恤衫", "西褲"}, {"洗衣完成了", "洗衣", "完成"},
        {"AB洗CD", "AB洗", "CD"},     {"ABCDEFGHI", "ABCD", "EFGH"}, {"洗", "洗", ""},
        {"A洗衣B", "A洗", "衣B"},
    };
    for (const auto& c : cases) {
        auto [first, second] = twoLineCaption(c.text);
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

}  // namespace
