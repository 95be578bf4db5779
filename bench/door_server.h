// The server program that the door benchmark measures: a new chain in a folder of its own, prepared in this
// process by the server's core, and the program started there as the owner starts it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <memory>
#include <string>

// The program file's bytes that the download sends (random, the same at every call).
std::string programFileBytes(size_t bytes);
// The reply to a download of it: the int32 size, the file's name and its NUL, then the bytes.
std::string programReply(size_t bytes);

// A new chain in the folder: the program listens on the port and allows the logins, has no daily backup to
// make at its start, has four more employees CLERK1 to CLERK4 (password idlePassword), and the program file
// of the given size.
void prepareFolder(const std::string& folder, int port, int logins, size_t programBytes);
const int clerks = 4;
extern const char* const idlePassword;

class serverProgram {
  public:
    // Starts the program in the folder with the limit of open files, its output to program.log there, and
    // waits until it listens on the loopback (of the calling thread's network).
    serverProgram(const std::string& program, const std::string& folder, int port, const rlimit& files);
    ~serverProgram();
    serverProgram(const serverProgram&) = delete;
    serverProgram& operator=(const serverProgram&) = delete;

    bool isListening() const { return listening; }
    // The program has ended (by itself); its status is in endStatus.
    bool ended();
    // SIGTERM, as the owner stops it; SIGKILL when it has not ended after the program's own stop limit and
    // a little more. What ended it, and the seconds it took.
    std::string stop();
    // The files the program has open, -1 when it has ended.
    int openFiles() const;
    // Its output, whole or the end of it.
    std::string log() const;
    std::string logTail() const;

    std::string endStatus;
    double stopSeconds = 0;

  private:
    std::string folder;
    pid_t pid = -1;
    bool stopped = false;
    bool listening = true;
};

// A program started anew for a run, on a port free a moment ago (another when the port was taken by the
// start); throws when it does not listen after three starts.
struct startedServer {
    startedServer(const std::string& program, const std::string& folder, int logins, size_t programBytes,
                  const rlimit& files);
    int port = 0;
    std::unique_ptr<serverProgram> server;
};

// What the program's stop says when it was not clean within 5 s, or that it had ended during the run; empty
// when it stopped clean.
std::string stopNote(serverProgram& server);
