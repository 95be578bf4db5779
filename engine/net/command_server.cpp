/*
 * Runs the request loop of one connection: wait for a command code, call the handler at that index
 * of the table, commit, send the reply, and start again. The handler's bool decides whether the
 * loop goes on, and an exception undoes the command and ends the connection. Whether user data is
 * set on the connection separates clients with a session from strangers, which choose deadlines,
 * buffer sizes and the way of closing. A stranger may leave the loop with its connection still
 * open, handed back to wait outside the slots; serve is then entered again for it, so its deadline
 * lives in the client state.
 */
#include "engine/net/command_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "engine/core/database.h"
#include "engine/net/internal/connection_queue_impl.h"
#include "engine/net/socket.h"
#include "engine/query/work_budget.h"

namespace {

// The clock's epoch stands for "no deadline", so a plain `{}` passed to setReadDeadline also
// clears the limit.
const std::chrono::steady_clock::time_point clientDeadlineUnset{};

// The work of a command is wanted while its client is there to take the reply.
bool clientStillThere(void* con) { return !static_cast<WWWconnection*>(con)->peerHasClosed(); }

}  // namespace

// Only the pointers are kept: the database and the handler table must outlive this object, and
// nCommands must be at least 1, since the last entry ends sessions.
QuelmServerApi::QuelmServerApi(dbDatabase* db, int nCommands, const QuelmCommandHandler* handlers)
    : db(db), handlers(handlers), nCommands(nCommands) {}

void QuelmServerApi::prepareWaiting(int fd) const {
    const int sending = strangerSendBuffer;
    const int receiving = strangerReceiveBuffer;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sending, sizeof sending);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiving, sizeof receiving);
}

void QuelmServerApi::dropSocket(WWWconnection& con, WWWconnection::closing how) {
    con.closeSocket(how);
    con.endRequest();
    con.releaseLargeBuffers();
}

WWWconnection::closing QuelmServerApi::endedWaiting(WWWconnection& con) const {
    return con.wasShutForRoom() || (roomForNewClients && con.getUserData() == nullptr)
               ? WWWconnection::closing::resetting
               : WWWconnection::closing::atOnce;
}

// An error from the handler or the commit leaves this method. Inside serve it then reaches
// endSessionSafely, so the last handler must bear being called twice for one connection.
void QuelmServerApi::endSession(WWWconnection& con, bool commit) {
    handlers[nCommands - 1](con);
    if (db->isOpen()) {
        if (commit) {
            db->commit();
        } else {
            db->rollback();
        }
    }
}

void QuelmServerApi::endSessionSafely(WWWconnection& con) {
    try {
        handlers[nCommands - 1](con);
    } catch (...) {
    }
    // A separate try block, so that a handler that throws does not keep the rollback from running.
    try {
        if (db->isOpen()) {
            db->rollback();
        }
    } catch (...) {
    }
}

// The first rollback clears the failed command's work, so the commit stores only what the log
// wrote. The command is -1 when the failure came before a code was received.
void QuelmServerApi::recordFailure(int32_t command, const WWWconnection& con) {
    if (!db->isOpen()) {
        return;
    }
    try {
        db->rollback();
        if (logFailure != nullptr) {
            db->lock();
            logFailure(command, con);
            db->commit();
        }
    } catch (...) {
        try {
            db->rollback();
        } catch (...) {
        }
    }
}

bool QuelmServerApi::serve(WWWconnection& con) {
    int32_t code = -1;
    // Clients without a session wait outside the slots between their requests, and their replies do not
    // wait for them to read.
    const bool outside = roomForNewClients;
    clientState& client = con.client();
    // Set once per client: a stranger that returns after being handed back keeps its first
    // deadline and gains no time by sending more requests.
    if (sessionStartWait >= 0 && con.getUserData() == nullptr && client.sessionDeadline == clientDeadlineUnset) {
        client.sessionDeadline = std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(int64_t(sessionStartWait) * socket_t::secondLength());
    }
    con.setReadDeadline(con.getUserData() == nullptr ? client.sessionDeadline : clientDeadlineUnset);
    con.setCodesWithoutBody(codesWithoutBody);
    // The counter program receives no longer message.
    con.setReplyLimit(size_t(WWWconnection::maxMessageLength));
    try {
        con.setPeer(con.getSocket()->getPeerName().c_str());
        for (bool first = true;; first = false) {
            con.reset();
            // Otherwise a failure while waiting would be recorded under the previous command's
            // code.
            code = -1;
            if (con.isInputShut()) {
                // The server stops: the session ends after the command it has served.
                endSession(con, true);
                dropSocket(con);
                return true;
            }
            // The first pass is exempt, or a client brought in with a request would be handed back
            // unserved. The session is not ended and the socket stays open.
            if (outside && !first && con.getUserData() == nullptr) {
                con.handBack();
                return true;
            }
            if (outside && con.getUserData() == nullptr && con.peerHasClosed()) {
                // Gone with its request unread: nobody takes the reply.
                endSession(con, true);
                dropSocket(con, WWWconnection::closing::resetting);
                return true;
            }
            int wait = commandWait;
            if (con.getReadDeadline() != clientDeadlineUnset) {
                if (con.getUserData() != nullptr) {
                    con.setReadDeadline({});  // the session has started
                } else {
                    // The shorter limit wins: with 12 left until the deadline and a commandWait of
                    // 60, the wait is 12. A commandWait of -1 means no limit and must stay out of
                    // the minimum, which would pick it.
                    wait = con.readWait();
                    if (wait < 0) {
                        endSession(con, true);
                        dropSocket(con, WWWconnection::closing::resetting);
                        return true;
                    }
                    if (commandWait >= 0) {
                        wait = std::min(wait, commandWait);
                    }
                }
            }
            int32_t word;
            if (!con.receiveCode(word, wait)) {
                // Chosen before endSession, whose handler may change the user data that the choice
                // reads.
                const WWWconnection::closing how = endedWaiting(con);
                endSession(con, true);
                dropSocket(con, how);
                return true;
            }
            code = word;
            // Guards the table index: with 10 commands, codes 0 to 9 pass, while 10 or -1 end the
            // connection.
            if (code < 0 || code >= nCommands) {
                endSession(con, false);
                dropSocket(con, WWWconnection::closing::atOnce);
                return true;
            }
            if (!db->isOpen()) {
                dropSocket(con);
                return true;
            }
            con.setWaitForReader(!outside || con.getUserData() != nullptr);
            // Taken before the handler runs, since a login sets the user data; the comparison
            // afterwards shows that the session began with this command.
            const bool stranger = con.getUserData() == nullptr;
            bool keep;
            // Read once, so a setWorkBudget from another thread counts from the next command. The
            // budget object must live across the handler call, hence the call in both branches.
            if (int64_t steps = workBudget; steps > 0) {
                dbWorkBudget budget(steps, clientStillThere, &con);
                keep = handlers[code](con);
            } else {
                keep = handlers[code](con);
            }
            if (con.isBroken()) {
                // The request did not arrive whole: nothing of it is kept.
                db->rollback();
                const WWWconnection::closing how =
                    con.wasShutForRoom() ? WWWconnection::closing::resetting : WWWconnection::closing::lingering;
                endSession(con, false);
                dropSocket(con, how);
                return true;
            }
            // Commits before the flush, so a failed commit goes to the catch blocks and skips the
            // flush below.
            db->commit();
            // Served once its reply leaves: a client that has read the reply finds its connection waiting.
            con.endRequest();
            if (con.getUserData() != nullptr) {
                con.setWaitForReader(true);  // a login's reply waits for the employee to read it
                if (stranger && outside) {
                    const int size = sessionSocketBuffer;
                    setsockopt(con.getSocket()->getHandle(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
                    setsockopt(con.getSocket()->getHandle(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
                }
            }
            con.flushMessage();
            con.releaseLargeBuffers();
            if (con.isBroken()) {
                // The command is already committed here; a reply that could not be sent does not
                // undo it.
                endSession(con, true);
                dropSocket(con);
                return true;
            }
            if (!keep) {
                if (!client.tail.empty()) {
                    // The connection ends once the rest of its reply has gone out.
                    client.closeAfterReply = true;
                    con.handBack();
                    return true;
                }
                // The command's work is committed by now, so the rollback in endSessionSafely
                // discards only what the session-end handler does.
                break;
            }
        }
    } catch (const dbException& e) {
        if (reportError != nullptr) {
            reportError(e);
        }
        recordFailure(code, con);
    } catch (...) {
        recordFailure(code, con);
    }
    endSessionSafely(con);
    dropSocket(con);
    return true;
}

// Instantiates the queue's members here, where the included implementation header is visible, for
// the base class of QuelmQueueManager.
template class connectionQueue<QuelmServerApi, readyOrder::lastAcceptedFirst>;
