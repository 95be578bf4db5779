#include "bench/report_bench_load.h"

#include <cstdio>

#include "server/core/server_database.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"

engineOids loadEngine(const reportBenchData& data) {
    engineOids oids;
    serverDatabase().lock();
    for (int32_t b = 0; b < data.branches; b++) {
        char name[16];
        std::snprintf(name, sizeof name, "分店%02d", b + 1);
        Branch branch{};
        branch.name = name;
        branch.id = branch.so = "B";
        oids.branches.push_back(storeWithOid(branch));
    }
    dbCursor<PaymentMethod> methods;
    methods.selectByCondition("id='101'");
    dbReference<PaymentMethod> cash = methods.currentReference();
    PaymentMethod cardMethod{};
    cardMethod.name = "信用卡";
    cardMethod.id = "102";
    dbReference<PaymentMethod> card(storeWithOid(cardMethod));

    std::vector<dbReference<ProductCategory> > categories;
    for (const char* name : benchCategoryNames) {
        ProductCategory category{};
        category.name = name;
        categories.push_back(dbReference<ProductCategory>(storeWithOid(category)));
    }
    std::vector<dbReference<Product> > products;
    for (const benchProduct& p : data.products) {
        Product product;
        product.barcode = product.id = product.description1 = product.description2 = "";
        product.name = p.name.c_str();
        product.category = categories[size_t(p.category)];
        product.purchaseCost = float(p.averageCost);
        product.commission = 0;
        product.averageCost = p.averageCost;
        product.quantity = int16_t(p.category == 2 ? 10 * data.branches : 0);
        product.miniOrder = 0;
        product.printBarcode = false;
        product.noStock = p.category != 2;
        product.version = 0;
        for (oid_t branch : oids.branches) {
            BranchInfo info{};
            info.branch = dbReference<Branch>(branch);
            info.quantity = int16_t(p.category == 2 ? 10 : 0);
            info.bound = 5;
            product.branchInfos.append(insert(info));
        }
        products.push_back(dbReference<Product>(storeWithOid(product)));
        oids.products.push_back(products.back().getOid());
    }
    std::vector<dbReference<Customer> > customers;
    for (const benchCustomer& c : data.customers) {
        Customer customer;
        customer.id = c.id.c_str();
        customer.name = c.name.c_str();
        customer.couponLeft = c.couponLeft;
        customer.balance = c.balance;
        customer.markLeft = c.markLeft;
        customers.push_back(dbReference<Customer>(storeWithOid(customer)));
        oids.customers.push_back(customers.back().getOid());
    }
    for (const benchSale& s : data.sales) {
        SO order{};
        for (const benchLine& l : s.lines) {
            SItem line;
            line.product = products[size_t(l.product)];
            line.quantity = l.quantity;
            line.price = line.oPrice = l.price;
            line.cost = l.cost;
            order.items.append(insert(line));
        }
        order.branch = dbReference<Branch>(oids.branches[size_t(s.branch)]);
        order.customer = s.customer >= 0 ? customers[size_t(s.customer)] : dbReference<Customer>();
        order.transDate = dbDateTime(time_t(s.taken));
        order.payDate = dbDateTime(time_t(s.paid));
        order.cancel = s.cancel;
        order.ar = s.ar;
        order.receive1 = s.receive1;
        order.receive2 = s.receive2;
        order.payment = s.cashFirst ? cash : card;
        order.payment2 = s.cashSecond ? cash : card;
        insert(order);
    }
    for (const benchGoodsIn& g : data.goodsIn) {
        PO document{};
        for (const benchGoodsLine& l : g.lines) {
            PItem line;
            line.product = products[size_t(l.product)];
            line.quantity = l.quantity;
            line.price = l.price;
            document.pItems.append(insert(line));
        }
        document.branch = dbReference<Branch>(oids.branches[size_t(g.branch)]);
        document.transDate = dbDateTime(time_t(g.date));
        document.payDate = dbDateTime(time_t(0));
        document.cancel = g.cancel;
        document.ratio = 1;
        insert(document);
    }
    serverDatabase().commit();
    return oids;
}
