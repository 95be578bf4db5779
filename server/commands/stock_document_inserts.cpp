// Inserts of goods-in notes, purchase orders, transfers and sales returns with their lines. Each is
// numbered by its insert rule; the lines move stock, average costs and quantities on order, and a return
// pays its refund out of the cash of the order's branch. A refused line undoes the whole document.
#include <string>

#include "compound_commands.h"
#include "document_steps.h"
#include "purchasing.h"
#include "returns.h"
#include "stock_moves.h"

namespace {

// The reply of a line whose product keeps no stock: "入貨" for goods in and purchases, "調貨" for
// transfers.
void refuseNonStock(WWWconnection& con, const Product& product, const char* action) {
    refuse(con, -2, std::string("貨品 '") + product.name + "' 不是存貨類, 不能" + action + ".");
}

// The document's number as printed: the branch's prefix, then the number.
std::string numberText(const dbReference<Branch>& branch, const char* Branch::*prefix, int32_t id) {
    dbCursor<Branch> branches;
    return std::string(branches.at(branch)->*prefix) + std::to_string(id);
}

}  // namespace

void insertGoodsIn(WWWconnection& con) {
    PO note{};
    unpackRequired(note, con);
    if (!note.beforeInsert()) {
        refuse(con, -2, "找不到供應商或分店.");
        return;
    }
    const dbReference<PO> ref = insert(note);
    const int32_t count = readLineCount(con);
    const SystemOption options = systemOptions();
    dbCursor<Product> products(dbCursorForUpdate);
    PItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        Product* product = products.at(line.product);
        if (product->noStock) {
            refuseNonStock(con, *product, "入貨");
            return;
        }
        product->averageCost = averageCostAfter(product->averageCost, product->quantity, line.quantity,
                                                note.ratio * (long double)line.price, CostChange::booking);
        product->quantity = plus16(product->quantity, line.quantity);
        if (options.updatePurchaseCost) {
            product->purchaseCost = line.price;
        }
        product->purchase = plus16(product->purchase, -int32_t(line.quantity));
        if (product->purchase < 0) {
            product->purchase = 0;
        }
        product->version = int8_t(product->version + 1);
        addToBranchStock(*product, note.branch, line.quantity);
        products.update();
        note.pItems.append(insert(line));
    }
    dbCursor<PO> notes(dbCursorForUpdate);
    PO* stored = notes.at(ref);
    stored->oid = int32_t(ref.getOid());
    stored->transDate = dbDateTime::current();
    stored->payDate = dbDateTime(0);
    stored->pItems = note.pItems;
    notes.update();
    con.appendInt4(stored->oid);
    con.appendString(numberText(note.branch, &Branch::po, note.id).c_str());
}

void insertPurchase(WWWconnection& con) {
    Purchase order{};
    unpackRequired(order, con);
    if (!order.beforeInsert()) {
        refuse(con, -2, "找不到供應商或分店.");
        return;
    }
    const dbReference<Purchase> ref = insert(order);
    const int32_t count = readLineCount(con);
    dbCursor<Product> products(dbCursorForUpdate);
    PurchaseItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        Product* product = products.at(line.product);
        if (product->noStock) {
            refuseNonStock(con, *product, "入貨");
            return;
        }
        product->purchase = plus16(product->purchase, line.quantity);
        product->poEmployee = order.employee;
        product->poDate = order.transDate;
        product->version = int8_t(product->version + 1);
        products.update();
        order.items.append(insert(line));
    }
    dbCursor<Purchase> purchases(dbCursorForUpdate);
    Purchase* stored = purchases.at(ref);
    stored->oid = int32_t(ref.getOid());
    stored->transDate = dbDateTime::current();
    stored->items = order.items;
    purchases.update();
    con.appendInt4(stored->oid);
    con.appendString(std::to_string(order.id).c_str());
}

// The sending branch must hold what goes; the product's total stock stays.
void insertTransfer(WWWconnection& con) {
    Shift transfer{};
    unpackRequired(transfer, con);
    if (!transfer.beforeInsert()) {
        refuse(con, -2, "找不到分店或付款方式.");
        return;
    }
    const int32_t count = readLineCount(con);
    dbCursor<Product> products;
    dbCursor<BranchInfo> branchLines(dbCursorForUpdate);
    ShItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        Product* product = products.at(line.product);
        if (product->noStock) {
            refuseNonStock(con, *product, "調貨");
            return;
        }
        for (uint32_t e = 0; e < product->branchInfos.length(); e++) {
            BranchInfo* stock = branchLines.at(*product->branchInfos.at(e));
            if (stock->branch == transfer.from) {
                if (stock->quantity < line.quantity) {
                    refuse(con, -2, std::string(product->name) + " 沒有足夠庫存");
                    return;
                }
                stock->quantity = plus16(stock->quantity, -int32_t(line.quantity));
                branchLines.update();
            }
            if (stock->branch == transfer.to) {
                stock->quantity = plus16(stock->quantity, line.quantity);
                branchLines.update();
            }
        }
        transfer.items.append(insert(line));
    }
    const dbReference<Shift> ref = insert(transfer);
    dbCursor<Shift> transfers(dbCursorForUpdate);
    Shift* stored = transfers.at(ref);
    stored->oid = int32_t(ref.getOid());
    stored->transDate = dbDateTime::current();
    transfers.update();
    con.appendInt4(stored->oid);
    con.appendString(numberText(transfer.from, &Branch::shift, transfer.id).c_str());
}

// The goods come back at the return branch at the cost they were sold at; the refund leaves the cash of
// the order's branch. Lines of quantity 0 are not stored. No return is taken against a cancelled order:
// its goods were never sold.
void insertSalesReturn(WWWconnection& con) {
    SR sale{};
    unpackRequired(sale, con);
    int32_t orderOid = int32_t(sale.so.getOid());
    dbCursor<SO> orders;
    if (selectByOid(orders, orderOid) != 0 && orders->cancel) {
        refuse(con, -2, "找不到銷售單");
        return;
    }
    if (!sale.beforeInsert()) {
        refuse(con, -4, "找不到分店或退貨分店資料.");
        return;
    }
    const dbReference<Branch> orderBranch = orders->branch;
    const int32_t count = readLineCount(con);
    dbCursor<SItem> orderLines;
    dbCursor<Product> products(dbCursorForUpdate);
    SRItem line;
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(line, con);
        if (line.quantity == 0) {
            continue;
        }
        const SItem* sold = orderLines.at(line.item);
        Product* product = products.at(sold->product);
        if (!product->noStock) {
            addToBranchStock(*product, sale.branch, line.quantity);
            product->averageCost = averageCostAfter(product->averageCost, product->quantity, line.quantity, sold->cost,
                                                    CostChange::booking);
            product->quantity = plus16(product->quantity, line.quantity);
            products.update();
        }
        sale.items.append(insert(line));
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
    con.appendInt4(stored->transDate.getStamp());
    con.appendString(numberText(orderBranch, &Branch::sr, sale.id).c_str());
    addToBranchCash(orderBranch, -double(sale.refund));
}
