/*
 * Asks the server for one page of a list and reads the reply into a grid. The caller sends its
 * request with requestListPage and passes the result to readListPage as received. A reply is read
 * strictly in order: the total, then for each row its oid, an optional date and the remaining
 * texts, until an empty oid. The returned flags tell whether the page was read and whether more
 * rows follow.
 */
#include "client/shell/list_page.h"

#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/toolkit.h"
#include "tables/datetime.h"

void joinCondition(std::string& condition, const std::string& piece)
{
    // The first piece stands alone: "a=1", then "b=2", gives "a=1 and b=2".
    condition = condition.empty() ? piece : condition + " and " + piece;
}

namespace {

void showRange(TLabel& displayRecord, int32_t offset, int32_t rows, int32_t total, bool more)
{
    // Offset 50 with 50 rows of 120 shows 51-100; the last page, from offset 100, shows 101-120.
    displayRecord.setCaption("顯示: " + std::to_string(offset + 1) + "-" +
                             std::to_string(more ? offset + rows : total));
}

}  // namespace

bool requestListPage(WWWconnection& connection)
{
    bool sent = connection.sendCommand(listCommand);
    // The receive comes first in the test, so it runs even when sending failed.
    return connection.receiveMessage() && sent;
}

TListPage readListPage(WWWconnection& connection, bool received, TStringGrid& grid, int32_t offset,
                       int32_t& pageSize, TLabel& totalRecord, TLabel& displayRecord, TListDate dates,
                       const std::function<void(int32_t total)>& afterTotal)
{
    grid.setRowCount(1);
    if (!received) {
        // The number ahead of the failure text must be taken off first, or the text would be read
        // from the wrong place.
        connection.readInt4();
        std::string failure = connection.readString();
        totalRecord.setCaption("總數: 0");
        showRange(displayRecord, offset, 0, 0, false);
        showMessageBox(failure, grid.form());
        return {};
    }
    int32_t total = connection.readInt4();
    if (total < 0) {
        // A refusal, its status and its text: no count is below 0.
        std::string refusal = connection.readString();
        totalRecord.setCaption("總數: 0");
        showRange(displayRecord, offset, 0, 0, false);
        showMessageBox(refusal, grid.form());
        return {};
    }
    totalRecord.setCaption("總數: " + std::to_string(total));
    // Runs before any row is read, while the grid has only its title row.
    if (afterTotal)
        afterTotal(total);
    for (;;) {
        std::string oid = connection.readString();
        // An empty oid ends the list; the second test ends the loop when reading breaks down.
        if (oid.empty() || connection.readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, oid);
        int col = 1;
        // A date takes column 1 and moves the texts to column 2 onward; without it they start at
        // 1.
        if (dates != TListDate::none) {
            dbDateTime date(time_t(connection.readInt4()));
            grid.setCell(col++, row,
                         dates == TListDate::date ? formatDate(date) : formatDate(date) + " " + formatTimeHHMM(date));
        }
        // The grid's column count decides how many texts are read per row, so it must match what
        // the server sends.
        for (; col < grid.colCount(); ++col)
            grid.setCell(col, row, connection.readString());
    }
    int32_t rows = grid.rowCount() - 1;
    if (rows > 0) {
        grid.setFixedRows(1);
        grid.clearRowSelect();
        grid.setRow(1);
    }
    bool more = offset + rows < total;
    showRange(displayRecord, offset, rows, total, more);
    // The page size grows to the largest page seen and does not shrink on a short last page.
    if (rows > pageSize)
        pageSize = rows;
    return {true, more};
}

std::string moneyText(const std::string& text)
{
    try {
        // Amounts that round to zero are caught first, so -0.004 gives "0.00".
        double amount = textToFloat(text);
        // The number helpers write nothing but "0" for a zero.
        return amount > -0.005 && amount < 0.005 ? "0.00" : addThousandsSeparators(formatNumber(amount, 2));
    } catch (const EConvertError&) {
        // Text that is not a number is shown unchanged.
        return text;
    }
}
