// Databases that builds before new indexes wrote open, get those indexes, and answer what those builds
// answered: every report and list request of a fixture gives the reply the old build gave, byte for byte.
// One was written before the orders' indexes by branch and payment date and the order lines' index by
// product, the other before the date indexes of cash entries, expenses, advanced expenses and collection
// requests; both before the orders' indexes by customer and by amount owed, whose reports (the customer
// statements, the orders not complete and the sales chart over a year, a month or a day) are asked of the
// first as the build before them answered. A third was written by the build whose own tables of the open
// purchase lines and the orders not complete kept their entries under shared keys.
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/query/typed_cursor.h"
#include "server/core/dated_orders.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tests/server/record_test_support.h"

namespace {

// The bytes of a gzip file of the fixtures.
std::string gunzipped(const std::string& name) {
    std::string path = std::string(SUDORA_SERVER_FIXTURES) + "/" + name;
    gzFile file = gzopen(path.c_str(), "rb");
    std::string bytes;
    if (file == nullptr) {
        return bytes;
    }
    char buffer[65536];
    for (int n; (n = gzread(file, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, size_t(n));
    }
    gzclose(file);
    return bytes;
}

Bytes fromHex(const std::string& digits) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

struct RecordedRequest {
    std::string title;
    int32_t command;
    Bytes body;
    Bytes reply;
};

// The fixture's requests: after the comment lines, four lines each (title, command, body, reply).
std::vector<RecordedRequest> recordedRequests(const char* fixture) {
    std::istringstream in(gunzipped(fixture));
    std::vector<RecordedRequest> requests;
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        lines.push_back(line);
        if (lines.size() == 4) {
            requests.push_back({lines[0], std::stoi(lines[1]), fromHex(lines[2]), fromHex(lines[3])});
            lines.clear();
        }
    }
    return requests;
}

// Today's takings start with today's date, which the recording cannot know: the rest is compared.
Bytes withoutTheDate(const Bytes& reply) {
    size_t nuls = 0;
    for (size_t i = 0; i < reply.size(); i++) {
        if (reply[i] == 0 && ++nuls == 2) {
            return Bytes(reply.begin() + long(i) + 1, reply.end());
        }
    }
    return reply;
}

// Asks the recorded requests over the logged-in connection: each reply is the one recorded.
void askAsRecorded(ProtocolClient& client, const std::vector<RecordedRequest>& requests) {
    for (const RecordedRequest& r : requests) {
        SCOPED_TRACE(r.title);
        client.send(r.command, r.body);
        Bytes reply = client.reply();
        if (r.title.rfind("report B_TODAY", 0) == 0) {
            EXPECT_EQ(withoutTheDate(reply), withoutTheDate(r.reply));
        } else {
            EXPECT_EQ(reply, r.reply);
        }
    }
}

// The field's T-tree, or with `hash` its hash index, exists.
bool hasIndex(const dbTableDescriptor& table, const char* name, bool hash = false) {
    for (const dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        if (fd->qualifiedName == name) {
            return (hash ? fd->hashTable : fd->tTree) != 0;
        }
    }
    return false;
}

struct OldFile {
    const char* database;
    const char* replies;
    size_t requests;
    struct index {
        const dbTableDescriptor* table;
        const char* field;
        bool hash;
    };
    std::vector<index> indexes;  // that the build before lacked, and a kept one
};

TEST(OldFileUpgrade, ADatabaseOfTheBuildBeforeGetsTheIndexesAndAnswersTheSame) {
    const OldFile files[] = {
        {"old_chain.kor.gz", "old_chain_replies.hex.gz", 85,
         {{&SO::dbDescriptor, "branch", false},
          {&SO::dbDescriptor, "payDate.stamp", false},
          {&SItem::dbDescriptor, "product", true},
          {&SO::dbDescriptor, "customer", true},
          {&SO::dbDescriptor, "ar", false},
          {&SO::dbDescriptor, "transDate.stamp", false},
          {&DatedOrder::dbDescriptor, "branchDate", false}}},
        {"old_chain.kor.gz", "old_chain_index_replies.hex.gz", 182,
         {{&SO::dbDescriptor, "customer", true}, {&SO::dbDescriptor, "ar", false}}},
        {"old_office.kor.gz", "old_office_replies.hex.gz", 28,
         {{&Cash::dbDescriptor, "transDate.stamp", false},
          {&Expense::dbDescriptor, "transDate.stamp", false},
          {&AExpense::dbDescriptor, "transDate.stamp", false},
          {&RO::dbDescriptor, "transDate.stamp", false},
          {&SO::dbDescriptor, "customer", true},
          {&SO::dbDescriptor, "ar", false},
          {&SO::dbDescriptor, "transDate.stamp", false}}},
    };
    for (const OldFile& file : files) {
        SCOPED_TRACE(file.database);
        testsupport::TempDir dir;
        std::string database = gunzipped(file.database);
        ASSERT_GT(database.size(), 1000000u);
        testsupport::writeFileBytes(dir.file("SudoraNet.kor"), database);
        std::vector<RecordedRequest> requests = recordedRequests(file.replies);
        ASSERT_EQ(requests.size(), file.requests);

        ServerCore core(dir.path(), ServerCore::anyFreePort);
        ASSERT_TRUE(core.start()) << core.failureMessage();
        serverDatabase().lock();
        for (const OldFile::index& index : file.indexes) {
            EXPECT_TRUE(hasIndex(*index.table, index.field, index.hash)) << index.table->name << " " << index.field;
        }
        serverDatabase().commit();

        ProtocolClient client(core.listeningPort());
        client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        ASSERT_FALSE(client.reply().empty());
        askAsRecorded(client, requests);
    }
}

// The orders that the old build stored are taken back as they were booked: cancelling one paid in cash
// takes its cash payments out of its branch's cash, to the cent.
TEST(OldFileUpgrade, TheOldBuildsOrdersAreTakenBackAsTheyWereBooked) {
    testsupport::TempDir dir;
    testsupport::writeFileBytes(dir.file("SudoraNet.kor"), gunzipped("old_chain.kor.gz"));
    ServerCore core(dir.path(), ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();

    int32_t order = 0;
    dbReference<Branch> branch;
    double paidInCash = 0;
    auto cashNow = [&branch] {
        serverDatabase().lock();
        const double cash = dbCursor<Branch>().at(branch)->cash;
        serverDatabase().commit();
        return cash;
    };
    serverDatabase().lock();
    dbCursor<SO> orders;
    dbCursor<PaymentMethod> methods;
    dbCursor<SR> returns;
    orders.selectAll();
    for (SO* o = orders.get(); o != nullptr && order == 0; o = orders.next()) {
        const bool cash1 = methods.at(o->payment)->cash;
        const bool cash2 = methods.at(o->payment2)->cash;
        dbQuery returned;
        returned.assign("so=").appendInt4(&o->oid);
        if (!o->cancel && cash1 && o->receive1 != 0 && returns.select(returned) == 0) {
            order = o->oid;
            branch = o->branch;
            paidInCash = std::round(double(o->receive1) * 100) / 100 + (cash2 ? std::round(double(o->receive2) * 100) / 100 : 0);
        }
    }
    serverDatabase().commit();
    ASSERT_NE(order, 0);

    ProtocolClient client(core.listeningPort());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    ASSERT_FALSE(client.reply().empty());
    const double before = cashNow();
    client.send(8, text("SO") + le32(order) + le32(0));
    EXPECT_EQ(client.reply(), le32(-1));
    EXPECT_NEAR(cashNow(), before - paidInCash, 1e-6);
}

}  // namespace

namespace {

// The goods-in lines and purchase lines that the old build stored open with no receipts and nothing
// received; a goods-in note of the old build, cancelled, puts back on order what it took off.
TEST(OldFileUpgrade, TheOldBuildsGoodsInNotesPutBackWhatTheyTookOffOrder) {
    testsupport::TempDir dir;
    testsupport::writeFileBytes(dir.file("SudoraNet.kor"), gunzipped("old_chain.kor.gz"));
    ServerCore core(dir.path(), ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();

    std::vector<int32_t> notes;
    serverDatabase().lock();
    int goodsInLines = 0;
    dbCursor<PItem> received;
    for (PItem* line = received.selectAll() != 0 ? received.get() : nullptr; line != nullptr; line = received.next()) {
        EXPECT_EQ(line->receipts.length(), 0u);
        goodsInLines++;
    }
    dbCursor<PurchaseItem> ordered;
    for (PurchaseItem* line = ordered.selectAll() != 0 ? ordered.get() : nullptr; line != nullptr; line = ordered.next()) {
        EXPECT_EQ(line->received, 0);
    }
    dbCursor<PO> stored;
    for (PO* note = stored.selectAll() != 0 ? stored.get() : nullptr; note != nullptr; note = stored.next()) {
        if (!note->cancel) {
            notes.push_back(note->oid);
        }
    }
    serverDatabase().commit();
    EXPECT_GT(goodsInLines, 0);
    EXPECT_FALSE(notes.empty());

    // What each product has on order, and what the note's lines took off it.
    auto onOrder = [] {
        std::map<oid_t, int> figures;
        serverDatabase().lock();
        dbCursor<Product> products;
        for (Product* p = products.selectAll() != 0 ? products.get() : nullptr; p != nullptr; p = products.next()) {
            figures[products.currentReference().getOid()] = p->purchase;
        }
        serverDatabase().commit();
        return figures;
    };
    auto takenOff = [](int32_t note) {
        std::map<oid_t, int> figures;
        serverDatabase().lock();
        dbCursor<PO> notes;
        dbCursor<PItem> lines;
        const PO* n = notes.at(dbReference<PO>(oid_t(note)));
        for (uint32_t i = 0; i < n->pItems.length(); i++) {
            const PItem* l = lines.at(*n->pItems.at(i));
            figures[l->product.getOid()] += l->offOrder;
        }
        serverDatabase().commit();
        return figures;
    };
    ProtocolClient client(core.listeningPort());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    ASSERT_FALSE(client.reply().empty());
    bool cancelled = false;
    for (int32_t note : notes) {
        const std::map<oid_t, int> before = onOrder();
        const std::map<oid_t, int> back = takenOff(note);
        client.send(8, text("PO") + le32(note) + le32(0));
        if (client.reply() != le32(-1)) {
            continue;
        }
        cancelled = true;
        std::map<oid_t, int> after = onOrder();
        for (const auto& [product, figure] : before) {
            const auto put = back.find(product);
            EXPECT_EQ(after[product], figure + (put == back.end() ? 0 : put->second)) << product;
        }
        break;
    }
    EXPECT_TRUE(cancelled);
}

}  // namespace

namespace {

// A database of the build that kept the open purchase lines under their product and the open orders under
// their branch, each in a hashed field, and read every return line of the chain for a return (its lines of
// product X: an order of 10000 whose line of 3 was received in full, one of 10001 whose lines of 4 and 2
// wait, one cancelled; its order of 2 units of X paid 200, of which a return took 1 and refunded 50). Its
// tables are filled again as this build keeps them, and it answers as that build did: the orders not
// complete of each branch, the returnable lines of the order, the lines of its return. A goods-in receives
// against the oldest lines waiting, its cancel puts them back, and a return is held to what the old build's
// return took and refunded.
TEST(OldFileUpgrade, TheServersOwnTablesOfTheBuildBeforeAreFilledAgain) {
    testsupport::TempDir dir;
    testsupport::writeFileBytes(dir.file("SudoraNet.kor"), gunzipped("old_buying.kor.gz"));
    const std::vector<RecordedRequest> requests = recordedRequests("old_buying_replies.hex.gz");
    ASSERT_EQ(requests.size(), 4u);
    ServerCore core(dir.path(), ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();

    ProtocolClient client(core.listeningPort());
    client.send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
    ASSERT_FALSE(client.reply().empty());
    askAsRecorded(client, requests);

    int32_t productX = 0, branchA = 0, supplier = 0, sold = 0, soldLine = 0;
    std::vector<oid_t> waiting;  // the lines of X of the order of 10001
    serverDatabase().lock();
    dbCursor<Product> products;
    products.selectByCondition("barcode='X001'");
    productX = products->oid;
    dbCursor<Branch> branches;
    branches.selectByCondition("po='P'");
    branchA = branches->oid;
    dbCursor<Supplier> suppliers;
    suppliers.selectAll();
    supplier = suppliers->oid;
    dbCursor<Purchase> purchases;
    purchases.selectByCondition("id=10001");
    for (uint32_t i = 1; i < purchases->items.length(); i++) {
        waiting.push_back(purchases->items.at(i)->getOid());
    }
    dbCursor<SR> returns;
    returns.selectAll();
    sold = int32_t(returns->so.getOid());
    dbCursor<SRItem> returnLines;
    soldLine = int32_t(returnLines.at(*returns->items.at(0))->item.getOid());
    serverDatabase().commit();
    ASSERT_EQ(waiting.size(), 2u);
    auto received = [&waiting] {
        std::vector<int16_t> figures;
        serverDatabase().lock();
        dbCursor<PurchaseItem> lines;
        for (oid_t line : waiting) {
            figures.push_back(lines.at(dbReference<PurchaseItem>(line))->received);
        }
        serverDatabase().commit();
        return figures;
    };
    auto ask = [&client](int32_t command, const Bytes& body) {
        client.send(command, body);
        return client.reply();
    };

    PO note{};
    note.supplier = dbReference<Supplier>(oid_t(supplier));
    note.branch = dbReference<Branch>(oid_t(branchA));
    note.ratio = 1;
    PItem in;
    in.product = dbReference<Product>(oid_t(productX));
    in.quantity = 5;
    in.price = 1;
    const int32_t goodsIn =
        testsupport::ReplyReader(ask(6, text("PO") + packed(note) + le32(1) + packed(in))).int4();
    ASSERT_GT(goodsIn, 0);
    EXPECT_EQ(received(), (std::vector<int16_t>{4, 1}));
    EXPECT_EQ(ask(8, text("PO") + le32(goodsIn) + le32(0)), le32(-1));
    EXPECT_EQ(received(), (std::vector<int16_t>{0, 0}));

    auto returnOf = [&](int16_t units, int32_t refund) {
        SR sale{};
        sale.transDate = dbDateTime(0);
        sale.so = dbReference<SO>(oid_t(sold));
        sale.refund = refund;
        return text("SR") + packed(sale) + le32(1) + packed(SRItem{units, dbReference<SItem>(oid_t(soldLine))}) + text("");
    };
    EXPECT_EQ(ask(6, returnOf(2, 0)), le32(-4) + text("退貨數量太大."));
    EXPECT_EQ(ask(6, returnOf(1, 151)), le32(-4) + text("金額錯誤."));
    EXPECT_GT(testsupport::ReplyReader(ask(6, returnOf(1, 150))).int4(), 0);
    // The order that goods were returned from is not cancelled.
    EXPECT_EQ(ask(8, text("SO") + le32(sold) + le32(0)), le32(-2));
}

}  // namespace
