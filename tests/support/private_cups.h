// A print scheduler of the test's own: cupsd on a socket in a temporary folder, with raw queues whose jobs
// are captured as files. Starting it points this process (and its children) at it through CUPS_SERVER, so
// the code under test finds its queues as the system's printers.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testsupport {

class PrivateCups {
  public:
    // The scheduler of this test process, started on first use and stopped at exit.
    static PrivateCups& instance();
    ~PrivateCups();
    // Removes the queues added so far and the jobs they captured, when the scheduler runs; every test
    // program does so after each test, so that a test finds none of the queues of the tests before it.
    static void removeQueues();

    // Adds an enabled raw queue; with makeDefault it becomes the current printer.
    void addCaptureQueue(const std::string& name, bool makeDefault = false);
    // Stops a queue from taking jobs.
    void rejectJobs(const std::string& name);
    // The jobs the queue's device has received, oldest first; waits up to waitMs for `expected` of them
    // (a short waitMs where no further job should come).
    std::vector<std::string> capturedJobs(const std::string& name, size_t expected = 1,
                                          int waitMs = deadlineMilliseconds);
    // The options the queue's device received with each job captured so far, oldest first, as the
    // scheduler passes them ("media=... orientation-requested=4 ...").
    std::vector<std::string> capturedOptions(const std::string& name);

  private:
    PrivateCups();
    // The files of the captured jobs, by the prefix of their names before the job's number.
    std::vector<std::string> captured(const std::string& name, const std::string& prefix, size_t expected, int waitMs);
    void run(const std::vector<std::string>& command);

    TempDir dir;
    std::unique_ptr<ChildProcess> daemon;
    std::set<std::string> queues;
    static PrivateCups* running;
};

}  // namespace testsupport
