#include "command_table.h"

#include "download_commands.h"
#include "login_commands.h"
#include "report_command.h"
#include "unknown_name_commands.h"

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
    loggedInOnly<unknownNameCommand>,
    loggedInOnly<unknownNameCommand>,
    loggedInOnly<unknownNameCommand>,
    loggedInOnly<unknownNameCommand>,
    loggedInOnly<unknownListCommand>,
    loggedInOnly<reportCommand>,
    logoutCommand,
};
