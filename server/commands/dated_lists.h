// The date-ranged lists: their requests (from date, to date, the counter program's condition text, the
// offset of the page) and their query: the records of the period that the condition keeps, newest first.
#pragma once

#include <cstdint>
#include <type_traits>

#include "server/commands/list_frame.h"
#include "server/core/report_support.h"
#include "server/core/request_reading.h"
#include "tables/datetime.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"

struct DatedListRequest {
    ReportPeriod period;
    const char* condition = "";
    int32_t offset = 0;
    int32_t branch = 0;  // the one branch listed, 0 for every branch
};

// The lists whose windows show an employee of one branch the records of that branch alone: orders,
// collections, cash entries, expenses and goods-in notes. The server lists no others to him.
template <class T>
constexpr bool listedForOwnBranch = std::is_same_v<T, SO> || std::is_same_v<T, RO> || std::is_same_v<T, Cash> ||
                                    std::is_same_v<T, Expense> || std::is_same_v<T, PO>;

// The two dates and the condition over T; the offset is left to read.
template <class T>
DatedListRequest readPeriodAndCondition(WWWconnection& con) {
    DatedListRequest request;
    request.period.from = dbDateTime(readRequiredInt4(con));
    request.period.to = dbDateTime(readRequiredInt4(con));
    request.condition = readRequiredCondition<T>(con);
    if constexpr (listedForOwnBranch<T>) {
        request.branch = branchWorkedFor(con);
    }
    return request;
}

template <class T>
DatedListRequest readDatedListRequest(WWWconnection& con) {
    DatedListRequest request = readPeriodAndCondition<T>(con);
    request.offset = readRequiredInt4(con);
    return request;
}

// The counter program writes the condition in the query language, starting with an and-clause; it goes
// into the query as one term after the period (and the branch of a list of one branch), and one that does
// not compile selects nothing.
class DatedListQuery : public PeriodQuery {
  public:
    explicit DatedListQuery(const DatedListRequest& request) : PeriodQuery("transDate", request.period) {
        if (request.branch != 0) {
            whereOid(" and branch=", request.branch);
        }
        whereRequested(request.condition).newestFirst();
    }
};

// The page of the request over T; see appendPagedList.
template <class T, class WriteRow, class BeforeRows>
void appendDatedList(WWWconnection& con, const DatedListRequest& request, WriteRow writeRow, BeforeRows beforeRows) {
    DatedListQuery query(request);
    appendPagedList<T>(con, query, request.offset, writeRow, beforeRows);
}

template <class T, class WriteRow>
void appendDatedList(WWWconnection& con, const DatedListRequest& request, WriteRow writeRow) {
    DatedListQuery query(request);
    appendPagedList<T>(con, query, request.offset, writeRow);
}
