#include "client/shell/grid_sort.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "helpers/number_text.h"
#include "platform/ui/string_grid.h"

namespace {

double numberKey(const std::string& text)
{
    try {
        return textToFloat(text);
    } catch (const EConvertError&) {
        return 0;
    }
}

// For each row i from the first data row to the last but one and each later row j, the two rows are
// exchanged when row i's key lies after row j's in the order asked for. Equal keys are never exchanged.
template <class Key>
void exchangeSort(TStringGrid& grid, bool ascending, std::vector<Key> keys)
{
    int rows = grid.rowCount();
    for (int i = 1; i + 1 < rows; ++i) {
        for (int j = i + 1; j < rows; ++j) {
            bool after = ascending ? keys[size_t(j)] < keys[size_t(i)] : keys[size_t(i)] < keys[size_t(j)];
            if (!after)
                continue;
            std::swap(keys[size_t(i)], keys[size_t(j)]);
            for (int c = 0; c < grid.colCount(); ++c) {
                std::string cell = grid.cell(c, i);
                grid.setCell(c, i, grid.cell(c, j));
                grid.setCell(c, j, cell);
            }
        }
    }
}

}  // namespace

void sortGridByNumber(TStringGrid& grid, int col, bool ascending)
{
    if (col < 0 || col >= grid.colCount())
        return;
    std::vector<double> keys(size_t(std::max(grid.rowCount(), 0)));
    for (int row = 1; row < grid.rowCount(); ++row)
        keys[size_t(row)] = numberKey(grid.cell(col, row));
    exchangeSort(grid, ascending, std::move(keys));
}

void sortGridByText(TStringGrid& grid, int col, bool ascending)
{
    if (col < 0 || col >= grid.colCount())
        return;
    std::vector<std::string> keys(size_t(std::max(grid.rowCount(), 0)));
    for (int row = 1; row < grid.rowCount(); ++row)
        keys[size_t(row)] = grid.cell(col, row);
    exchangeSort(grid, ascending, std::move(keys));
}
