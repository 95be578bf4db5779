// One product at one branch over a period: every movement with the stock at the end of the period, and
// its sales, goods-in and stock adjustments apart. Each row starts with its document's date; the int32 0
// ends the rows, then comes the int16 closing stock (0 but in the movements).
#include <string>
#include <vector>

#include "server/core/dated_orders.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "server/reports/stock_changes.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

struct HistoryRequest {
    dbReference<Product> product;
    int32_t branch = 0;
    ReportPeriod period;
};

void appendEnd(WWWconnection& con, int16_t closingStock) {
    con.appendInt4(0);
    con.appendInt2(closingStock);
}

// Reads the request. False when it was shorter, and when the product or the branch is missing: the reply
// is then the end alone.
bool readHistoryRequest(WWWconnection& con, HistoryRequest& request, quelmCursor<Branch>& branches) {
    con.readReference(request.product);
    request.branch = con.readInt4();
    request.period = readPeriod(con);
    if (con.readFailed()) {
        return false;
    }
    quelmCursor<Product> products;
    if (products.at(request.product) == nullptr || branches.at(dbReference<Branch>(oid_t(uint32_t(request.branch)))) == nullptr) {
        appendEnd(con, 0);
        return false;
    }
    return true;
}

// The customer's name; "街客" for an order without a customer.
std::string customerOf(quelmCursor<Customer>& customers, const SO& order) {
    return order.customer.getOid() == 0 ? "街客" : nameOf(customers, order.customer);
}

// The branch's prefix for the kind of document, "" when the branch leads nowhere.
const char* prefixOf(quelmCursor<Branch>& branches, const dbReference<Branch>& branch, const char* Branch::*prefix) {
    Branch* record = branches.at(branch);
    return record != nullptr ? record->*prefix : "";
}

// Calls visit(order, line, ref) for each line of the product in the branch's orders of the period that
// are not cancelled, oldest first; the like for goods-in, adjustments and transfers. The orders' lines are
// read for their products, and only the product's lines and their orders are fetched whole.
template <class Visit>
void forEachSale(const HistoryRequest& request, Visit visit) {
    const dbStoredField<SO, bool> cancelOf(&SO::cancel);
    const dbStoredField<SO, dbArray<dbReference<SItem> > > itemsOf(&SO::items);
    std::vector<dbReference<SItem> > soldLines;
    std::vector<dbReference<SO> > ordersOfLines;
    forEachDatedOrder(request.branch, request.period.from, request.period.to, [&](const char* order, dbReference<SO> ref) {
        if (!cancelOf.of(order)) {
            const dbArray<dbReference<SItem> > items = itemsOf.of(order);
            for (uint32_t i = 0; i < items.length(); i++) {
                soldLines.push_back(*items.at(i));
                ordersOfLines.push_back(ref);
            }
        }
    });
    const dbStoredField<SItem, dbReference<Product> > productOf(&SItem::product);
    quelmCursor<SO> orders;
    quelmCursor<SItem> lines;
    forEachStoredAt(soldLines, [&](const char* line, size_t i) {
        if (productOf.of(line) == request.product) {
            visit(*orders.at(ordersOfLines[i]), *lines.at(soldLines[i]), ordersOfLines[i]);
        }
    });
}

template <class Visit>
void forEachGoodsIn(PeriodQuery& query, const HistoryRequest& request, Visit visit) {
    query.whereOid(" and cancel=false and branch=", request.branch).inDateOrder();
    LinesOf<PItem> lines;
    forEachSelected<PO>(query, [&](PO& document, dbReference<PO> ref) {
        for (const PItem& line : lines.of(document.pItems)) {
            if (line.product == request.product) {
                visit(document, line, ref);
            }
        }
    });
}

template <class Visit>
void forEachAdjustment(PeriodQuery& query, const HistoryRequest& request, Visit visit) {
    query.whereOid(" and cancel=false and product=", int32_t(request.product.getOid()))
        .whereOid(" and branch=", request.branch)
        .inDateOrder();
    forEachSelected<Stock>(query, visit);
}

// The transfers out of the branch (`from`) or into it (`to`) with their lines of the product.
template <class Visit>
void forEachTransfer(PeriodQuery& query, const HistoryRequest& request, const char* end, Visit visit) {
    query.whereOid(end, request.branch).inDateOrder();
    LinesOf<ShItem> lines;
    forEachSelected<Shift>(query, [&](Shift& transfer, dbReference<Shift> ref) {
        for (const ShItem& line : lines.of(transfer.items)) {
            if (line.product == request.product) {
                visit(transfer, line, ref);
            }
        }
    });
}

}  // namespace

void productMovementsReport(WWWconnection& con) {
    HistoryRequest request;
    quelmCursor<Branch> branches;
    if (!readHistoryRequest(con, request, branches)) {
        return;
    }
    dbReference<Branch> branch(oid_t(uint32_t(request.branch)));
    quelmCursor<Customer> customers;
    quelmCursor<Supplier> suppliers;
    auto appendHead = [&con](const dbDateTime& date, const std::string& kind, const std::string& number) {
        appendDateTime(con, date);
        appendText(con, kind);
        appendText(con, number);
    };

    // A sale shows the whole units its line took from the stock.
    forEachSale(request, [&](SO& order, const SItem& line, dbReference<SO> ref) {
        appendHead(order.transDate, "銷售", documentNumber(prefixOf(branches, branch, &Branch::so), order.id));
        appendText(con, customerOf(customers, order));
        appendText(con, shortAmountText(unitPrice(line)));
        con.appendInt2(int16_t(-unitsTaken(line.quantity)));
        appendDecimal(con, ref.getOid());
    });

    // The purchase prices of goods in and the costs of adjustments go with the cost right.
    const bool costs = seesCosts(con);
    PeriodQuery received("transDate", request.period);
    forEachGoodsIn(received, request, [&](PO& document, const PItem& line, dbReference<PO> ref) {
        appendHead(document.transDate, "入貨", documentNumber(prefixOf(branches, branch, &Branch::po), document.id));
        con.appendString(nameOf(suppliers, document.supplier));
        appendText(con, shortAmountText(costFigure(costs, line.price)));
        con.appendInt2(line.quantity);
        appendDecimal(con, ref.getOid());
    });

    PeriodQuery returnedQuery("transDate", request.period);
    returnedQuery.whereOid(" and branch=", request.branch).inDateOrder();
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> soldLines;
    forEachSelected<SR>(returnedQuery, [&](SR& sr, dbReference<SR> ref) {
        for (const SRItem& returned : returnLines.of(sr.items)) {
            SItem* line = soldLines.at(returned.item);
            if (line == nullptr || line->product != request.product) {
                continue;
            }
            double price = unitPrice(*line);
            SO* order = orders.at(sr.so);
            appendHead(sr.transDate, "退貨", documentNumber(prefixOf(branches, branch, &Branch::sr), sr.id));
            appendText(con, order != nullptr ? customerOf(customers, *order) : "");
            appendText(con, shortAmountText(price));
            con.appendInt2(returned.quantity);
            appendDecimal(con, ref.getOid());
        }
    });

    PeriodQuery adjusted("transDate", request.period);
    forEachAdjustment(adjusted, request, [&](Stock& adjustment, dbReference<Stock> ref) {
        appendHead(adjustment.transDate, "存貨更正", "");
        con.appendString("");
        appendText(con, shortAmountText(costFigure(costs, adjustment.cost)));
        con.appendInt2(adjustment.quantity);
        appendDecimal(con, ref.getOid());
    });

    // A transfer's number carries the prefix of the sending branch, seen from either end.
    PeriodQuery sent("transDate", request.period);
    forEachTransfer(sent, request, " and cancel=false and from=", [&](Shift& transfer, const ShItem& line, dbReference<Shift> ref) {
        std::string number = documentNumber(prefixOf(branches, branch, &Branch::shift), transfer.id);
        std::string receiver = nameOf(branches, transfer.to);
        appendHead(transfer.transDate, "調貨出到" + receiver, number);
        con.appendString("");
        con.appendString("");
        con.appendInt2(int16_t(-line.quantity));
        appendDecimal(con, ref.getOid());
    });
    PeriodQuery came("transDate", request.period);
    forEachTransfer(came, request, " and cancel=false and to=", [&](Shift& transfer, const ShItem& line, dbReference<Shift> ref) {
        std::string number = documentNumber(prefixOf(branches, transfer.from, &Branch::shift), transfer.id);
        std::string sender = nameOf(branches, transfer.from);
        appendHead(transfer.transDate, "由" + sender + "調貨入", number);
        con.appendString("");
        con.appendString("");
        con.appendInt2(line.quantity);
        appendDecimal(con, ref.getOid());
    });

    // The stock at the end of the period: the present stock with the movements after it taken back.
    quelmCursor<Product> products;
    quelmCursor<BranchInfo> infos;
    BranchInfo* info = branchInfoOf(infos, *products.at(request.product), request.branch);
    int16_t closing = 0;
    if (info != nullptr) {
        int32_t present = info->quantity;
        StockUndo undo = stockUndoAfter(request.period.to, request.branch, 1, [&request](const dbReference<Product>& ref) {
            return ref == request.product ? 0 : -1;
        })[0];
        closing = int16_t(present + undo.quantity);
    }
    appendEnd(con, closing);
}

void productSalesReport(WWWconnection& con) {
    HistoryRequest request;
    quelmCursor<Branch> branches;
    if (!readHistoryRequest(con, request, branches)) {
        return;
    }
    quelmCursor<Customer> customers;
    forEachSale(request, [&](SO& order, const SItem& line, dbReference<SO> ref) {
        appendDateTime(con, order.transDate);
        appendText(con, orderNumberText(branches, order));
        appendText(con, customerOf(customers, order));
        appendText(con, shortAmountText(unitPrice(line)));
        appendText(con, shortAmountText(line.quantity));
        appendText(con, shortAmountText(line.price));
        appendDecimal(con, ref.getOid());
    });
    appendEnd(con, 0);
}

void productGoodsInReport(WWWconnection& con) {
    HistoryRequest request;
    quelmCursor<Branch> branches;
    if (!readHistoryRequest(con, request, branches)) {
        return;
    }
    quelmCursor<Supplier> suppliers;
    // The unit and whole purchase prices are costs.
    const bool costs = seesCosts(con);
    PeriodQuery received("transDate", request.period);
    forEachGoodsIn(received, request, [&](PO& document, const PItem& line, dbReference<PO> ref) {
        appendDateTime(con, document.transDate);
        appendText(con, documentNumber(prefixOf(branches, document.branch, &Branch::po), document.id));
        con.appendString(nameOf(suppliers, document.supplier));
        appendText(con, shortAmountText(costFigure(costs, line.price)));
        appendText(con, shortAmountText(line.quantity));
        appendText(con, shortAmountText(costFigure(costs, line.quantity * double(line.price))));
        appendDecimal(con, ref.getOid());
    });
    appendEnd(con, 0);
}

void productAdjustmentsReport(WWWconnection& con) {
    HistoryRequest request;
    quelmCursor<Branch> branches;
    if (!readHistoryRequest(con, request, branches)) {
        return;
    }
    const bool costs = seesCosts(con);
    PeriodQuery adjusted("transDate", request.period);
    forEachAdjustment(adjusted, request, [&](Stock& adjustment, dbReference<Stock> ref) {
        appendDateTime(con, adjustment.transDate);
        appendText(con, shortAmountText(costFigure(costs, adjustment.cost)));
        appendText(con, shortAmountText(adjustment.quantity));
        appendText(con, shortAmountText(costFigure(costs, adjustment.quantity * adjustment.cost)));
        appendDecimal(con, ref.getOid());
    });
    appendEnd(con, 0);
}
