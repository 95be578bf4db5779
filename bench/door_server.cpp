/*
 * Prepares a server's folder, starts the real program in it as a child process, and later stops it
 * and reports how it ended. startedServer ties the steps together: it picks a port, has
 * prepareFolder write the settings through an in-process ServerCore, then starts a serverProgram.
 * The core must have closed the database and released its lock before the program starts on the
 * same folder. In serverProgram the flag stopped records that the child has been reaped, and
 * ended(), stop() and the destructor rely on it to leave the pid alone from then on.
 */
#include "bench/door_server.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/door_wire.h"
#include "bench/free_port.h"
#include "engine/core/reference.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"
#include "tables/local_settings.h"
#include "tables/office.h"
#include "tables/setup.h"

const char* const idlePassword = "pw";

// The fixed seed makes the file that prepareFolder writes and the reply that programReply builds
// agree byte for byte.
std::string programFileBytes(size_t bytes) {
    std::mt19937_64 random(20261213);
    // Rounded up to whole 8-byte words, since the loop writes a full word each time: 10 bytes
    // become 16, filled by two words, then cut back to 10. Zero bytes give an empty string.
    std::string file((bytes + 7) / 8 * 8, '\0');
    for (size_t at = 0; at < file.size(); at += 8) {
        const uint64_t word = random();
        memcpy(file.data() + at, &word, 8);
    }
    file.resize(bytes);
    return file;
}

std::string programReply(size_t bytes) {
    std::string reply;
    putInt(reply, int32_t(bytes));
    // sizeof counts the closing NUL, so 17 bytes are appended for a name of 16 characters. The
    // size put before it must fit an int32.
    reply.append("SudoraClient.exe", sizeof "SudoraClient.exe");
    return reply + programFileBytes(bytes);
}

void prepareFolder(const std::string& folder, int port, int logins, size_t programBytes) {
    {
        // The core serves on any free port while it prepares the folder; the port asked for is
        // only written to the settings, for the program to use later.
        ServerCore core(folder, ServerCore::anyFreePort);
        if (!core.start()) {
            throw std::runtime_error("the folder could not be prepared: " + core.failureMessage());
        }
        serverDatabase().lock();
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->port = port;
        setups->maxClient = logins;
        setups.update();
        dbCursor<BackupRecord> backups(dbCursorForUpdate);
        // With no backup record there is nothing to switch off, and update() is not called.
        if (backups.selectAll() > 0) {
            backups->everyday = false;
            backups.update();
        }
        // The first-run test matters because startedServer may prepare the same folder again with
        // another port, and the clerks should not be inserted twice.
        for (int i = 1; core.isFirstRun() && i <= clerks; i++) {
            const std::string id = "CLERK" + std::to_string(i);
            Employee clerk;
            clerk.id = clerk.name = id.c_str();
            clerk.password = idlePassword;
            clerk.permission = clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0x7fffffff;
            clerk.hdsn = 0;
            clerk.productCost = false;
            clerk.messageDate = dbDateTime::current();
            clerk.version = 0;
            // The record's oid is known only once it has been inserted, so it goes in as 0 and is
            // then read back for update and given the oid of its own reference.
            clerk.oid = 0;
            dbReference<Employee> ref = insert(clerk);
            dbCursor<Employee> employees(dbCursorForUpdate);
            employees.at(ref)->oid = int32_t(ref.getOid());
            employees.update();
        }
        // The order counts: the changes are committed, serving ends, the database is closed, and
        // the file lock goes last, so that the program can't take the lock while this process
        // still has the database open.
        serverDatabase().commit();
        core.stopServing();
        serverDatabase().close();
        core.databaseFileLock().release();
    }
    const std::string path = folder + "/SudoraClient.exe";
    std::ofstream out(path, std::ios::binary);
    const std::string file = programFileBytes(programBytes);
    out.write(file.data(), std::streamsize(file.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

namespace {

bool canConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval second{1, 0};
    // On Linux the send timeout also bounds connect(), so a probe that gets no answer gives up
    // after a second. The server sees a successful probe as a connection that closes without
    // sending anything.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    sockaddr_in to = serverAddress(port);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return connected;
}

// stopNote compares the start of this text with "exit 0 after ", so the wording of the exit case
// must stay in step with it.
std::string statusText(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal ") + strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

}  // namespace

serverProgram::serverProgram(const std::string& program, const std::string& folder, int port, const rlimit& files)
    : folder(folder) {
    pid = fork();
    if (pid == 0) {
        // The kernel kills the program when the thread that forked it ends, so it can't outlive
        // the benchmark. That also means this object must be made on a thread that lives as long
        // as the program is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The signals the benchmark waits for in a thread of its own (door_network.h) are the program's again.
        sigset_t none;
        sigemptyset(&none);
        // A signal mask survives exec, so a SIGTERM left blocked would keep the program from
        // seeing the stop request.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Its output first, while the benchmark's files are still open beside it; then none of the benchmark's
        // files, and the program's own limit, not the benchmark's.
        int out = open((folder + "/program.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        // The log stays open as descriptors 1 and 2; its first descriptor goes with the rest.
        close_range(3, ~0u, 0);
        setrlimit(RLIMIT_NOFILE, &files);
        // The folder is entered before the exec, so a relative program path is looked up from
        // there. The parent sees 126 when the folder can't be entered and 127 when the program
        // can't be run; _exit leaves the benchmark's copied output buffers unflushed.
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        execl(program.c_str(), "SudoraServer", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error("cannot start the server program");
    }
    const auto deadline = benchClock::now() + std::chrono::seconds(30);
    while (!canConnect(port)) {
        // ended() has already reaped the child here, so nothing is left behind although a
        // constructor that throws gets no destructor call.
        if (ended()) {
            throw std::runtime_error("the server program ended at its start (" + endStatus + "): " + logTail());
        }
        if (benchClock::now() > deadline) {
            stop();
            // A program that runs but accepts no connection within 30 s is no exception:
            // startedServer reads this flag and tries another port.
            listening = false;
            return;
        }
        std::this_thread::sleep_for(ms(50));
    }
}

serverProgram::~serverProgram() {
    if (!stopped) {
        stop();
    }
}

bool serverProgram::ended() {
    if (stopped) {
        return true;
    }
    int status = 0;
    // Reaping frees the pid for reuse by the system, so stopped is set at once and keeps later
    // calls from waiting for or signalling another process.
    if (waitpid(pid, &status, WNOHANG) == pid) {
        stopped = true;
        endStatus = statusText(status);
        return true;
    }
    return false;
}

std::string serverProgram::stop() {
    if (ended()) {
        return "had ended: " + endStatus;
    }
    const auto asked = benchClock::now();
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        // After SIGKILL the wait may block, since the child can't refuse it. stopSeconds keeps its
        // 0 in this case; the returned text tells what happened.
        if (benchClock::now() - asked > std::chrono::seconds(100)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            stopped = true;
            endStatus = "killed: no end 100 s after SIGTERM";
            return endStatus;
        }
        std::this_thread::sleep_for(ms(20));
    }
    stopped = true;
    // endStatus holds just the status, while the returned text adds the time, as in "exit 0 after
    // 1.2 s". The 20 ms poll limits how fine that time is.
    endStatus = statusText(status);
    stopSeconds = std::chrono::duration<double>(benchClock::now() - asked).count();
    char text[64];
    snprintf(text, sizeof text, " after %.1f s", stopSeconds);
    return endStatus + text;
}

int serverProgram::openFiles() const {
    if (stopped) {
        return -1;
    }
    std::error_code error;
    std::filesystem::directory_iterator files("/proc/" + std::to_string(pid) + "/fd", error);
    if (error) {
        return -1;
    }
    int count = 0;
    // Descriptors can vanish during the walk; increment with an error code then ends the loop
    // instead of throwing.
    for (auto it = begin(files); it != end(files); it.increment(error)) {
        count++;
    }
    return count;
}

// May be called while the program runs and gives what it has written so far; a log that can't be
// opened reads as empty.
std::string serverProgram::log() const {
    std::ifstream in(folder + "/program.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string serverProgram::logTail() const {
    const std::string text = log();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

startedServer::startedServer(const std::string& program, const std::string& folder, int logins, size_t programBytes,
                             const rlimit& files) {
    // A port free a moment ago may be another process's by the program's start: another then.
    for (int tries = 1; !server || !server->isListening(); tries++) {
        // Tested before the reset below, while the third program's log can still be read for the
        // message.
        if (tries > 3) {
            throw std::runtime_error("the server program did not listen: " + server->logTail());
        }
        server.reset();
        port = freePort();
        prepareFolder(folder, port, logins, programBytes);
        server = std::make_unique<serverProgram>(program, folder, port, files);
    }
}

std::string stopNote(serverProgram& server) {
    // Asked before stop(), which would otherwise hide that the program ended by itself. For the
    // same reason a second call on one server reports an end during the run.
    if (server.ended()) {
        const std::string note = "the server ended during the run (" + server.endStatus + ")";
        std::fprintf(stderr, "%s; its output ends:\n%s\n", note.c_str(), server.logTail().c_str());
        return note;
    }
    const std::string stopped = server.stop();
    // rfind from position 0 tests the prefix. "exit 0 after 0.4 s" gives an empty note, "exit 0
    // after 7.2 s" is reported for its time, and a program that ended just before the signal is
    // reported because its text begins with "had ended".
    if (stopped.rfind("exit 0 after ", 0) != 0 || server.stopSeconds > 5) {
        return "stop: " + stopped;
    }
    return "";
}
