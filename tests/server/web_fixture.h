// A server core with its web pages on a port the system chose, the installed web files in its folder, and plain
// HTTP requests to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tests/support/server_fixture.h"

typedef std::vector<std::pair<std::string, std::string>> Rows;
// The label and value of every row of a summary page's table.
Rows summaryRows(const std::string& page);
// The fourteen labels of the summary with the values, in order.
Rows expectedRows(const std::vector<std::string>& values);

// A reply split at its empty line.
struct HttpReply {
    std::string head;  // the status line and the header lines
    std::string body;
};

// Sends the bytes to the port and reads until the server closes the connection.
std::string httpExchange(int port, const std::string& request);
HttpReply splitReply(const std::string& reply);
// A query value with every byte but letters and digits as %XX.
std::string urlEncode(const std::string& text);

class WebTest : public ServerTest {
  protected:
    // Zones without and with daylight saving time.
    static constexpr const char* taipei = "CST-8";
    static constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";

    // Sets the zone, then starts the core with a web port.
    void SetUp() override;
    void TearDown() override;
    virtual const char* timeZone() const { return taipei; }

    // GET of the target ("/" and what follows), and a url-encoded POST of the body.
    HttpReply get(const std::string& target);
    HttpReply post(const std::string& target, const std::string& body);
    // A web login as ADMIN with the password typed so; the session number from the reply, or 0.
    int32_t webLogin(const std::string& password = "PAVOK");
    // The summary page of a session for the request variables that follow it.
    std::string summary(int32_t session, const std::string& variables);

  private:
    std::unique_ptr<testsupport::ZoneScope> zone;
};

// The fixture day D, 15 May 2024 in Taipei, whose totals were worked out by hand: branches 中山 (A) and
// 信義 (B); categories "磅洗衣物" (by weight), "乾洗" and "普通磅洗"; the cash method of the first run
// and a card method; orders paid on their day, two days later or never, one of the day before paid on
// D, a cancelled one, an old unpaid one, and lines without a category or a product. A web session of
// ADMIN is open.
class SalesDayTest : public WebTest {
  protected:
    void SetUp() override;

    // The local time on day D shifted by the days.
    static dbDateTime at(int days, int hour, int minute, int second = 0);
    std::string branchVariable(dbReference<Branch> branch) const;

    int32_t session = 0;
    dbReference<Branch> shopA;
    dbReference<Branch> shopB;

  private:
    struct Line {
        dbReference<Product> product;
        float price;
    };

    void buildFixture();
    dbReference<Product> product(const char* name, dbReference<ProductCategory> category);
    void order(dbReference<Branch> branch, dbDateTime taken, dbDateTime paid, float ar, float receive1,
               dbReference<PaymentMethod> payment, float receive2, dbReference<PaymentMethod> payment2,
               std::vector<Line> lines, bool cancelled = false);
};
