// Small fixtures shared by the test programs.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }

  private:
    std::string dir;
};

// A child process started with fork() that runs one function and exits with its result.
// Only async-signal-safe work and the code under test should run in the child.
class ChildProcess {
  public:
    explicit ChildProcess(std::function<int()> body);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return child; }
    // Waits for the child; returns its exit code, or 128 + signal when a signal ended it.
    int wait();
    // Waits up to the given milliseconds; true when the child has ended (its status is then kept).
    bool waitFor(int milliseconds);
    void kill(int signal);

  private:
    int child = -1;
    int status = -1;
};

// A TCP port on the loopback interface that was free a moment ago.
int freePort();

}  // namespace testsupport
