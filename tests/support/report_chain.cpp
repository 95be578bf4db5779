/*
 * Fills the database with a small history of a laundry business over four days, the last being
 * today, and returns the oids of its main records for the tests to check against. Records are
 * stored before those that refer to them: branches, staff, products and customers first, then
 * orders, goods-in, stock movements and office entries. Branch cash, stock and customer balances
 * are written as finished results, not computed from the documents, so whoever changes an amount
 * or a quantity has to carry it into those totals too.
 */
#include "tests/support/report_chain.h"

#include <initializer_list>

#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/support/server_fixture.h"

namespace {

// Stores a record that keeps its own oid.
template <class T>
oid_t storeWithOid(T record) {
    // The oid is known only after the insert, so it is written into the record in a second step
    // through an update cursor.
    dbReference<T> ref = insert(record);
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(ref)->oid = int32_t(ref.getOid());
    cursor.update();
    return ref.getOid();
}

// Stores the record as given, without writing its oid into it. Order lines and branch stock go
// this way, before the record that lists them.
template <class T>
oid_t store(const T& record) {
    return insert(record).getOid();
}

// Keeps the order of the oids. The records must be stored already, since only their oids are at
// hand here.
template <class T>
dbArray<dbReference<T> > referencesTo(std::initializer_list<oid_t> oids) {
    dbArray<dbReference<T> > array;
    for (oid_t oid : oids) {
        array.append(dbReference<T>(oid));
    }
    return array;
}

// price is the amount of the whole line, while unitCost is for one piece: three detergents are
// given as quantity 3, price 90, cost 20. The product must be stored before.
oid_t orderLine(oid_t product, float quantity, float price, double unitCost, int8_t status, const char* brand = "",
                const char* color = "") {
    SItem line;
    line.product = dbReference<Product>(product);
    line.quantity = quantity;
    line.price = price;
    line.oPrice = price;
    line.cost = unitCost;
    line.status = status;
    line.productBrand = brand;
    line.productColor = color;
    return store(line);
}

// Values left out stay 0, so {a} alone stands for a branch that has none of the product.
struct BranchStock {
    oid_t branch;
    int16_t quantity = 0;
    int16_t bound = 0;
    int16_t monthSale = 0;
};

struct ProductData {
    const char* id;
    const char* name;
    const char* barcode;
    const char* description;
    oid_t category;
    bool noStock;
    double averageCost;
    // The list only borrows its entries, which live until the end of the statement that calls
    // storeProduct(), so a ProductData must not be kept beyond it.
    std::initializer_list<BranchStock> stock;
};

// Stores one BranchInfo per stock entry first, because the product holds references to them, and
// adds their quantities up as the product's own: 1 at A, 2 at B and 0 at C give the detergent 3.
oid_t storeProduct(const ProductData& data, oid_t supplier) {
    Product p;
    p.barcode = data.barcode;
    p.category = dbReference<ProductCategory>(data.category);
    p.id = data.id;
    p.name = data.name;
    p.description1 = data.description;
    p.description2 = "";
    p.purchaseCost = float(data.averageCost);
    p.commission = 0;
    p.averageCost = data.averageCost;
    p.quantity = 0;
    p.printBarcode = false;
    p.noStock = data.noStock;
    p.version = 0;
    p.oid = 0;
    // A product without stock gets the null reference, whatever supplier is passed.
    p.supplier = dbReference<Supplier>(data.noStock ? 0 : supplier);
    p.miniOrder = 0;
    for (const BranchStock& s : data.stock) {
        BranchInfo info{};
        info.branch = dbReference<Branch>(s.branch);
        info.quantity = s.quantity;
        info.bound = s.bound;
        info.monthSale = s.monthSale;
        p.branchInfos.append(dbReference<BranchInfo>(store(info)));
        p.quantity = int16_t(p.quantity + s.quantity);
    }
    return storeWithOid(p);
}

}  // namespace

// dayNumber goes from 0 (three days ago) to 3 (today) and is not checked. The day array must be
// filled before the first call, as build() does at its start.
dbDateTime ReportChain::at(int dayNumber, int hour, int minute) const {
    const dbDateTime& d = day[dayNumber];
    return dbDateTime(d.year(), d.month(), d.day(), hour, minute, 0);
}

ReportChain ReportChain::build() {
    ReportChain c;
    dbDateTime today = dbDateTime::currentDate();
    for (int i = 0; i < 4; i++) {
        // The day number can drop to 0 or below: on the 2nd of a month, day[0] is asked for as day
        // -1. This relies on dbDateTime carrying that into the month before.
        c.day[i] = dbDateTime(today.year(), today.month(), today.day() - (3 - i), 0, 0, 0);
    }

    dbCursor<Employee> employees;
    // The administrator is looked up, not created, so the database must already hold its first
    // records when build() runs.
    employees.selectByCondition("id='ADMIN'");
    c.admin = employees.currentReference().getOid();
    Employee clerk;
    clerk.id = "C01";
    clerk.name = "陳店員";
    clerk.password = "pw";
    clerk.email = clerk.telephone = "";
    clerk.permission = 1;
    clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0;
    clerk.hdsn = 0;
    clerk.productCost = false;
    clerk.version = 0;
    clerk.oid = 0;

    // Branches: cash before day 0 was 1000 at A and 500 at B.
    const struct {
        const char* name;
        const char* prefix;
        // A: 1000 + 50 + 200 + 90 + 160 in cash from orders 1 to 4, - 30 refunded, - 21.2 of cash
        // expenses, + 300 petty cash = 1748.8. The cancelled order 6, the bank expense of 100 and
        // the advanced expense of 200 do not enter. B: 500 + 70 = 570; the other 35.5 of its order
        // were paid by card.
        double cash;
    } branchData[] = {{"A店", "A", 1748.8}, {"B店", "B", 570}, {"C店", "C", 0}};
    // In the same order as branchData, so that entry i receives the oid of branch i.
    oid_t* branchOids[] = {&c.branchA, &c.branchB, &c.branchC};
    for (int i = 0; i < 3; i++) {
        Branch b{};
        b.name = branchData[i].name;
        b.id = branchData[i].prefix;
        b.so = branchData[i].prefix;
        b.dry = b.po = b.shift = b.sr = branchData[i].prefix;
        b.soId = b.dryId = b.poId = b.shiftId = b.srId = 1;
        b.cash = branchData[i].cash;
        *branchOids[i] = storeWithOid(b);
    }
    for (oid_t branch : {c.branchA, c.branchB, c.branchC}) {
        dbCursor<Branch> branches(dbCursorForUpdate);
        // Each branch names itself here, which takes a second pass because its oid exists only
        // once it is stored.
        branches.at(dbReference<Branch>(branch))->srBranch = int32_t(branch);
        branches.update();
    }
    // The clerk belongs to A, so the record prepared above can be stored only now that the branch
    // has its oid.
    clerk.branch = dbReference<Branch>(c.branchA);
    c.clerk = storeWithOid(clerk);

    // The first run stored "現金" with the code "101".
    dbCursor<PaymentMethod> methods;
    methods.selectByCondition("id='101'");
    c.cash = methods.currentReference().getOid();
    PaymentMethod card{};
    card.name = "信用卡";
    card.id = "102";
    c.card = storeWithOid(card);

    const struct {
        const char* id;
        const char* name;
        // Points into c, so the loop puts each new oid straight into its member. Suppliers,
        // products and orders below read those members.
        oid_t* oid;
    } categories[] = {{"01", "磅洗衣物", &c.byWeightCategory},
                      {"02", "乾洗", &c.dryCleaningCategory},
                      {"03", "貨品", &c.goodsCategory},
                      {"04", "大件磅洗", &c.bulkyCategory}};
    for (const auto& k : categories) {
        ProductCategory category{};
        category.id = k.id;
        category.name = k.name;
        *k.oid = storeWithOid(category);
    }

    Supplier supplier{};
    supplier.id = "1001";
    supplier.name = "潔淨用品";
    c.supplier = storeWithOid(supplier);

    oid_t a = c.branchA;
    oid_t b = c.branchB;
    oid_t k = c.branchC;
    // Laundry, suit and duvet are services: no stock, no cost and no supplier, but still an entry
    // with zeros for each branch.
    c.laundry = storeProduct({"W01", "水洗衣物", "2000001", "", c.byWeightCategory, true, 0, {{a}, {b}, {k}}}, 0);
    c.suit = storeProduct({"D01", "西裝", "2000002", "", c.dryCleaningCategory, true, 0, {{a}, {b}, {k}}}, 0);
    // Stock at A: 6 received - 3 sold - 2 transferred - 1 adjusted + 1 returned = 1. At B: 2
    // received + 2 transferred - 2 sold = 2. The last numbers, 3 and 2, are the pieces sold; the
    // return is not taken off.
    c.detergent = storeProduct({"G01", "洗衣液", "4711", "洗衣用", c.goodsCategory, false, 20,
                                {{a, 1, 4, 3}, {b, 2, 1, 2}, {k, 0, 0, 0}}},
                               c.supplier);
    // The 20 at B are those of its goods-in. The 100 for A were cancelled, so A stays at 0.
    c.hanger = storeProduct({"", "衣架", "4712", "掛衣架", c.goodsCategory, false, 5,
                             {{a, 0, 10, 0}, {b, 20, 5, 0}, {k, 0, 0, 0}}},
                            c.supplier);
    c.duvet = storeProduct({"W02", "被套", "2000005", "", c.bulkyCategory, true, 0, {{a}, {b}, {k}}}, 0);
    {
        // storeProduct() does not take these values, so they are set afterwards. Each product is
        // updated before the cursor moves on to the next one.
        dbCursor<Product> products(dbCursorForUpdate);
        Product* p = products.at(dbReference<Product>(c.detergent));
        p->miniOrder = 6;
        products.update();
        p = products.at(dbReference<Product>(c.hanger));
        p->purchase = 50;
        p->poEmployee = dbReference<Employee>(c.clerk);
        p->poDate = c.at(1, 9, 30);
        p->miniOrder = 100;
        products.update();
    }

    const struct {
        const char* id;
        const char* name;
        // Matches the orders below: Chan's 110 is the coupon value bought with order 2, and Lee's
        // 100.5 is what order 5 still owes.
        float couponLeft, balance, markLeft;
        oid_t* oid;
    } customers[] = {{"91234567", "陳大文", 110, 0, 25, &c.chan},
                     {"92345678", "李小明", 0, 100.5f, 0, &c.lee},
                     {"93456789", "張三", 0, 0, 10, &c.cheung}};
    for (const auto& data : customers) {
        Customer customer;
        customer.id = data.id;
        customer.name = data.name;
        customer.couponLeft = data.couponLeft;
        customer.balance = data.balance;
        customer.markLeft = data.markLeft;
        *data.oid = storeWithOid(customer);
    }

    // Orders, as they stand after their payments and cancellation.
    struct OrderData {
        int32_t id;
        oid_t branch;
        dbDateTime taken;
        oid_t customer;
        std::initializer_list<oid_t> lines;
        // payment belongs to receive1 and payment2 to receive2. Where the second amount is 0, the
        // second method is given as cash too.
        oid_t payment, payment2;
        float receive1, receive2, ar;
        dbDateTime paid;  // stamp 0 while owed
        bool cancel;
        const char* remark;
        float couponBuy, couponValue;
    };
    // The clerk is read from c at the time of the call, so it has to be stored before the first
    // order. A customer of 0 becomes the null reference, a sale without a customer.
    auto storeOrder = [&c](const OrderData& data) {
        SO order{};
        order.id = data.id;
        order.branch = dbReference<Branch>(data.branch);
        order.transDate = data.taken;
        order.customer = dbReference<Customer>(data.customer);
        order.employee = dbReference<Employee>(c.clerk);
        order.items = referencesTo<SItem>(data.lines);
        order.payment = dbReference<PaymentMethod>(data.payment);
        order.payment2 = dbReference<PaymentMethod>(data.payment2);
        order.receive1 = data.receive1;
        order.receive2 = data.receive2;
        order.ar = data.ar;
        order.payDate = data.paid;
        order.cancel = data.cancel;
        order.remark = data.remark;
        order.couponBuy = data.couponBuy;
        order.couponValue = data.couponValue;
        return storeWithOid(order);
    };
    // Used for order 5 and for the goods-in records that have not been paid.
    dbDateTime owed(time_t(0));
    // The index in c.order is not the order's number. Numbers run per branch, so order[7] is
    // number 1 of B. This first order is taken on day 0 but paid on day 2, so reports by order
    // date and by payment date differ on it.
    c.order[1] = storeOrder({1, a, c.at(0, 10, 0), c.chan, {orderLine(c.laundry, 5, 50, 0, 3)}, c.cash, c.cash, 50, 0,
                             0, c.at(2, 15, 0), false, "", 0, 0});
    // Kept in a variable because the price change below refers to this line as well.
    oid_t suitLine = orderLine(c.suit, 1, 80, 0, 0, "黑色", "名牌");
    // Lines of 25 + 25 + 80 = 130 and a coupon bought for 100 make 230, paid as 200 in cash and 30
    // by card. The coupon is worth 110.
    c.order[2] = storeOrder({2, a, c.at(1, 10, 0), c.chan,
                             {orderLine(c.laundry, 2.5f, 25, 0, 1), orderLine(c.laundry, 2.5f, 25, 0, 1), suitLine},
                             c.cash, c.card, 200, 30, 0, c.at(1, 10, 0), false, "急件", 100, 110});
    // Kept for the return below, which refers to the line that was sold.
    oid_t detergentLine = orderLine(c.detergent, 3, 90, 20, 0);
    c.order[3] = storeOrder(
        {3, a, c.at(1, 11, 0), 0, {detergentLine}, c.cash, c.cash, 90, 0, 0, c.at(1, 11, 0), false, "", 0, 0});
    // Taken at noon on day 2 and paid five minutes after midnight, so the money belongs to day 3.
    c.order[4] = storeOrder({4, a, c.at(2, 12, 0), c.lee, {orderLine(c.suit, 2, 160, 0, 3)}, c.cash, c.cash, 160, 0,
                             0, c.at(3, 0, 5), false, "", 0, 0});
    // Nothing is paid yet: both received amounts are 0, and the 40.5 + 60 of the lines stand in
    // ar.
    c.order[5] = storeOrder({5, a, c.at(2, 13, 0), c.lee,
                             {orderLine(c.laundry, 4, 40.5f, 0, 0), orderLine(c.duvet, 1, 60, 0, 0)}, c.cash, c.cash,
                             0, 0, 100.5f, owed, false, "", 0, 0});
    // The 80 received stays on the cancelled order, so a sum over receive1 has to leave such
    // orders out. A's cash above does.
    c.order[6] = storeOrder({6, a, c.at(2, 14, 0), c.chan, {orderLine(c.suit, 1, 80, 0, 0)}, c.cash, c.cash, 80, 0, 0,
                             c.at(2, 14, 0), true, "", 0, 0});
    // Today's times lie just after midnight, so they are already past at nearly any hour the tests
    // run. The 70 for the goods is in cash, the 35.5 for the laundry by card.
    c.order[7] = storeOrder({1, b, c.at(3, 0, 1), 0,
                             {orderLine(c.detergent, 2, 70, 20, 0), orderLine(c.laundry, 3.5f, 35.5f, 0, 0)}, c.cash,
                             c.card, 70, 35.5f, 0, c.at(3, 0, 1), false, "", 0, 0});
    // The suit's line as it was before its price went from 100 to 80. Order 2 lists only the new
    // line; the old one is reached through this SOUpdate.
    c.loweredLine = orderLine(c.suit, 1, 100, 0, 0, "黑色", "名牌");
    SOUpdate lowered{};
    lowered.so = dbReference<SO>(c.order[2]);
    lowered.fromItem = dbReference<SItem>(c.loweredLine);
    lowered.toItem = dbReference<SItem>(suitLine);
    store(lowered);

    // Goods-in, the transfer, the adjustment and the return.
    auto goodsLine = [](oid_t product, int16_t quantity, float price) {
        PItem line;
        line.product = dbReference<Product>(product);
        // Unlike on an order line, this is the price of one piece: 20 for the detergent whether 6
        // or 2 come in.
        line.quantity = quantity;
        line.price = price;
        return store(line);
    };
    // Numbers run per branch here too: goodsIn[1] and goodsIn[2] are both number 1, at A and at B,
    // and goodsIn[3] is number 2 at A.
    auto storeGoodsIn = [&c](int32_t id, oid_t branch, dbDateTime date, std::initializer_list<oid_t> lines,
                             dbDateTime paid, bool cancel) {
        PO po{};
        po.id = id;
        po.branch = dbReference<Branch>(branch);
        po.transDate = date;
        po.supplier = dbReference<Supplier>(c.supplier);
        po.employee = dbReference<Employee>(c.clerk);
        po.pItems = referencesTo<PItem>(lines);
        po.payDate = paid;
        po.cancel = cancel;
        po.ratio = 1;
        return storeWithOid(po);
    };
    // Received but not paid. With the next two records there is one unpaid, one paid and one
    // cancelled goods-in.
    c.goodsIn[1] = storeGoodsIn(1, a, c.at(1, 9, 0), {goodsLine(c.detergent, 6, 20)}, owed, false);
    c.goodsIn[2] = storeGoodsIn(1, b, c.at(2, 9, 0), {goodsLine(c.detergent, 2, 20), goodsLine(c.hanger, 20, 5)},
                                c.at(2, 18, 0), false);
    c.goodsIn[3] = storeGoodsIn(2, a, c.at(2, 11, 0), {goodsLine(c.hanger, 100, 1)}, owed, true);

    ShItem moved{};
    moved.product = dbReference<Product>(c.detergent);
    // Taken from A's stock and added to B's, which leaves the product's total as it was.
    moved.quantity = 2;
    Shift shift{};
    shift.id = 1;
    shift.transDate = c.at(2, 10, 0);
    shift.from = dbReference<Branch>(a);
    shift.to = dbReference<Branch>(b);
    shift.employee = dbReference<Employee>(c.clerk);
    shift.items = referencesTo<ShItem>({store(moved)});
    c.transfer = storeWithOid(shift);

    Stock adjustment{};
    adjustment.transDate = c.at(2, 16, 0);
    adjustment.product = dbReference<Product>(c.detergent);
    adjustment.branch = dbReference<Branch>(a);
    adjustment.employee = dbReference<Employee>(c.clerk);
    adjustment.cost = 20;
    // Signed: the broken piece lowers A's stock by one.
    adjustment.quantity = -1;
    adjustment.remark = "破損";
    c.adjustment = storeWithOid(adjustment);

    SRItem returned{};
    returned.quantity = 1;
    // The return points to the sold line, and through sr.so to its order, so both must be stored
    // before it.
    returned.item = dbReference<SItem>(detergentLine);
    SR sr{};
    sr.id = 1;
    sr.transDate = c.at(2, 17, 0);
    sr.so = dbReference<SO>(c.order[3]);
    sr.branch = dbReference<Branch>(a);
    sr.employee = dbReference<Employee>(c.clerk);
    // One of the three pieces sold for 90, so 90 / 3 = 30 goes back, out of A's cash.
    sr.refund = 30;
    sr.items = referencesTo<SRItem>({store(returned)});
    c.salesReturn = storeWithOid(sr);

    // Office entries.
    ExpenseCategory sundries{};
    sundries.id = "01";
    sundries.name = "雜費";
    // Expenses of this category lower the branch's cash; those of the bank category below do not.
    sundries.cash = true;
    c.cashExpenseCategory = storeWithOid(sundries);
    ExpenseCategory transfer{};
    transfer.id = "02";
    transfer.name = "銀行轉帳";
    transfer.cash = false;
    c.bankExpenseCategory = storeWithOid(transfer);
    const struct {
        int day, hour;
        oid_t category;
        // The two cash expenses of 10.6 make up the 21.2 taken off A's cash.
        float amount;
    } expenses[] = {{1, 12, c.cashExpenseCategory, 10.6f},
                    {2, 12, c.cashExpenseCategory, 10.6f},
                    {2, 13, c.bankExpenseCategory, 100}};
    for (const auto& e : expenses) {
        Expense expense{};
        expense.branch = dbReference<Branch>(a);
        expense.category = dbReference<ExpenseCategory>(e.category);
        expense.employee = dbReference<Employee>(c.clerk);
        expense.transDate = c.at(e.day, e.hour, 0);
        expense.description = "";
        expense.amount = e.amount;
        storeWithOid(expense);
    }
    AExpenseCategory refit{};
    refit.id = "01";
    refit.name = "裝修";
    AExpense advanced{};
    // The category is stored within this statement, as the expense needs its oid. That oid is not
    // kept in c.
    advanced.category = dbReference<AExpenseCategory>(storeWithOid(refit));
    advanced.branch = dbReference<Branch>(a);
    advanced.transDate = c.at(2, 15, 0);
    advanced.amount = 200;
    storeWithOid(advanced);
    Cash pettyCash{};
    pettyCash.branch = dbReference<Branch>(a);
    pettyCash.transDate = c.at(1, 8, 0);
    pettyCash.description = "零用金";
    // Money put into the till, so it raises A's cash by 300.
    pettyCash.amount = 300;
    storeWithOid(pettyCash);

    const struct {
        int day, hour, minute;
        const char* tel;
        // Two messages go to Chan's number on different days and one to Lee's, so both a number
        // and a period can be told apart.
        const char* msg;
    } messages[] = {{0, 9, 0, "91234567", "舊訊息"}, {1, 10, 5, "91234567", "衣物已洗好"}, {2, 9, 0, "92345678", "請取衣物"}};
    for (const auto& m : messages) {
        SmsMsg sms{};
        sms.transDate = c.at(m.day, m.hour, m.minute);
        sms.tel = m.tel;
        sms.msg = m.msg;
        store(sms);
    }
    // Comes last, when the whole chain is stored. Records added to the chain belong above this
    // call.
    fillKeptTablesAnew();
    return c;
}
