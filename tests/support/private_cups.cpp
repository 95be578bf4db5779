/*
 * Runs a cupsd whose configuration, spool and logs lie in a temporary folder, and reads back the
 * jobs printed to it. A queue's device address names its folder under jobs; the capture script,
 * run by cupsd as the backend, writes each job there, and captured() polls that folder until
 * enough jobs are complete. The constructor writes folders and configuration, then sets the
 * environment, then starts the daemon and waits for its socket. The queues set remembers what
 * removeQueues() has to take away between tests.
 */
#include "tests/support/private_cups.h"

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// The stream is a temporary, so the text is written and the file closed before chmod. The mode is
// set explicitly because the umask would otherwise narrow it.
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

bool acceptsConnections(const std::string& socketPath) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the last byte is left alone, so the path stays NUL-terminated; a
    // longer path is cut.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// The command (looked up on the path) as a child that dies with the test process.
std::unique_ptr<ChildProcess> spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The callback refers to argv, which ends with this function, so it has to run before the
    // constructor of ChildProcess returns. execvp returns only on failure; 127 is the shell's code
    // for a command not found.
    return std::make_unique<ChildProcess>([&argv] {
        execvp(argv[0], argv.data());
        return 127;
    });
}

// Receives a raw job: "capture:<folder>" gets the job's bytes as the file named by the job's number, and
// the job's options beside it as ".options-<number>".
const char* captureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Job capture"'; exit 0; fi
folder=${DEVICE_URI#capture:}
printf '%s' "$5" > "$folder/.options-$1"
cat ${6:+"$6"} > "$folder/.$1" && mv "$folder/.$1" "$folder/$1"
)";

}  // namespace

// Null until instance() has succeeded, so that removeQueues() can tell that there is nothing to
// clean without starting a scheduler.
PrivateCups* PrivateCups::running = nullptr;

// The scheduler is built on the first call. If its constructor throws, running stays null and the
// next call tries again.
PrivateCups& PrivateCups::instance() {
    static PrivateCups cups;
    running = &cups;
    return cups;
}

void PrivateCups::removeQueues() {
    if (running == nullptr) {
        return;
    }
    for (const std::string& name : running->queues) {
        spawn({"lpadmin", "-x", name})->wait();  // a queue left behind fails the next test that names it
        // The folder goes after its queue, so that no new job is sent to a folder that is gone.
        std::filesystem::remove_all(running->dir.file("jobs/" + name));
    }
    running->queues.clear();
}

PrivateCups::PrivateCups() {
    namespace fs = std::filesystem;
    // ServerBin will point to "bin", so cupsd finds its helpers and backends there instead of in
    // the system's folder.
    for (const char* sub : {"etc", "bin/backend", "bin/filter", "spool", "tmp", "cache", "state", "log", "jobs"}) {
        fs::create_directories(dir.file(sub));
    }
    // The scheduler's own helper programs are still the installed ones, linked into the private
    // tree.
    for (const char* sub : {"daemon", "notifier"}) {
        fs::create_symlink(std::string("/usr/lib/cups/") + sub, dir.file(std::string("bin/") + sub));
    }
    // A cupsd that runs as root starts a backend closed to group and others as root too, and
    // otherwise as an unprivileged user, which might not be able to write into the jobs folder.
    writeFile(dir.file("bin/backend/capture"), captureBackend, 0700);
    const std::string socketPath = dir.file("cups.sock");
    // No request needs a login, so the lpadmin calls below work without a password prompt.
    writeFile(dir.file("etc/cupsd.conf"),
              "Listen " + socketPath + "\n"
              "LogLevel warn\n"
              "Browsing No\n"
              "WebInterface No\n"
              "DefaultAuthType None\n"
              "JobRetryLimit 0\n"
              "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
              "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n");
    writeFile(dir.file("etc/cups-files.conf"),
              "ServerRoot " + dir.file("etc") + "\n"
              "ServerBin " + dir.file("bin") + "\n"
              "RequestRoot " + dir.file("spool") + "\n"
              "TempDir " + dir.file("tmp") + "\n"
              "CacheDir " + dir.file("cache") + "\n"
              "StateDir " + dir.file("state") + "\n"
              "ErrorLog " + dir.file("log/error_log") + "\n"
              "AccessLog " + dir.file("log/access_log") + "\n"
              "PageLog " + dir.file("log/page_log") + "\n"
              "SystemGroup root\n"
              "Sandboxing Relaxed\n");
    // Set before any child is started, since lpadmin and the programs under test take the
    // scheduler's address from their inherited environment.
    setenv("CUPS_SERVER", socketPath.c_str(), 1);
    cupsSetServer(socketPath.c_str());  // for this process too, which may have asked another one before
    // Either variable would override the default queue that addCaptureQueue() sets with
    // makeDefault.
    unsetenv("PRINTER");
    unsetenv("LPDEST");
    // With -f cupsd stays in the foreground and remains this process's child, so the destructor
    // can signal it and wait for it.
    daemon = spawn({"/usr/sbin/cupsd", "-f", "-c", dir.file("etc/cupsd.conf"), "-s", dir.file("etc/cups-files.conf")});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMilliseconds);
    while (!acceptsConnections(socketPath)) {
        // A daemon that has already ended, for example over a faulty configuration, is reported at
        // once instead of at the deadline.
        if (std::chrono::steady_clock::now() > deadline || daemon->waitFor(0)) {
            throw std::runtime_error("cupsd did not start; see " + dir.file("log/error_log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

PrivateCups::~PrivateCups() {
    // From here on removeQueues() does nothing, as there is no scheduler left to ask.
    running = nullptr;
    // On a loaded machine the daemon can miss a stop and wait on for its next event: it is asked again every
    // second until it has ended. One that has not within the deadline is killed with its process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMilliseconds);
    do {
        daemon->kill(SIGTERM);
    } while (!daemon->waitFor(1000) && std::chrono::steady_clock::now() < deadline);
}

void PrivateCups::run(const std::vector<std::string>& command) {
    if (spawn(command)->wait() != 0) throw std::runtime_error(command[0] + " failed");
}

void PrivateCups::addCaptureQueue(const std::string& name, bool makeDefault) {
    std::filesystem::create_directories(dir.file("jobs/" + name));
    // The part before the colon selects the backend script, which strips it to get the folder. The
    // folder is created first, so it is there for the first job. After -p, -E enables the queue
    // and lets it accept jobs; before -p it would ask for encryption.
    run({"lpadmin", "-p", name, "-E", "-v", "capture:" + dir.file("jobs/" + name)});
    // Noted before the default is set, so the queue is removed later even if that step fails.
    queues.insert(name);
    if (makeDefault) run({"lpadmin", "-d", name});
}

void PrivateCups::rejectJobs(const std::string& name) {
    run({"cupsreject", name});
}

std::vector<std::string> PrivateCups::capturedJobs(const std::string& name, size_t expected, int waitMs) {
    return captured(name, "", expected, waitMs);
}

std::vector<std::string> PrivateCups::capturedOptions(const std::string& name) {
    // With 0 expected the first look at the folder is enough: the options of the jobs that are
    // complete by now are returned without waiting.
    return captured(name, ".options-", 0, 0);
}

std::vector<std::string> PrivateCups::captured(const std::string& name, const std::string& prefix, size_t expected,
                                               int waitMs) {
    namespace fs = std::filesystem;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        std::vector<int> numbers;
        for (const auto& entry : fs::directory_iterator(dir.file("jobs/" + name))) {
            std::string file = entry.path().filename().string();
            // Names with a dot are options or jobs still being written. The script writes job 12
            // to ".12" and renames it to "12" at the end, so a visible file is complete and its
            // ".options-12" is already there.
            if (file[0] != '.') numbers.push_back(std::stoi(file));
        }
        // After the deadline the jobs found so far are returned, so the caller has to check the
        // count; there can also be more than expected.
        if (numbers.size() >= expected || std::chrono::steady_clock::now() > deadline) {
            // A folder is listed in no fixed order. Sorting as numbers puts job 9 before job 10,
            // which sorting the names would not.
            std::sort(numbers.begin(), numbers.end());
            std::vector<std::string> files;
            for (int number : numbers) {
                std::ifstream in(dir.file("jobs/" + name + "/" + prefix + std::to_string(number)), std::ios::binary);
                std::stringstream bytes;
                bytes << in.rdbuf();
                files.push_back(bytes.str());
            }
            return files;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testsupport
