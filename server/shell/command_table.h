// The table of protocol command handlers, indexed by the command code.
#pragma once

#include "engine/net/command_server.h"

constexpr int commandCount = 12;

// 0 client program, 1 login, 2 newest backup, 3 and 4 reserved, 5 get, 6 insert, 7 update, 8 delete,
// 9 list, 10 reports, 11 logout (also run whenever a connection ends). Commands 2 and 5 to 10 on a
// connection without a logged-in employee end the connection without a reply. Commands 5 to 10 serve
// what the logged-in employee's rights allow (employee_rights.h); a refused request changes nothing and
// is answered -2 and the refusal's text. A get, delete, list or report request of more than 16 KB ends
// the connection unread, as does a login of more than loginRequestLimit.
extern const QuelmCommandHandler commandHandlers[commandCount];
