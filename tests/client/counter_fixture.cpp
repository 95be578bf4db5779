/*
 * Runs the counter program's main window inside the test process against a server program in a
 * child process, with a script for each modal run. SetUp creates both folders and installs the
 * hooks; a test then normally calls prepareServer, startServer and logIn, which queues the login
 * script before the window's start-up asks for it. Scripts and openers report back through
 * messages, opened and openedWindows. Much of the client's state is global to the process, so
 * TearDown resets it for the next test.
 */
#include "tests/client/counter_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "client/shell/employee_login_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/desktop/shell_open.h"
#include "platform/ui/ui_script.h"
#include "server/core/server_database.h"
#include "tables/declare.h"
#include "tables/office.h"
#include "tables/print_layout.h"

namespace {

// Tells apart the folders of one process, as the pid tells apart processes: in process 4711 the
// first two tests get Counter4711_0 and Counter4711_1.
std::atomic<int> serverFolders{0};

}  // namespace

void addEmployee(const char* id, const char* password, int32_t permission, int32_t hdsn)
{
    Employee employee;
    employee.id = id;
    employee.name = id;
    employee.password = password;
    employee.email = employee.telephone = employee.remark = "";
    employee.permission = permission;
    employee.insertPermission = employee.updatePermission = employee.deletePermission = 0;
    employee.hdsn = hdsn;
    employee.productCost = false;
    employee.version = 0;
    // A placeholder: insertWithOid writes the real oid once the insert has given the record one.
    employee.oid = 0;
    insertWithOid(employee);
}

void CounterTest::SetUp()
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    previousFolder = here;
    // The server keeps to one instance per folder name.
    serverFolder = top.file("Counter" + std::to_string(getpid()) + "_" + std::to_string(serverFolders++));
    clientFolder = top.file("client");
    std::filesystem::create_directories(serverFolder);
    std::filesystem::create_directories(clientFolder);
    ASSERT_EQ(chdir(clientFolder.c_str()), 0);
    // Until a server program runs, the connection file names a port where nothing listens.
    useServer("127.0.0.1", noServer.number());
    // This hook and the next capture the fixture, so TearDown has to replace them before the
    // fixture is destroyed.
    setShellOpener([this](const std::string& path) { opened.push_back(path); });
    setModalScript([this](TForm& form) { standingScript(form); });
}

void CounterTest::TearDown()
{
    // Comes before the resets: a question raised by closing still finds its script, and a running
    // server is still there.
    if (mainForm)
        endProgram();
    // What a program run keeps until its process ends: the next test's program starts afresh, in a
    // folder of its own.
    localDatabase.rootPath.clear();
    loginEmployee = Employee();
    loginEmployeeName.clear();
    companyName.clear();
    loginBranch = Branch();
    transferBranch = 0;
    branchIds = dbArray<int>();
    systemOption = SystemOption();
    serverAddress.clear();
    clearModalScripts();
    setShellOpener({});
    shellWindows() = TShellWindows();
    stopServer();
    // Without this the next SetUp would take this test's client folder as the folder to return to.
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
}

// Answers a modal run that has no queued script. Message boxes and questions never reach onForm;
// another form goes to onForm first and gets Esc if that is unset or returns false.
void CounterTest::standingScript(TForm& form)
{
    if (auto* box = dynamic_cast<TYesNoForm*>(&form)) {
        messages.push_back(box->msg.caption());
        // A visible No button marks a question; a plain message is recorded and gets no key.
        if (box->NoButton.visible())
            sendKey(form, answerYes ? 'Y' : 'N');
        return;
    }
    if (onForm && onForm(form))
        return;
    sendKey(form, vkEscape);
}

void CounterTest::prepareServer(const std::function<void()>& work)
{
    prepareServerFolder(serverFolder, 0, work);
}

void CounterTest::startServer()
{
    server = runServerProgram(serverFolder);
    port = programPort(*server);
    // A failed assertion leaves only this function: the connection file keeps its former port, and
    // server stays set so that TearDown still stops the child.
    ASSERT_NE(port, 0) << "SudoraServer did not start";
    useServer("127.0.0.1", port);
}

void CounterTest::stopServer()
{
    // Lets TearDown call this after a test has already stopped the server.
    if (!server)
        return;
    server->kill(SIGTERM);
    // Waits for the process to end, so the caller may open the folder's database next.
    server->waitFor();
    server.reset();
}

void CounterTest::withServerDatabase(const std::function<void()>& work)
{
    // A test that has run the client must call endProgram first; otherwise the work is skipped.
    ASSERT_FALSE(localDatabase.isOpen());
    ServerCore core(serverFolder, ServerCore::anyFreePort);
    ASSERT_TRUE(core.start()) << core.failureMessage();
    // The core is started to open the database, then stops serving before the work changes
    // records.
    core.stopServing();
    serverDatabase().lock();
    work();
    fillKeptTablesAnew();
    serverDatabase().commit();
}

int32_t CounterTest::employeeOid(const char* id)
{
    // Stays 0 if no employee has the id or the database could not be opened.
    int32_t oid = 0;
    withServerDatabase([&] {
        dbCursor<Employee> employees;
        dbQuery query;
        query.assign("id=").appendString(id);
        if (employees.select(query) > 0)
            oid = employees->oid;
    });
    return oid;
}

void CounterTest::useServer(const std::string& ip, int serverPort)
{
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program reads it. It holds the address, an empty line and the port.
    std::ofstream(clientFolder + "/clientLogin.cfg", std::ios::binary)
        << ip << "\n\n" << serverPort << "\n";
}

void CounterTest::queueLogin(const std::string& id, const std::string& password)
{
    // The strings are copied because the script runs later, when the caller's may be gone. Should
    // another form come first, the reference cast throws.
    queueModalScript([id, password](TForm& form) {
        auto& login = dynamic_cast<TEmployeeLoginForm&>(form);
        login.id.setText("");
        login.password.setText("");
        login.id.setFocus();
        typeText(form, id);
        login.password.setFocus();
        typeText(form, password);
        sendKey(form, vkF2);
    });
}

void CounterTest::queueBox()
{
    // Takes a place in the queue, for a box that comes before another scripted run. answerYes is
    // read when the box appears, not here.
    queueModalScript([this](TForm& form) { standingScript(form); });
}

void CounterTest::escAsksBeforeLeaving(TForm& form)
{
    // Kept to restore the test's own answer at the end.
    const bool answer = answerYes;
    messages.clear();
    answerYes = false;
    // The question runs inside this call and is answered by standingScript, so no other modal
    // script may be queued.
    sendKey(form, vkEscape);
    EXPECT_EQ(form.modalResult(), mrNone);
    EXPECT_EQ(messages, std::vector<std::string>{"洗衣單未儲存, 離開嗎?"});
    answerYes = true;
    sendKey(form, vkEscape);
    EXPECT_EQ(form.modalResult(), mrCancel);
    answerYes = answer;
}

TMainForm& CounterTest::startMainWindow()
{
    registerCounterTables();
    mainForm = std::make_unique<TMainForm>();
    MainForm = mainForm.get();
    mainForm->show();
    // The window runs its start-up from the event loop; here it runs at once.
    mainForm->FormShow();
    return *mainForm;
}

TMainForm& CounterTest::logIn(const std::string& id, const std::string& password)
{
    queueLogin(id, password);
    return startMainWindow();
}

void CounterTest::closeMainWindow()
{
    if (mainForm->widget()->isVisible())
        mainForm->close();
}

void CounterTest::endProgram()
{
    if (mainForm)
        closeMainWindow();
    // The window goes before the local database closes, and MainForm is cleared so it does not
    // point to a freed form.
    mainForm.reset();
    MainForm = nullptr;
    if (localDatabase.isOpen())
        localDatabase.close();
}

void CounterTest::installRecordingOpeners()
{
    TShellWindows& windows = shellWindows();
    // These openers share one signature, so a loop can fill them; each closure keeps its own copy
    // of the name.
    for (auto [opener, name] : std::initializer_list<std::pair<TWindowOpener*, const char*>>{
             {&windows.orderList, "orderList"},
             {&windows.productList, "productList"},
             {&windows.changeStatus, "changeStatus"},
             {&windows.roList, "roList"},
             {&windows.cashList, "cashList"},
             {&windows.expenseList, "expenseList"},
             {&windows.customerList, "customerList"},
             {&windows.branchReport, "branchReport"},
             {&windows.touch, "touch"},
             {&windows.employeeList, "employeeList"},
             {&windows.productCategoryList, "productCategoryList"},
             {&windows.branchList, "branchList"},
             {&windows.customerCategoryList, "customerCategoryList"},
             {&windows.paymentMethodList, "paymentMethodList"},
             {&windows.expenseCategoryList, "expenseCategoryList"},
             {&windows.aExpenseCategoryList, "aExpenseCategoryList"},
             {&windows.soCategoryList, "soCategoryList"},
             {&windows.soStatusList, "soStatusList"},
             {&windows.productRemarkList, "productRemarkList"},
             {&windows.roCategoryList, "roCategoryList"},
             {&windows.factoryList, "factoryList"},
             {&windows.report, "report"},
             {&windows.receiptSetting, "receiptSetting"},
             {&windows.aExpenseList, "aExpenseList"},
             {&windows.surnameList, "surnameList"},
             {&windows.addressList, "addressList"},
             {&windows.markUseList, "markUseList"},
             {&windows.couponBuyList, "couponBuyList"},
             {&windows.brandList, "brandList"},
             {&windows.instructionList, "instructionList"},
             {&windows.partList, "partList"},
             {&windows.takeTimeList, "takeTimeList"},
             {&windows.colorList, "colorList"},
             {&windows.stockList, "stockList"},
             {&windows.srList, "srList"},
             {&windows.discountList, "discountList"},
             {&windows.supplierList, "supplierList"},
             {&windows.purchaseList, "purchaseList"},
             {&windows.poList, "poList"},
             {&windows.shiftList, "shiftList"}}) {
        *opener = [this, name = std::string(name)](TForm&, WWWconnection&) { openedWindows.push_back(name); };
    }
    // Records the arguments too: customer 12 with remark "VIP" gives "newOrder 12 [VIP]".
    windows.newOrder = [this](TForm&, WWWconnection&, int32_t customer, const std::string& remark) {
        openedWindows.push_back("newOrder " + std::to_string(customer) + " [" + remark + "]");
    };
    // Creating and loading are recorded separately, so a test can tell a load from an opening. The
    // caller gets an empty form.
    windows.empMsgList.create = [this](TForm& owner, WWWconnection&) {
        openedWindows.push_back("empMsgList");
        return std::make_unique<TForm>(&owner);
    };
    windows.empMsgList.loadList = [this](TForm&) { openedWindows.push_back("empMsgList loaded"); };
    // This opener and the next leave no record; systemOptions returns false.
    windows.barcodeLayout = [](TForm&, WWWconnection&, BarcodeSetup&, bool) {};
    windows.systemOptions = [](TForm&, WWWconnection&, SystemOption&) { return false; };
}

// Calls the timer's handler directly, so the poll runs even with the timer disabled and has
// returned before the test goes on.
void CounterTest::poll() { mainForm->Timer1Timer(); }
