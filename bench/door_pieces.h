// ADMIN's login from a slow line beside bursts of strangers, tries one after another on a server program
// started anew for each way and each number of logins allowed:
//   pieces         the login (its code, length and body) in 4 pieces 0.5 s apart from the connect on, and
//                  0.3 s after the connect a burst of 1,030 silent connections held for 2.5 s;
//   pieces-bursts  the same with a burst every second from 0.3 s on, for as long as the try lasts;
//   whole          the login in one piece 0.3 s after the connect, as the burst begins.
// A try ends at the login's reply, the connection's close, or the timeout; its bursts are closed before the
// next try begins. Prints a row for each way: the logins answered (logged in, refused), closed without a
// reply, with no reply, and those whose connect did not come through.
#pragma once

#include "bench/door_options.h"

void measureLoginsInPieces(const options& o);
