#include "server/shell/command_table.h"

#include <optional>

#include "engine/query/query.h"
#include "engine/query/work_budget.h"
#include "server/commands/record_commands.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/server_database.h"
#include "server/core/serving_core.h"
#include "server/core/text_limits.h"
#include "server/reports/report_command.h"
#include "server/shell/download_commands.h"

namespace {

// The longest request of a get, delete, list or report: a name, a few numbers and a condition of at most
// maxConditionLength bytes or a few texts. Inserts and updates carry whole records, photos among them.
const int32_t shortRequestLimit = 16384;
const int32_t recordRequestLimit = WWWconnection::maxMessageLength;

// Serves the command only for a logged-in employee who may still log in; otherwise the connection ends.
// The command waits first while the employee's requests pause for work refused before, and its work under
// the lock counts toward the pauses (work_pauses.h). A request longer than the limit ends the connection
// before it is read. A refused request is rolled back and answered with its refusal. However the command
// ends, stored or refused, the request ends with the pauses once (WorkPauses::Request), before the
// refusal it threw rolls back: a request that counts toward the pause (a document longer than the
// windows make) counts whether it is stored or refused.
template <QuelmCommandHandler handler, int32_t requestLimit>
bool loggedInOnly(WWWconnection& con) {
    if (!isLoggedIn(con)) {
        return false;
    }
    WorkPauses& pauses = ServingCore::current()->workPauses();
    const int32_t employee = loggedInEmployee(con);
    pauses.waitTurn(employee, [&con] { return con.clientGone(); });
    con.setMessageLimit(requestLimit);
    WorkPauses::Request request(pauses, employee);
    std::optional<RefusedRequest> refusal;
    bool refusedForWork = false;
    try {
        return handler(con);
    } catch (const RefusedRequest& refused) {
        refusal = refused;
    } catch (const dbWorkRefused&) {
        refusal.emplace(refusedConditionText);
        refusedForWork = true;
    } catch (const dbReplyTooLong&) {
        refusal.emplace(refusedTextText);
        refusedForWork = true;
    } catch (const dbQueryRefused&) {
        refusal.emplace(refusedConditionText);
    } catch (const EndedSession&) {
    }
    request.end(refusedForWork);
    if (!refusal) {
        // The session ended: no reply.
        serverDatabase().rollback();
        con.replaceMessage("", 0);
        return false;
    }
    refusal->reply(con);
    return true;
}

// Codes that no counter program sends end the connection.
bool reservedCommand(WWWconnection&) { return false; }

}  // namespace

const QuelmCommandHandler commandHandlers[commandCount] = {
    sendClientProgramCommand,
    loginCommand,
    loggedInOnly<sendLatestBackupCommand, 0>,
    reservedCommand,
    reservedCommand,
    loggedInOnly<getRecordCommand, shortRequestLimit>,
    loggedInOnly<insertRecordCommand, recordRequestLimit>,
    loggedInOnly<updateRecordCommand, recordRequestLimit>,
    loggedInOnly<deleteRecordCommand, shortRequestLimit>,
    loggedInOnly<listRecordsCommand, shortRequestLimit>,
    loggedInOnly<reportCommand, shortRequestLimit>,
    logoutCommand,
};
