/*
 * Binds orders, their lines and the log of lowered prices to the database, and orders and lines to
 * the network messages. Wire tuples drive both pack() and unpack(), while describe() lists the
 * stored fields, including some that never travel. An order and its lines are packed by separate
 * calls, so the code that builds a message has to write the line count and the lines after the
 * header. The status names used on screen are here as well.
 */
#include "tables/orders.h"

#include <tuple>

#include "tables/code_table.h"
#include "tables/codec.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/products.h"

// Indexed by the status value, in step with the short names below: status 3 is "洗衣完成" here and
// "完成" there. A new status needs orderStatusCount raised and a name at the same place in both
// arrays; a list left too short still compiles and ends in null pointers.
const char* const orderStatusNames[orderStatusCount] = {
    "門市處理", "已送工場", "工場退回", "洗衣完成", "已取未付", "客戶己送", "禮賓部-完成", "已取已付", "自取"};
const char* const orderStatusShortNames[orderStatusCount] = {"門市", "工場", "退回", "完成", "未付",
                                                             "己送", "禮賓", "己取", "自取"};

namespace {

// The remark, then the number, the dates, the references and the amounts.
constexpr auto soWire = std::make_tuple(
    &SO::remark, &SO::id, &SO::transDate, &SO::payDate, &SO::pickDate, &SO::takeDate, &SO::customer,
    &SO::employee, &SO::branch, &SO::payment, &SO::payment2, &SO::soCategory, &SO::factory, &SO::ar,
    &SO::couponUse, &SO::couponDiscount, &SO::markDiscount, &SO::markUse, &SO::couponBuy, &SO::couponValue,
    &SO::pay, &SO::mark, &SO::status, &SO::receive1, &SO::receive2, &SO::urgentAmount, &SO::isDry, &SO::cancel);

// The five texts lead, then product, price, oPrice and quantity. The last three are floats, so a
// changed order would go unnoticed by the compiler but mix up the amounts between programs.
constexpr auto sItemWire = std::make_tuple(&SItem::productColor, &SItem::productBrand,
                                           &SItem::productInstruction, &SItem::productPart, &SItem::remark,
                                           &SItem::product, &SItem::price, &SItem::oPrice, &SItem::quantity);

}  // namespace

dbFieldDescriptor* SO::describe() {
    // The array of lines is stored with the order though soWire leaves it out. The customer has a
    // hash index, which serves exact matches only; the dates, the branch and the amount owed have
    // dbIndexed ones.
    return dbFieldList(
        DECLARE_INDEXED_FIELD(SO, transDate, dbIndexed), DECLARE_FIELD(SO, id),
        DECLARE_INDEXED_FIELD(SO, customer, dbHashed),
        DECLARE_FIELD(SO, items), DECLARE_FIELD(SO, employee), DECLARE_INDEXED_FIELD(SO, branch, dbIndexed), DECLARE_FIELD(SO, oid),
        DECLARE_FIELD(SO, cancel), DECLARE_FIELD(SO, payment), DECLARE_FIELD(SO, remark),
        DECLARE_INDEXED_FIELD(SO, ar, dbIndexed),
        DECLARE_FIELD(SO, couponUse), DECLARE_FIELD(SO, couponDiscount), DECLARE_FIELD(SO, markDiscount),
        DECLARE_FIELD(SO, markUse), DECLARE_FIELD(SO, couponBuy), DECLARE_FIELD(SO, couponValue),
        DECLARE_FIELD(SO, pay), DECLARE_FIELD(SO, mark), DECLARE_FIELD(SO, soCategory), DECLARE_FIELD(SO, takeDate),
        DECLARE_FIELD(SO, status), DECLARE_FIELD(SO, payment2), DECLARE_FIELD(SO, receive1),
        DECLARE_FIELD(SO, receive2), DECLARE_FIELD(SO, urgentAmount), DECLARE_FIELD(SO, factory),
        DECLARE_INDEXED_FIELD(SO, payDate, dbIndexed), DECLARE_FIELD(SO, isDry), DECLARE_FIELD(SO, pickDate));
}
DECLARE_TABLE(SO, dbBothPrograms);

void SO::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, soWire); }
bool SO::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, soWire); }

// Status and barcode do not travel, so a line just unpacked still has the 0 and the empty text set
// here. Price, oPrice, quantity and cost hold no defined value until filled, and cost is not
// filled by unpack().
SItem::SItem()
    : productColor(""), productBrand(""), productInstruction(""), productPart(""), remark(""), status(0),
      barcode("") {}

dbFieldDescriptor* SItem::describe() {
    return dbFieldList(DECLARE_FIELD(SItem, price), DECLARE_FIELD(SItem, quantity),
                       DECLARE_INDEXED_FIELD(SItem, product, dbHashed), DECLARE_FIELD(SItem, cost),
                       DECLARE_FIELD(SItem, productColor),
                       DECLARE_FIELD(SItem, productBrand), DECLARE_FIELD(SItem, productInstruction),
                       DECLARE_FIELD(SItem, productPart), DECLARE_FIELD(SItem, remark), DECLARE_FIELD(SItem, oPrice),
                       DECLARE_FIELD(SItem, status), DECLARE_FIELD(SItem, barcode));
}
DECLARE_TABLE(SItem, dbBothPrograms);

void SItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, sItemWire); }
bool SItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, sItemWire); }

dbFieldDescriptor* SOUpdate::describe() {
    // No wire list exists for this record, so it is not sent like the others. It refers to both
    // versions of the line, so the old line must stay in the database for as long as the log entry
    // is to be readable.
    return dbFieldList(DECLARE_FIELD(SOUpdate, so), DECLARE_FIELD(SOUpdate, fromItem),
                       DECLARE_FIELD(SOUpdate, toItem), DECLARE_FIELD(SOUpdate, employee));
}
DECLARE_TABLE(SOUpdate, dbBothPrograms);

DEFINE_CODE_TABLE(SOStatus, codeNameWire)
DEFINE_CODE_TABLE(SOCategory, codeNameWire)
