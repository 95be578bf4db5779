#include "server/shell/command_table.h"

#include "engine/query/query.h"
#include "server/commands/record_commands.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/server_database.h"
#include "server/reports/report_command.h"
#include "server/shell/download_commands.h"

namespace {

// Serves the command only for a logged-in employee who may still log in; otherwise the connection ends.
// A refused request is rolled back and answered with its refusal.
template <QuelmCommandHandler handler>
bool loggedInOnly(WWWconnection& con) {
    if (!isLoggedIn(con)) {
        return false;
    }
    try {
        return handler(con);
    } catch (const RefusedRequest& refusal) {
        refusal.reply(con);
    } catch (const dbQueryRefused&) {
        RefusedRequest(refusedConditionText).reply(con);
    } catch (const EndedSession&) {
        serverDatabase().rollback();
        con.replaceMessage("", 0);
        return false;
    }
    return true;
}

// Codes that no counter program sends end the connection.
bool reservedCommand(WWWconnection&) { return false; }

}  // namespace

const QuelmCommandHandler commandHandlers[commandCount] = {
    sendClientProgramCommand,
    loginCommand,
    loggedInOnly<sendLatestBackupCommand>,
    reservedCommand,
    reservedCommand,
    loggedInOnly<getRecordCommand>,
    loggedInOnly<insertRecordCommand>,
    loggedInOnly<updateRecordCommand>,
    loggedInOnly<deleteRecordCommand>,
    loggedInOnly<listRecordsCommand>,
    loggedInOnly<reportCommand>,
    logoutCommand,
};
