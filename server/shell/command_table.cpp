#include "command_table.h"

#include "download_commands.h"
#include "employee_rights.h"
#include "login_commands.h"
#include "query.h"
#include "record_commands.h"
#include "report_command.h"

namespace {

// Serves the command only for a logged-in employee; otherwise the connection ends. A refused request
// is rolled back and answered with its refusal.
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
