// The shell's grid sorts: rows ordered whole below the titles, numbers by the amounts they read as, texts by
// their Big5 bytes, either way round; two rows of equal keys are never exchanged with each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/shell/grid_sort.h"
#include "platform/ui/toolkit.h"

namespace {

// A grid of two columns: the key and a mark of the row's place before the sort.
std::vector<std::string> sorted(const std::vector<std::string>& keys, void (*sort)(TStringGrid&, int, bool),
                                bool ascending)
{
    TForm form;
    TStringGrid grid(form);
    grid.setColCount(2);
    grid.setRowCount(int(keys.size()) + 1);
    grid.setCell(0, 0, "key");
    grid.setCell(1, 0, "was");
    for (size_t i = 0; i < keys.size(); ++i) {
        grid.setCell(0, int(i + 1), keys[i]);
        grid.setCell(1, int(i + 1), std::to_string(i + 1));
    }
    sort(grid, 0, ascending);
    EXPECT_EQ(grid.cell(0, 0), "key");
    std::vector<std::string> rows;
    for (int row = 1; row < grid.rowCount(); ++row)
        rows.push_back(grid.cell(0, row) + "@" + grid.cell(1, row));
    return rows;
}

using Rows = std::vector<std::string>;

TEST(GridSort, NumbersAndTextsEitherWayRound)
{
    Rows numbers = {"1,000.00", "240", "", "-5", "240.00", "x"};
    // An empty cell and a text that is no number count as 0. Equal amounts are not exchanged with each
    // other, but other exchanges may pass them by.
    EXPECT_EQ(sorted(numbers, sortGridByNumber, true),
              (Rows{"-5@4", "@3", "x@6", "240.00@5", "240@2", "1,000.00@1"}));
    EXPECT_EQ(sorted(numbers, sortGridByNumber, false),
              (Rows{"1,000.00@1", "240@2", "240.00@5", "@3", "x@6", "-5@4"}));
    // Bytes: upper before lower case, ASCII before Big5.
    Rows words = {"西裝", "b", "B", "洗衣液", "b"};
    EXPECT_EQ(sorted(words, sortGridByText, true), (Rows{"B@3", "b@2", "b@5", "西裝@1", "洗衣液@4"}));
    EXPECT_EQ(sorted(words, sortGridByText, false), (Rows{"洗衣液@4", "西裝@1", "b@2", "b@5", "B@3"}));
}

}  // namespace
