/*
 * Registers the product tables and sends their records, and the look-up answer, over a connection.
 * The wire order of a record stands once, in a constexpr tuple of member pointers that its pack()
 * and unpack() both pass to recordCodec, so the two directions cannot drift apart. The describe()
 * lists are separate from the tuples: a field may be stored without being sent, or sent without
 * being stored. Changing a tuple changes the message, so the programs at both ends must be built
 * with the same one.
 */
#include "tables/products.h"

#include "tables/office.h"
#include "tables/purchasing.h"

// Since this constructor is user-provided, writing Product() or Product{} does not zero the
// numbers and flags left out here, such as quantity, averageCost, noStock and oid; they must be
// assigned before they are read or packed. With printCount at 1, five units give five tags.
Product::Product() : canSale(true), purchase(0), lowestCost(0), printCount(1), piece(0), needScale(false) {}

// The barcode has a hash index, which serves look-ups by the exact value but not ranges or
// sorting.
dbFieldDescriptor* Product::describe() {
    return dbFieldList(
        DECLARE_INDEXED_FIELD(Product, barcode, dbHashed), DECLARE_FIELD(Product, category),
        DECLARE_FIELD(Product, id), DECLARE_FIELD(Product, name), DECLARE_FIELD(Product, description1),
        DECLARE_FIELD(Product, description2), DECLARE_FIELD(Product, purchaseCost),
        DECLARE_FIELD(Product, commission), DECLARE_FIELD(Product, averageCost), DECLARE_FIELD(Product, quantity),
        DECLARE_FIELD(Product, employee), DECLARE_FIELD(Product, branchInfos), DECLARE_FIELD(Product, printBarcode),
        DECLARE_FIELD(Product, oid), DECLARE_FIELD(Product, version), DECLARE_FIELD(Product, lastUpdate),
        DECLARE_FIELD(Product, noStock), DECLARE_FIELD(Product, canSale), DECLARE_FIELD(Product, purchase),
        DECLARE_FIELD(Product, poEmployee), DECLARE_FIELD(Product, poDate), DECLARE_FIELD(Product, supplier),
        DECLARE_FIELD(Product, miniOrder), DECLARE_FIELD(Product, lowestSupplier), DECLARE_FIELD(Product, lowestCost),
        DECLARE_FIELD(Product, prices), DECLARE_FIELD(Product, type), DECLARE_FIELD(Product, printCount),
        DECLARE_FIELD(Product, piece), DECLARE_FIELD(Product, needScale));
}
DECLARE_TABLE(Product, dbBothPrograms);

namespace {

// Holds 27 of the 30 stored fields; the oid, branchInfos and prices are left out. A new field of
// Product is not sent until it is added here.
constexpr auto productWire = std::make_tuple(
    &Product::category, &Product::type, &Product::employee, &Product::poEmployee, &Product::supplier,
    &Product::lowestSupplier, &Product::lastUpdate, &Product::poDate, &Product::barcode, &Product::id,
    &Product::name, &Product::description1, &Product::description2, &Product::purchaseCost, &Product::commission,
    &Product::averageCost, &Product::quantity, &Product::printBarcode, &Product::noStock, &Product::canSale,
    &Product::purchase, &Product::miniOrder, &Product::lowestCost, &Product::printCount, &Product::piece,
    &Product::needScale, &Product::version);

// bound and quantity are both int16_t, so exchanging them at one end would cause no read failure,
// only a stock figure taken for the minimum level.
constexpr auto branchInfoWire = std::make_tuple(&BranchInfo::branch, &BranchInfo::bound, &BranchInfo::quantity,
                                                &BranchInfo::price, &BranchInfo::monthSale, &BranchInfo::vip);

// Three floats in a row: an order that differs between the two ends would go unnoticed and mix up
// prices and quantities.
constexpr auto productPriceWire =
    std::make_tuple(&ProductPrice::price, &ProductPrice::quantity, &ProductPrice::vip);

constexpr auto productCouponWire = std::make_tuple(&ProductCoupon::price, &ProductCoupon::coupon);

// The oid travels although the table does not hold it. It has no initial value, so it must be set
// before pack().
constexpr auto productTypeWire = std::make_tuple(&ProductType::name, &ProductType::oid);

// All 11 fields travel whichever look-up was made. Those it did not fill arrive as empty texts,
// zeros or false, so the receiver cannot tell an unset field from a real zero.
constexpr auto productLookupWire = std::make_tuple(
    &ProductLookup::id, &ProductLookup::name, &ProductLookup::quantity, &ProductLookup::purchase,
    &ProductLookup::price, &ProductLookup::branchPrice, &ProductLookup::oid, &ProductLookup::category,
    &ProductLookup::miniOrder, &ProductLookup::piece, &ProductLookup::needScale);

}  // namespace

void Product::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, productWire); }
bool Product::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, productWire); }

dbFieldDescriptor* BranchInfo::describe() {
    return dbFieldList(DECLARE_FIELD(BranchInfo, branch), DECLARE_FIELD(BranchInfo, bound),
                       DECLARE_FIELD(BranchInfo, quantity), DECLARE_FIELD(BranchInfo, price),
                       DECLARE_FIELD(BranchInfo, monthSale), DECLARE_FIELD(BranchInfo, vip));
}
DECLARE_TABLE(BranchInfo, dbBothPrograms);

void BranchInfo::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, branchInfoWire); }
bool BranchInfo::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, branchInfoWire); }

dbFieldDescriptor* ProductPrice::describe() {
    return dbFieldList(DECLARE_FIELD(ProductPrice, price), DECLARE_FIELD(ProductPrice, quantity),
                       DECLARE_FIELD(ProductPrice, vip));
}
DECLARE_TABLE(ProductPrice, dbBothPrograms);

void ProductPrice::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, productPriceWire); }
bool ProductPrice::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, productPriceWire); }

dbFieldDescriptor* ProductCategory::describe() {
    // Only the two arrays are named here; describeCodeTable() supplies the fields that code tables
    // have in common.
    return describeCodeTable<ProductCategory>(DECLARE_FIELD(ProductCategory, coupons),
                                              DECLARE_FIELD(ProductCategory, types));
}
DECLARE_TABLE(ProductCategory, dbBothPrograms);

void ProductCategory::pack(WWWconnection& con) const {
    // The wire tuple is a template shared by code tables, so changing it would alter the messages
    // of other tables too.
    recordCodec::packFields(*this, con, codeNameWire<ProductCategory>);
}
bool ProductCategory::unpack(WWWconnection& con) {
    return recordCodec::unpackFields(*this, con, codeNameWire<ProductCategory>);
}

dbFieldDescriptor* ProductCoupon::describe() {
    return dbFieldList(DECLARE_FIELD(ProductCoupon, price), DECLARE_FIELD(ProductCoupon, coupon));
}
DECLARE_TABLE(ProductCoupon, dbBothPrograms);

void ProductCoupon::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, productCouponWire); }
bool ProductCoupon::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, productCouponWire); }

// The oid is not stored: the table holds the name alone.
dbFieldDescriptor* ProductType::describe() { return dbFieldList(DECLARE_FIELD(ProductType, name)); }
// The stored part of the record ends at oid, so a further stored field has to be declared before
// it and listed in describe().
DECLARE_TABLE_STORED_UP_TO(ProductType, oid, dbBothPrograms);

void ProductType::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, productTypeWire); }
bool ProductType::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, productTypeWire); }

// With no table behind it, this record needs no describe(); a new field goes into the struct and
// productLookupWire.
void ProductLookup::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, productLookupWire); }
bool ProductLookup::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, productLookupWire); }
