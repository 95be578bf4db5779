/*
 * Gives returns and collection requests their database field lists and their message layouts. Pack
 * and unpack share one tuple per record, so a change of its order changes both directions
 * together, and peers must agree on it. The field lists have an order of their own and also hold
 * the oid and a return's lines, which the tuples omit.
 */
#include "tables/returns.h"

#include <tuple>

#include "tables/code_table.h"
#include "tables/codec.h"
#include "tables/customers.h"
#include "tables/office.h"

namespace {

constexpr auto srWire = std::make_tuple(&SR::remark, &SR::id, &SR::transDate, &SR::so, &SR::employee, &SR::branch,
                                        &SR::refund);

// The reference goes to the order line and not to a product, so what was returned is found through
// that line.
constexpr auto srItemWire = std::make_tuple(&SRItem::item, &SRItem::quantity);

// The version travels with the request, while the oid has to be known from elsewhere.
constexpr auto roWire = std::make_tuple(&RO::branch, &RO::category, &RO::employee, &RO::customer, &RO::transDate,
                                        &RO::description, &RO::amount, &RO::version);

}  // namespace

dbFieldDescriptor* SR::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(SR, transDate, dbIndexed), DECLARE_FIELD(SR, id), DECLARE_FIELD(SR, so),
                       DECLARE_FIELD(SR, items), DECLARE_FIELD(SR, employee), DECLARE_FIELD(SR, branch),
                       DECLARE_FIELD(SR, oid), DECLARE_FIELD(SR, remark), DECLARE_FIELD(SR, refund));
}
DECLARE_TABLE(SR, dbBothPrograms);

void SR::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, srWire); }
bool SR::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, srWire); }

dbFieldDescriptor* SRItem::describe() {
    return dbFieldList(DECLARE_FIELD(SRItem, quantity), DECLARE_FIELD(SRItem, item));
}
DECLARE_TABLE(SRItem, dbBothPrograms);

void SRItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, srItemWire); }
bool SRItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, srItemWire); }

// Only the collection date is indexed; a search by customer or branch alone goes through the
// records.
dbFieldDescriptor* RO::describe() {
    return dbFieldList(DECLARE_FIELD(RO, branch), DECLARE_FIELD(RO, category), DECLARE_FIELD(RO, employee),
                       DECLARE_INDEXED_FIELD(RO, transDate, dbIndexed), DECLARE_FIELD(RO, description), DECLARE_FIELD(RO, amount),
                       DECLARE_FIELD(RO, version), DECLARE_FIELD(RO, oid), DECLARE_FIELD(RO, customer));
}
DECLARE_TABLE(RO, dbBothPrograms);

void RO::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, roWire); }
bool RO::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, roWire); }

DEFINE_CODE_TABLE(ROCategory, codeNameWire)
