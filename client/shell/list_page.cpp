#include "client/shell/list_page.h"

#include "engine/net/connection.h"
#include "platform/ui/toolkit.h"

void joinCondition(std::string& condition, const std::string& piece)
{
    condition = condition.empty() ? piece : condition + " and " + piece;
}

bool readListPage(WWWconnection& connection, TStringGrid& grid, int32_t offset, int32_t& pageSize,
                  TLabel& totalRecord, TLabel& displayRecord)
{
    int32_t total = connection.readInt4();
    totalRecord.setCaption("總數: " + std::to_string(total));
    grid.setRowCount(1);
    for (;;) {
        std::string oid = connection.readString();
        if (oid.empty() || connection.readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, oid);
        for (int col = 1; col < grid.colCount(); ++col)
            grid.setCell(col, row, connection.readString());
    }
    int32_t rows = grid.rowCount() - 1;
    if (rows > 0) {
        grid.setFixedRows(1);
        grid.clearRowSelect();
        grid.setRow(1);
    }
    bool more = offset + rows < total;
    displayRecord.setCaption("顯示: " + std::to_string(offset + 1) + "-" +
                             std::to_string(more ? offset + rows : total));
    if (rows > pageSize)
        pageSize = rows;
    return more;
}
