// The web page "mainPage": the sales summary of a branch or of the chain, from the figures that the daily
// report takes too.
#include "server/shell/web_pages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "server/core/server_database.h"
#include "server/reports/sales_summary.h"
#include "tables/office.h"

namespace {

// A day typed as yyyymmdd, at 00:00:00 local time; false unless it is 8 digits of a calendar date.
bool parseDay(const char* text, dbDateTime& day) {
    // The digit check covers all 8 characters, so the arithmetic below needs no further checks.
    if (text == nullptr || strlen(text) != 8 || strspn(text, "0123456789") != 8) {
        return false;
    }
    int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    int month = (text[4] - '0') * 10 + (text[5] - '0');
    int dayOfMonth = (text[6] - '0') * 10 + (text[7] - '0');
    if (year < 1900) {
        return false;
    }
    day = dbDateTime(year, month, dayOfMonth, 0, 0, 0);
    // The constructor may roll an impossible date over instead of refusing it, so the parts are
    // read back and compared: 20230230 would come back as a day in March and is refused. The
    // output has been overwritten by then, so a caller must not use it after false.
    return day.getStamp() != -1 && day.year() == year && day.month() == month && day.day() == dayOfMonth;
}

// The text when it has exactly `length` characters, else null.
const char* ofLength(const char* text, size_t length) {
    // A value of the wrong length is treated just like a parameter that was not sent.
    return text != nullptr && strlen(text) == length ? text : nullptr;
}

std::string formatDayWithSlashes(const dbDateTime& date) {
    char text[32];
    snprintf(text, sizeof text, "%d/%02d/%02d", date.year(), date.month(), date.day());
    return text;
}

void writeQueryForm(WWWconnection& con, int32_t session) {
    std::string today = formatDateYYYYMMDD(dbDateTime::currentDate());
    writePageHeader(con, "銷售簡報", "inputForm['fromDate'].focus()");
    writeText(con, "<CENTER><FORM name=inputForm action='' method=post>");
    // The hidden page and session fields bring the submitted form back to mainPage under the same
    // login.
    writeText(con, "<INPUT type=hidden value=mainPage name=page>");
    writeText(con, ("<INPUT type=hidden value=" + std::to_string(session) + " name=session>").c_str());
    writeText(con, "<TABLE class='table table-hover'>");
    writeText(con, ("<TR><TD>由日期:<TD><input type=text size=8 name=fromDate value=" + today +
                    "><input type=text size=5 name=fromTime value='00:00'>")
                       .c_str());
    writeText(con, ("<TR><TD>至日期:<TD><input type=text name=toDate size=8 value=" + today +
                    "><input type=text size=5 name=toTime value='23:59'>")
                       .c_str());
    writeText(con, "<TR><TD>分店:<td><select name=branch>");
    writeText(con, "<option value=0 selected>所有</option>");
    dbCursor<Branch> branches;
    if (branches.selectAll() != 0) {
        for (Branch* branch = branches.get(); branch != nullptr; branch = branches.next()) {
            // The option's value is the branch record's object id, which mainPage turns back into
            // a reference. 0 is no record's id and so can stand for all branches.
            writeText(con, ("<option value=" + std::to_string(branches.currentReference().getOid()) + ">").c_str());
            writeEscaped(con, branch->name);
            writeText(con, "</option>");
        }
        writeText(con, "</select>");
    }
    writeText(con, "</TABLE><P><INPUT class=button type=submit value=' 查詢 '>");
    writeText(con, "</FORM>");
    writeText(con, "</CENTER>");
    writePageEnd(con);
}

// One row of the summary; rows alternate between plain and shaded, beginning with plain.
class SummaryRows {
  public:
    explicit SummaryRows(WWWconnection& con) : con(con) {}

    // The label is written as it stands, so it must be fixed text. Pass escape for a value that
    // comes from a record.
    void text(const char* label, const char* value, bool escape = false) {
        start(label);
        writeText(con, "<td>");
        if (escape) {
            writeEscaped(con, value);
        } else {
            writeText(con, value);
        }
    }
    void amount(const char* label, double value) { figure(label, formatAmount(value)); }
    void count(const char* label, int32_t value) { figure(label, std::to_string(value)); }

  private:
    // Each kind of row begins here, since this is where the shading flips; a row written around it
    // would break the alternation. Cells and rows are left without end tags, which HTML allows.
    void start(const char* label) {
        writeText(con, shaded ? "<tr bgcolor=#FFFFCC>" : "<tr>");
        shaded = !shaded;
        writeText(con, "<td>");
        writeText(con, label);
    }
    void figure(const char* label, const std::string& value) {
        start(label);
        writeText(con, "<td><div align=right>");
        writeText(con, value.c_str());
    }

    WWWconnection& con;
    bool shaded = false;
};

// A button that opens the address.
std::string navigationButton(const char* blanks, const std::string& label, const std::string& address) {
    // The blanks separate the type attribute from value, so at least one is needed. Label and
    // address are placed inside quotes unescaped and must hold no quote characters; the calls here
    // pass fixed text, digits and dates.
    return "<input type=button" + std::string(blanks) + "value='" + label + "' onclick=\"location='" + address + "'\">";
}

}  // namespace

bool mainPage(WWWconnection& con) {
    int32_t session = sessionParameter(con);
    // Answered before the transaction begins, as nothing has to be read from the database for it.
    if (session == 0) {
        return writeErrorPage(con, "找不到登入SESSION");
    }
    // Every query of the page reads the same committed state.
    dbAssert(serverDatabase().beginTransaction(dbDatabase::lockShared));
    if (!useWebSession(con, session)) {
        return writeErrorPage(con, "這登入Session 已無法使用, 請重新登入.");
    }
    // The object id of the chosen branch, or 0 for the whole chain.
    int32_t branch = wholeNumberParameter(con, "branch");
    const char* fromDate = ofLength(con.get("fromDate"), 8);
    if (fromDate == nullptr) {
        // A single day may also come in as "date". It is read only when fromDate is missing or not
        // 8 characters long, and it may be null, which parseDay refuses.
        fromDate = con.get("date");
    }
    dbDateTime from;
    if (!parseDay(fromDate, from)) {
        // Without a usable first day the page is the query form. This is also how the page opens
        // at first, when only the session is given.
        writeQueryForm(con, session);
        return true;
    }
    const char* toDate = ofLength(con.get("toDate"), 8);
    const char* fromTime = ofLength(con.get("fromTime"), 5);
    const char* toTime = ofLength(con.get("toTime"), 5);
    dbDateTime till = from;
    // Without an end date the summary covers the one day in from, and times sent along are
    // dropped: fromDate=20240305 with fromTime=12:00 still starts at 00:00. The previous and next
    // buttons rely on this, as they send fromDate alone. An end date of 8 characters that is no
    // calendar date leads back to the form instead.
    if (toDate == nullptr) {
        fromTime = nullptr;  // the whole day
        toTime = nullptr;
    } else if (!parseDay(toDate, till)) {
        writeQueryForm(con, session);
        return true;
    }
    if (fromTime != nullptr) {
        setTimeOfDay(from, fromTime);
    }
    // The end of the day is set first, so that it stands when no toTime was given; till is at
    // midnight until here, and the last day would otherwise be left out.
    setTimeOfDay(till, "23:59");
    if (toTime != nullptr) {
        setTimeOfDay(till, toTime);
    }

    // Written only now, because the error pages and the query form above are complete answers of
    // their own.
    writePageHeader(con, "銷售簡報");
    SalesSummary summary = computeSalesSummary(from, till, oid_t(branch));
    std::string branchName = "所有";
    if (branch != 0) {
        quelmCursor<Branch> branches;
        Branch* record = branches.at(dbReference<Branch>(oid_t(branch)));
        // An id without a record gives an empty name; the figures are still shown.
        branchName = record != nullptr ? record->name : "";
    }

    writeText(con, "<CENTER><table class='table table-hover' border=1>");
    writeText(con,
              "<tr bgcolor=#006600><td><font color=#FFFFCC><div align=center>項目</font>"
              "<td><font color=#FFFFCC><div align=center>數據");
    SummaryRows rows(con);
    // The branch name is the one value here that comes from a record as text, so it alone is
    // escaped.
    rows.text("分店", branchName.c_str(), true);
    rows.text("日期", formatDayWithSlashes(from).c_str());
    rows.amount("磅洗總額", summary.laundryAmount);
    rows.count("磅洗單數", summary.laundryLines);
    rows.amount("其他總額", summary.otherAmount);
    rows.count("其他單數", summary.otherLines);
    rows.amount("是日總額", summary.sales);
    rows.amount("是日收取", summary.receivedSameDay);
    rows.amount("新增尚欠", summary.newOwed);
    rows.amount("尚欠已付", summary.owedPaid);
    rows.amount("累計尚欠", summary.totalOwed);
    rows.amount("是日總收", summary.dayReceived());
    rows.amount("現金付款", summary.cash);
    rows.amount("非現金付款", summary.nonCash);
    writeText(con, "</table>");

    // The days before and after by the calendar, so that a day of 23 or 25 hours moves by one day too.
    std::string prev = formatDateYYYYMMDD(dbDateTime(from.year(), from.month(), from.day() - 1, 0, 0, 0));
    std::string next = formatDateYYYYMMDD(dbDateTime(from.year(), from.month(), from.day() + 1, 0, 0, 0));
    // Holds no date, so the first button, which uses it unchanged, leads to the query form. With a
    // fromDate appended it opens that single whole day for the same branch.
    std::string again = "?page=mainPage&branch=" + std::to_string(branch) + "&session=" + std::to_string(session);
    std::string buttons = "<P>" + navigationButton("  ", "重新查詢", again) + "&nbsp;&nbsp;&nbsp;" +
                          navigationButton("  ", prev, again + "&fromDate=" + prev) + "&nbsp;&nbsp;&nbsp;" +
                          navigationButton(" ", next, again + "&fromDate=" + next) + "</CENTER>";
    writeText(con, buttons.c_str());
    return true;
}
