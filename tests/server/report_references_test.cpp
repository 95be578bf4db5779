// References that lead nowhere (null, or to a record since deleted) give empty texts and count nowhere
// they would need the record; no report fails on them.
#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tests/server/report_test_support.h"

namespace {

// Stores an order, its products and a goods-in note, deletes the records some of them refer to,
// and then asks the server for one report after another. The setup runs first, because the
// expected replies are built from the oids it gives out. Each request is a report name followed by
// its parameters, such as a branch and two stamps, and its reply is compared field by field. The
// requests share one set of data, so a record added here can change the numbers of several cases.
template <class T>
oid_t stored(const T& record) {
    return insert(record).getOid();
}

// Puts an update cursor on the record and deletes it there. Nothing here touches the records that
// refer to it, so they go on holding an oid that leads nowhere. The caller has to name the type,
// since an oid alone does not tell it.
template <class T>
void remove(oid_t oid) {
    dbCursor<T> cursor(dbCursorForUpdate);
    cursor.at(dbReference<T>(oid));
    cursor.removeCurrent();
}

TEST_F(ReportTest, ReferencesThatLeadNowhere) {
    // On day 0 branch C takes an order of a customer since deleted, without employee, paid today with a
    // method since deleted and with none. One line's product has lost its category; the other line, of no
    // quantity (its unit price is its price), has lost its product. A goods-in of a branch since deleted
    // comes in too.
    oid_t product = 0;
    oid_t orderOid = 0;
    // The lambda captures by reference, so that product and orderOid still hold their values when
    // the expected replies are built.
    withDatabase([&] {
        ProductCategory category{};
        // The records to be deleted have names, so a report that still reached one would show its
        // text where an empty one is expected.
        category.name = "已刪類別";
        oid_t lostCategory = stored(category);
        Customer customer;
        customer.name = "已刪客戶";
        oid_t lostCustomer = stored(customer);
        PaymentMethod method{};
        method.name = "已刪付款";
        oid_t lostMethod = stored(method);
        Branch branch{};
        branch.name = "D店";
        oid_t lostBranch = stored(branch);

        auto newProduct = [&](const char* id, const char* name, const char* barcode) {
            Product p;
            p.id = id;
            p.name = name;
            p.barcode = barcode;
            // With both descriptions empty, the order details show the name followed by two
            // spaces, and the line of the lost product shows the two spaces alone.
            p.description1 = p.description2 = "";
            p.category = dbReference<ProductCategory>(lostCategory);
            p.purchaseCost = p.commission = 0;
            p.averageCost = 0;
            p.quantity = p.miniOrder = 0;
            p.printBarcode = p.noStock = false;
            p.version = 0;
            for (oid_t b : {chain.branchA, chain.branchB, chain.branchC}) {
                BranchInfo info{};
                info.branch = dbReference<Branch>(b);
                // Branch C alone has a bound above zero while nothing is in stock, which puts X01
                // into the short stock reply with the figure 2.
                info.bound = b == chain.branchC ? 2 : 0;
                p.branchInfos.append(dbReference<BranchInfo>(stored(info)));
            }
            // The oid is known only after the insert, so the record is stored first and then
            // updated to carry its own oid in a field.
            oid_t oid = stored(p);
            dbCursor<Product> products(dbCursorForUpdate);
            products.at(dbReference<Product>(oid))->oid = int32_t(oid);
            products.update();
            return oid;
        };
        product = newProduct("X01", "無類別貨品", "5000001");
        oid_t lostProduct = newProduct("X02", "已刪貨品", "5000002");

        // The price belongs to the whole line, not to one piece: quantity 2 at 20 is reported as
        // 10.00 each. With quantity 0 there is nothing to divide by, and the price 10 itself is
        // shown as the unit price.
        auto line = [](oid_t p, float quantity, float price) {
            SItem item;
            item.product = dbReference<Product>(p);
            item.quantity = quantity;
            item.price = item.oPrice = price;
            item.cost = 0;
            return dbReference<SItem>(stored(item));
        };
        SO order{};
        order.id = 1;
        order.branch = dbReference<Branch>(chain.branchC);
        order.transDate = chain.at(0, 10, 0);
        // Taken on day 0 but paid on day 3, so the daily income shows the sale of 30 on the first
        // date and the money on the last.
        order.payDate = chain.at(3, 0, 2);
        order.customer = dbReference<Customer>(lostCustomer);
        order.payment = dbReference<PaymentMethod>(lostMethod);
        // The first amount goes with the deleted method and the second with no method at all.
        // Together they make the 35 that the reports of today show as not cash, while the payment
        // report adds them to no method.
        order.receive1 = 30;
        order.receive2 = 5;
        order.items.append(line(product, 2, 20));
        order.items.append(line(lostProduct, 0, 10));
        orderOid = stored(order);
        // As with the products, the order's own oid can be filled in only once it is stored.
        dbCursor<SO> orders(dbCursorForUpdate);
        orders.at(dbReference<SO>(orderOid))->oid = int32_t(orderOid);
        orders.update();

        PItem goods;
        goods.product = dbReference<Product>(chain.hanger);
        goods.quantity = 5;
        goods.price = 5;
        PO po{};
        po.branch = dbReference<Branch>(lostBranch);
        po.transDate = chain.at(0, 11, 0);
        po.ratio = 1;
        po.pItems.append(dbReference<PItem>(stored(goods)));
        stored(po);

        // The deletions come last, because the records above take their references from these oids
        // while they are being built. The order, its lines and the goods-in note stay, now with
        // references to nothing.
        remove<ProductCategory>(lostCategory);
        remove<Customer>(lostCustomer);
        remove<PaymentMethod>(lostMethod);
        remove<Branch>(lostBranch);
        remove<Product>(lostProduct);
    });

    // A period travels as two stamps, its first and its last second. Day 0 takes in the order and
    // the goods-in note but not the payment.
    Bytes day0 = stampOf(chain.day[0]) + stampOf(endOfDay(0));
    // Runs to the end of day 3, so that the payment falls inside the period.
    Bytes tillToday = stampOf(chain.day[0]) + stampOf(endOfDay(3));
    std::string taken = orderTime(chain.at(0, 10, 0));
    // The two lines add up to 20 + 10 = 30. Reports that need the product leave out the second
    // line: sales per product totals 20.00 for one product, while the order lines still show both
    // and 30.00. The analysis by category gives 176 + 240 + 160 + 60 = 636, the same sum as the
    // analysis by employee, and this order's 30 is in neither.
    const struct {
        const char* what;
        Bytes request;
        Reply expected;
    } cases[] = {
        {"order lines", text("B_SO_Product") + oid(chain.branchC) + day0,
         texts({decimal(orderOid), "C1", taken, "", "", "", "", "", "", "X01", "5000001", "無類別貨品", "2", "10.00", "20.00",
                "30.00", "0", "否", decimal(product)}) +
             texts({decimal(orderOid), "C1", taken, "", "", "", "", "", "", "", "", "", "0", "10.00", "10.00", "30.00", "0",
                    "否", "", ""})},
        {"sales per product", text("B_SO") + oid(chain.branchC) + day0,
         texts({decimal(product), "", "無類別貨品", "5000001", "2", "20.00", "0", "10", "10"}) +
             texts({"ID", "", "總數 (1):", "", "2", "20.00", "", "", "", ""})},
        {"order details", text("B_SO_DETAIL") + oid(chain.branchC) + day0,
         texts({taken, "C1", ""}) + int4(2) +
             texts({"X01", "無類別貨品  ", "2", "10.00", "20.00", "", "  ", "0", "10.00", "10.00", "2", "30.00", "",
                    "30.00", "", "5.00", "", ""})},
        {"income per day: other lines, not cash", text("B_DAILY") + oid(chain.branchC) + tillToday,
         texts({formatDate(chain.day[0]), "0", "0", "0", "30", "30", "0", "0"}) +
             texts({formatDate(chain.day[3]), "0", "0", "0", "0", "0", "0", "35", ""})},
        {"today: not cash", text("B_TODAY") + oid(chain.branchC),
         texts({"日期", formatDateWithSlashes(chain.day[3]), "磅洗總額", "0", "磅洗單數", "0", "其他總額", "0",
                "其他單數", "0", "是日總額", "0", "是日收取", "0", "新增尚欠", "0", "尚欠已付", "35.00", "累計尚欠", "0",
                "是日總收", "35.00", "現金付款", "0", "非現金付款", "35.00", ""})},
        {"payments: in no method", text("B_PAYMENT") + oid(chain.branchC) + tillToday,
         int4(3) + texts({"現金", "0", "信用卡", "0", "總數", "0", "今日數", "0", "非今日數", "0"})},
        {"cash", text("B_CASH") + oid(chain.branchC) + stampOf(chain.day[0]),
         real8(0) + real8(0) + real8(0) + real8(0) + real8(0) + real8(0) + real8(0)},
        {"customers: the lost customer's order counts nowhere", text("SO_CUSTOMER") + day0,
         texts({decimal(chain.lee), "92345678 李小明", "0", "0", "0", "0", "0", "100.50", "0"}) +
             texts({decimal(chain.chan), "91234567 陳大文", "1.00", "50.00", "0", "50.00", "110.00", "0", "25.00"}) +
             texts({"NA", "總數 (2):", "1.00", "50.00", "0", "50.00", "110.00", "100.50", "25.00", ""})},
        {"goods-in of a lost branch adds nothing", text("PO_A") + day0,
         int4(4) + texts({"ID", "貨品名稱", "A店", "B店", "C店", "總數", "存量", "多出", "缺少"}) +
             texts({"ID", "總數 (0):", "0", "0", "0", "0", "0", "0", "0", ""})},
        {"one product's orders: an order without employee", text("SO_PRODUCT") + day0 + text("C店") + text(decimal(product).c_str()),
         int4(chain.at(0, 10, 0).getStamp()) + texts({"C1", "", "10.00", "2", "20.00", "20.00"}) + int4(0) +
             texts({"1", "2", "20.00", "20.00"})},
        {"per category: a line without category counts nowhere", text("SO_CATEGORY") + day0,
         texts({decimal(chain.byWeightCategory), "磅洗衣物", "5", "50.00", "0", "50", ""})},
        {"commission: an order without employee counts for nobody", text("SO_COMMISSION") + day0,
         texts({"陳店員", "50.00", "0", "0", "0", "0"}) + texts({"總數 (1.00):", "50.00", "0", "0", "0", "0", ""})},
        {"turnover: goods-in of a lost branch counts nowhere", text("TURNOVER") + day0,
         int4(3) + texts({"A店", "B店", "C店"}) + reals({50, 0, 0, 0, 0, 0, 0, 0, 120, 20}) +
             reals({0, 0, 0, 0, 0, 0, 0, 0, 0, 140}) + reals({30, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"analysis by product category: lines without category count nowhere",
         text("SO_ANALYSE_BAR") + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) +
             le32(0) + le32(0),
         texts({"磅洗衣物"}) + real8(176) + texts({"乾洗"}) + real8(240) + texts({"貨品"}) + real8(160) +
             texts({"大件磅洗"}) + real8(60) + texts({""})},
        {"analysis by employee: an order without employee counts nowhere",
         text("SO_ANALYSE_BAR") + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) +
             le32(3) + le32(0),
         reals({0, 636})},
        {"short stock without category", text("B_LACK") + oid(chain.branchC),
         texts({decimal(product), "", "X01", "0", "無類別貨品", "", "", "1970/1/1", "", "0", "0", "2", ""})},
    };
    for (const auto& c : cases) {
        // A mismatch does not stop the loop, so the trace is what tells which report a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        expectReply(report(c.request), c.expected);
    }
}

}  // namespace
