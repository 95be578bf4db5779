/*
 * Acts as a plain HTTP client towards a test server and fills its database with a small set of
 * known orders. The requests are built as text, sent over a fresh connection each, and split into
 * head and body; the login and the summary page are read on top of that. The table of a summary
 * page becomes label and value pairs, which compare directly with a list of expected values. The
 * set-up order matters: zone, server, stored port, restart, then login and orders, since requests
 * need the port that the restart opened.
 */
#include "tests/server/web_fixture.h"

#include <stdlib.h>
#include <time.h>

#include <cstdio>

#include "engine/query/typed_cursor.h"
#include "tables/setup.h"

std::string httpExchange(int port, const std::string& request) {
    ProtocolClient client(port);
    // A failed connection gives an empty string, which splitReply turns into an empty head and
    // body, so the caller's comparison fails instead of the helper.
    if (!client.connected()) {
        return std::string();
    }
    client.write(request);
    // At most 16 MiB (2 to the power 24 bytes) are read.
    Bytes reply = client.read(size_t(1) << 24);
    return std::string(reply.begin(), reply.end());
}

HttpReply splitReply(const std::string& reply) {
    size_t end = reply.find("\r\n\r\n");
    // Without an empty line the whole reply counts as head and the body is empty; otherwise the
    // four separator bytes belong to neither part.
    if (end == std::string::npos) {
        return {reply, std::string()};
    }
    return {reply.substr(0, end), reply.substr(end + 4)};
}

std::string urlEncode(const std::string& text) {
    std::string encoded;
    // The byte must be unsigned: a Big5 byte such as 0xA4 would otherwise be negative where char
    // is signed, and %02X would print it as FFFFFFA4 instead of A4.
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            encoded += char(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating zero.
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            encoded += escaped;
        }
    }
    return encoded;
}

void WebTest::SetUp() {
    // The zone is set before the core starts and put back only after it has stopped, so the server
    // runs entirely in the test's zone.
    zone = std::make_unique<testsupport::ZoneScope>(timeZone());
    ServerTest::SetUp();
    withDatabase([] {
        // Any stored port turns the web server on; the test's core listens on one the system chooses.
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->webPort = 8080;
        setups.update();
    });
    // The port was stored while the core was already running; only after this restart is webPort
    // expected to be non-zero.
    restart();
    ASSERT_NE(webPort, 0);
}

void WebTest::TearDown() {
    ServerTest::TearDown();
    zone.reset();
}

HttpReply WebTest::get(const std::string& target) {
    return splitReply(httpExchange(webPort, "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n"));
}

HttpReply WebTest::post(const std::string& target, const std::string& body) {
    return splitReply(httpExchange(webPort, "POST " + target +
                                                " HTTP/1.1\r\nHost: localhost\r\n"
                                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                                "Content-Length: " +
                                                std::to_string(body.size()) + "\r\n\r\n" + body));
}

int32_t WebTest::webLogin(const std::string& password) {
    // The password is encoded here, so callers pass it as raw bytes; post itself sends its body
    // unchanged.
    std::string body = post("/?page=checkLogin", "id=ADMIN&password=" + urlEncode(password)).body;
    const std::string marker = "location='?page=mainPage&session=";
    size_t at = body.find(marker);
    // atol stops at the quote behind the number. An error page lacks the marker and gives 0.
    return at == std::string::npos ? 0 : int32_t(atol(body.c_str() + at + marker.size()));
}

std::string WebTest::summary(int32_t session, const std::string& variables) {
    // The variables are appended as they are, so a non-empty string has to begin with an
    // ampersand.
    return get("/?page=mainPage&session=" + std::to_string(session) + variables).body;
}

Rows summaryRows(const std::string& page) {
    Rows rows;
    size_t start = page.find("<div align=center>數據");
    size_t end = page.find("</table>");
    if (start == std::string::npos || end == std::string::npos) {
        return rows;
    }
    std::string table = page.substr(start, end - start);
    for (size_t row = table.find("<tr"); row != std::string::npos;) {
        // Searching three characters on skips the current row's own tag; the last row finds no
        // further one and takes the rest of the table.
        size_t next = table.find("<tr", row + 3);
        std::string cells = table.substr(row, next == std::string::npos ? next : next - row);
        // Drops the row tag with its attributes, so the text now starts with the first cell's tag
        // of four characters, which the offsets below rely on.
        cells.erase(0, cells.find('>') + 1);
        size_t second = cells.find("<td>", 4);
        std::string label = cells.substr(4, second - 4);
        std::string value = cells.substr(second + 4);
        if (value.rfind("<div align=right>", 0) == 0) {
            // 17 is the length of the prefix just matched; cells without right alignment keep
            // their whole text.
            value.erase(0, 17);
        }
        rows.emplace_back(label, value);
        row = next;
    }
    return rows;
}

Rows expectedRows(const std::vector<std::string>& values) {
    static const char* const labels[] = {"分店",     "日期",     "磅洗總額", "磅洗單數",  "其他總額",
                                         "其他單數", "是日總額", "是日收取", "新增尚欠",  "尚欠已付",
                                         "累計尚欠", "是日總收", "現金付款", "非現金付款"};
    Rows rows;
    // At most fourteen values may be passed, one for each label; fewer compare just the first
    // rows.
    for (size_t i = 0; i < values.size(); i++) {
        rows.emplace_back(labels[i], values[i]);
    }
    return rows;
}

void SalesDayTest::SetUp() {
    WebTest::SetUp();
    session = webLogin();
    withDatabase([this] { buildFixture(); });
}

dbDateTime SalesDayTest::at(int days, int hour, int minute, int second) {
    // The day may leave the month: -30 gives day -15 of May, which has to be carried back to 15
    // April.
    return dbDateTime(2024, 5, 15 + days, hour, minute, second);
}

std::string SalesDayTest::branchVariable(dbReference<Branch> branch) const {
    return "&branch=" + std::to_string(branch.getOid());
}

dbReference<Product> SalesDayTest::product(const char* name, dbReference<ProductCategory> category) {
    Product p;
    p.barcode = name;
    p.name = name;
    p.category = category;
    p.purchaseCost = p.commission = 0;
    p.averageCost = 0;
    p.quantity = 0;
    p.printBarcode = false;
    p.noStock = true;
    p.version = 0;
    p.oid = 0;
    return insert(p);
}

void SalesDayTest::order(dbReference<Branch> branch, dbDateTime taken, dbDateTime paid, float ar, float receive1,
                         dbReference<PaymentMethod> payment, float receive2, dbReference<PaymentMethod> payment2,
                         std::vector<Line> lines, bool cancelled) {
    SO so{};
    so.branch = branch;
    so.transDate = taken;
    so.payDate = paid;
    so.ar = ar;
    so.receive1 = receive1;
    so.payment = payment;
    so.receive2 = receive2;
    so.payment2 = payment2;
    so.cancel = cancelled;
    // The lines are inserted first, because the order stores references to them. With quantity 1,
    // a line's price is also its amount.
    for (const Line& line : lines) {
        SItem item;
        item.product = line.product;
        item.price = item.oPrice = line.price;
        item.quantity = 1;
        item.cost = 0;
        so.items.append(insert(item));
    }
    insert(so);
}

// Worked totals of D for all branches: by weight 100.25 + 50 + 80 = 230.25; other 200 + 1234.50 +
// 7 + 10 + 5 = 1456.50; newly owed 1234.50 + 7 + 20 = 1261.50, and 45.50 from the old order makes
// 1307.00. Cash is 300 + 60 + 15 = 375.00 and card 50.25. Changing an order here changes the
// values that tests expect.
void SalesDayTest::buildFixture() {
    Branch branch{};
    branch.name = "中山";
    branch.id = "101";
    shopA = insert(branch);
    branch.name = "信義";
    branch.id = "102";
    shopB = insert(branch);

    ProductCategory category{};
    category.name = "磅洗衣物";
    dbReference<ProductCategory> byWeight = insert(category);
    category.name = "乾洗";
    dbReference<ProductCategory> dry = insert(category);
    category.name = "普通磅洗";
    dbReference<ProductCategory> ordinary = insert(category);
    dbReference<Product> shirts = product("shirts", byWeight);
    dbReference<Product> coat = product("coat", dry);
    dbReference<Product> duvet = product("duvet", ordinary);
    dbReference<Product> loose = product("loose", dbReference<ProductCategory>());

    dbCursor<PaymentMethod> methods;
    methods.selectAll();
    // Taken before the card method is inserted, so the first record is the cash method already in
    // the database.
    dbReference<PaymentMethod> cash = methods.currentReference();
    PaymentMethod card{};
    card.name = "信用卡";
    card.id = "102";
    card.cash = false;
    dbReference<PaymentMethod> cardRef = insert(card);
    dbReference<PaymentMethod> none;
    // Time zero stands for an order that was never paid.
    dbDateTime unpaid(time_t(0));

    // Taken and paid on D, cash and card, two by-weight lines and a dry-cleaning one.
    order(shopA, at(0, 9, 0), at(0, 9, 0), 0, 300, cash, 50.25, cardRef,
          {{shirts, 100.25f}, {shirts, 50}, {coat, 200}});
    // Taken on D at 10:30, a category that holds "磅洗" only further on, not paid.
    order(shopA, at(0, 10, 30), unpaid, 1234.5f, 0, none, 0, none, {{duvet, 1234.5f}});
    // Taken one second earlier, not paid.
    order(shopA, at(0, 10, 29, 59), unpaid, 7, 0, none, 0, none, {{coat, 7}});
    // Branch B, taken on D at 18:09:30, paid by card two days later.
    order(shopB, at(0, 18, 9, 30), at(2, 12, 0), 20, 60, cardRef, 0, none, {{shirts, 80}});
    // Taken the day before D and paid on D in cash.
    order(shopA, at(-1, 15, 0), at(0, 11, 0), 0, 60, cash, 0, none, {{coat, 60}});
    // Cancelled: counts nowhere.
    order(shopA, at(0, 12, 0), at(0, 12, 0), 999, 999, cash, 0, none, {{shirts, 999}}, true);
    // Branch B, a month old and still owed.
    order(shopB, at(-30, 10, 0), unpaid, 45.5f, 0, none, 0, none, {{coat, 45.5f}});
    // A product without a category, and a line without a product.
    order(shopA, at(0, 13, 0), at(0, 13, 0), 0, 15, cash, 0, none, {{loose, 10}, {dbReference<Product>(), 5}});
}
