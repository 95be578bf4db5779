#include "tables/request_log.h"

// The bytes are listed before the text.
dbFieldDescriptor* QuelmException::describe() {
    return dbFieldList(DECLARE_FIELD(QuelmException, transDate), DECLARE_FIELD(QuelmException, command),
                       DECLARE_FIELD(QuelmException, errBuf), DECLARE_FIELD(QuelmException, errMsg));
}
DECLARE_TABLE(QuelmException, dbBothPrograms);
