// The logged-in sessions that the main window lists: one row per connection with a logged-in employee.
// Worker threads change it; the window shows snapshots of it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class WWWconnection;

struct SessionRow {
    const WWWconnection* connection;
    int32_t employee;       // oid
    std::string loginTime;  // the local date and time of the login
    std::string name;       // the employee's name
    std::string peer;       // the counter program's address
};

class SessionList {
  public:
    // Rows of connections other than this one.
    int countOthers(const WWWconnection* connection) const;
    // Adds the row at the bottom; an earlier row of the same connection goes.
    void add(SessionRow row);
    // Removes the connection's row; false when it has none.
    bool remove(const WWWconnection* connection);
    // Removes the rows of the other connections that the test picks.
    void removeOthersIf(const WWWconnection* connection, const std::function<bool(const SessionRow&)>& pick);

    int size() const;
    std::vector<SessionRow> rows() const;

    // Called after every change, on the thread that made it.
    void setChangeListener(std::function<void()> listener);

  private:
    void changed();

    mutable std::mutex mutex;
    std::vector<SessionRow> list;
    std::function<void()> onChange;
};
