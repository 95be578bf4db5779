// Entry of a select: compile the query, take the lock, put the cursor on the thread's list, run the plan.
#include "engine/query/cursor.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/plan.h"
#include "engine/query/query.h"

// Each thread compiles with its own compiler.
static dbConditionCompiler& threadCompiler() {
    static thread_local dbConditionCompiler compiler;
    return compiler;
}

void dbAnyCursor::runQuery(dbQuery& query) {
    dbAssert(database->isOpen() && database->getThreadContext() != nullptr);
    dbResetPlanTrace();
    {
        dbCriticalSection cs(query.mutex);
        if ((!query.compiled() || query.table != table) && !threadCompiler().compile(table, query)) {
            return;  // the error is reported; nothing is selected
        }
    }
    if (!database->beginTransaction(type == dbCursorForUpdate ? dbDatabase::lockExclusive : dbDatabase::lockShared)) {
        return;
    }
    linkToThread();
    dbExecutePlan(database, this, query);
}

void dbAnyCursor::takeWholeTable() {
    dbAssert(database->isOpen());
    if (!database->beginTransaction(type == dbCursorForUpdate ? dbDatabase::lockExclusive : dbDatabase::lockShared)) {
        return;
    }
    linkToThread();
    const dbTable* tableRecord = reinterpret_cast<const dbTable*>(database->getRow(table->tableOid));
    wholeTable = true;
    firstOid = tableRecord->firstRow;
    lastOid = tableRecord->lastRow;
    selection.count = tableRecord->nRows;
}
