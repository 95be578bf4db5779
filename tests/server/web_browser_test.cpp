// The web pages in a real browser: a headless Chromium logs in through the installed login page and
// reads the fixture day's summary, decoding the Big5 pages itself.
#include <QJsonArray>
#include <QString>

#include "platform/big5.h"
#include "tests/server/web_fixture.h"
#include "tests/support/devtools_browser.h"

namespace {

// A text of the browser as Big5, to compare with the system's own texts.
std::string big5(const QString& text) { return utf16ToBig5(text.toStdU16String()); }

class WebBrowserTest : public SalesDayTest {
  protected:
    void SetUp() override {
        ASSERT_FALSE(HeadlessBrowser::program().empty()) << "chromium is missing: run scripts/install.sh";
        SalesDayTest::SetUp();
    }

    std::string site() const { return "http://127.0.0.1:" + std::to_string(webPort) + "/"; }
};

TEST_F(WebBrowserTest, LogsInThroughTheFormAndReadsTheDaysSummary) {
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.ready()) << browser.error() << "\n" << browser.browserLog();
    ASSERT_TRUE(browser.navigate(site())) << browser.error();
    ASSERT_TRUE(browser.waitUntil("document.forms.loginForm && document.readyState == 'complete'"))
        << browser.error();
    // The style sheet applies, although the server sends it as text/html.
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('input[type=submit]')).backgroundColor")
                  .toString(),
              "rgb(51, 122, 183)");

    // A real form POST from the login page, which then sends the browser on to the summary's form.
    browser.evaluate(
        "document.querySelector('input[name=id]').value = 'ADMIN';"
        "document.querySelector('input[name=password]').value = 'pavok';"
        "document.querySelector('input[type=submit]').click()");
    ASSERT_TRUE(browser.waitUntil(
        "location.search.includes('page=mainPage') && document.readyState == 'complete' && document.forms.inputForm"))
        << browser.error();
    EXPECT_TRUE(browser.evaluate("document.body.innerText.includes('\\u7531\\u65e5\\u671f:')").toBool());
    EXPECT_EQ(big5(browser.evaluate("document.title").toString()), "銷售簡報");
    EXPECT_EQ(browser.evaluate("document.activeElement.name").toString(), "fromDate");
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('select[name=branch] option').length").toInt(), 3);

    browser.evaluate(
        "var form = document.forms.inputForm;"
        "form.fromDate.value = '20240515'; form.toDate.value = '20240515';"
        "form.branch.value = '0';"
        "form.querySelector('input[type=submit]').click()");
    ASSERT_TRUE(browser.waitUntil("document.readyState == 'complete' && document.querySelector('table[border]')"))
        << browser.error();
    QJsonArray cells = browser
                           .evaluate(
                               "Array.from(document.querySelectorAll('table[border] tr')).slice(1)"
                               ".map(r => [r.cells[0].innerText.trim(), r.cells[1].innerText.trim()])")
                           .toArray();
    Rows rows;
    for (const QJsonValue& row : cells) {
        rows.emplace_back(big5(row[0].toString()), big5(row[1].toString()));
    }
    EXPECT_EQ(rows, expectedRows({"所有", "2024/05/15", "230.25", "3", "1,456.50", "5", "1,686.75", "365.25",
                                  "1,261.50", "60.00", "1,307.00", "425.25", "375.00", "50.25"}));

    // The day before, by its button: only the order taken then, a dry-cleaning one.
    browser.evaluate("document.querySelector('input[value=\"20240514\"]').click()");
    ASSERT_TRUE(browser.waitUntil("location.search.includes('fromDate=20240514') && document.readyState == 'complete'"))
        << browser.error();
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('table[border] tr')[5].cells[1].innerText").toString(),
              "60.00");
}

TEST_F(WebBrowserTest, DumpedLoginPageShowsTheForm) {
    std::string dom = HeadlessBrowser::dumpDom(site());
    EXPECT_NE(dom.find("<form name=\"loginForm\""), std::string::npos) << dom;
    EXPECT_NE(dom.find("action=\"?page=checkLogin\" method=\"post\""), std::string::npos);
    EXPECT_NE(dom.find("name=\"id\""), std::string::npos);
    EXPECT_NE(dom.find("name=\"password\""), std::string::npos);
    // The numeric references of the file are the characters of the title.
    EXPECT_NE(dom.find(big5ToUtf8("<title>員工登入</title>")), std::string::npos);
}

}  // namespace
