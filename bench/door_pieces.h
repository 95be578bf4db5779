// ADMIN's login from a slow line beside bursts of strangers, or beside a crowd of strangers of a kind, tries
// one after another on a server program started anew for each way, each kind and each number of logins
// allowed:
//   pieces         the login (its code, length and body) in 4 pieces 0.5 s apart from the connect on, and
//                  without strangers 0.3 s after the connect a burst of 1,030 silent connections held for
//                  2.5 s;
//   pieces-bursts  the same with a burst every second from 0.3 s on, for as long as the try lasts (never
//                  beside strangers);
//   whole-late     the login in one piece 0.3 s after the connect (as the burst begins);
//   whole          the login in one piece as soon as the connect has come through.
// A crowd (--count strangers of the kind, 1,100 when not given, from --addresses) comes after ADMIN has
// logged in once from its counter's 127.0.0.1, as in the door's table, and works for 3 s before the first
// try and until the last has ended. A try ends at the login's reply, the connection's close, or the timeout
// after its last byte was due; its bursts are closed before the next try begins, a second later. Prints a
// row for each way: the logins answered (logged in, refused), closed without a reply (by a FIN, or by a
// reset), with no reply, those whose connect did not come through, the time from the moment the last byte
// was due (the connect's start for a login whole at once) to the reply, and the connect's time.
#pragma once

#include "bench/door_options.h"

void measureLoginsInPieces(const options& o);
