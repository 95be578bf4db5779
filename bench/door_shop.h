// A shop's counters behind one address (its router) working beside a crowd of strangers: on a server program
// started anew for each kind of stranger given by --kinds (none when not given) and each number of logins
// allowed, ADMIN logs in once from 127.0.0.1 and out again, the strangers (--count of them, 1,100 when not
// given, from --addresses) work for 3 s, then --shop=N counters from 127.0.0.1 each go round for --seconds:
// connect, ADMIN's login in one write, and when logged in 5 gets of its own record 0.2 s apart (the first at
// once) and the logout, then at once again on a new connection; a login that did not log in (refused at the
// limit when the server had not yet taken a logout, closed, unanswered) is tried again 0.1 s later. Each step
// waits the timeout at most. Prints a row for
// each kind: the logins made, logged in, refused (at the limit, otherwise), closed without a reply (by a FIN,
// by a reset), with no reply, whose connect did not come through; the requests after a login and those lost
// (closed or no reply); and the logins' times from the connect's start to the reply, of those answered.
#pragma once

#include "bench/door_options.h"

void measureShop(const options& o);
