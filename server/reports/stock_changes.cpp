/*
 * Works out what to add to the present stock, per product slot, to get back to a past moment. One
 * pass for each kind of movement reads the documents after the moment and adds to a shared vector,
 * with the sign opposite to what the movement did to the stock. The caller's slotOf picks the
 * products, and a line with a negative slot is passed over. Transfers come last and are read just
 * for a single branch.
 */
#include "server/reports/stock_changes.h"

#include "server/rules/stock_moves.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"

namespace {

// The movements after the moment, not cancelled where documents can be, of the branch when one is given.
struct LaterQuery : PeriodQuery {
    LaterQuery(const dbDateTime& moment, int32_t branch, bool cancellable) : PeriodQuery("transDate", moment) {
        if (cancellable) {
            where(" and cancel=false");
        }
        if (branch != 0) {
            whereOid(" and branch=", branch);
        }
    }
};

}  // namespace

std::vector<StockUndo> stockUndoAfter(const dbDateTime& moment, int32_t branch, size_t slots,
                                      const ProductSlot& slotOf) {
    std::vector<StockUndo> undo(slots);

    LaterQuery sold(moment, branch, true);
    LinesOf<SItem> soldLines;
    forEachSelected<SO>(sold, [&](SO& order, dbReference<SO>) {
        for (const SItem& line : soldLines.of(order.items)) {
            int32_t slot = slotOf(line.product);
            if (slot >= 0) {
                // Quantity and value use the same whole number of units, so they move together: 3
                // units at cost 2.5 add back 3 and 7.5.
                const int32_t units = unitsTaken(line.quantity);
                undo[size_t(slot)].quantity += units;
                undo[size_t(slot)].value += units * line.cost;
            }
        }
    });

    LaterQuery received(moment, branch, true);
    LinesOf<PItem> goodsLines;
    forEachSelected<PO>(received, [&](PO& document, dbReference<PO>) {
        for (const PItem& line : goodsLines.of(document.pItems)) {
            int32_t slot = slotOf(line.product);
            if (slot >= 0) {
                undo[size_t(slot)].quantity -= line.quantity;
                // The cast has the product worked out in double, not float. Goods-in of 10 at 4
                // takes away 10 and 40.
                undo[size_t(slot)].value -= line.quantity * double(line.price);
            }
        }
    });

    LaterQuery returnedQuery(moment, branch, false);
    LinesOf<SRItem> returnLines;
    quelmCursor<SItem> orderLines;
    forEachSelected<SR>(returnedQuery, [&](SR& sr, dbReference<SR>) {
        for (const SRItem& returned : returnLines.of(sr.items)) {
            // A return line names the order line it takes back, and both product and cost come
            // from there. If that line is not found the slot is -1, so the null pointer is not
            // followed.
            SItem* line = orderLines.at(returned.item);
            int32_t slot = line != nullptr ? slotOf(line->product) : -1;
            if (slot >= 0) {
                undo[size_t(slot)].quantity -= returned.quantity;
                undo[size_t(slot)].value -= returned.quantity * line->cost;
            }
        }
    });

    LaterQuery adjusted(moment, branch, true);
    forEachSelected<Stock>(adjusted, [&](Stock& adjustment, dbReference<Stock>) {
        int32_t slot = slotOf(adjustment.product);
        if (slot >= 0) {
            // The adjustment's quantity is signed: one of -2 at cost 5 gives back 2 and 10.
            undo[size_t(slot)].quantity -= adjustment.quantity;
            undo[size_t(slot)].value -= adjustment.quantity * adjustment.cost;
        }
    });

    if (branch == 0) {
        return undo;
    }
    PeriodQuery moved("transDate", moment);
    // The parentheses hold the two ends of the transfer together, so that the date and cancel
    // conditions apply to both.
    moved.whereOid(" and cancel=false and (to=", branch).whereOid(" or from=", branch).where(")");
    LinesOf<ShItem> movedLines;
    quelmCursor<Product> products;
    forEachSelected<Shift>(moved, [&](Shift& transfer, dbReference<Shift>) {
        // Into the branch is taken away, out of it added back: a transfer to itself moved nothing.
        int32_t direction = (int32_t(transfer.from.getOid()) == branch) - (int32_t(transfer.to.getOid()) == branch);
        for (const ShItem& line : movedLines.of(transfer.items)) {
            int32_t slot = slotOf(line.product);
            // The product is read for its average cost alone. Without its record the quantity is
            // still undone, but the value stays as it is.
            Product* product = slot >= 0 ? products.at(line.product) : nullptr;
            if (slot >= 0) {
                // A transfer of 4 out of the branch has direction 1 and adds 4 back; one into it
                // has direction -1 and takes 4 away.
                undo[size_t(slot)].quantity += direction * line.quantity;
                undo[size_t(slot)].value += direction * line.quantity * (product != nullptr ? product->averageCost : 0);
            }
        }
    });
    return undo;
}
