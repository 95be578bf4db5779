// The rows of command 9 on a running server core, as ADMIN, with records written through the engine: the
// widths of every list, paging, the cells of orders, goods-in, the cash book and messages, references
// that lead nowhere, and the named lists. Tests run in the chain's time zone (the test main sets it).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tables/garment_codes.h"
#include "tests/server/list_test_support.h"

namespace {

// Reads a reply by its shape and tells where it differs: 'I' an int32, 's' an int32 stamp, 't' a text,
// 'e' the empty text, 'd' a real8; blanks are for the eye. Empty when the reply has that shape exactly.
std::string shapeMismatch(const Bytes& reply, const char* shape) {
    // The numbers read here only move the reader on. Their values are not looked at, so a reply
    // with wrong figures still matches its shape; the tests of single lists have to check the
    // cells themselves.
    ReplyReader reader(reply);
    for (const char* c = shape; *c != '\0'; c++) {
        switch (*c) {
        case 'I':
        case 's':
            reader.int4();
            break;
        case 'd':
            reader.real8();
            break;
        case 't':
            reader.text();
            break;
        case 'e':
            if (!reader.text().empty()) {
                return "a text where the end text belongs, at " + std::to_string(c - shape);
            }
            break;
        // Blanks end up here, and so does a letter without a case of its own: it reads nothing,
        // and the bytes it was meant for are then taken by the next letter or left over at the
        // end.
        default:
            break;
        }
        // Asked after every letter rather than once after the loop, so that the message names the
        // first letter the reply had no bytes for.
        if (reader.hasFailed()) {
            return "the reply ends early, at " + std::to_string(c - shape);
        }
    }
    // Without this check a list with one row too many, or with an end text it should not have,
    // would match.
    return reader.atEnd() ? "" : "the reply goes on after its shape";
}

// One row: 't' a text, 's' a stamp as its decimal text. Empty at the end text.
std::vector<std::string> row(ReplyReader& reader, const char* layout) {
    std::vector<std::string> cells;
    for (const char* c = layout; *c != '\0'; c++) {
        if (*c == 's') {
            cells.push_back(std::to_string(reader.int4()));
        } else {
            cells.push_back(reader.text());
            // Only the first text can mark the end, because a later cell may well be empty, such
            // as the employee of an expense whose employee is gone. A layout therefore has to
            // begin with 't'. At the end text the caller gets no cells, so the size assertion
            // stops the test before it looks into a row that is not there.
            if (c == layout && cells[0].empty()) {
                return {};
            }
        }
    }
    return cells;
}

// Gives the tests one fixed moment to date their records by, and restores the page size that some
// of them change. Records are written straight through the engine, while the lists are asked for
// with requests to the server core.
class ListRows : public ListTest {
  protected:
    void SetUp() override {
        ListTest::SetUp();
        // Taken once per test. Reading the clock again for an expectation could give a later
        // second than the one stored in the record, and the stamps would no longer compare equal.
        now = dbDateTime::current();
    }
    void TearDown() override {
        // Tests here set the page size to 0 or 2, and others count on 25 without setting it; the
        // cash book test, for one, asks for its second page at offset 25.
        listPageSize = 25;
        ListTest::TearDown();
    }

    // A date-ranged request from a day before now to a day after.
    Bytes dated(const char* name, const char* condition = "", int32_t offset = 0) {
        // The order of the fields is fixed: name, first stamp, last stamp, condition, offset.
        // 86400 is the seconds of a day. Cash and EmpMsg carry one more number between the name
        // and the stamps, so their requests are put together by hand.
        return text(name) + le32(now.getStamp() - 86400) + le32(now.getStamp() + 86400) + text(condition) +
               le32(offset);
    }
    template <class T>
    void remove(int32_t oid) {
        // Takes away the record alone. References to it in other records keep their oid, which is
        // how a test gets a reference that leads nowhere.
        withDatabase([oid] {
            dbCursor<T> cursor(dbCursorForUpdate);
            cursor.at(dbReference<T>(oid_t(oid)));
            cursor.removeCurrent();
        });
    }

    dbDateTime now;
};

// Paging over 60 customers: a middle page, the offset just past the last row, a page size of zero,
// and a condition that cannot be used.
TEST_F(ListRows, CustomersPageByTheServersPageSize) {
    std::vector<int32_t> byName;
    for (int i = 0; i < 60; i++) {
        Customer c;
        // Numbers from 100 on keep the names equally long, C100 to C159, so their order as text is
        // also the order in which they were stored and byName[i] belongs to row i.
        std::string name = "C" + std::to_string(100 + i);
        c.name = name.c_str();
        c.address1 = "A";
        // Left empty so that the address cell shows how the parts are joined: "A", "" and "C", "D"
        // give "ACD", with nothing in place of the missing part.
        c.address2 = "";
        c.address3 = "C";
        c.address4 = "D";
        byName.push_back(store(c));
    }
    listPageSize = 25;
    ReplyReader page(list(text("Customer") + text("") + le32(25)));
    // The count is that of the matching customers, not of the rows on the page: 60, although 25
    // rows follow.
    EXPECT_EQ(page.int4(), 60);
    // Offset 25 with 25 rows to a page gives rows 25 to 49, that is C125 to C149.
    for (int i = 25; i < 50; i++) {
        std::vector<std::string> cells = row(page, "tttttt");
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[0], std::to_string(byName[i]));
        EXPECT_EQ(cells[3], "C" + std::to_string(100 + i));
        EXPECT_EQ(cells[5], "ACD");
    }
    EXPECT_EQ(page.text(), "");
    expectReadToTheEnd(page);

    // At offset 60 no row is left, yet the count stays 60. The single zero byte is the empty text
    // that ends the rows.
    EXPECT_EQ(list(text("Customer") + text("") + le32(60)), le32(60) + Bytes{0});
    listPageSize = 0;
    // A page size of zero still yields one row, so a client that moves on by the rows it got does
    // not stand still.
    EXPECT_EQ(shapeMismatch(list(text("Customer") + text("") + le32(7)), "I tttttt e"), "");
    // A condition that breaks off after the equals sign answers like an empty list: count zero and
    // the end text.
    EXPECT_EQ(list(text("Customer") + text("name=") + le32(0)), le32(0) + Bytes{0});
}

TEST_F(ListRows, OrdersShowNumbersCustomersStatusesAndSums) {
    // The last two arguments are the letters put before the order number: "A" for ordinary orders
    // and "D" for those with isDry set, hence A58 and D57 below.
    const int32_t shop = branch("A店", 0, "A", "D");
    const int32_t cash = paymentMethod("現金", true);
    const int32_t shirt = product("P1", "111");
    SO header{};
    header.branch = dbReference<Branch>(oid_t(shop));
    header.payment = dbReference<PaymentMethod>(oid_t(cash));
    header.transDate = now;

    SO dry = header;
    dry.isDry = true;
    dry.id = 57;
    dry.status = 4;
    order(dry, {});
    SO picked = header;
    picked.id = 58;
    picked.status = 7;
    picked.customer = dbReference<Customer>(oid_t(customer("王小明")));
    picked.pickDate = dbDateTime(2024, 3, 5, 15, 30, 0);
    // A minute older than the dry order, which makes this one the second row, since the newest
    // order comes first.
    picked.transDate = dbDateTime(now.getStamp() - 60);
    order(picked, {});
    SO old = header;
    old.id = 1024;
    old.urgentAmount = 10;
    // Far outside the day on either side that dated() asks for, so the first list counts two
    // orders and not three.
    old.transDate = dbDateTime(2001, 1, 1, 0, 0, 0);
    const int32_t numbered = order(old, {{shirt, 2, 40}, {shirt, 3, 60}});

    ReplyReader reader(list(dated("SO")));
    EXPECT_EQ(reader.int4(), 2);
    // The summary stands between the count and the first row. Both orders in the range have no
    // lines, so its figures are zero; the old order with lines must not be added in.
    EXPECT_EQ(reader.text(), "總數量: 0   總金額: 0   總欠款: 0");
    std::vector<std::string> first = row(reader, "tstttttttttttttttt");
    ASSERT_EQ(first.size(), 18u);
    EXPECT_EQ(first[2], "D57");
    // No customer was set on this order, and the list puts this word in place of a name.
    EXPECT_EQ(first[3], "街客");
    EXPECT_EQ(first[4], "否");
    EXPECT_EQ(first[8], "已取未付");
    // Status 4 is below 7, so the cell says the order has not been picked up instead of giving a
    // date.
    EXPECT_EQ(first[17], "未取");
    std::vector<std::string> second = row(reader, "tstttttttttttttttt");
    ASSERT_EQ(second.size(), 18u);
    EXPECT_EQ(second[2], "A58");
    EXPECT_EQ(second[3], "王小明");
    EXPECT_EQ(second[8], "已取已付");
    EXPECT_EQ(second[17], "2024/03/05");
    EXPECT_EQ(reader.text(), "");
    expectReadToTheEnd(reader);

    // A status without a name: "NA", and the pick-up date as for the statuses from 7 on.
    SO unnamed = header;
    unnamed.id = 2048;
    unnamed.status = 9;
    unnamed.pickDate = dbDateTime(2024, 3, 6, 9, 0, 0);
    order(unnamed, {});
    ReplyReader odd(list(dated("SO", "id=2048")));
    EXPECT_EQ(odd.int4(), 1);
    odd.text();
    std::vector<std::string> oddCells = row(odd, "tstttttttttttttttt");
    ASSERT_EQ(oddCells.size(), 18u);
    EXPECT_EQ(oddCells[8], "NA");
    EXPECT_EQ(oddCells[17], "2024/03/06");

    // The order dates from 2001 and is found all the same: with a condition on the id, the range
    // of days in the request does not shut it out.
    reader = ReplyReader(list(dated("SO", "id=1024")));
    EXPECT_EQ(reader.int4(), 1);
    // Pieces are 2 + 3 = 5. The amount takes the lines' 40 and 60 as they stand, not times their
    // pieces, and adds the urgent charge of 10: 110.
    EXPECT_EQ(reader.text(), "總數量: 5   總金額: 110   總欠款: 0");
    std::vector<std::string> cells = row(reader, "tstttttttttttttttt");
    ASSERT_EQ(cells.size(), 18u);
    EXPECT_EQ(cells[0], std::to_string(numbered));
    EXPECT_EQ(cells[10], "5");
    EXPECT_EQ(cells[11], "110.00");
    EXPECT_EQ(cells[12], "2");
    EXPECT_EQ(cells[13], "0");
    EXPECT_EQ(reader.text(), "");
    expectReadToTheEnd(reader);
}

TEST_F(ListRows, MissingReferencesLeaveEmptyCells) {
    const int32_t shop = branch("A店");
    const int32_t gone = employee("E9");
    ExpenseCategory category{};
    category.name = "雜費";
    Expense expense{};
    expense.branch = dbReference<Branch>(oid_t(shop));
    expense.category = dbReference<ExpenseCategory>(oid_t(store(category)));
    expense.employee = dbReference<Employee>(oid_t(gone));
    expense.transDate = now;
    expense.description = "水費";
    expense.amount = 12.5;
    store(expense);
    // Done after the expense is stored, so that the expense keeps an oid with no record behind it.
    remove<Employee>(gone);

    ReplyReader reader(list(dated("Expense")));
    EXPECT_EQ(reader.int4(), 1);
    std::vector<std::string> cells = row(reader, "tsttttt");
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[2], "A店");
    EXPECT_EQ(cells[3], "雜費");
    EXPECT_EQ(cells[4], "水費");
    // The cell of the missing employee is empty but present; the row still has its seven cells and
    // the amount stays in the last one.
    EXPECT_EQ(cells[5], "");
    EXPECT_EQ(cells[6], "12.50");
    EXPECT_EQ(reader.text(), "");
    expectReadToTheEnd(reader);

    // An order whose branch and employee are gone: its bare number and an empty employee.
    const int32_t closed = branch("C店", 0, "C");
    SO orphan{};
    orphan.branch = dbReference<Branch>(oid_t(closed));
    orphan.employee = dbReference<Employee>(oid_t(gone));
    orphan.transDate = now;
    orphan.id = 57;
    order(orphan, {});
    remove<Branch>(closed);
    ReplyReader orders(list(dated("SO")));
    EXPECT_EQ(orders.int4(), 1);
    orders.text();
    std::vector<std::string> orderCells = row(orders, "tstttttttttttttttt");
    ASSERT_EQ(orderCells.size(), 18u);
    // With its branch in place the number would read C57, as A58 does for the shop in the test of
    // the orders.
    EXPECT_EQ(orderCells[2], "57");
    EXPECT_EQ(orderCells[5], "");
    EXPECT_EQ(orders.text(), "");

    // A product row shows the prices of the branch a negative value names, "0" where it has no line; a
    // positive value falls back to the first line.
    const int32_t other = branch("B店");
    // The 30 and 25 are the figures that cells 4 and 5 show. The shop's line is the only one of
    // this product and so also the first, the one the fallback takes when the positive value names
    // the other branch.
    product("P1", "111", {{shop, 0, 0, 30, 25}});
    for (auto [value, price, vip] : {std::tuple{-other, "0", "0"}, std::tuple{-shop, "30.00", "25.00"},
                                     std::tuple{other, "30.00", "25.00"}, std::tuple{0, "30.00", "25.00"}}) {
        // The sign of the value carries meaning here: minus the oid asks for the prices of that
        // branch and no other, while zero or a plain oid allows the fallback.
        ReplyReader products(list(text("Product") + le32(value) + text("") + le32(0)));
        EXPECT_EQ(products.int4(), 1);
        std::vector<std::string> productCells = row(products, "tttttt");
        ASSERT_EQ(productCells.size(), 6u);
        EXPECT_EQ(productCells[4], price) << value;
        EXPECT_EQ(productCells[5], vip) << value;
        EXPECT_EQ(products.text(), "");
    }
}

// Asks for the second page of the cash book, so that what belongs to the page (its rows) can be
// told from what belongs to the whole list (the count and the sum after the end text).
TEST_F(ListRows, CashBookCountsItsPageAndTotals) {
    const int32_t shop = branch("A店", 100);
    branch("B店", 250.5);
    const int32_t cash = paymentMethod("現金", true);
    const int32_t card = paymentMethod("信用卡", false);
    const int32_t clerk = employee("E1");
    double amounts = 0;
    for (int i = 0; i < 30; i++) {
        Cash entry{};
        entry.branch = dbReference<Branch>(oid_t(shop));
        entry.employee = dbReference<Employee>(oid_t(clerk));
        // One second apart going back, so that with the newest first, entry i is row i.
        entry.transDate = dbDateTime(now.getStamp() - i);
        entry.description = "零用金";
        // Halves are exact in binary, so the float in the record and the double sum agree to the
        // last digit: 0.5 + 1.5 + ... + 29.5 is 450.
        entry.amount = float(i) + 0.5f;
        amounts += entry.amount;
        store(entry);
    }
    // The day's takings: a cash order of 150 leaving 20 owed; a card order and a cancelled order do not
    // count; a cash expense of 30 does, an expense not paid from the cash does not.
    const int32_t shirt = product("P1", "111");
    SO paidInCash{};
    paidInCash.branch = dbReference<Branch>(oid_t(shop));
    paidInCash.payment = dbReference<PaymentMethod>(oid_t(cash));
    paidInCash.transDate = now;
    // 130 received and 20 owed make up the 150 of the two lines.
    paidInCash.receive1 = 130;
    paidInCash.ar = 20;
    order(paidInCash, {{shirt, 1, 100}, {shirt, 1, 50}});
    // The two copies differ from the cash order in one field each, so the payment method and the
    // cancelling are tried apart from each other. Counting either would show in the takings.
    SO byCard = paidInCash;
    byCard.payment = dbReference<PaymentMethod>(oid_t(card));
    order(byCard, {{shirt, 1, 70}});
    SO cancelled = paidInCash;
    cancelled.cancel = true;
    order(cancelled, {{shirt, 1, 70}});
    for (bool paidFromCash : {true, false}) {
        ExpenseCategory category{};
        category.name = paidFromCash ? "雜費" : "銀行";
        category.cash = paidFromCash;
        Expense expense{};
        expense.branch = dbReference<Branch>(oid_t(shop));
        expense.category = dbReference<ExpenseCategory>(oid_t(store(category)));
        expense.transDate = now;
        expense.amount = 30;
        store(expense);
    }

    // The condition begins with " and" because it is appended to the one the server makes from the
    // two stamps.
    const std::string condition = " and branch=" + std::to_string(shop);
    // The number after the name is a branch, or 0 for none in particular. It decides whose cash
    // the last figure adds up, apart from the condition, which picks the entries.
    ReplyReader reader(list(text("Cash") + le32(0) + le32(now.getStamp() - 86400) + le32(now.getStamp() + 86400) +
                            text(condition.c_str()) + le32(25)));
    EXPECT_EQ(reader.int4(), 30);
    for (int i = 25; i < 30; i++) {
        std::vector<std::string> cells = row(reader, "tsttttt");
        ASSERT_EQ(cells.size(), 7u);
        EXPECT_EQ(cells[1], std::to_string(now.getStamp() - i));
        EXPECT_EQ(cells[2], "A店");
        EXPECT_EQ(cells[4], "E1");
        // The takings of the day: 150 ordered, less 20 owed, less the cash expense of 30, is 100.
        // The rows read here show the same figure, as their entries have the same branch and day.
        EXPECT_EQ(cells[5], "100.00");
        EXPECT_EQ(cells[6], std::to_string(i) + ".50");
    }
    EXPECT_EQ(reader.text(), "");
    // The sum runs over the 30 entries that match and not just the five on this page, whose
    // amounts would come to 137.5.
    EXPECT_DOUBLE_EQ(reader.real8(), amounts);
    // With branch 0 the cash of both branches is added, 100 + 250.5, although the condition lets
    // through entries of the shop alone.
    EXPECT_DOUBLE_EQ(reader.real8(), 350.5);
    expectReadToTheEnd(reader);

    // The stamps 0 and 1 leave no entry in the range. The end text and both figures come
    // nevertheless, and the cash is now that of the named branch only, 100.
    ReplyReader ofOneBranch(list(text("Cash") + le32(shop) + le32(0) + le32(1) + text("") + le32(0)));
    EXPECT_EQ(ofOneBranch.int4(), 0);
    EXPECT_EQ(ofOneBranch.text(), "");
    EXPECT_DOUBLE_EQ(ofOneBranch.real8(), 0);
    EXPECT_DOUBLE_EQ(ofOneBranch.real8(), 100);
    expectReadToTheEnd(ofOneBranch);
}

TEST_F(ListRows, GoodsInShowsDaysLeftToPay) {
    const int32_t shop = branch("A店");
    Supplier supplier{};
    supplier.name = "供應商";
    supplier.payDay = 30;
    const int32_t supplierOid = store(supplier);
    PItem line;
    line.product = dbReference<Product>(oid_t(product("P1", "111")));
    line.quantity = 4;
    line.price = 2.5f;
    for (int daysAgo : {0, 40}) {
        PO note{};
        // The line is stored once for each note, so the notes do not share a record.
        note.pItems = referencesTo<PItem>({store(line)});
        note.branch = dbReference<Branch>(oid_t(shop));
        note.supplier = dbReference<Supplier>(oid_t(supplierOid));
        // The day may come out at zero or below: on the 10th, 40 days ago is day -30, and the
        // constructor has to carry that back into an earlier month.
        note.transDate = dbDateTime(now.year(), now.month(), now.day() - daysAgo, 12, 0, 0);
        note.id = 10000 + daysAgo;
        store(note);
    }
    // The range starts at 0 to take in the older note. It ends a day ahead because noon of today
    // is still to come when the test runs in the morning.
    ReplyReader reader(list(text("PO") + le32(0) + le32(now.getStamp() + 86400) + text("") + le32(0)));
    EXPECT_EQ(reader.int4(), 2);
    std::vector<std::string> today = row(reader, "tstttttt");
    ASSERT_EQ(today.size(), 8u);
    EXPECT_EQ(today[2], "10000");
    EXPECT_EQ(today[3], "供應商");
    EXPECT_EQ(today[5], "4");
    EXPECT_EQ(today[6], "10.00");  // 4 pieces at 2.50
    // A note of today has the supplier's full 30 days left.
    EXPECT_EQ(today[7], "30");
    std::vector<std::string> overdue = row(reader, "tstttttt");
    ASSERT_EQ(overdue.size(), 8u);
    // Once the term has passed, the cell turns negative. For 40 days against a term of 30 it reads
    // -9 and not the -10 of a plain subtraction, so a change to the day count has to look at both
    // rows.
    EXPECT_EQ(overdue[7], "-9");
    EXPECT_EQ(reader.text(), "");
}

// A purchase line's price is that of one piece: the amount of the lines is quantity × price.
TEST_F(ListRows, PurchasesSumTheLinesOfTheBarcode) {
    // The quote in the barcode is deliberate test data: in the condition it has to be doubled, and
    // the server has to undo that before it compares the barcode with the product's.
    const int32_t wanted = product("P1", "12'3");
    const int32_t other = product("P2", "999");
    std::vector<int32_t> lines;
    for (auto [item, quantity, price] : {std::tuple{wanted, 2, 10.f}, std::tuple{other, 5, 7.f}}) {
        PurchaseItem line;
        line.product = dbReference<Product>(oid_t(item));
        line.quantity = int16_t(quantity);
        line.price = price;
        lines.push_back(store(line));
    }
    Purchase purchase{};
    purchase.id = 10001;
    purchase.transDate = now;
    purchase.items = referencesTo<PurchaseItem>(lines);
    store(purchase);
    // With "barcode='" in the condition, the barcode after it (its quotes doubled) picks the lines.
    for (auto [condition, quantity, price] :
         {std::tuple{"", "7", "55.00"}, std::tuple{" and exists i:(items[i].product.barcode='12''3')", "2", "20.00"}}) {
        ReplyReader reader(list(dated("Purchase", condition)));
        EXPECT_EQ(reader.int4(), 1) << condition;
        std::vector<std::string> cells = row(reader, "tstttttt");
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_EQ(cells[2], "10001");
        EXPECT_EQ(cells[6], quantity) << condition;
        EXPECT_EQ(cells[7], price) << condition;
    }
}

TEST_F(ListRows, SalesReturnsShowTheirOrdersAndSummary) {
    Branch shop{};
    shop.name = "A店";
    // The letter for the numbers of returns. The returns below are given no branch of their own;
    // they reach this one through their order, which is where the R of "R6" comes from.
    shop.sr = "R";
    const int32_t shopOid = store(shop);
    const int32_t shirt = product("P1", "111");
    SO sold{};
    sold.branch = dbReference<Branch>(oid_t(shopOid));
    sold.id = 77;
    sold.transDate = now;
    const int32_t order77 = order(sold, {{shirt, 3, 90}});
    for (auto [id, refund, quantity] : {std::tuple{5, 100, 1}, std::tuple{6, 50, 2}}) {
        SRItem line{};
        line.quantity = int16_t(quantity);
        SR salesReturn{};
        salesReturn.id = id;
        salesReturn.so = dbReference<SO>(oid_t(order77));
        salesReturn.refund = refund;
        salesReturn.remark = "破損";
        // Return 5 is a second newer than return 6, so offset 1 skips 5 and leaves 6 as the single
        // row.
        salesReturn.transDate = dbDateTime(now.getStamp() - id);
        salesReturn.items = referencesTo<SRItem>({store(line)});
        store(salesReturn);
    }
    ReplyReader reader(list(dated("SR", "", 1)));
    EXPECT_EQ(reader.int4(), 2);
    // The summary covers the skipped return too: 1 + 2 pieces and 100 + 50 refunded.
    EXPECT_EQ(reader.text(), "總數量: 3   總金額: 150.00");
    std::vector<std::string> cells = row(reader, "tstttttt");
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 2, cells.end()),
              (std::vector<std::string>{"R6", "街客", "77", "破損", "2", "50"}));
    EXPECT_EQ(reader.text(), "");
    expectReadToTheEnd(reader);
}

// Three sales that count and a cancelled one, with a different kind of customer in each row, so
// that the name cell shows how it treats a missing customer and one without a name.
TEST_F(ListRows, SalesOfAProductNewestFirstAPageAtMost) {
    const int32_t shirt = product("P1", "111");
    const int32_t named = customer("王小明");
    const int32_t nameless = customer("");
    SO header{};
    const struct {
        int32_t customer;
        int daysAgo;
        bool cancel;
    } sales[] = {{0, 3, false}, {nameless, 2, false}, {named, 1, false}, {named, 0, true}};
    for (const auto& sale : sales) {
        header.customer = dbReference<Customer>(oid_t(sale.customer));
        header.transDate = dbDateTime(2024, 3, 10 - sale.daysAgo, 12, 0, 0);
        header.cancel = sale.cancel;
        // The second line is there to be left out: the list is about one product, and an order's
        // other lines must not give rows.
        order(header, {{shirt, 1.5f, 30}, {product("P2", "222"), 1, 10}});
    }
    listPageSize = 2;
    ReplyReader newest(list(text("ProductSale") + le32(shirt) + le32(0)));
    // Two rows of four cells, for 9 and 8 March. The sale of 7 March falls off the page. The dates
    // have no leading zeros here, unlike the pick-up date of an order.
    EXPECT_EQ(textsToEnd(newest), (std::vector<std::string>{"王小明", "2024/3/9", "1.50", "30.00", "NA", "2024/3/8",
                                                            "1.50", "30.00"}));
    expectReadToTheEnd(newest);
    listPageSize = 25;
    ReplyReader all(list(text("ProductSale") + le32(shirt) + le32(0)));
    std::vector<std::string> rows = textsToEnd(all);
    ASSERT_EQ(rows.size(), 12u);
    // Cell 8 opens the third row, the sale of 7 March without a customer reference. A customer who
    // exists but has an empty name shows as "NA" instead.
    EXPECT_EQ(rows[8], "非客戶");
    ReplyReader ofCustomer(list(text("ProductSale") + le32(shirt) + le32(named)));
    EXPECT_EQ(textsToEnd(ofCustomer), (std::vector<std::string>{"王小明", "2024/3/9", "1.50", "30.00"}));
}

TEST_F(ListRows, EmployeeMessagesStampTheReaderAndListWhoIsOnline) {
    const int32_t reader = employee("E5");
    const int32_t other = employee("E6");
    withDatabase([&] {
        dbCursor<Employee> employees(dbCursorForUpdate);
        // An early stamp, so that the check further down can tell that listing the messages has
        // written a new one.
        employees.at(dbReference<Employee>(oid_t(reader)))->messageDate = dbDateTime(1000);
        employees.update();
    });
    auto message = [&](int32_t from, int32_t to, const char* textOfMessage, int secondsAgo) {
        EmpMsg m{};
        m.from = dbReference<Employee>(oid_t(from));
        m.to = dbReference<Employee>(oid_t(to));
        m.message = textOfMessage;
        m.transDate = dbDateTime(now.getStamp() - secondsAgo);
        return store(m);
    };
    const int32_t fromReader = message(reader, other, "第一行\r\n第二行", 1);
    const int32_t toReader = message(other, reader, "你好", 2);
    const int32_t toAll = message(other, 0, "大家好", 3);
    // Neither from nor to the reader, so it must be missing from the lists below; with it the
    // count would be 4.
    message(other, admin, "不相干", 4);

    // The fixture's own connection already holds a session as ADMIN, and the reader logs in beside
    // it.
    core->sessionLimit = 2;
    ProtocolClient second(port);
    second.send(1, loginBody(170, 1, "E5", "pw"));
    ASSERT_EQ(ReplyReader(second.reply()).int4(), reader);

    // Listed on the reader's own connection: the messages are the logged-in employee's.
    auto messages = [&](int32_t value) {
        second.send(listCommand, text("EmpMsg") + le32(value) + le32(now.getStamp() - 86400) +
                                     le32(now.getStamp() + 86400) + text("") + le32(0));
        return second.reply();
    };
    ReplyReader all(messages(reader));
    // The message sent, the one received and the one to everybody. They come newest first, one to
    // three seconds old.
    EXPECT_EQ(all.int4(), 3);
    std::vector<std::string> first = row(all, "tsttt");
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0], std::to_string(fromReader));
    EXPECT_EQ(first[2], "E5");
    EXPECT_EQ(first[3], "E6");
    // A message of several lines is cut after the first, and the line break stays on the cell.
    EXPECT_EQ(first[4], "第一行\r\n");
    EXPECT_EQ(row(all, "tsttt")[0], std::to_string(toReader));
    std::vector<std::string> third = row(all, "tsttt");
    ASSERT_EQ(third.size(), 5u);
    EXPECT_EQ(third[0], std::to_string(toAll));
    EXPECT_EQ(third[3], "所有");
    EXPECT_EQ(all.text(), "");
    // After the end of the messages comes a second run of texts with an end text of its own: oid
    // and name of those logged in, here the ADMIN connection and the reader.
    EXPECT_EQ(textsToEnd(all), (std::vector<std::string>{std::to_string(admin), "Adminstrator", std::to_string(reader), "E5"}));
    expectReadToTheEnd(all);
    forEachStored<Employee>([&](const Employee& e) {
        if (e.oid == reader) {
            // Compared with the clock as it is now, since the server stamped the employee during
            // the request, later than the moment the test began. The few seconds allow for a slow
            // run.
            EXPECT_LE(std::abs(e.messageDate - dbDateTime::current()), 5);
        }
    });

    ReplyReader own(messages(-reader));
    // A negative value leaves out what was sent to everybody: the reader's own message and the one
    // addressed to the reader remain.
    EXPECT_EQ(own.int4(), 2);
    EXPECT_EQ(row(own, "tsttt")[0], std::to_string(fromReader));
    EXPECT_EQ(row(own, "tsttt")[0], std::to_string(toReader));
    EXPECT_EQ(own.text(), "");

    // The oid in the request is not used: naming another employee lists the reader's own.
    EXPECT_EQ(ReplyReader(messages(admin)).int4(), 3);
}

TEST_F(ListRows, MasterAndCodeListCells) {
    // Two kinds of empty list: Branch and CouponBuy stop after the count, while MarkUse adds the
    // end text. A client that waits for a text after the first two would wait in vain.
    EXPECT_EQ(list(text("Branch")), le32(0));
    EXPECT_EQ(list(text("CouponBuy")), le32(0));
    EXPECT_EQ(list(text("MarkUse")), le32(0) + Bytes{0});
    const int32_t shop = branch("A店", 1234.5);
    employee("E1", shop);
    employee("E2");
    ReplyReader employees(list(text("Employee") + text(("branch=" + std::to_string(shop)).c_str())));
    EXPECT_EQ(employees.int4(), 1);
    EXPECT_GT(employees.int4(), 0);
    // Reading texts to the end works because the condition leaves one row. With two, the number
    // that opens the second row would be taken for a text.
    EXPECT_EQ(textsToEnd(employees), (std::vector<std::string>{"E1", "A店", "E1"}));
    expectReadToTheEnd(employees);
    ReplyReader everyone(list(text("Employee") + text("id='E2'")));
    EXPECT_EQ(everyone.int4(), 1);
    everyone.int4();
    // An employee without a branch gets the word for all branches in the branch cell.
    EXPECT_EQ(textsToEnd(everyone), (std::vector<std::string>{"E2", "所有", "E2"}));

    ReplyReader branches(list(text("Branch")));
    EXPECT_EQ(branches.int4(), 1);
    EXPECT_EQ(branches.int4(), shop);
    EXPECT_EQ(branches.text(), "A店");
    EXPECT_EQ(branches.text(), "A店");
    // The cash of a branch has a comma between the thousands, which the amounts of the other lists
    // tested here do not show.
    EXPECT_EQ(branches.text(), "1,234.50");
    expectReadToTheEnd(branches);

    const int32_t suits = category("西裝");
    Discount discount{};
    discount.name = "優惠";
    discount.category = dbReference<ProductCategory>(oid_t(suits));
    discount.amount = 12.5;
    discount.quantity = 3;
    const int32_t discountOid = store(discount);
    ReplyReader discounts(list(text("Discount") + text("")));
    EXPECT_EQ(discounts.int4(), 1);
    EXPECT_EQ(textsToEnd(discounts), (std::vector<std::string>{std::to_string(discountOid), "優惠", "西裝", "12.50",
                                                               "3", std::to_string(suits)}));
    expectReadToTheEnd(discounts);

    // No category has this oid. The reply is a zero and an end text, whereas the list of an
    // existing category stops after its last row.
    EXPECT_EQ(list(text("ProductType") + le32(suits + 1000)), le32(0) + Bytes{0});

    // The buildings of one court by their code, of all courts for 0; the first room of a shared name.
    AddressCourt courtRecord{};
    const int32_t court = store(courtRecord);
    std::vector<int32_t> buildings;
    // Stored out of order, so that rows sorted by id cannot be mistaken for rows in the order of
    // storing. The building "3" has no court and appears only when the request asks for court 0.
    for (auto [id, courtOid] : {std::pair{"2", court}, std::pair{"3", 0}, std::pair{"1", court}}) {
        AddressBuilding building{};
        building.id = building.name = id;
        building.court = dbReference<AddressCourt>(oid_t(courtOid));
        buildings.push_back(store(building));
    }
    EXPECT_EQ(list(text("AddressBuilding") + le32(court)),
              le32(2) + le32(buildings[2]) + text("1") + text("1") + le32(buildings[0]) + text("2") + text("2") + Bytes{0});
    ReplyReader allBuildings(list(text("AddressBuilding") + le32(0)));
    EXPECT_EQ(allBuildings.int4(), 3);
    EXPECT_EQ(allBuildings.int4(), buildings[2]);
    AddressRoom room{};
    room.name = "1室";
    const int32_t firstRoom = store(room);
    store(room);
    // The reply is the oid as text. Two rooms bear the name, and the one stored first is given.
    EXPECT_EQ(list(text("AddressRoomID") + text("1室")), text(std::to_string(firstRoom).c_str()) + Bytes{0});
}


// The offset and the page count orders, not rows: an order with nothing to show uses up its place
// on the page. The rows of a page can therefore be fewer than 90.
TEST_F(ListRows, TouchOrdersPageByNinetyOrders) {
    const int32_t byWeight = category("磅洗衣物");
    const int32_t laundry = product("P1", "111", {}, byWeight);
    const int32_t suit = product("P2", "222", {}, category("西裝"));
    std::vector<int32_t> oids(200);
    withDatabase([&] {
        for (int i = 0; i < 200; i++) {
            // Every tenth order has nothing in the status; a cancelled order never counts.
            const int8_t status = i % 10 == 5 ? 0 : 1;
            std::vector<int32_t> lines;
            for (int32_t item : {laundry, suit, laundry}) {
                SItem line;
                line.product = dbReference<Product>(oid_t(item));
                line.quantity = line.price = line.oPrice = 1;
                line.cost = 0;
                // The suit line is in status 1 in all 200 orders, the two laundry lines in nine
                // out of ten, so the two kinds asked for below give different rows from the same
                // orders.
                line.status = item == suit ? 1 : status;
                lines.push_back(int32_t(insert(line).getOid()));
            }
            SO o{};
            o.id = 1000 + i;
            o.transDate = dbDateTime(now.getStamp() - 1000 + i);
            o.items = referencesTo<SItem>(lines);
            dbReference<SO> ref = insert(o);
            oids[i] = int32_t(ref.getOid());
            dbCursor<SO> orders(dbCursorForUpdate);
            // The order carries its own oid as a field. The oid is known only after the insert, so
            // it is written back in a second step.
            orders.at(ref)->oid = oids[i];
            orders.update();
            // A cancelled copy in the middle of the page asked for below. If it took a place, the
            // page would end one order early and 1179 would be missing.
            if (i == 100) {
                o.cancel = true;
                insert(o);
            }
        }
    });
    // After the name come the status, the kind of goods (0 for those by weight, 1 for the others)
    // and the offset.
    ReplyReader reader(list(text("SOTouch") + byte(1) + byte(0) + le32(90)));
    std::vector<std::string> expected;
    // Places 90 to 179 hold 90 orders. The nine from 95 to 175 whose number ends in 5 have no
    // laundry in status 1, so 81 rows are expected, each with 2 of its 3 lines.
    for (int i = 90; i < 180; i++) {
        if (i % 10 != 5) {
            expected.push_back(std::to_string(oids[i]) + "@" + std::to_string(1000 + i) + "#2/3");
        }
    }
    EXPECT_EQ(textsToEnd(reader), expected);
    expectReadToTheEnd(reader);

    // Offset 199 is the last order. It shows 1 of 3 because the suit is its one line that is not
    // by weight.
    ReplyReader others(list(text("SOTouch") + byte(1) + byte(1) + le32(199)));
    EXPECT_EQ(textsToEnd(others), std::vector<std::string>{std::to_string(oids[199]) + "@1199#1/3"});
    expectReadToTheEnd(others);
}

// The amount suggested is the smaller of what the destination lacks and what the source has. Five
// products cover both limits and three ways to drop out: nothing at the source, nothing lacking,
// and no line for the destination.
TEST_F(ListRows, TransferSuggestionSendsTheShortageTheSourceHas) {
    const int32_t source = branch("A店");
    const int32_t destination = branch("B店");
    // The figures of a line are branch, quantity, the quantity to be kept, and price. The
    // destination lacks 10 - 4 = 6 and the source has 3, so 3 is suggested.
    const int32_t shortOf = product("P1", "111", {{source, 3}, {destination, 4, 10, 25.5f}});
    product("P2", "222", {{source, 0}, {destination, 4, 10, 25.5f}});
    // Here the destination's line comes before the source's, so the lines have to be found by
    // branch and not by place. It lacks 6 of the 20 the source could give.
    const int32_t plenty = product("P3", "333", {{destination, 4, 10, 8}, {source, 20}});
    product("P4", "444", {{source, 20}, {destination, 10, 10, 8}});
    product("P5", "555", {{source, 20}});
    ReplyReader reader(list(text("ShiftAuto") + le32(source) + le32(destination)));
    // The price is the destination's, 25.50 and 8.00; the source lines were given none. The last
    // cell of a row is the stock at the source.
    EXPECT_EQ(textsToEnd(reader), (std::vector<std::string>{std::to_string(shortOf), "P1", "3", "25.50", "P1", "3",
                                                            std::to_string(plenty), "P3", "6", "8.00", "P3", "20"}));
    // This list closes with two end texts, and textsToEnd has read the first.
    EXPECT_EQ(reader.text(), "");
    expectReadToTheEnd(reader);
}

TEST_F(ListRows, TransferLinesShowTheDestinationsPrice) {
    const int32_t source = branch("A店");
    const int32_t destination = branch("B店");
    const int32_t kept = product("P1", "111", {{source, 5}, {destination, 0, 0, 25.5f}});
    // The destination has no line for this product. Its price cell then shows "0" and not the 9 of
    // the source.
    const int32_t notKept = product("P2", "222", {{source, 5, 0, 9}});
    std::vector<int32_t> lines;
    for (int32_t item : {kept, notKept}) {
        ShItem line{};
        line.product = dbReference<Product>(oid_t(item));
        line.quantity = 2;
        lines.push_back(store(line));
    }
    Shift transfer{};
    transfer.from = dbReference<Branch>(oid_t(source));
    transfer.to = dbReference<Branch>(oid_t(destination));
    transfer.items = referencesTo<ShItem>(lines);
    ReplyReader reader(list(text("ShItem") + le32(store(transfer))));
    EXPECT_EQ(textsToEnd(reader), (std::vector<std::string>{std::to_string(kept), "P1", "2", "25.50", "P1",
                                                            std::to_string(notKept), "P2", "2", "0", "P2"}));
    expectReadToTheEnd(reader);
}

TEST_F(ListRows, OrderLinesWithDiscountsStatusesAndReturns) {
    const int32_t shirt = product("P1", "111");
    SO header{};
    header.transDate = now;
    // After the product come quantity, price, status and the price before discount.
    const int32_t sold = order(header, {{shirt, 3, 80, 3, 100}, {shirt, 1, 50, 7, 0}});
    std::vector<int32_t> lines;
    // order() hands back the oid of the order alone, so the oids of its lines are collected from
    // the stored record. This is the only order so far, and the assertion below holds that to two
    // lines.
    forEachStored<SO>([&](const SO& o) {
        for (uint32_t i = 0; i < o.items.length(); i++) {
            lines.push_back(int32_t(o.items.at(i)->getOid()));
        }
    });
    ASSERT_EQ(lines.size(), 2u);
    SRItem returned{};
    returned.item = dbReference<SItem>(oid_t(lines[0]));
    returned.quantity = 1;
    SR salesReturn{};
    salesReturn.so = dbReference<SO>(oid_t(sold));
    salesReturn.items = referencesTo<SRItem>({store(returned)});
    const int32_t returnOid = store(salesReturn);
    // The records were stored past the server, so the kept tables are filled again once the last
    // of them is in place and before the lists are asked for.
    withDatabase(fillKeptTablesAnew);

    // From here on this name hides the helper that creates products, so any further product would
    // have to be made above this line.
    const std::string product = std::to_string(shirt);
    ReplyReader orderLines(list(text("SItem") + le32(sold)));
    // 80 instead of 100 is a discount of 20%. The second line has 0 as its former price and gets
    // plain zeros for both cells, so nothing is divided by zero.
    EXPECT_EQ(row(orderLines, "ttttttttttttt"), (std::vector<std::string>{product, "P1", "P1", "3", "80.00", "20%",
                                                                           "100.00", "", "", "", "", "", "完成"}));
    EXPECT_EQ(row(orderLines, "ttttttttttttt"), (std::vector<std::string>{product, "P1", "P1", "1", "50.00", "0", "0",
                                                                           "", "", "", "", "", "己取"}));
    EXPECT_EQ(orderLines.text(), "");
    expectReadToTheEnd(orderLines);
    ReplyReader returnable(list(text("SItemR") + le32(sold)));
    EXPECT_EQ(textsToEnd(returnable),
              (std::vector<std::string>{std::to_string(lines[0]), product, "P1", "P1", "3", "80.00", "240.00", "1",
                                        std::to_string(lines[1]), product, "P1", "P1", "1", "50.00", "50.00", "0"}));
    expectReadToTheEnd(returnable);
    // A line status without a name keeps the row's width.
    SO unnamed{};
    const int32_t odd = order(unnamed, {{shirt, 1, 10, 9}});
    ReplyReader oddLines(list(text("SItem") + le32(odd)));
    std::vector<std::string> oddLine = row(oddLines, "ttttttttttttt");
    ASSERT_EQ(oddLine.size(), 13u);
    EXPECT_EQ(oddLine[12], "NA");

    ReplyReader returnLines(list(text("SRItem") + le32(returnOid)));
    EXPECT_EQ(textsToEnd(returnLines), (std::vector<std::string>{std::to_string(lines[0]), "1"}));
    expectReadToTheEnd(returnLines);
    // An order that does not exist gives just the end text, as lists of lines send no count.
    EXPECT_EQ(list(text("SItem") + le32(sold + 1000)), Bytes{0});
}

// Every list on one small chain: the counter program reads a fixed number of cells per row and the end
// texts where they belong.
TEST_F(ListRows, EveryListKeepsItsShape) {
    const int32_t shop = branch("A店", 10, "A", "D");
    const int32_t other = branch("B店");
    const int32_t clerk = employee("E1", shop);
    const int32_t buyer = customer("王小明");
    const int32_t cash = paymentMethod("現金", true);
    const int32_t goods = category("洗衣用品");
    ProductType typeRecord{};
    typeRecord.name = "液體";
    const int32_t type = store(typeRecord);
    // The types hang on the category, so the new type has to be added to it; otherwise the
    // ProductType list for this category would have no row to show its shape.
    withDatabase([&] {
        dbCursor<ProductCategory> categories(dbCursorForUpdate);
        categories.at(dbReference<ProductCategory>(oid_t(goods)))->types.append(dbReference<ProductType>(oid_t(type)));
        categories.update();
    });
    // Chosen so that the transfer list has a row too: the other branch holds 0 of 10 and the shop
    // has 5 to send.
    const int32_t soap = product("P1", "111", {{shop, 5, 0, 20, 18}, {other, 0, 10, 20, 18}}, goods);
    Supplier supplier{};
    supplier.name = "供應商";
    const int32_t supplierOid = store(supplier);

    DiscountItem discountLine{};
    discountLine.product = dbReference<Product>(oid_t(soap));
    Discount discount{};
    discount.items = referencesTo<DiscountItem>({store(discountLine)});
    const int32_t discountOid = store(discount);
    store(MarkUse{});
    store(CouponBuy{});
    AddressBuilding building{};
    building.name = building.id = "1";
    store(building);
    AddressRoom room{};
    room.name = "1室";
    store(room);

    // Fills the three fields these records have in common, whatever their type. Messages,
    // purchases and transfers do not go through it and get their date by hand.
    auto referred = [&](auto& record) {
        record.branch = dbReference<Branch>(oid_t(shop));
        record.employee = dbReference<Employee>(oid_t(clerk));
        record.transDate = now;
    };
    AExpense advanced{};
    referred(advanced);
    store(advanced);
    Expense expense{};
    referred(expense);
    store(expense);
    RO collection{};
    referred(collection);
    collection.customer = dbReference<Customer>(oid_t(buyer));
    store(collection);
    Stock adjustment{};
    referred(adjustment);
    adjustment.product = dbReference<Product>(oid_t(soap));
    store(adjustment);
    Cash entry{};
    referred(entry);
    store(entry);
    EmpMsg message{};
    // No receiver is set, which makes it a message to everybody. The list is asked for on the
    // ADMIN connection and would otherwise have no row.
    message.from = dbReference<Employee>(oid_t(clerk));
    message.transDate = now;
    store(message);

    SO header{};
    referred(header);
    header.customer = dbReference<Customer>(oid_t(buyer));
    header.payment = dbReference<PaymentMethod>(oid_t(cash));
    const int32_t sold = order(header, {{soap, 2, 40}});
    PItem received;
    received.product = dbReference<Product>(oid_t(soap));
    PO note{};
    referred(note);
    note.supplier = dbReference<Supplier>(oid_t(supplierOid));
    note.pItems = referencesTo<PItem>({store(received)});
    note.ratio = 1.25;
    const int32_t noteOid = store(note);
    PurchaseItem ordered;
    ordered.product = dbReference<Product>(oid_t(soap));
    Purchase purchase{};
    purchase.transDate = now;
    purchase.items = referencesTo<PurchaseItem>({store(ordered)});
    const int32_t purchaseOid = store(purchase);
    ShItem moved{};
    moved.product = dbReference<Product>(oid_t(soap));
    Shift transfer{};
    transfer.transDate = now;
    transfer.from = dbReference<Branch>(oid_t(shop));
    transfer.to = dbReference<Branch>(oid_t(other));
    transfer.items = referencesTo<ShItem>({store(moved)});
    const int32_t transferOid = store(transfer);
    SRItem returned{};
    // The chain holds one order with one line, so its first line is the one that comes back.
    forEachStored<SO>([&](const SO& o) { returned.item = *o.items.at(0); });
    SR salesReturn{};
    referred(salesReturn);
    salesReturn.so = dbReference<SO>(oid_t(sold));
    salesReturn.items = referencesTo<SRItem>({store(returned)});
    const int32_t returnOid = store(salesReturn);
    // After the last record and before the first list, for the same reason as in the test of the
    // order lines.
    withDatabase(fillKeptTablesAnew);

    const int32_t from = now.getStamp() - 86400;
    const int32_t to = now.getStamp() + 86400;
    // Each shape spells out the rows the chain above gives, so a record added there can change
    // one: Employee has two rows because ADMIN is stored as well. "customer" in small letters is
    // no list, as names are matched by case, and is answered with the end text alone.
    const struct {
        const char* name;
        Bytes fields;
        const char* shape;
    } lists[] = {
        {"Customer", text("") + le32(0), "I tttttt e"},
        {"Supplier", text("") + le32(0), "I ttttt e"},
        {"Product", le32(-other) + text("") + le32(0), "I tttttt e"},
        {"Employee", text(""), "I Ittt Ittt e"},
        {"Discount", text(""), "I tttttt e"},
        {"Branch", Bytes(), "I Ittt Ittt"},
        {"MarkUse", Bytes(), "I Itt e"},
        {"CouponBuy", Bytes(), "I Itt"},
        {"AddressBuilding", le32(0), "I Itt e"},
        {"ProductType", le32(goods), "I tI"},
        {"Surname", Bytes(), "I e"},
        {"CustomerCategory", Bytes(), "I"},
        {"AExpense", le32(from) + le32(to) + text("") + le32(0), "I ts tttt e"},
        {"Expense", le32(from) + le32(to) + text("") + le32(0), "I ts ttttt e"},
        {"RO", le32(from) + le32(to) + text("") + le32(0), "I ts tttttttt e"},
        {"Stock", le32(from) + le32(to) + text("") + le32(0), "I ts ttttttt e"},
        {"Cash", le32(0) + le32(from) + le32(to) + text("") + le32(0), "I ts ttttt e dd"},
        {"EmpMsg", le32(clerk) + le32(from) + le32(to) + text("") + le32(0), "I tsttt e tt e"},
        {"SO", le32(from) + le32(to) + text("") + le32(0), "I t ts tttttttttttttttt e"},
        {"PO", le32(from) + le32(to) + text("") + le32(0), "I ts tttttt e"},
        {"Purchase", le32(from) + le32(to) + text(" and id>=0") + le32(0), "I ts tttttt e"},
        {"Shift", le32(from) + le32(to) + text("") + le32(0), "I ts ttttt e"},
        {"SR", le32(from) + le32(to) + text("") + le32(0), "I t ts tttttt e"},
        {"DiscountItem", le32(discountOid), "ttttt e"},
        {"PItem", le32(noteOid), "tttttt e"},
        {"PurchaseItem", le32(purchaseOid), "tttttt e"},
        {"ShItem", le32(transferOid), "ttttt e"},
        {"SItem", le32(sold), "ttttttttttttt e"},
        {"SItemR", le32(sold), "tttttttt e"},
        {"SRItem", le32(returnOid), "tt e"},
        {"ProductSale", le32(soap) + le32(0), "tttt e"},
        {"ShiftAuto", le32(shop) + le32(other), "tttttt e e"},
        {"SOTouch", byte(0) + byte(1) + le32(0), "t e"},
        {"PORatio", Bytes(), "t e"},
        {"AddressFloorID", text("1樓"), "t e"},
        {"AddressRoomID", text("1室"), "t e"},
        {"customer", text("") + le32(0), "e"},
    };
    for (const auto& named : lists) {
        // Expected rather than asserted, so that one list out of shape does not keep the rest from
        // being tried; the name tells which it was.
        EXPECT_EQ(shapeMismatch(list(text(named.name) + named.fields), named.shape), "") << named.name;
    }
    // A count of one and the end text: the cells come from records that exist.
    ReplyReader ratio(list(text("PORatio")));
    EXPECT_EQ(ratio.text(), "1.25");
    ReplyReader roomId(list(text("AddressRoomID") + text("1室")));
    // A room that is found gives its oid. "0" is the answer for a name without a record, as the
    // floor below shows, since no floor was stored.
    EXPECT_NE(roomId.text(), "0");
    ReplyReader floor(list(text("AddressFloorID") + text("1樓")));
    EXPECT_EQ(floor.text(), "0");
}

}  // namespace
