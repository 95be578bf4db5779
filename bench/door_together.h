// Several whole logins of ADMIN at once from one address (a shop's counters behind its router), beside a
// crowd of strangers of each kind given by --kinds (--count of them, 1,100 when not given, from --addresses),
// or beside bursts of silent connections (--bursts, spread over --addresses as the strangers are), or both:
// on a server program started anew for each kind and each number of logins allowed, ADMIN logs in once from
// 127.0.0.1 and out again, the strangers work for 3 s, then --tries times a second apart --together=K
// connections from 127.0.0.1 connect at the same moment, each sends the login in one write and reads its
// reply (a logged-in one logs out). With --bursts, each try begins with a burst of each number, held 3 s, and
// the logins go 0.3 s after it began; the burst is closed before the next try. Prints a row for each kind:
// the logins answered (logged in, refused at the limit or otherwise), closed without a reply (by a FIN, or by a
// reset), with no reply within the timeout, whose connect did not come through; the time from the connect's
// start to the reply of those answered, and to the close of those closed; and the program's open files at the
// most, and how often its output said that an accept failed.
#pragma once

#include "bench/door_options.h"

void measureLoginsTogether(const options& o);
