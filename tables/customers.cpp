/*
 * Gives each record two separate member lists: a describe function names the stored fields in the
 * database's order, and a tuple of member pointers names the fields that travel, in wire order.
 * pack and unpack hand the same tuple to recordCodec, so the two directions stay in step when a
 * tuple changes. The type of a member picks the append and read overload, so changing a type
 * alters the message as much as moving an entry does. The plain code tables get describe function,
 * declaration and codec from one macro.
 */
#include "tables/customers.h"

#include <tuple>

#include "tables/code_table.h"
#include "tables/codec.h"
#include "tables/office.h"
#include "tables/products.h"

namespace {

// The oid is left out, so unpack fills 19 of the 20 members and a caller that needs the oid has to
// set it itself. The order is that of the message, not of the struct: cardNo goes second here and
// is the last field stored.
constexpr auto customerWire = std::make_tuple(
    &Customer::id, &Customer::cardNo, &Customer::category, &Customer::name, &Customer::lastUpdate,
    &Customer::employee, &Customer::email, &Customer::remark, &Customer::telephone, &Customer::fax,
    &Customer::address1, &Customer::address2, &Customer::address3, &Customer::address4, &Customer::person,
    &Customer::markLeft, &Customer::couponLeft, &Customer::balance, &Customer::version);

// The shared list is extended at its end, which gives id, name, oid, version, vip.
constexpr auto customerCategoryWire =
    std::tuple_cat(codeNameWire<CustomerCategory>, std::make_tuple(&CustomerCategory::vip));

// court stands before version, so appending it to nameCodeWire, which ends in version, would
// produce a different message.
constexpr auto addressBuildingWire = std::make_tuple(&AddressBuilding::name, &AddressBuilding::id,
                                                     &AddressBuilding::court, &AddressBuilding::version);

// With items and oid absent, unpacking into an existing scheme replaces its own terms and leaves
// its lines and identity as they were.
constexpr auto discountWire =
    std::make_tuple(&Discount::name, &Discount::employee, &Discount::category, &Discount::stop,
                    &Discount::quantity, &Discount::amount, &Discount::version);

constexpr auto discountItemWire =
    std::make_tuple(&DiscountItem::product, &DiscountItem::price, &DiscountItem::quantity);

constexpr auto couponBuyWire = std::make_tuple(&CouponBuy::price, &CouponBuy::value, &CouponBuy::version);

constexpr auto markUseWire = std::make_tuple(&MarkUse::mark, &MarkUse::discount, &MarkUse::version);

// cash sits between name and oid, so codeNameWire with an entry added at the end cannot stand in
// for this list.
constexpr auto paymentMethodWire = std::make_tuple(&PaymentMethod::id, &PaymentMethod::name,
                                                   &PaymentMethod::cash, &PaymentMethod::oid,
                                                   &PaymentMethod::version);

}  // namespace

// category, lastUpdate and employee are not listed and take their default constructors; the date
// therefore starts with stamp -1.
Customer::Customer()
    : id(""), name(""), address1(""), address2(""), address3(""), address4(""), person(""), telephone(""),
      fax(""), email(""), remark(""), version(0), oid(0), markLeft(0), couponLeft(0), balance(0), cardNo("") {}

dbFieldDescriptor* Customer::describe() {
    // The hash index on id serves lookups of a whole telephone number, not of a part or a range.
    return dbFieldList(
        DECLARE_INDEXED_FIELD(Customer, id, dbHashed), DECLARE_FIELD(Customer, name),
        DECLARE_FIELD(Customer, address1), DECLARE_FIELD(Customer, address2), DECLARE_FIELD(Customer, address3),
        DECLARE_FIELD(Customer, address4), DECLARE_FIELD(Customer, person), DECLARE_FIELD(Customer, telephone),
        DECLARE_FIELD(Customer, fax), DECLARE_FIELD(Customer, email), DECLARE_FIELD(Customer, remark),
        DECLARE_FIELD(Customer, category), DECLARE_FIELD(Customer, lastUpdate), DECLARE_FIELD(Customer, employee),
        DECLARE_FIELD(Customer, version), DECLARE_FIELD(Customer, oid), DECLARE_FIELD(Customer, markLeft),
        DECLARE_FIELD(Customer, couponLeft), DECLARE_FIELD(Customer, balance), DECLARE_FIELD(Customer, cardNo));
}
DECLARE_TABLE(Customer, dbBothPrograms);

void Customer::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, customerWire); }
// The 19 values are read into a temporary tuple and assigned only if no read failed, so a short
// message cannot leave a new name beside an old balance.
bool Customer::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, customerWire); }

dbFieldDescriptor* CustomerCategory::describe() {
    // Stored order is name, id, oid, version, vip, while the wire starts with id; the two lists
    // must not be swapped for each other.
    return describeCodeTable<CustomerCategory>(DECLARE_FIELD(CustomerCategory, vip));
}
DECLARE_TABLE(CustomerCategory, dbBothPrograms);

void CustomerCategory::pack(WWWconnection& con) const {
    recordCodec::packFields(*this, con, customerCategoryWire);
}
bool CustomerCategory::unpack(WWWconnection& con) {
    return recordCodec::unpackFields(*this, con, customerCategoryWire);
}

dbFieldDescriptor* AddressBuilding::describe() {
    // court is stored last, after version, although it travels third.
    return describeCodeTable<AddressBuilding>(DECLARE_FIELD(AddressBuilding, court));
}
DECLARE_TABLE(AddressBuilding, dbBothPrograms);

void AddressBuilding::pack(WWWconnection& con) const {
    recordCodec::packFields(*this, con, addressBuildingWire);
}
bool AddressBuilding::unpack(WWWconnection& con) {
    return recordCodec::unpackFields(*this, con, addressBuildingWire);
}

// The second argument is the bare template name because the macro adds the table's type to it.
// These records have no members beyond the shared four, and their oid stays untouched by unpack.
DEFINE_CODE_TABLE(AddressCourt, nameCodeWire)
DEFINE_CODE_TABLE(AddressBlock, nameCodeWire)
DEFINE_CODE_TABLE(AddressFloor, nameCodeWire)
DEFINE_CODE_TABLE(AddressRoom, nameCodeWire)
DEFINE_CODE_TABLE(Surname, nameCodeWire)

dbFieldDescriptor* Discount::describe() {
    // items is stored with the scheme as an array of references, which is how the lines stay
    // attached to it without being in discountWire.
    return dbFieldList(DECLARE_FIELD(Discount, name), DECLARE_FIELD(Discount, items),
                       DECLARE_FIELD(Discount, employee), DECLARE_FIELD(Discount, oid),
                       DECLARE_FIELD(Discount, version), DECLARE_FIELD(Discount, stop),
                       DECLARE_FIELD(Discount, category), DECLARE_FIELD(Discount, quantity),
                       DECLARE_FIELD(Discount, amount));
}
DECLARE_TABLE(Discount, dbBothPrograms);

void Discount::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, discountWire); }
bool Discount::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, discountWire); }

dbFieldDescriptor* DiscountItem::describe() {
    return dbFieldList(DECLARE_FIELD(DiscountItem, price), DECLARE_FIELD(DiscountItem, quantity),
                       DECLARE_FIELD(DiscountItem, product));
}
DECLARE_TABLE(DiscountItem, dbBothPrograms);

// product goes out first and price second, whereas the stored order puts product last.
void DiscountItem::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, discountItemWire); }
bool DiscountItem::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, discountItemWire); }

dbFieldDescriptor* CouponBuy::describe() {
    return dbFieldList(DECLARE_FIELD(CouponBuy, price), DECLARE_FIELD(CouponBuy, value),
                       DECLARE_FIELD(CouponBuy, oid), DECLARE_FIELD(CouponBuy, version));
}
DECLARE_TABLE(CouponBuy, dbBothPrograms);

// Since the oid is not sent, the receiver learns the offer's price, value and version but not
// which stored record it is.
void CouponBuy::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, couponBuyWire); }
bool CouponBuy::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, couponBuyWire); }

dbFieldDescriptor* MarkUse::describe() {
    return dbFieldList(DECLARE_FIELD(MarkUse, mark), DECLARE_FIELD(MarkUse, discount), DECLARE_FIELD(MarkUse, oid),
                       DECLARE_FIELD(MarkUse, version));
}
DECLARE_TABLE(MarkUse, dbBothPrograms);

void MarkUse::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, markUseWire); }
bool MarkUse::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, markUseWire); }

dbFieldDescriptor* PaymentMethod::describe() {
    // Here name precedes id, the reverse of paymentMethodWire.
    return dbFieldList(DECLARE_FIELD(PaymentMethod, name), DECLARE_FIELD(PaymentMethod, id),
                       DECLARE_FIELD(PaymentMethod, cash), DECLARE_FIELD(PaymentMethod, oid),
                       DECLARE_FIELD(PaymentMethod, version));
}
DECLARE_TABLE(PaymentMethod, dbBothPrograms);

void PaymentMethod::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, paymentMethodWire); }
bool PaymentMethod::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, paymentMethodWire); }
