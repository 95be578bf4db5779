#include "server/shell/command_table.h"

#include "server/commands/record_commands.h"
#include "server/core/login_commands.h"
#include "server/reports/report_command.h"
#include "server/shell/download_commands.h"

namespace {

// Serves the command only for a logged-in employee; otherwise the connection ends.
template <QuelmCommandHandler handler>
bool loggedInOnly(WWWconnection& con) {
    return isLoggedIn(con) && handler(con);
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
