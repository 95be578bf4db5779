/*
 * Ties the purchasing and stock records to two separate layouts: the field list that describe
 * returns for the database, and, for records that travel, a tuple of member pointers for messages.
 * Pack and unpack of a record hand the same tuple to recordCodec, so both directions keep one
 * order. The layouts are independent: the field list also holds what stays out of messages, such
 * as oids, line arrays and figures the server keeps. A new member has to be added to each layout
 * it belongs in.
 */
#include "tables/purchasing.h"

#include "tables/office.h"

namespace {

// The tuple's order is the order in the message. Eleven of the fifteen members are texts of one
// type, so swapping two of them, say telephone and fax, still compiles but exchanges their values
// for a peer that keeps the old order.
constexpr auto supplierWire = std::make_tuple(
    &Supplier::lastUpdate, &Supplier::employee, &Supplier::id, &Supplier::name, &Supplier::email,
    &Supplier::remark, &Supplier::telephone, &Supplier::fax, &Supplier::address1, &Supplier::address2,
    &Supplier::address3, &Supplier::address4, &Supplier::person, &Supplier::payDay, &Supplier::version);

// Unpacking sets just these members. The items and the oid keep whatever the receiving record held
// before, so a reused record carries its old lines along.
constexpr auto purchaseWire = std::make_tuple(&Purchase::remark, &Purchase::id, &Purchase::transDate,
                                              &Purchase::supplier, &Purchase::employee, &Purchase::cancel,
                                              &Purchase::ratio);

// Without received in the tuple a message cannot set it: a line unpacked into a new PurchaseItem
// keeps the initial 0.
constexpr auto purchaseItemWire = std::make_tuple(&PurchaseItem::remark, &PurchaseItem::product,
                                                  &PurchaseItem::price, &PurchaseItem::quantity);

// Begins like purchaseWire (remark, id, transDate) but goes on with payDate and later adds branch,
// so the two kinds of document cannot be read as each other.
constexpr auto poWire = std::make_tuple(&PO::remark, &PO::id, &PO::transDate, &PO::payDate, &PO::supplier,
                                        &PO::employee, &PO::branch, &PO::cancel, &PO::ratio);

// The same members in the same order as purchaseItemWire; offOrder and receipts stay out, so a
// message cannot alter what the line received against orders.
constexpr auto pItemWire = std::make_tuple(&PItem::remark, &PItem::product, &PItem::price, &PItem::quantity);

// Both from and to are branch references, so exchanging them here would compile and silently
// reverse the transfer for a peer with the old order.
constexpr auto shiftWire = std::make_tuple(&Shift::id, &Shift::transDate, &Shift::employee, &Shift::from,
                                           &Shift::to, &Shift::cancel);

constexpr auto shItemWire = std::make_tuple(&ShItem::product, &ShItem::quantity);

// With cost left out, a client that unpacks an adjustment does not learn its unit cost.
constexpr auto stockWire = std::make_tuple(&Stock::remark, &Stock::transDate, &Stock::employee, &Stock::branch,
                                           &Stock::product, &Stock::quantity, &Stock::cancel);

}  // namespace

// The id is the one indexed member. A hash index finds a supplier by its exact id but does not
// help with ranges or sorted order.
dbFieldDescriptor* Supplier::describe() {
    return dbFieldList(
        DECLARE_INDEXED_FIELD(Supplier, id, dbHashed), DECLARE_FIELD(Supplier, name),
        DECLARE_FIELD(Supplier, address1), DECLARE_FIELD(Supplier, address2), DECLARE_FIELD(Supplier, address3),
        DECLARE_FIELD(Supplier, address4), DECLARE_FIELD(Supplier, person), DECLARE_FIELD(Supplier, telephone),
        DECLARE_FIELD(Supplier, fax), DECLARE_FIELD(Supplier, email), DECLARE_FIELD(Supplier, remark),
        DECLARE_FIELD(Supplier, lastUpdate), DECLARE_FIELD(Supplier, employee), DECLARE_FIELD(Supplier, version),
        DECLARE_FIELD(Supplier, oid), DECLARE_FIELD(Supplier, payDay));
}
DECLARE_TABLE(Supplier, dbBothPrograms);

void Supplier::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, supplierWire); }
bool Supplier::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, supplierWire); }

// The index is on the date, which serves searches over a period; id has none, so a search by order
// number alone has to go through the records. The same holds for PO and Shift.
dbFieldDescriptor* Purchase::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(Purchase, transDate, dbIndexed), DECLARE_FIELD(Purchase, id),
                       DECLARE_FIELD(Purchase, supplier), DECLARE_FIELD(Purchase, items),
                       DECLARE_FIELD(Purchase, employee), DECLARE_FIELD(Purchase, oid),
                       DECLARE_FIELD(Purchase, cancel), DECLARE_FIELD(Purchase, remark),
                       DECLARE_FIELD(Purchase, ratio));
}
DECLARE_TABLE(Purchase, dbBothPrograms);

void Purchase::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, purchaseWire); }
bool Purchase::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, purchaseWire); }

// Gives price and quantity no value, and because this constructor is user-provided, PurchaseItem{}
// does not zero them either. They must be set or unpacked before they are read.
PurchaseItem::PurchaseItem() : remark("") {}

dbFieldDescriptor* PurchaseItem::describe() {
    return dbFieldList(DECLARE_FIELD(PurchaseItem, price), DECLARE_FIELD(PurchaseItem, quantity),
                       DECLARE_FIELD(PurchaseItem, product), DECLARE_FIELD(PurchaseItem, remark),
                       DECLARE_FIELD(PurchaseItem, received));
}
DECLARE_TABLE(PurchaseItem, dbBothPrograms);

void PurchaseItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, purchaseItemWire); }
bool PurchaseItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, purchaseItemWire); }

dbFieldDescriptor* PO::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(PO, transDate, dbIndexed), DECLARE_FIELD(PO, id),
                       DECLARE_FIELD(PO, supplier), DECLARE_FIELD(PO, pItems), DECLARE_FIELD(PO, employee),
                       DECLARE_FIELD(PO, branch), DECLARE_FIELD(PO, oid), DECLARE_FIELD(PO, cancel),
                       DECLARE_FIELD(PO, remark), DECLARE_FIELD(PO, payDate), DECLARE_FIELD(PO, ratio));
}
DECLARE_TABLE(PO, dbBothPrograms);

void PO::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, poWire); }
bool PO::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, poWire); }

// As with PurchaseItem, price and quantity have no value until they are set or unpacked, while
// offOrder starts at 0.
PItem::PItem() : remark("") {}

dbFieldDescriptor* PItem::describe() {
    return dbFieldList(DECLARE_FIELD(PItem, price), DECLARE_FIELD(PItem, quantity), DECLARE_FIELD(PItem, product),
                       DECLARE_FIELD(PItem, remark), DECLARE_FIELD(PItem, offOrder), DECLARE_FIELD(PItem, receipts));
}
DECLARE_TABLE(PItem, dbBothPrograms);

// This record has no tuple, pack or unpack, so it lives in the database alone. It names the order
// beside the line because a PurchaseItem holds no reference back to its Purchase.
dbFieldDescriptor* PurchaseReceipt::describe() {
    return dbFieldList(DECLARE_FIELD(PurchaseReceipt, purchase), DECLARE_FIELD(PurchaseReceipt, item),
                       DECLARE_FIELD(PurchaseReceipt, quantity));
}
DECLARE_TABLE(PurchaseReceipt, dbBothPrograms);

void PItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, pItemWire); }
bool PItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, pItemWire); }

dbFieldDescriptor* Shift::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(Shift, transDate, dbIndexed), DECLARE_FIELD(Shift, id),
                       DECLARE_FIELD(Shift, items), DECLARE_FIELD(Shift, employee), DECLARE_FIELD(Shift, from),
                       DECLARE_FIELD(Shift, to), DECLARE_FIELD(Shift, oid), DECLARE_FIELD(Shift, cancel));
}
DECLARE_TABLE(Shift, dbBothPrograms);

void Shift::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, shiftWire); }
bool Shift::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, shiftWire); }

// The branches are held once, by the Shift; a line alone does not tell where its units moved.
dbFieldDescriptor* ShItem::describe() {
    return dbFieldList(DECLARE_FIELD(ShItem, quantity), DECLARE_FIELD(ShItem, product));
}
DECLARE_TABLE(ShItem, dbBothPrograms);

void ShItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, shItemWire); }
bool ShItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, shItemWire); }

dbFieldDescriptor* Stock::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(Stock, transDate, dbIndexed), DECLARE_FIELD(Stock, product),
                       DECLARE_FIELD(Stock, cost), DECLARE_FIELD(Stock, employee), DECLARE_FIELD(Stock, branch),
                       DECLARE_FIELD(Stock, quantity), DECLARE_FIELD(Stock, oid), DECLARE_FIELD(Stock, cancel),
                       DECLARE_FIELD(Stock, remark));
}
DECLARE_TABLE(Stock, dbBothPrograms);

void Stock::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, stockWire); }
bool Stock::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, stockWire); }
