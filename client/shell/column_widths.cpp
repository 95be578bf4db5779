#include "client/shell/column_widths.h"

#include <string>

#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/string_grid.h"
#include "tables/local_settings.h"

namespace {

std::string typeCondition(int8_t type) { return "type=" + std::to_string(type); }

}  // namespace

void readColumnWidths(TStringGrid& grid, int8_t type)
{
    if (!localDatabase.isOpen())
        return;
    {
        dbCursor<ColWidth> widths;
        if (widths.selectByCondition(typeCondition(type).c_str()) != 0) {
            do {
                if (widths->col >= 0 && widths->col < grid.colCount())
                    grid.setColWidth(widths->col, widths->width);
            } while (widths.next() != nullptr);
        }
    }
    localDatabase.commit();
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
        width.col = int8_t(col);
        width.width = int16_t(grid.colWidth(col));
        insert(width);
    }
    localDatabase.commit();
}
