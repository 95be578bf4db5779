// Entry of a select: compile the query, take the lock, put the cursor on the thread's list, run the plan.
#include "compiler.h"
#include "cursor.h"
#include "plan.h"
#include "query.h"

// Each thread compiles with its own compiler.
static dbConditionCompiler& threadCompiler() {
    static thread_local dbConditionCompiler compiler;
    return compiler;
}

void dbDatabase::select(dbAnyCursor* cursor, dbQuery& query) {
    dbAssert(isOpen() && threadContext.get() != nullptr);
    dbResetPlanTrace();
    {
        dbCriticalSection cs(query.mutex);
        if ((!query.compiled() || query.table != cursor->table) && !threadCompiler().compile(cursor->table, query)) {
            return;  // the error is reported; nothing is selected
        }
    }
    if (!beginTransaction(cursor->type == dbCursorForUpdate ? lockExclusive : lockShared)) {
        return;
    }
    cursor->linkToThread();
    dbExecutePlan(this, cursor, query);
}

void dbDatabase::selectAll(dbAnyCursor* cursor) {
    dbAssert(isOpen());
    if (!beginTransaction(cursor->type == dbCursorForUpdate ? lockExclusive : lockShared)) {
        return;
    }
    cursor->linkToThread();
    const dbTable* table = reinterpret_cast<const dbTable*>(getRow(cursor->table->tableOid));
    cursor->wholeTable = true;
    cursor->firstOid = table->firstRow;
    cursor->lastOid = table->lastRow;
    cursor->selection.count = table->nRows;
}
