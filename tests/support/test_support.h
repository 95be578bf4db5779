// Small fixtures shared by the test programs.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// How long a test waits for what must come: a reply, a state, a child's exit, a port, a file, a printed
// job, an answer of the browser, a byte on a line. Five minutes, far beyond what any machine takes for it,
// loaded or under a sanitizer, and well inside CTest's time-out for a test: a test that passes never waits
// it out, and only one whose outcome does not come does. A check that something does not happen waits a
// short time of its own instead, since a slow machine can only make it pass.
constexpr int deadlineMilliseconds = 5 * 60 * 1000;

// A fresh folder under the system's temporary folder (or under `base`), removed with everything in it
// on destruction.
class TempDir {
  public:
    explicit TempDir(const std::string& base = "");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

  private:
    std::string dir;
};

// A child process started with fork() that runs one function and exits with its result; a program
// exec'd there runs as the child. It leads a process group of its own and dies with the test process,
// also when that one crashes. Only async-signal-safe work and the code under test should run in the child.
class ChildProcess {
  public:
    explicit ChildProcess(std::function<int()> body);
    ~ChildProcess();  // kills the child and what is left of its group
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return child; }
    // Waits for the child, up to the deadline; one still running then is killed with its group. Returns
    // its exit code, or 128 + signal when a signal ended it, or -1 when there is no such child to wait for.
    int wait();
    // Waits up to the given milliseconds; true when the child has ended (its status is then kept). With
    // 0, whether it has ended by now.
    bool waitFor(int milliseconds = deadlineMilliseconds);
    void kill(int signal);

  private:
    int child = -1;
    int status = -1;
};

// A TCP port of the loopback interface where nothing listens while the object lives: it is held bound,
// not listening and without address reuse, so that no other socket, of this process or another, can bind
// it meanwhile (held with address reuse, it could be bound by one that reuses addresses too, which could
// then listen there), and a connection to it is refused.
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int number() const { return port; }

  private:
    int fd = -1;
    int port = 0;
};

// For a program that is told its port before it starts and cannot choose one itself: runs the attempt
// with a loopback port that nothing used when it was chosen, and, while the attempt answers that the port
// was taken (another process bound it before the program did), again with another, up to `tries` times.
// False when every port tried was taken. A server that can listen on port 0 and tell the port it got
// does so instead.
bool withAPortNotTaken(const std::function<bool(int port)>& portTaken, int tries = 5);

// The TCP port that the process listens on; 0 while it listens on none. Sockets it shares with this
// process, as a child does those it inherited, do not count.
int listeningPortOf(int pid);
// The process listens on the port, counted as listeningPortOf() counts.
bool listensOn(int pid, int port);

// The connections waiting in the listen queue of the loopback port's listener for their accept; -1 when
// nothing listens there.
int acceptQueueOf(int port);

// Connects the socket to the loopback port, waiting up to the milliseconds for the connection: a listener
// whose queue is full has the system send the connect again for minutes. False, with errno set, when it
// was refused (ECONNREFUSED) or did not come in time (ETIMEDOUT); the socket is then of no further use.
// The socket keeps its blocking mode.
bool connectWithin(int fd, int port, int milliseconds);

// One deadline that every wait of the test running now shares, deadlineMilliseconds from the moment it
// begins (its fixture's SetUp calls beginTestDeadline), so that a test whose server stopped answering fails
// within it, however many replies it waits for.
void beginTestDeadline();
std::chrono::steady_clock::time_point testDeadline();
// What is left of it in milliseconds, 0 once it has passed.
int millisecondsLeft();

// A wait of the running test for a reply or a connection that must come ran out of its deadline: the server
// it waits on has stopped answering. The protocol client's later waits in the same test then give up at once,
// so that such a test waits out one deadline, not one for each of its clients and replies. Cleared as each
// test begins.
bool aWaitRanOut();
void noteThatAWaitRanOut();
void clearWaitsRanOut();

// Waits until the condition holds, testing it every 10 ms for up to the given time; its last result.
bool eventually(const std::function<bool()>& condition, int milliseconds = deadlineMilliseconds);

// The thread of this process sleeps in the kernel: it waits for a lock, an event, a socket or a child.
bool threadSleeps(int tid);

// The error output of this process goes to a file while the object lives; what came so far can be read
// at any time (without a further descriptor), so that a test can wait for a line.
class ErrorOutput {
  public:
    ErrorOutput();
    ~ErrorOutput();
    ErrorOutput(const ErrorOutput&) = delete;
    ErrorOutput& operator=(const ErrorOutput&) = delete;

    std::string text() const;

  private:
    TempDir dir;
    int saved = -1;
    int reader = -1;
};

// One-byte messages between a test and its child processes, over a pipe made before the fork.
class Channel {
  public:
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void send(char c);
    // The next byte, or 0 when none came within the time.
    char receive(int milliseconds = deadlineMilliseconds);

  private:
    int fds[2] = {-1, -1};
};

// Runs the test that is running now once more, alone, in a new process of the test program, and fails it
// with that run's output unless it passed there: for a test that needs a process to itself, run after
// others in one process.
void runInAProcessOfItsOwn();

// The bytes of a file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
// What a shell command writes to its output; its exit status (as system() gives it) in status.
std::string commandOutput(const std::string& command, int* status = nullptr);

// The process's local time zone set to a zone until the scope ends, then set back to what it was, so
// that the next test of the same process counts its days where the test program put them.
class ZoneScope {
  public:
    explicit ZoneScope(const char* zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

  private:
    bool hadZone;
    std::string savedZone;
};

// The programs' clock (platform/wall_clock.h): this process's, and that of every program it starts, is
// one clock that stands still where the test sets it. The test program's main starts it, before any
// thread; every test starts with it on the tests' day.
void startTheClock();
// The clock stands at the local moment, in the time zone the test runs in.
void setClock(int year, int month, int day, int hour, int minute, int second);
// The clock moves on by the seconds.
void moveClock(int seconds);
// 2026-03-18 00:30:00 in Taipei: half an hour into the local day, while in UTC it is still the 17th.
void setClockToTheTestsDay();

}  // namespace testsupport
