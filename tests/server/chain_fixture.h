// A small chain on a running server core, ADMIN logged in: system options without negative stock; branch
// A (orders "A" from 1500, goods-in "P" from 7, returns "R" from 3 going to branch B, cash 1000) and B
// (orders "B" from 1500, cash 0); the payment methods "現金" (cash) and "卡"; a supplier; the category
// "衣物" with the coupon rules (100, 5) then (300, 20); the stock product X (20 at average cost 6, 10
// at A with month sales 7, 10 at B), the service S (no stock, "衣物"); the customer C (balance 10,
// points 50, stored value 100, telephone "91234567"). Requests are built from the tables' codecs.
#pragma once

#include <charconv>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "helpers/order_totals.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/server/record_test_support.h"

// The figures the documents move, read from the database.
struct ChainState {
    int32_t soIdA, poIdA, srIdA, soIdB;
    double cashA, cashB;
    float balance, markLeft, couponLeft;
    int16_t stockX, stockXA, stockXB, monthSaleXA, purchaseX;
    double averageX;
    int orders, orderLines, goodsIn, goodsInLines, returns;

    bool operator==(const ChainState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ChainState& s) {
    return out << "soId A " << s.soIdA << " B " << s.soIdB << ", poId " << s.poIdA << ", srId " << s.srIdA
               << ", cash A " << s.cashA << " B " << s.cashB << ", C " << s.balance << "/" << s.markLeft << "/"
               << s.couponLeft << ", X " << s.stockX << " (A " << s.stockXA << ", B " << s.stockXB
               << ", month " << s.monthSaleXA << ", on order " << s.purchaseX << ") at " << s.averageX
               << ", records " << s.orders << "/" << s.orderLines << "/" << s.goodsIn << "/" << s.goodsInLines
               << "/" << s.returns;
}

class ChainTest : public RecordCommandTest {
  protected:
    void SetUp() override {
        RecordCommandTest::SetUp();
        // A new database may already hold default options: the chain's own replace them.
        clearTable<SystemOption>();
        withDatabase([] { insert(SystemOption{}); });
        Branch b{};
        b.name = "B";
        b.so = "B";
        b.soId = 1500;
        branchB = store(b);
        Branch a{};
        a.name = "A";
        a.so = "A";
        a.soId = 1500;
        a.po = "P";
        a.poId = 7;
        a.sr = "R";
        a.srId = 3;
        a.srBranch = branchB;
        a.cash = 1000;
        branchA = store(a);
        forEachStored<PaymentMethod>([this](const PaymentMethod& m) { cashMethod = m.oid; });
        PaymentMethod card{};
        card.name = "卡";
        cardMethod = store(card);
        Supplier supplier{};
        supplier.id = "1001";
        supplierOid = store(supplier);

        ProductCategory clothes{};
        clothes.name = "衣物";
        clothes.id = "101";
        withDatabase([&] {
            for (auto [price, points] : {std::pair(100.0f, 5.0f), std::pair(300.0f, 20.0f)}) {
                ProductCoupon rule{price, points};
                clothes.coupons.append(insert(rule));
            }
        });
        category = store(clothes);

        Product x = product("X001", "外套");
        x.quantity = 20;
        x.averageCost = 6;
        withDatabase([&] {
            x.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchA), 10, 0, 0, 7, 0}));
            x.branchInfos.append(insert(BranchInfo{dbReference<Branch>(branchB), 10, 0, 0, 0, 0}));
        });
        productX = store(x);
        Product s = product("S001", "洗衣");
        s.noStock = true;
        productS = store(s);

        CustomerCategory general{};
        general.name = "一般";
        const int32_t generalOid = store(general);
        Customer c;
        c.id = "C1";
        c.name = "陳小姐";
        c.telephone = "91234567";
        c.category = dbReference<CustomerCategory>(generalOid);
        c.balance = 10;
        c.markLeft = 50;
        c.couponLeft = 100;
        customerC = store(c);
        fixture = state();
    }

    Product product(const char* barcode, const char* name) {
        Product p;
        p.barcode = barcode;
        p.id = barcode;
        p.name = name;
        p.category = dbReference<ProductCategory>(category);
        p.purchaseCost = p.commission = 0;
        p.averageCost = 0;
        p.quantity = p.purchase = p.miniOrder = 0;
        p.printBarcode = p.noStock = false;
        p.version = 0;
        p.oid = 0;
        return p;
    }

    // What f gives of the stored record of T whose oid is given.
    template <class T, class F>
    auto read(int32_t oid, F f) {
        decltype(f(std::declval<const T&>())) value{};
        withDatabase([&] {
            dbCursor<T> cursor;
            value = f(*cursor.at(dbReference<T>(oid_t(oid))));
        });
        return value;
    }
    // The stored line of the product at the branch.
    BranchInfo branchLine(int32_t productOid, int32_t branchOid) {
        BranchInfo found{};
        withDatabase([&] {
            dbCursor<Product> products;
            dbCursor<BranchInfo> lines;
            const Product* p = products.at(dbReference<Product>(oid_t(productOid)));
            for (uint32_t i = 0; i < p->branchInfos.length(); i++) {
                if (lines.at(*p->branchInfos.at(i))->branch.getOid() == oid_t(branchOid)) {
                    found = *lines.get();
                }
            }
        });
        return found;
    }

    ChainState state() {
        ChainState s{};
        withDatabase([&] {
            dbCursor<Branch> branches;
            const Branch* a = branches.at(dbReference<Branch>(oid_t(branchA)));
            s.soIdA = a->soId;
            s.poIdA = a->poId;
            s.srIdA = a->srId;
            s.cashA = a->cash;
            const Branch* b = branches.at(dbReference<Branch>(oid_t(branchB)));
            s.soIdB = b->soId;
            s.cashB = b->cash;
            dbCursor<Customer> customers;
            const Customer* c = customers.at(dbReference<Customer>(oid_t(customerC)));
            s.balance = c->balance;
            s.markLeft = c->markLeft;
            s.couponLeft = c->couponLeft;
            dbCursor<Product> products;
            const Product* x = products.at(dbReference<Product>(oid_t(productX)));
            s.stockX = x->quantity;
            s.averageX = x->averageCost;
            s.purchaseX = x->purchase;
            s.orders = dbCursor<SO>().selectAll();
            s.orderLines = dbCursor<SItem>().selectAll();
            s.goodsIn = dbCursor<PO>().selectAll();
            s.goodsInLines = dbCursor<PItem>().selectAll();
            s.returns = dbCursor<SR>().selectAll();
        });
        const BranchInfo atA = branchLine(productX, branchA);
        s.stockXA = atA.quantity;
        s.monthSaleXA = atA.monthSale;
        s.stockXB = branchLine(productX, branchB).quantity;
        return s;
    }

    // An order of C at A paid 200 in cash and 100 by card, 20 left owing, 5 points and 30 of stored
    // value used; the server dates it.
    SO orderOfC() {
        SO order{};
        order.transDate = dbDateTime(0);
        order.customer = dbReference<Customer>(customerC);
        order.branch = dbReference<Branch>(branchA);
        order.payment = dbReference<PaymentMethod>(cashMethod);
        order.payment2 = dbReference<PaymentMethod>(cardMethod);
        order.receive1 = 200;
        order.receive2 = 100;
        order.ar = 20;
        order.markUse = 5;
        order.couponUse = 30;
        return order;
    }
    static SItem line(int32_t productOid, float quantity, float price) {
        SItem l;
        l.product = dbReference<Product>(oid_t(productOid));
        l.quantity = quantity;
        l.price = l.oPrice = price;
        l.cost = 0;
        return l;
    }
    // The order whose vouchers (`couponDiscount`, which the server books nowhere) make up what its other
    // figures leave unaccounted for, so that its money adds up as the order form adds it up: what is due
    // of the lines, the surcharge, the stored value bought and the old debt paid, less the points
    // discount, the stored value used and the vouchers, is what it received and leaves owing. An order
    // that names its vouchers, or moves no money at all, is left as it is.
    static SO balanced(SO order, const std::vector<SItem>& lines) {
        const bool movesMoney = order.customer.getOid() != 0 || order.receive1 != 0 || order.receive2 != 0 ||
                                order.ar != 0 || order.pay != 0 || order.couponBuy != 0 || order.couponValue != 0 ||
                                order.couponUse != 0 || order.markUse != 0 || order.markDiscount != 0 ||
                                order.urgentAmount != 0;
        if (order.couponDiscount != 0 || !movesMoney) {
            return order;
        }
        double sale = 0;
        for (const SItem& l : lines) {
            sale += l.price;
        }
        order.couponDiscount = float(sale + order.urgentAmount + order.couponBuy + order.pay - order.markDiscount -
                                     order.couponUse - order.receive1 - order.receive2 - order.ar);
        return order;
    }
    // A customer of C's category added over the protocol with a credit of 500, 1,000 points and 1,000 of
    // stored value in the request; its oid.
    int32_t addCustomerClaimingCredit(const char* id, const char* name) {
        Customer c;
        c.id = id;
        c.name = name;
        c.category = read<Customer>(customerC, [](const Customer& r) { return r.category; });
        c.balance = -500;
        c.markLeft = c.couponLeft = 1000;
        return ReplyReader(ask(insertCommand, text("Customer") + packed(c))).int4();
    }

    // What the clerk enters on the order form besides the lines, the amounts as the form's edits hold
    // them; `paidInFull`: the form fills in what is due as received with the first payment, as it does
    // for a new order.
    struct FormEntry {
        bool urgent = false;
        double couponBuy = 0, couponValue = 0, pay = 0, markUse = 0, markDiscount = 0, couponUse = 0,
               couponDiscount = 0, receive = 0, receive2 = 0;
        bool paidInFull = false;
    };
    // A line's fee as the clerk typed it into the form's grid: the shortest decimal text of the figure the
    // line carries.
    static double typedFee(float fee) {
        char text[32];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, fee);
        *end.ptr = '\0';
        return std::strtod(text, nullptr);
    }
    // The amounts the order form adds up (orderTotals), at the urgent rate of the system options.
    OrderAmounts formAmounts(const std::vector<SItem>& lines, const FormEntry& typed) {
        OrderAmounts amounts;
        for (const SItem& l : lines) {
            amounts.lineFees.push_back(typedFee(l.price));
        }
        amounts.urgent = typed.urgent;
        withDatabase([&] {
            dbCursor<SystemOption> options;
            options.selectAll();
            amounts.urgentRate = options->urgentRate;
        });
        amounts.couponBuy = typed.couponBuy;
        amounts.pay = typed.pay;
        amounts.markDiscount = typed.markDiscount;
        amounts.couponUse = typed.couponUse;
        amounts.couponDiscount = typed.couponDiscount;
        amounts.receive1 = typed.paidInFull ? orderTotals(amounts).due : typed.receive;
        amounts.receive2 = typed.paidInFull ? 0 : typed.receive2;
        return amounts;
    }
    // The order's money as the order form saves it (client/orders/so_form_record.cpp): the totals of
    // orderTotals, what is owed when it owes and otherwise the change, which the first payment keeps
    // back.
    SO formOrder(SO order, const std::vector<SItem>& lines, const FormEntry& typed) {
        const OrderAmounts amounts = formAmounts(lines, typed);
        const OrderTotals totals = orderTotals(amounts);
        const bool change = !totals.owes;
        order.ar = change ? 0 : float(totals.ar);
        order.couponUse = float(typed.couponUse);
        order.couponDiscount = float(typed.couponDiscount);
        order.markDiscount = float(typed.markDiscount);
        order.markUse = float(typed.markUse);
        order.couponBuy = float(typed.couponBuy);
        order.couponValue = float(typed.couponValue);
        order.urgentAmount = float(totals.urgentAmount);
        order.mark = 0;
        order.pay = float(typed.pay);
        order.receive1 = float(amounts.receive1 - (change ? totals.ar : 0));
        order.receive2 = float(amounts.receive2);
        return order;
    }

    // The body of an order insert or update: the header (balanced), the lines, then the customer remark.
    static Bytes orderBody(const SO& order, const std::vector<SItem>& lines, const char* remark = "R1") {
        return exactOrderBody(balanced(order, lines), lines, remark);
    }
    // The same with the header as it is.
    static Bytes exactOrderBody(const SO& order, const std::vector<SItem>& lines, const char* remark = "R1") {
        Bytes body = packed(order) + le32(int32_t(lines.size()));
        for (const SItem& l : lines) {
            body = body + packed(l);
        }
        return order.customer.getOid() != 0 ? body + text(remark) : body;
    }
    Bytes orderInsert(const SO& order, const std::vector<SItem>& lines, const char* remark = "R1") {
        return ask(insertCommand, text("SO") + orderBody(order, lines, remark));
    }
    // Goods in of X at the branch; its oid (0 or below when refused).
    int32_t goodsInOfX(int32_t branch, double ratio, int16_t quantity, float price) {
        PO note{};
        note.supplier = dbReference<Supplier>(supplierOid);
        note.branch = dbReference<Branch>(oid_t(branch));
        note.ratio = ratio;
        PItem l;
        l.product = dbReference<Product>(productX);
        l.quantity = quantity;
        l.price = price;
        return ReplyReader(ask(insertCommand, document("PO", packed(note), std::vector{l}))).int4();
    }
    // The request of a document with lines: its name, the header, the number of lines and the lines.
    template <class Line>
    static Bytes document(const char* name, const Bytes& header, const std::vector<Line>& lines) {
        Bytes body = text(name) + header + le32(int32_t(lines.size()));
        for (const Line& l : lines) {
            const Bytes line = packed(l);
            body.insert(body.end(), line.begin(), line.end());
        }
        return body;
    }
    // A purchase order from the supplier: (product, quantity) lines at price 1.
    Bytes purchaseOf(const std::vector<std::pair<int32_t, int16_t> >& lines) {
        Purchase order{};
        order.supplier = dbReference<Supplier>(supplierOid);
        order.ratio = 1;
        std::vector<PurchaseItem> items;
        for (auto [product, quantity] : lines) {
            PurchaseItem l;
            l.product = dbReference<Product>(oid_t(product));
            l.quantity = quantity;
            l.price = 1;
            items.push_back(l);
        }
        return document("Purchase", packed(order), items);
    }
    // The oid of the order stored last.
    int32_t lastOrder() {
        int32_t oid = 0;
        forEachStored<SO>([&oid](const SO& o) { oid = std::max(oid, o.oid); });
        return oid;
    }

    int32_t branchA = 0, branchB = 0, cashMethod = 0, cardMethod = 0, supplierOid = 0, category = 0;
    int32_t productX = 0, productS = 0, customerC = 0;
    ChainState fixture{};
};
