// A customer's statement in the detail window: the orders that moved the customer's points, stored value
// or what is owed, each with the amount right after it, the last with the amount the customer has now.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/shell_windows.h"

// Asks the server for the customer's orders of the kind and shows them when there are any; present is
// the customer's amount as the calling form shows it.
void showCustomerStatement(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& name,
                           TCustomerStatementKind kind, const std::string& present);
