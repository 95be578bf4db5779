// The date-ranged lists: their requests (from date, to date, the counter program's condition text, the
// offset of the page) and their query: the records of the period that the condition keeps, newest first.
#pragma once

#include <cstdint>

#include "server/commands/list_frame.h"
#include "server/core/report_support.h"
#include "server/core/request_reading.h"
#include "tables/datetime.h"

struct DatedListRequest {
    ReportPeriod period;
    const char* condition = "";
    int32_t offset = 0;
    // The branch the records belong to; 0: any.
    int32_t branch = 0;
};

// The two dates and the condition over T; the offset is left to read.
template <class T>
DatedListRequest readPeriodAndCondition(WWWconnection& con) {
    DatedListRequest request;
    request.period.from = dbDateTime(readRequiredInt4(con));
    request.period.to = dbDateTime(readRequiredInt4(con));
    request.condition = readRequiredCondition<T>(con);
    return request;
}

template <class T>
DatedListRequest readDatedListRequest(WWWconnection& con) {
    DatedListRequest request = readPeriodAndCondition<T>(con);
    request.offset = readRequiredInt4(con);
    return request;
}

// The counter program writes the condition in the query language, starting with an and-clause; it goes
// into the query as one term after the period and the branch, and one that does not compile selects
// nothing.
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
