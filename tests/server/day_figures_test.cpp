// A new owner's first day, played over the protocol: the figures of every list and report that shows the
// day agree with each other and with the cash the branch holds.
#include <map>
#include <string>
#include <vector>

#include "helpers/number_text.h"
#include "platform/big5.h"
#include "tests/server/chain_fixture.h"

namespace {

constexpr int32_t reportCommand = 10;

class DayFigures : public ChainTest {
  protected:
    Bytes report(const Bytes& body) { return askLarge(reportCommand, body); }
    Bytes list(const Bytes& body) { return askLarge(listCommand, body); }

    // The number of an amount text ("1,234.50").
    static double number(const std::string& text) { return textToFloat(text); }
    // The texts of a row of n texts.
    static std::vector<std::string> textsOf(ReplyReader& reader, int n) {
        std::vector<std::string> row;
        for (int i = 0; i < n; i++) {
            row.push_back(reader.text());
        }
        return row;
    }
};

// An urgent order of 210 with its surcharge of 105 paid in cash, an order of 150 paid in cash, 30
// refunded on a return of the second, 100 taken out of the till.
TEST_F(DayFigures, ANewOwnersDayAddsUp) {
    withDatabase([] {
        dbCursor<SystemOption> options(dbCursorForUpdate);
        options.selectAll();
        options->urgentRate = 50;
        options.update();
    });
    Branch opened{};
    opened.name = "新店";
    opened.so = "N";
    opened.soId = 1;
    opened.sr = "NR";
    opened.srId = 1;
    opened.srBranch = branchB;
    const int32_t shop = store(opened);

    const dbDateTime now = dbDateTime::current();
    auto paidInCash = [&](float received, float urgent) {
        SO order{};
        order.transDate = now;
        order.payDate = now;
        order.branch = dbReference<Branch>(shop);
        order.employee = dbReference<Employee>(oid_t(admin));
        order.payment = dbReference<PaymentMethod>(cashMethod);
        order.payment2 = dbReference<PaymentMethod>(cardMethod);
        order.receive1 = received;
        order.urgentAmount = urgent;
        return order;
    };
    ASSERT_GT(ReplyReader(orderInsert(paidInCash(315, 105), {line(productS, 1, 210)})).int4(), 0);
    ASSERT_GT(ReplyReader(orderInsert(paidInCash(150, 0), {line(productS, 1, 150)})).int4(), 0);
    const int32_t returnedFrom = lastOrder();
    const int32_t soldLine = read<SO>(returnedFrom, [](const SO& o) { return int32_t(o.items.at(0)->getOid()); });
    SR back{};
    back.so = dbReference<SO>(returnedFrom);
    back.refund = 30;
    back.transDate = now;
    ASSERT_GT(ReplyReader(ask(insertCommand, document("SR", packed(back),
                                                      std::vector{SRItem{1, dbReference<SItem>(oid_t(soldLine))}}) +
                                                 text("")))
                  .int4(),
              0);
    Cash out{};
    out.branch = dbReference<Branch>(shop);
    out.employee = dbReference<Employee>(oid_t(admin));
    out.transDate = now;
    out.description = "收取現金";
    out.amount = -100;
    ASSERT_GT(status(insertCommand, text("Cash") + packed(out)), 0);

    std::map<std::string, double> figures;
    figures["分店 cash"] = read<Branch>(shop, [](const Branch& b) { return b.cash; });
    const int32_t from = dbDateTime::currentDate().getStamp();
    const int32_t to = from + 86399;
    const Bytes ofShop = le32(shop);
    const Bytes today = le32(from) + le32(to);
    const std::string condition = "and branch=" + std::to_string(shop);

    // 現金列表: the entry's row with the day's cash income, then the sum of the entries and the balance.
    ReplyReader cashBook(list(text("Cash") + ofShop + today + text(condition.c_str()) + le32(0)));
    EXPECT_EQ(cashBook.int4(), 1);
    cashBook.text();
    cashBook.int4();
    figures["現金列表 現金收入"] = number(textsOf(cashBook, 5)[3]);
    EXPECT_EQ(cashBook.text(), "");
    figures["現金列表 總現金收取"] = cashBook.real8();
    figures["現金列表 分店現結餘"] = cashBook.real8();
    figures["現金列表 現金收入 + 總現金收取"] = figures["現金列表 現金收入"] + figures["現金列表 總現金收取"];
    expectReadToTheEnd(cashBook);

    // 現金報表: the counter program derives the opening balance from the seven figures.
    ReplyReader cash(report(text("B_CASH") + ofShop + le32(from)));
    double value[8] = {};
    for (int i = 1; i <= 7; i++) {
        value[i] = cash.real8();
    }
    expectReadToTheEnd(cash);
    figures["現金報表 期初結餘"] = value[7] + value[4] - value[6] + value[5] - value[1] - value[2] - value[3];
    figures["現金報表 銷售 + 付款 + 儲值現金"] = value[1] + value[2] + value[3];
    figures["現金報表 退貨現金"] = -value[4];
    figures["現金報表 最後結餘"] = value[7];

    // 是日銷售: the date, then the figures.
    ReplyReader takings(report(text("B_TODAY") + ofShop));
    textsOf(takings, 2);
    for (std::string label = takings.text(); !label.empty(); label = takings.text()) {
        figures["是日銷售 " + label] = number(takings.text());
    }
    expectReadToTheEnd(takings);

    // 營業簡報: the sales amount comes first.
    figures["營業簡報 銷售金額"] = ReplyReader(report(text("B_TURNOVER") + ofShop + today)).real8();

    // The head office's turnover: the branches' names, then ten figures of each, the sales first.
    ReplyReader chain(report(text("TURNOVER") + today));
    const int32_t branches = chain.int4();
    int32_t position = 0;
    for (int32_t i = 0; i < branches; i++) {
        position = chain.text() == "新店" ? i : position;
    }
    for (int32_t i = 0; i < 10 * position; i++) {
        chain.real8();
    }
    figures["總公司營業 銷售金額"] = chain.real8();

    // 每日收入: one day, its total and its cash.
    ReplyReader daily(report(text("B_DAILY") + ofShop + today));
    const std::vector<std::string> day = textsOf(daily, 8);
    figures["每日收入 Total"] = number(day[5]);
    figures["每日收入 Cash"] = number(day[6]);
    EXPECT_EQ(daily.text(), "");
    expectReadToTheEnd(daily);

    // The order list: the summary, then the rows, each with its amount.
    ReplyReader orders(list(text("SO") + today + text(condition.c_str()) + le32(0)));
    EXPECT_EQ(orders.int4(), 2);
    const std::string summary = orders.text();
    const size_t amountAt = summary.find("總金額: ") + std::string("總金額: ").size();
    figures["銷售單列表 總金額"] = number(summary.substr(amountAt, summary.find(' ', amountAt) - amountAt));
    for (std::string oid = orders.text(); !oid.empty(); oid = orders.text()) {
        orders.int4();
        figures["銷售單列表 rows"] += number(textsOf(orders, 16)[9]);
    }
    expectReadToTheEnd(orders);

    // 銷售詳表: each order's lines, its total and its payments.
    ReplyReader details(report(text("B_SO_DETAIL") + ofShop + today));
    for (std::string date = details.text(); !date.empty(); date = details.text()) {
        textsOf(details, 2);
        textsOf(details, 5 * details.int4() + 1);
        figures["銷售詳表 總額"] += number(details.text());
        for (std::string label = details.text(); !label.empty(); label = details.text()) {
            details.text();
        }
    }
    expectReadToTheEnd(details);

    // 銷售貨品: a row per line with its order's total.
    ReplyReader lines(report(text("B_SO_Product") + ofShop + today));
    for (std::string oid = lines.text(); !oid.empty(); oid = lines.text()) {
        figures["銷售貨品 總額"] += number(textsOf(lines, 18)[14]);
    }
    expectReadToTheEnd(lines);

    // The customer report: the orders without a customer first, the totals last.
    ReplyReader customers(report(text("SO_CUSTOMER") + today));
    for (std::string oid = customers.text(); !oid.empty(); oid = customers.text()) {
        const std::vector<std::string> row = textsOf(customers, 8);
        if (oid == "0" || oid == "NA") {
            figures["客戶報表 銷售總額 " + oid] = number(row[4]);
        }
    }
    expectReadToTheEnd(customers);

    const struct {
        const char* figure;
        double expected;
    } cases[] = {
        // What the orders took: 210 and its surcharge, and 150; all of it in cash.
        {"是日銷售 是日總額", 465},
        {"是日銷售 是日收取", 465},
        {"營業簡報 銷售金額", 465},
        {"總公司營業 銷售金額", 465},
        {"每日收入 Total", 465},
        {"每日收入 Cash", 465},
        {"銷售單列表 總金額", 465},
        {"銷售單列表 rows", 465},
        {"銷售詳表 總額", 465},
        {"銷售貨品 總額", 465},
        {"客戶報表 銷售總額 0", 465},
        {"客戶報表 銷售總額 NA", 465},
        {"現金報表 銷售 + 付款 + 儲值現金", 465},
        // The cash: nothing at the start, 465 taken, 30 refunded, 100 taken out.
        {"現金報表 期初結餘", 0},
        {"現金報表 退貨現金", -30},
        {"現金報表 最後結餘", 335},
        {"現金列表 現金收入", 435},
        {"現金列表 總現金收取", -100},
        {"現金列表 現金收入 + 總現金收取", 335},
        {"現金列表 分店現結餘", 335},
        {"分店 cash", 335},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(figures[c.figure], c.expected) << big5ToUtf8(c.figure);
    }
}

}  // namespace
