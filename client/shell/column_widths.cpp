/*
 * Stores and restores grid column widths as rows of type, column and width in the local database.
 * Both readers go through visitKeptWidths and differ only in what they do with each width. Saving
 * deletes the type's rows and inserts new ones under one lock and one commit. The page orientation
 * is worked out from the grid's present widths alone.
 */
#include "client/shell/column_widths.h"

#include <string>
#include <vector>

#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/string_grid.h"
#include "tables/local_settings.h"

namespace {

// The int8_t is promoted to int, so type 5 gives "type=5" and not a character.
std::string typeCondition(int8_t type) { return "type=" + std::to_string(type); }

// A print whose columns are wider than this many pixels goes on landscape pages.
constexpr int portraitWidth = 701;

// Hands take each width kept for the type; false when none is kept or the counter's database is not open.
template <class Take>
bool visitKeptWidths(int8_t type, Take take)
{
    if (!localDatabase.isOpen())
        return false;
    bool kept = false;
    {
        dbCursor<ColWidth> widths;
        // A nonzero result means the first row is already loaded, hence do-while: take it, then
        // ask for the next.
        if (widths.selectByCondition(typeCondition(type).c_str()) != 0) {
            kept = true;
            do
                take(int(widths->col), int(widths->width));
            while (widths.next() != nullptr);
        }
    }
    // The inner block has ended, so the cursor is destroyed before the commit.
    localDatabase.commit();
    return kept;
}

}  // namespace

bool readColumnWidths(TStringGrid& grid, int8_t type)
{
    return visitKeptWidths(type, [&grid](int col, int width) {
        if (col >= 0 && col < grid.colCount())
            grid.setColWidth(col, width);
    });
}

std::vector<int> keptColumnWidths(const TStringGrid& grid, int8_t type)
{
    // Columns without a row keep the -1.
    std::vector<int> kept(size_t(grid.colCount()), -1);
    visitKeptWidths(type, [&](int col, int width) {
        if (col >= 0 && col < grid.colCount())
            kept[size_t(col)] = width;
    });
    return kept;
}

void keepColumnWidths(const TStringGrid& grid, int8_t type)
{
    if (!localDatabase.isOpen())
        return;
    localDatabase.lock();
    {
        dbCursor<ColWidth> widths(dbCursorForUpdate);
        if (widths.selectByCondition(typeCondition(type).c_str()) != 0)
            widths.removeSelected();
    }
    for (int col = 0; col < grid.colCount(); ++col) {
        ColWidth width{};
        width.type = type;
        // The row holds the column in 8 bits and the width in 16, so column indices must stay
        // within 127.
        width.col = int8_t(col);
        width.width = int16_t(grid.colWidth(col));
        insert(width);
    }
    localDatabase.commit();
}

TPrinterOrientation printOrientation(const TStringGrid& grid)
{
    int width = 0;
    for (int col = 0; col < grid.colCount(); ++col)
        width += grid.colWidth(col);
    return width > portraitWidth ? poLandscape : poPortrait;
}
