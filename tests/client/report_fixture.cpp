/*
 * Starts the server on a prepared chain of orders, logs an employee in and runs the branch report
 * under a test's control. open() writes the data before the server starts and installs the report
 * windows before the login. After that withBranchReport() opens the report and hands it to the
 * test, and the grid helpers turn what it shows into plain texts.
 */
#include "tests/client/report_fixture.h"

#include <cstdlib>
#include <ctime>

#include "client/orders/order_services.h"
#include "client/reports/report_windows.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "tables/office.h"

// Starts at row 1, as row 0 holds the titles; a grid with titles only gives an empty result.
TGridRows dataRows(const TStringGrid& grid)
{
    TGridRows rows;
    for (int row = 1; row < grid.rowCount(); ++row) {
        std::vector<std::string> cells;
        for (int col = 0; col < grid.colCount(); ++col)
            cells.push_back(grid.cell(col, row));
        rows.push_back(cells);
    }
    return rows;
}

std::vector<std::string> titleRow(const TStringGrid& grid)
{
    std::vector<std::string> cells;
    for (int col = 0; col < grid.colCount(); ++col)
        cells.push_back(grid.cell(col, 0));
    return cells;
}

std::string dateAndTime(const dbDateTime& date) { return formatDate(date) + " " + formatTimeHHMM(date); }

void ReportFormTest::SetUp()
{
    // The chain's days are local days; the server program takes the zone over.
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    CounterTest::SetUp();
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void ReportFormTest::TearDown()
{
    reportWindows() = TReportWindows();
    orderServices().saleImport = nullptr;
    CounterTest::TearDown();
}

void ReportFormTest::open(const char* id, const char* password, const std::function<void()>& more)
{
    prepareServer([&] {
        chain = ReportChain::build();
        // The login dialog types passwords in upper case.
        dbCursor<Employee> employees(dbCursorForUpdate);
        Employee* clerk = employees.at(dbReference<Employee>(chain.clerk));
        // The shift binds before the |, so this is 1 + 2048 = 2049. E9 gets the same rights, E8
        // lacks the 2048.
        clerk->permission = 1 | 1 << 11;
        clerk->password = "PW";
        employees.update();
        addEmployee("E9", "PW", 1 | 1 << 11);
        addEmployee("E8", "PW", 1);
        if (more)
            more();
    });
    startServer();
    installRecordingOpeners();
    installReportWindows();
    logIn(id, password);
    mainForm->Timer1.setEnabled(false);
    companyName = "潔淨洗衣連鎖";
}

void ReportFormTest::withBranchReport(const std::function<void(TBranchReportForm&)>& body)
{
    int shown = 0;
    // The script added next gets this index. It refers to local variables, so it must be erased
    // before this method returns.
    size_t index = scripts.size();
    script<TBranchReportForm>([&](TBranchReportForm& form) {
        ++shown;
        body(form);
    });
    EXPECT_TRUE(mainForm->branchButton.enabled());
    mainForm->branchButton.click();
    scripts.erase(scripts.begin() + long(index));
    EXPECT_EQ(shown, 1);
}

void ReportFormTest::setPeriod(TBranchReportForm& form, int firstDay, int lastDay)
{
    form.fromDate.setDateTime(toTDateTime(chain.day[firstDay]));
    // The period runs to the end of lastDay, so that day is included.
    form.toDate.setDateTime(toTDateTime(endOfDay(lastDay)));
}
