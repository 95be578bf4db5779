// What the tests of the lists and the named look-ups share: a server with ADMIN logged in, records of a
// small chain written through the engine, and readers of list rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/server/record_test_support.h"

inline Bytes real4(float value) {
    Bytes bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// The texts up to the next empty one, which is taken too.
inline std::vector<std::string> textsToEnd(ReplyReader& reader) {
    std::vector<std::string> texts;
    for (std::string t = reader.text(); !t.empty() && !reader.hasFailed(); t = reader.text()) {
        texts.push_back(t);
    }
    return texts;
}

// A stock and price line of a product at a branch.
struct BranchLine {
    int32_t branch;
    int16_t quantity = 0;
    int16_t bound = 0;
    float price = 0;
    float vip = 0;
};

// An order line.
struct OrderLine {
    int32_t product;
    float quantity;
    float price;
    int8_t status = 0;
    float oPrice = 0;
};

class ListTest : public RecordCommandTest {
  protected:
    template <class T>
    static dbArray<dbReference<T> > referencesTo(const std::vector<int32_t>& oids) {
        dbArray<dbReference<T> > array;
        for (int32_t oid : oids) {
            array.append(dbReference<T>(oid_t(oid)));
        }
        return array;
    }

    int32_t branch(const char* name, double cash = 0, const char* so = "", const char* dry = "") {
        Branch b{};
        b.name = name;
        b.id = name;
        b.so = so;
        b.dry = dry;
        b.cash = cash;
        return store(b);
    }
    int32_t employee(const char* id, int32_t branchOid = 0) {
        Employee e;
        e.id = id;
        e.name = id;
        e.password = "pw";
        e.permission = 1;
        e.insertPermission = e.updatePermission = e.deletePermission = 0;
        e.hdsn = 0;
        e.productCost = false;
        e.version = 0;
        e.branch = dbReference<Branch>(oid_t(branchOid));
        e.messageDate = dbDateTime::current();
        return store(e);
    }
    int32_t customer(const char* name) {
        Customer c;
        c.name = name;
        c.id = name;
        c.version = 0;
        c.markLeft = c.couponLeft = c.balance = 0;
        return store(c);
    }
    int32_t paymentMethod(const char* name, bool cash) {
        PaymentMethod m{};
        m.name = name;
        m.id = name;
        m.cash = cash;
        return store(m);
    }
    int32_t category(const char* name) {
        ProductCategory c;
        c.name = name;
        c.id = name;
        c.oid = 0;
        c.version = 0;
        return store(c);
    }
    int32_t product(const char* id, const char* barcode, std::initializer_list<BranchLine> lines = {},
                    int32_t categoryOid = 0) {
        Product p;
        p.barcode = barcode;
        p.id = id;
        p.name = id;
        p.category = dbReference<ProductCategory>(oid_t(categoryOid));
        p.purchaseCost = p.commission = p.lowestCost = 0;
        p.averageCost = 0;
        p.quantity = p.purchase = p.miniOrder = 0;
        p.printBarcode = p.noStock = p.needScale = false;
        p.version = p.piece = 0;
        p.printCount = 1;
        std::vector<int32_t> oids;
        for (const BranchLine& line : lines) {
            BranchInfo info{};
            info.branch = dbReference<Branch>(oid_t(line.branch));
            info.quantity = line.quantity;
            info.bound = line.bound;
            info.price = line.price;
            info.vip = line.vip;
            oids.push_back(store(info));
        }
        p.branchInfos = referencesTo<BranchInfo>(oids);
        return store(p);
    }
    // An order of the branch with the lines; the rest of the header as the caller set it. It is stored
    // straight into the database: the server's own tables are filled anew.
    int32_t order(SO header, std::initializer_list<OrderLine> lines) {
        std::vector<int32_t> oids;
        for (const OrderLine& line : lines) {
            SItem item;
            item.product = dbReference<Product>(oid_t(line.product));
            item.quantity = line.quantity;
            item.price = line.price;
            item.oPrice = line.oPrice;
            item.cost = 0;
            item.status = line.status;
            oids.push_back(store(item));
        }
        header.items = referencesTo<SItem>(oids);
        const int32_t oid = store(header);
        withDatabase(fillKeptTablesAnew);
        return oid;
    }

    Bytes list(const Bytes& body) { return askLarge(listCommand, body); }
    Bytes get(const Bytes& body) { return ask(getCommand, body); }
};
