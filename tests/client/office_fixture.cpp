/*
 * Sets up a small office for the window tests and gives them ways to act on it. OfficeChain fills
 * the server's database and keeps the oids of its records, OfficeTest::open starts the server on
 * that data and logs the main window in, and OtherCounter is a second client with a connection of
 * its own. The order in open is fixed: records first, then the server, then the windows, then the
 * login. The helpers that send requests through the main window need that login to have happened.
 */
#include "tests/client/office_fixture.h"

#include <cstdlib>

#include "client/documents/document_windows.h"
#include "client/orders/ro_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tables/setup.h"

namespace {

int32_t addBranch(const char* name, const char* id, double cash)
{
    Branch branch{};
    branch.name = name;
    branch.id = id;
    branch.cash = cash;
    return int32_t(insertWithOid(branch).getOid());
}

int32_t addPerson(const char* id, const char* name, int32_t rights, int32_t branch)
{
    // Declared without braces, unlike the other records here, so the fields are set one by one
    // below.
    Employee employee;
    employee.id = id;
    employee.name = name;
    employee.password = "PW";
    employee.email = employee.telephone = employee.remark = "";
    // Logging in is right 0 of the function mask.
    employee.permission = rights | 1;
    // These three masks take the rights as given: E3, with rights 0, can log in but may not
    // insert, update or delete.
    employee.insertPermission = employee.updatePermission = employee.deletePermission = rights;
    employee.branch = dbReference<Branch>(oid_t(branch));
    employee.hdsn = 0;
    employee.productCost = false;
    employee.version = 0;
    return int32_t(insertWithOid(employee).getOid());
}

// For the tables where an id and a name are enough; the braces leave the other fields zero or
// empty.
template <class Code>
int32_t addCode(const char* id, const char* name)
{
    Code code{};
    code.id = id;
    code.name = name;
    return int32_t(insertWithOid(code).getOid());
}

int32_t addSupplier(const char* id, const char* name)
{
    Supplier supplier{};
    supplier.id = id;
    supplier.name = name;
    supplier.person = "聯絡人";
    supplier.email = "buy@example.com";
    return int32_t(insertWithOid(supplier).getOid());
}

}  // namespace

// Must run inside the callback of prepareServer, as the inserts need the server's database open.
// The branches come before the people because the clerk's record refers to the oid of the first
// one.
void OfficeChain::build()
{
    {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        // The setup record is there already: the selection puts the cursor on it and the limits
        // are changed in place.
        setups.selectAll();
        setups->maxCount = 25;
        setups->maxClient = 5;
        setups.update();
    }
    branchA = addBranch("A店", "101", 1000);
    branchB = addBranch("B店", "102", 0);
    clerk = addPerson("CLERK", "陳店員", allRights, branchA);
    e1 = addPerson("E1", "員工一", allRights, 0);
    e2 = addPerson("E2", "員工二", allRights, 0);
    e3 = addPerson("E3", "員工三", 0, 0);
    sundries = addCode<ExpenseCategory>("01", "雜費");
    // Built by hand and not by addCode, because this category also needs its cash flag.
    ExpenseCategory till{};
    till.id = "02";
    till.name = "現金支出";
    till.cash = true;
    pettyCash = int32_t(insertWithOid(till).getOid());
    rent = addCode<AExpenseCategory>("01", "租金");
    marys = addCode<ROCategory>("01", "Mary's");
    shop = addCode<ROCategory>("02", "門市");
    Customer customer;
    customer.id = customer.telephone = "91234567";
    customer.name = "陳大文";
    customer.address1 = "九龍";
    customer.address2 = "彌敦道1號";
    chan = int32_t(insertWithOid(customer).getOid());
    supplier1001 = addSupplier("1001", "甲供應");
    supplier2100 = addSupplier("2100", "乙供應");
    supplierOBrien = addSupplier("3000", "O'Brien");
}

OtherCounter::OtherCounter(int port, const char* id, const char* password)
{
    socket = connectToServer("127.0.0.1:" + std::to_string(port));
    connection.setSocket(socket.get());
    // Each step runs only if the one before it succeeded, so the employee number is read only from
    // a reply that has arrived.
    if (socket && sendLoginRequest(connection, 0, id, password) && connection.receiveMessage())
        employee = connection.readInt4();
}

// The caller appends the request's body first; this sends it under the command and returns the
// first number of the reply.
int32_t OtherCounter::status(int32_t command)
{
    connection.sendCommand(command);
    connection.receiveMessage();
    return connection.readInt4();
}

void OtherCounter::sendMessage(int32_t to, const char* text)
{
    EmpMsg message{};
    message.from = dbReference<Employee>(oid_t(employee));
    message.to = dbReference<Employee>(oid_t(to));
    message.message = text;
    connection.appendString("EmpMsg");
    message.pack(connection);
    // The reply to an insert is the new record's oid, so anything above zero is success; a delete
    // answers with statusDone instead.
    EXPECT_GT(status(insertCommand), 0);
}

void OtherCounter::deleteRecord(const char* table, int32_t oid)
{
    connection.appendString(table);
    connection.appendInt4(oid);
    EXPECT_EQ(status(deleteCommand), statusDone);
}

void OfficeTest::SetUp()
{
    // The lists' periods are local days; the server program takes the zone over.
    setenv("TZ", "Asia/Hong_Kong", 1);
    // Makes the C library of this process take up the zone just set.
    tzset();
    CounterTest::SetUp();
    // The scripts are asked in their order, and the first to return true has dealt with the form;
    // the ones after it are not called. They are run by reference, so a script can keep state
    // between forms.
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void OfficeTest::TearDown()
{
    // Puts back empty window hooks, so that the real windows installed by open do not reach the
    // next test.
    documentWindows() = TDocumentWindows();
    CounterTest::TearDown();
}

void OfficeTest::open(const std::string& id, const std::string& password,
                      const std::function<void(OfficeChain&)>& more)
{
    prepareServer([&] {
        chain.build();
        if (more)
            more(chain);
    });
    startServer();
    // The windows of other parts are recorded; this part's and the collection list are the real ones.
    installRecordingOpeners();
    // Has to follow the recorders, so that the real windows replace them and not the other way
    // round.
    installDocumentWindows();
    installCollectionWindows();
    logIn(id, password);
    // Stops the poll for messages, whose requests would otherwise go out on the same connection
    // during a test.
    mainForm->Timer1.setEnabled(false);
}

// Sends the entry over the main window's own connection under the logged-in employee, so open must
// have run.
void OfficeTest::addCash(int32_t branch, float amount, const char* description, dbDateTime when)
{
    Cash entry{};
    entry.branch = dbReference<Branch>(oid_t(branch));
    entry.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    entry.transDate = when;
    entry.description = description;
    entry.amount = amount;
    WWWconnection& con = mainForm->connection;
    con.appendString("Cash");
    entry.pack(con);
    con.sendCommand(insertCommand);
    con.receiveMessage();
    EXPECT_GT(con.readInt4(), 0);
}

// Asks the server for the branch afresh, so it shows what is stored there. A request that fails or
// a record that cannot be unpacked gives -1.
double OfficeTest::branchCash(int32_t branch)
{
    Branch record{};
    if (requestRecord(mainForm->connection, "Branch", branch) != statusDone || !record.unpack(mainForm->connection))
        return -1;
    return record.cash;
}

void enterText(TEdit& field, const std::string& text)
{
    field.setText(text);
    // The key handler takes the character by reference, so it needs a variable and not a literal.
    char key = '\r';
    field.OnKeyPress(key);
}

// Today's date in local time with the given hour and minute and no seconds; the result can lie
// later than the present moment.
dbDateTime todayAt(int hour, int minute)
{
    dbDateTime today = dbDateTime::currentDate();
    return dbDateTime(today.year(), today.month(), today.day(), hour, minute, 0);
}
