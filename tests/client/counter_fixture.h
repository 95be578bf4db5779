// The counter program's main window in a program folder of its own, logging in to the SudoraServer
// program in a prepared folder of its own, or to a scripted peer. Every modal run is scripted: the first
// login dialog types the given id and password, message boxes are recorded, questions answered as set.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/shell/main_form.h"
#include "engine/query/typed_cursor.h"
#include "tests/support/server_fixture.h"
#include "tests/support/test_support.h"

// Inserts a master record into the server's database (inside its transaction) with its own oid in it, as
// the server stores one.
template <class T>
dbReference<T> insertWithOid(const T& record)
{
    dbReference<T> ref = insert(record);
    dbCursor<T> records(dbCursorForUpdate);
    records.at(ref)->oid = int32_t(ref.getOid());
    records.update();
    return ref;
}

// Adds an employee to the server's database (inside its transaction) with the function mask, the password
// and the terminal it is tied to (0: any); the other masks are empty.
void addEmployee(const char* id, const char* password, int32_t permission, int32_t hdsn = 0);

class CounterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the server's database; the work runs in its transaction. The server must not run.
    void prepareServer(const std::function<void()>& work = {});
    // Runs the server program, waits until it listens and writes the connection file for its port. The
    // system chooses the port at every start, so a restarted program listens on another one.
    void startServer();
    // Ends it with SIGTERM.
    void stopServer();
    // Reads or changes the server's database while neither program has its database open; the server's own
    // tables are filled anew from what the work stored.
    void withServerDatabase(const std::function<void()>& work);
    // The oid of the server's employee with that id.
    int32_t employeeOid(const char* id);

    // Writes the connection file for the address.
    void useServer(const std::string& ip, int serverPort);
    // The next modal run is the login dialog: the id and password are typed and F2 pressed.
    void queueLogin(const std::string& id, const std::string& password);
    // The next modal run is a message box or question: recorded and answered as answerYes says.
    void queueBox();
    // Esc on the form (with the messages cleared first) asks "洗衣單未儲存, 離開嗎?" before what it holds is
    // dropped: "否" keeps the form open, "是" closes it.
    void escAsksBeforeLeaving(TForm& form);
    // Shows the main window and runs its start-up with the modal runs queued; after the queue the
    // boxes are recorded and answered, other forms closed with Esc unless the test's onForm handles them.
    TMainForm& startMainWindow();
    // Logs in with the id and password.
    TMainForm& logIn(const std::string& id, const std::string& password);
    // Closes the main window as F12 does.
    void closeMainWindow();
    // Ends the program run: the main window closed and freed, the local database closed.
    void endProgram();
    // Lets a poll of the main window run now.
    void poll();
    // Every window of the other parts opens as a record of its name in openedWindows.
    void installRecordingOpeners();

    testsupport::TempDir top;
    // The port that the connection file names until a server program runs: nothing listens there.
    testsupport::ClosedPort noServer;
    std::string serverFolder;
    std::string clientFolder;
    int port = 0;  // the server program's, once it has run
    std::unique_ptr<testsupport::ChildProcess> server;
    std::unique_ptr<TMainForm> mainForm;

    // The texts of the message boxes and questions shown so far.
    std::vector<std::string> messages;
    // The answer to every question.
    bool answerYes = false;
    // What the program opened with the desktop.
    std::vector<std::string> opened;
    std::vector<std::string> openedWindows;
    // Scripts the modal runs of other forms than the boxes; answers false to leave them to the fixture.
    std::function<bool(TForm& form)> onForm;

  private:
    void standingScript(TForm& form);
    std::string previousFolder;
};
