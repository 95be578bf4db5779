// The server's log: the lines that the main window's memo shows (start messages, addresses, failed
// logins). Any thread may add a line.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class dbException;

class ServerLog {
  public:
    // The lines kept, the newest: strangers' refused logins, each a line, can come without end.
    static constexpr size_t keptLines = 10000;

    // A Big5 line.
    void add(const std::string& line);
    // The lines kept, the oldest first.
    std::vector<std::string> lines() const;

    // Every line also goes to the error output, as UTF-8.
    void setEcho(bool on);
    // Called with every new line, on the thread that added it.
    void setListener(std::function<void(const std::string&)> listener);

  private:
    mutable std::mutex mutex;
    std::deque<std::string> all;
    bool echo = false;
    std::function<void(const std::string&)> onLine;
};

// The text of an engine error for the log; that of a file error ends with the system's text of its cause.
std::string engineMessage(const dbException& e);
// Logs an engine error: its text and, for a disk that is full, a line that tells the owner so, followed,
// when the file could not grow, by the room the write wanted and the room the disk had (roomLine).
void logEngineError(ServerLog& log, const dbException& e);
// "寫入需要 N KB 的磁碟空間, 磁碟尚餘 M KB." for the bytes wanted and free; without the free room when
// it is unknown.
std::string roomLine(size_t wanted, size_t available);

// Runs the work in one exclusive transaction of the server's database and commits it. An engine error
// rolls all of it back, releasing the lock, and is logged (logEngineError); false then.
bool runLoggedTransaction(ServerLog& log, const std::function<void()>& work);
