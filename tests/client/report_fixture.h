// The report windows against the SudoraServer program holding the report chain (tests/support), in the
// chain's time zone: the main window logged in with the report windows installed, and the modal runs of
// each kind of form scripted. The chain's clerk C01 works at branch A with the branch report and without
// the cost right; E9 works for all branches with the branch report and without the cost right; E8 may
// only log in; ADMIN has every right.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/reports/branch_report_form.h"
#include "tests/client/counter_fixture.h"
#include "tests/support/report_chain.h"

// The texts of a grid's rows below its titles, each row all its columns.
using TGridRows = std::vector<std::vector<std::string>>;
TGridRows dataRows(const TStringGrid& grid);
// The titles.
std::vector<std::string> titleRow(const TStringGrid& grid);
// A date and time as the reports show it.
std::string dateAndTime(const dbDateTime& date);

class ReportFormTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain (and what more wants, in the same transaction), starts the server and logs in.
    void open(const char* id, const char* password, const std::function<void()>& more = {});
    // Scripts the modal runs of one kind of form; the first script that takes a form runs it.
    template <class Form>
    void script(std::function<void(Form&)> body)
    {
        scripts.push_back([body](TForm& form) {
            auto* shown = dynamic_cast<Form*>(&form);
            if (shown != nullptr)
                body(*shown);
            return shown != nullptr;
        });
    }
    // Opens "分行報表" from the main window and runs the body on it.
    void withBranchReport(const std::function<void(TBranchReportForm&)>& body);
    // The period from the first day to the end of the last day of the chain.
    void setPeriod(TBranchReportForm& form, int firstDay, int lastDay);
    dbDateTime endOfDay(int day) const { return dbDateTime(time_t(chain.day[day].getStamp() + 86399)); }

    ReportChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
};
