// Every report that carries a cost, a profit, a purchase price or a stock value, asked by ADMIN and by an
// employee with every report right but "查看貨品成本": ADMIN gets the figures, the employee 0 in every such
// cell and the rest of the reply as ADMIN. The reports not listed here carry no cost: "B_CASH",
// "B_PAYMENT", "B_SO_UPDATE", "B_SHIFT", "B_SO_DETAIL", "B_SO_NO_COMPLETE", "SmsMsg", "B_DAILY", "B_TODAY",
// "SO_CUSTOMER", "SO_A", "SO_Q", "SO_Q_ALL", "SO_PAYMENT", "SO_COMMISSION", "SO_COMMISSION_EMP",
// "SO_CUSTOMER_AR", "SO_CUSTOMER_COUPON", "SO_CUSTOMER_MARK", "SO_START", "B_PRODUCT_SO".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "platform/big5.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/setup.h"
#include "tests/server/report_test_support.h"
#include "tests/support/reply_reader.h"

namespace {

using testsupport::ReplyReader;

// A reply as its shape reads it: the fields every employee gets, and the cost figures by the place of
// their letter in the shape.
struct ShapedReply {
    bool complete = false;
    std::vector<std::string> kept;
    std::map<size_t, std::vector<double>> costs;
};

// A cost written as a number text; "" (a totals row's empty cell) is 0, any other text not a number.
double costText(std::string text) {
    std::erase(text, ',');
    if (text.empty()) {
        return 0;
    }
    char* end = nullptr;
    double value = strtod(text.c_str(), &end);
    return *end == '\0' ? value : NAN;
}

// Reads the body by the shape, a list of letters separated by blanks:
//   t text, i int32, h int16, f real4, d real8: kept for every employee;
//   C cost text, F cost real4, D cost real8: 0 without the cost right;
//   P a price: a cost in the rows of goods in ("入貨") and of stock adjustments ("存貨更正"), whose first
//     text names them, a sale price in the others;
//   n int32 count, and a letter followed by "*" that many times;
//   [ ... ] a row repeated up to its end mark: an empty text when the row starts with a text, the int32 0
//     when with an int32, the end of the reply when with a number.
ShapedReply readByShape(const Bytes& body, const std::string& shape) {
    std::vector<std::string> tokens;
    std::istringstream words(shape);
    for (std::string word; words >> word;) {
        tokens.push_back(word);
    }
    ShapedReply reply;
    ReplyReader reader(body);
    int32_t count = 0;
    std::string rowKind;
    auto readField = [&](size_t at) {
        const char letter = tokens[at][0];
        const int times = tokens[at].size() > 1 && tokens[at][1] == '*' ? count : 1;
        for (int n = 0; n < times; n++) {
            std::string text;
            switch (letter) {
                case 't':
                    text = reader.text();
                    reply.kept.push_back(text);
                    rowKind = rowKind.empty() ? text : rowKind;
                    break;
                case 'i':
                    reply.kept.push_back(std::to_string(reader.int4()));
                    break;
                case 'n':
                    count = reader.int4();
                    reply.kept.push_back(std::to_string(count));
                    if (count < 0 || count > 50) {
                        return false;
                    }
                    break;
                case 'h':
                    reply.kept.push_back(std::to_string(reader.int2()));
                    break;
                case 'f':
                    reply.kept.push_back(std::to_string(reader.real4()));
                    break;
                case 'd':
                    reply.kept.push_back(std::to_string(reader.real8()));
                    break;
                case 'C':
                    reply.costs[at].push_back(costText(reader.text()));
                    break;
                case 'F':
                    reply.costs[at].push_back(reader.real4());
                    break;
                case 'D':
                    reply.costs[at].push_back(reader.real8());
                    break;
                case 'P':
                    text = reader.text();
                    if (rowKind == "入貨" || rowKind == "存貨更正") {
                        reply.costs[at].push_back(costText(text));
                    } else {
                        reply.kept.push_back(text);
                    }
                    break;
                default:
                    ADD_FAILURE() << "no letter " << letter;
                    return false;
            }
        }
        return !reader.hasFailed();
    };
    for (size_t at = 0; at < tokens.size(); at++) {
        if (tokens[at] != "[") {
            if (!readField(at)) {
                return reply;
            }
            continue;
        }
        const size_t first = at + 1;
        size_t last = first;
        while (last < tokens.size() && tokens[last] != "]") {
            last++;
        }
        for (int rows = 0;; rows++) {
            ReplyReader ahead = reader;
            const char starts = tokens[first][0];
            if ((starts == 't' || starts == 'C') && ahead.text().empty()) {
                reader = ahead;
                break;
            }
            if (starts == 'i' && ahead.int4() == 0) {
                reader = ahead;
                break;
            }
            if ((starts == 'd' || starts == 'D') && reader.atEnd()) {
                break;
            }
            rowKind.clear();
            for (size_t field = first; field < last; field++) {
                if (!readField(field)) {
                    return reply;
                }
            }
            if (rows > 1000) {
                return reply;
            }
        }
        at = last;
    }
    reply.complete = !reader.hasFailed() && reader.atEnd();
    return reply;
}

class ReportCostsTest : public ReportTest {
  protected:
    void SetUp() override {
        ReportTest::SetUp();
        // Room for ADMIN and the clerk, who has every report right, works for every branch and does not
        // see costs. 張三 buys O3 (3 洗衣液 at the unit cost 20, one of them returned), so that a customer
        // has costs.
        withDatabase([this] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = 2;
            setups.update();
            changeRecord<Employee>(chain.clerk, [](Employee& e) {
                e.permission = 1 | 1 << 9 | 1 << 10 | 1 << 11;
                e.branch = dbReference<Branch>(0);
                e.productCost = false;
            });
            changeRecord<SO>(chain.order[3], [this](SO& o) { o.customer = dbReference<Customer>(chain.cheung); });
        });
        client.reset();
        restart();
        client = std::make_unique<ProtocolClient>(port);
        ASSERT_NE(loginAdmin(*client), 0);
        clerk = std::make_unique<ProtocolClient>(port);
        ASSERT_EQ(login(*clerk, "C01", "pw", 0), int32_t(chain.clerk));
    }
    void TearDown() override {
        clerk.reset();
        ReportTest::TearDown();
    }

    Bytes clerkReport(const Bytes& body) {
        clerk->send(10, body);
        return clerk->reply();
    }

    std::unique_ptr<ProtocolClient> clerk;
};

TEST_F(ReportCostsTest, EveryCostProfitAndStockValueIsZeroWithoutTheCostRight) {
    const Bytes ofA = oid(chain.branchA);
    const Bytes detergentAtA = oid(chain.detergent) + ofA;
    const dbDateTime today = dbDateTime::current();
    const Bytes thisMonth = le32(today.year()) + le32(today.month());
    const std::string purchasingRow = "t t t t t t t t t C t";
    struct CostReport {
        std::string what;
        Bytes request;
        std::string shape;
        // Rows whose figures are all 0 are left out, so the employee gets fewer rows.
        bool rowsFollowCosts = false;
        bool compressed = false;
    };
    std::vector<CostReport> reports = {
        {"B_SO: unit cost, unit profit", text("B_SO") + ofA + period(), "[ t t t t t t C t C ]"},
        {"B_SO_Product: line cost", text("B_SO_Product") + ofA + period(), "[ t t t t t t t t t t t t t t t t C t t ]"},
        {"B_NOSALE: stock value", text("B_NOSALE") + ofA + stampOf(endOfDay(3)), "[ t t i h F ]"},
        {"B_NOACTION: stock value", text("B_NOACTION") + ofA + stampOf(endOfDay(3)), "[ t t i h F ]"},
        {"B_TURNOVER: costs of sales and returns, goods in, adjustments, unpaid goods in, stock value",
         text("B_TURNOVER") + ofA + period(), "d D d D i d D D D D"},
        {"B_LACK: purchase cost", text("B_LACK") + ofA, "[ " + purchasingRow + " t ]"},
        {"B_LACK_ALL: purchase cost", text("B_LACK_ALL") + le32(0), "[ " + purchasingRow + " t t ]"},
        {"B_LACK_SALE: purchase cost", text("B_LACK_SALE") + le32(0), "[ " + purchasingRow + " t t t ]"},
        {"Purchase: purchase cost", text("Purchase") + le32(0), "[ " + purchasingRow + " t ]"},
        {"B_PO: unit price and amount of goods in", text("B_PO") + ofA + period(), "[ t t t t C C ]"},
        {"PO_A: amounts of goods in", text("PO_A") + period(), "n t t t* t t t [ t t C* t t t ]", true},
        {"SUPPLIER: unit price and amount of goods in", text("SUPPLIER") + oid(chain.supplier) + period(),
         "[ t t C t C t ]"},
        {"B_PRODUCT: prices of goods in and adjustments", text("B_PRODUCT") + detergentAtA + period(),
         "[ i t t t P h t ] h"},
        {"B_PRODUCT_PO: unit price and amount", text("B_PRODUCT_PO") + detergentAtA + period(), "[ i t t C t C t ] h"},
        {"B_PRODUCT_STOCK: cost and value", text("B_PRODUCT_STOCK") + detergentAtA + period(), "[ i C t C t ] h"},
        {"B_STOCK: stock value at a moment", text("B_STOCK") + ofA + le32(0) + Bytes{1} + stampOf(endOfDay(1)),
         "[ t h t t F ]"},
        {"STOCK: stock value", text("STOCK"), "[ t t h F ]", false, true},
        {"TURNOVER: the costs of every branch", text("TURNOVER") + period(), "n t* [ d D d D d d D D D D ]"},
        {"SO_CATEGORY: cost and profit", text("SO_CATEGORY") + period(), "[ t t t t C C ]"},
        {"SO_CUSTOMER_PRODUCT: cost and profit", text("SO_CUSTOMER_PRODUCT") + period() + oid(chain.cheung),
         "[ t t t t t t C C ]"},
        {"SO_P: profits", text("SO_P") + period(), "n t t t* [ t t C* ]", true},
        {"SO_PRODUCT: profit and total profit",
         text("SO_PRODUCT") + period() + text("A店") + text(decimal(chain.detergent).c_str()),
         "[ i t t t t t C ] t t t C"},
        {"SO_ANALYSE: profits by day", text("SO_ANALYSE") + thisMonth + Bytes{2}, "n t t* [ t C* ]", true},
    };
    Bytes noFilters;
    for (int i = 0; i < 8; i++) {
        noFilters = noFilters + le32(0);
    }
    for (int32_t grouping = 0; grouping <= 6; grouping++) {
        reports.push_back({"SO_ANALYSE_BAR: profits by grouping " + std::to_string(grouping),
                           text("SO_ANALYSE_BAR") + noFilters + le32(grouping) + le32(2),
                           grouping == 0 ? "[ t D ]" : "[ D ]"});
    }

    for (const CostReport& r : reports) {
        SCOPED_TRACE(r.what);
        const Bytes asAdmin = report(r.request);
        const Bytes asClerk = clerkReport(r.request);
        const ShapedReply figures = readByShape(r.compressed ? inflated(asAdmin) : asAdmin, r.shape);
        const ShapedReply hidden = readByShape(r.compressed ? inflated(asClerk) : asClerk, r.shape);
        ASSERT_TRUE(figures.complete);
        ASSERT_TRUE(hidden.complete);
        // Every cost cell of the shape shows a figure to ADMIN somewhere, and to the clerk nowhere.
        ASSERT_EQ(figures.costs.size(), size_t(std::count_if(r.shape.begin(), r.shape.end(), [](char c) {
                                               return c == 'C' || c == 'F' || c == 'D' || c == 'P';
                                           })));
        for (const auto& [at, values] : figures.costs) {
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](double v) { return v != 0; }))
                << "no figure in ADMIN's cell " << at;
        }
        for (const auto& [at, values] : hidden.costs) {
            for (double value : values) {
                EXPECT_EQ(value, 0) << "the clerk sees a figure in cell " << at;
            }
        }
        if (!r.rowsFollowCosts) {
            EXPECT_EQ(hidden.kept, figures.kept);
        }
    }
}

}  // namespace
