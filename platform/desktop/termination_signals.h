// SIGTERM and SIGINT of both programs, turned into a call on the GUI thread from the event loop.
#pragma once

#include <functional>

// From now on each SIGTERM or SIGINT runs the handler on the GUI thread. Needs the Qt application.
void onTerminationSignals(std::function<void()> handler);

// The descriptor that turns readable when a SIGTERM or SIGINT comes (one byte each), for a program that
// waits for one outside the event loop; -1 before onTerminationSignals. A signal whose byte such a waiter
// reads runs no handler.
int terminationSignalDescriptor();
