// Inserts of goods-in notes, purchase orders, transfers and sales returns with their lines. Each is
// numbered by its insert rule; the lines move stock, average costs and quantities on order, and a return
// pays its refund out of the cash of the order's branch. A refused line undoes the whole document.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/query/work_budget.h"
#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/order_lines.h"
#include "server/core/branch_movements.h"
#include "server/core/goods_in_payments.h"
#include "server/core/open_purchases.h"
#include "server/core/purchase_numbers.h"
#include "server/core/referrals.h"
#include "server/core/returned_sales.h"
#include "server/core/server_database.h"
#include "server/rules/booked_figures.h"
#include "server/rules/order_rules.h"
#include "server/rules/stock_moves.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The product of a line of goods in, a purchase or a transfer, which must be there (lineProduct) and keep
// stock. Null after the refusal of one that keeps none ("入貨" for goods in and purchases, "調貨" for
// transfers), which undoes the whole document.
Product* stockProductOf(WWWconnection& con, quelmCursor<Product>& products, const dbReference<Product>& ref,
                        const char* action) {
    Product* product = &lineProduct(products, ref);
    if (product->noStock) {
        refuse(con, -2, std::string("貨品 '") + product->name + "' 不是存貨類, 不能" + action + ".");
        return nullptr;
    }
    return product;
}

// The document's number as printed: the branch's prefix, then the number.
std::string numberText(const dbReference<Branch>& branch, const char* Branch::*prefix, int32_t id) {
    dbCursor<Branch> branches;
    return std::string(branches.at(branch)->*prefix) + std::to_string(id);
}

}  // namespace

// Stores a goods-in note or a purchase order that its insert rule took, with its lines: every line's
// figures must lie in their ranges and its product keep stock, and book(product, line) books the line on
// it; `count` lines follow in the request. The stored document gets its oid and today's date. False
// after a refusal, which undoes the whole document.
template <class Document, class Line, class Book>
bool insertSupplierDocument(WWWconnection& con, int32_t count, Document& document, dbArray<dbReference<Line> >& lines,
                            Book book) {
    const dbReference<Document> ref = insert(document);
    quelmCursor<Product> products(dbCursorForUpdate);
    Line line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        checkFigures(line);
        Product* product = stockProductOf(con, products, line.product, "入貨");
        if (product == nullptr) {
            return false;
        }
        book(*product, line);
        product->version = int8_t(product->version + 1);
        products.update();
        lines.append(insert(line));
        countNewReferrals(line);
        // The cursors count what they read; the line stored, and its product and branch line written,
        // count as records reached too.
        dbChargeWork(3 * dbRecordReachedSteps);
    }
    document.oid = int32_t(ref.getOid());
    document.transDate = dbDateTime::current();
    dbCursor<Document> stored(dbCursorForUpdate);
    *stored.at(ref) = document;
    stored.update();
    countNewReferrals(document);
    return true;
}

// Raises the stock of the receiving branch and the product's average cost, and takes the goods off
// order as far as they were on order, received against the open purchase orders. The server's table of
// the open purchase lines, when a goods-in that may be stored fills it first, is stored before anything of
// the goods-in is written: a refusal does not undo it.
void insertGoodsIn(WWWconnection& con) {
    PO note{};
    unpackRequired(note, con);
    checkFigures(note);
    const int32_t count = readProductLineCount(con);
    if (keepPurchaseLinesFilled()) {
        serverDatabase().commit();
    }
    if (!note.beforeInsert()) {
        refuse(con, -2, "找不到供應商或分店.");
        return;
    }
    const SystemOption options = systemOptions();
    note.payDate = dbDateTime(0);
    const bool stored = insertSupplierDocument(con, count, note, note.pItems, [&](Product& product, PItem& line) {
        product.averageCost = averageCostAfter(product.averageCost, product.quantity, line.quantity,
                                               note.ratio * (long double)line.price, CostChange::booking);
        product.quantity = countAfter(product.quantity, line.quantity);
        if (options.updatePurchaseCost) {
            product.purchaseCost = line.price;
        }
        receiveOnOrder(product, line);
        addToBranchStock(product, note.branch, line.quantity);
    });
    if (stored) {
        followGoodsInPayment(dbReference<PO>(oid_t(note.oid)));
        followBranchMovements(dbReference<PO>(oid_t(note.oid)));
        con.appendInt4(note.oid);
        con.appendString(numberText(note.branch, &Branch::po, note.id).c_str());
    }
}

// Puts the goods on order, dated as the request dates the order.
void insertPurchase(WWWconnection& con) {
    Purchase order{};
    unpackRequired(order, con);
    const int32_t count = readProductLineCount(con);
    if (!order.beforeInsert()) {
        refuse(con, -2, "找不到供應商或分店.");
        return;
    }
    const dbDateTime ordered = order.transDate;
    const bool stored = insertSupplierDocument(con, count, order, order.items, [&](Product& product, PurchaseItem& line) {
        product.purchase = countAfter(product.purchase, line.quantity);
        product.poEmployee = order.employee;
        product.poDate = ordered;
    });
    if (stored) {
        followNewPurchase(dbReference<Purchase>(oid_t(order.oid)));
        followPurchaseNumber(order.id);
        con.appendInt4(order.oid);
        con.appendString(std::to_string(order.id).c_str());
    }
}

// The sending branch must hold what goes (a branch without a line of the product holds none of it), it
// is not the receiving one, and every line moves some units forwards; the receiving branch gets a line
// of the product when it has none. The product's total stock stays.
void insertTransfer(WWWconnection& con) {
    Shift transfer{};
    unpackRequired(transfer, con);
    if (transfer.from == transfer.to) {
        refuse(con, -2, "分行不能相同.");
        return;
    }
    const int32_t count = readProductLineCount(con);
    if (!transfer.beforeInsert()) {
        refuse(con, -2, "找不到分店或付款方式.");
        return;
    }
    quelmCursor<Product> products(dbCursorForUpdate);
    ShItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        if (line.quantity <= 0) {
            refuse(con, -2, "第 " + std::to_string(i + 1) + " 行的數量不能少於0.");
            return;
        }
        Product* product = stockProductOf(con, products, line.product, "調貨");
        if (product == nullptr) {
            return;
        }
        if (!moveBetweenBranches(*product, transfer.from, transfer.to, line.quantity)) {
            refuse(con, -2, std::string(product->name) + " 沒有足夠庫存");
            return;
        }
        products.update();
        transfer.items.append(insert(line));
        countNewReferrals(line);
    }
    const dbReference<Shift> ref = insert(transfer);
    dbCursor<Shift> transfers(dbCursorForUpdate);
    Shift* stored = transfers.at(ref);
    stored->oid = int32_t(ref.getOid());
    stored->transDate = dbDateTime::current();
    transfers.update();
    followBranchMovements(ref);
    countNewReferrals(*stored);
    con.appendInt4(stored->oid);
    con.appendString(numberText(transfer.from, &Branch::shift, transfer.id).c_str());
}

// The goods come back at the return branch at the cost they were sold at; the refund leaves the cash of
// the order's branch. Lines of quantity 0 are not stored. No return is taken against a cancelled order:
// its goods were never sold. The refund is a figure of 0 to the largest amount, and no more than the
// customer paid for the order with money (moneyPaidFor) less what returns refunded on it already; a
// return without goods may refund too. Every line returns a line of the order as it stands, of the units
// the line took from the stock no more than the returns before left. What the returns before took is read
// of the order and of the lines returned alone (returned_sales.h); the server's table of it, when a return
// that may be stored fills it first, is stored before anything of the return is written.
void insertSalesReturn(WWWconnection& con) {
    SR sale{};
    unpackRequired(sale, con);
    if (keepReturnedSalesFilled()) {
        serverDatabase().commit();
    }
    int32_t orderOid = int32_t(sale.so.getOid());
    dbCursor<SO> orders;
    const bool orderFound = selectByOid(orders, orderOid) != 0;
    // The return form sends a line for each line of the order.
    const int32_t count = readFormLineCount(con, [&] {
        return std::max(orderFormLines, orderFound ? int32_t(orders->items.length()) : 0);
    });
    if (orderFound && orders->cancel) {
        refuse(con, -2, "找不到銷售單");
        return;
    }
    if (sale.refund < 0 || sale.refund > largestAmount) {
        refuse(con, -4, "金額錯誤.");
        return;
    }
    if (!sale.beforeInsert()) {
        refuse(con, -4, "找不到分店或退貨分店資料.");
        return;
    }
    // Amounts of real4 fields summed: half a cent of difference is none.
    if (sale.refund > 0 &&
        sale.refund > moneyPaidFor(*orders.get()) - returnsOf(orders.currentReference()).refunded + centTolerance) {
        refuse(con, -4, "金額錯誤.");
        return;
    }
    const dbReference<Branch> orderBranch = orders->branch;
    // What the returns took back of each line of the order, with the lines of this return read so far.
    ReturnedOfOrder returned(orders->items);
    dbCursor<SItem> orderLines;
    dbCursor<Product> products(dbCursorForUpdate);
    SRItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        dbChargeWork(dbRecordReachedSteps);  // the line read
        if (line.quantity == 0) {
            continue;
        }
        int32_t* units = returned.of(line.item);
        if (units == nullptr) {
            refuse(con, -4, "退貨貨品不在銷售單內.");
            return;
        }
        const SItem* sold = orderLines.at(line.item);
        *units += line.quantity;
        if (line.quantity < 0 || *units > unitsTaken(sold->quantity)) {
            refuse(con, -4, "退貨數量太大.");
            return;
        }
        Product* product = products.at(sold->product);
        if (!product->noStock) {
            addToBranchStock(*product, sale.branch, line.quantity);
            product->averageCost = averageCostAfter(product->averageCost, product->quantity, line.quantity, sold->cost,
                                                    CostChange::booking);
            product->quantity = countAfter(product->quantity, line.quantity);
            products.update();
        }
        sale.items.append(insert(line));
        // The cursors count what they read; the line stored, and its product and branch line written,
        // count as records reached too.
        dbChargeWork(3 * dbRecordReachedSteps);
    }
    readRequiredString(con);
    const dbReference<SR> ref = insert(sale);
    dbCursor<SR> returns(dbCursorForUpdate);
    SR* stored = returns.at(ref);
    stored->oid = int32_t(ref.getOid());
    if (stored->transDate.getStamp() == 0) {
        stored->transDate = dbDateTime::current();
    }
    returns.update();
    followReturn(sale, +1);
    con.appendInt4(stored->transDate.getStamp());
    con.appendString(numberText(orderBranch, &Branch::sr, sale.id).c_str());
    addToBranchCash(orderBranch, -double(sale.refund));
}
