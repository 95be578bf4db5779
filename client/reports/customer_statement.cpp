#include "client/reports/customer_statement.h"

#include "client/reports/detail_report_form.h"
#include "engine/net/connection.h"
#include "helpers/number_text.h"
#include "tables/datetime.h"

namespace {

struct TStatementKind {
    const char* report;
    const char* caption;  // after the customer's name
    // The columns after "ID", "日期" and "銷售編號": what the order added, what it took off, then the
    // running amount.
    const char* amounts[3];
};

const TStatementKind& statementOf(TCustomerStatementKind kind)
{
    static const TStatementKind points{"SO_CUSTOMER_MARK", "' 積分報表", {"所得積分", "積分使用", "積分餘額"}};
    static const TStatementKind storedValue{"SO_CUSTOMER_COUPON", "' 儲值報表", {"購買", "使用", "餘額"}};
    static const TStatementKind outstanding{"SO_CUSTOMER_AR", "' 未付報表", {"未付支付金額", "支付金額", "未付餘額"}};
    switch (kind) {
    case TCustomerStatementKind::points:
        return points;
    case TCustomerStatementKind::storedValue:
        return storedValue;
    case TCustomerStatementKind::outstanding:
        break;
    }
    return outstanding;
}

}  // namespace

void showCustomerStatement(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& name,
                           TCustomerStatementKind kind, const std::string& present)
{
    const TStatementKind& statement = statementOf(kind);
    double amount = textToFloat(present);
    TDetailReportForm detail(&owner);
    detail.connection = &connection;
    detail.reportType = 1;
    detail.lastTextColumn = 2;
    detail.setCaption("客戶 '" + name + statement.caption);
    detail.title.setCaption("至 " + formatDate(dbDateTime::current()));
    connection.appendString(statement.report);
    connection.appendInt4(customerOid);
    bool answered = detail.askServer();
    detail.setColumns({{"ID", 1},
                       {"日期", 80},
                       {"銷售編號", 100},
                       {statement.amounts[0], 80},
                       {statement.amounts[1], 80},
                       {statement.amounts[2], 80}});
    if (!answered)
        return detail.showFailure(&owner);
    // Every row but the running amount of the last column comes from the server.
    TStringGrid& grid = detail.grid;
    int last = grid.colCount() - 1;
    for (;;) {
        std::string oid = connection.readString();
        if (connection.readFailed())
            return detail.showUnreadable(&owner);
        if (oid.empty())
            break;
        int row = detail.addRow({oid});
        for (int col = 1; col < last; ++col)
            grid.setCell(col, row, connection.readString());
        if (connection.readFailed())
            return detail.showUnreadable(&owner);
    }
    if (grid.rowCount() < 2)
        return;
    // From the present amount back: each row shows the amount after its order, which moved it by its
    // first amount less its second (what is owed: by what it left owing less the old debt it paid).
    for (int row = grid.rowCount() - 1; row >= 1; --row) {
        grid.setCell(last, row, formatAmount(amount));
        amount -= textToFloat(grid.cell(3, row)) - textToFloat(grid.cell(4, row));
    }
    detail.fixTitleRow();
    detail.showModal();
}
