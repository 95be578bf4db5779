// The counter program's main window: it logs the employee in, keeps the one connection to the server,
// polls for new messages and opens every other window by the employee's rights.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/connection.h"
#include "platform/ui/toolkit.h"

class socket_t;
class TEmployeeLoginForm;
class TKorSMSForm;

// The main window's title.
inline constexpr char mainFormCaption[] = "連鎖洗衣店管理系統 (2018";

class TMainForm : public TForm {
  public:
    explicit TMainForm(TForm* owner = nullptr);
    ~TMainForm() override;

    // The counter program's only channel to the server; every form that talks to the server is given
    // its address. Its socket slot holds the socket of the current connection, or nothing.
    WWWconnection connection;
    // The login, kept for reconnecting.
    std::string loginId;
    std::string loginPassword;
    int32_t machineNumber = 0;
    // False from the announcement of new messages until the message list is opened; the window is
    // tinted meanwhile.
    bool messagesSeen = false;
    // The open employee-message list, or null.
    TForm* empMsgListForm = nullptr;
    // The SMS sender, made at start-up when this machine's settings hold an SMS account; else null.
    TKorSMSForm* smsForm = nullptr;
    // The customer display, made once by the poll timer when this machine's settings give it a width and
    // a height above 0, and kept; else null.
    TForm* customerDisplay = nullptr;

    TTimer Timer1;
    TLabel regName;
    TComboBox branch;  // hidden: the branch names in the order of branchIds
    TStatusBar StatusBar1;
    TActionList ActionList1;
    TAction helpAction;
    TAction quickSaleAction;
    TAction saleAction;
    TAction productAction;
    TAction changeStatusAction;
    TAction roAction;
    TAction cashAction;
    TAction expenseAction;
    TAction customerAction;
    TAction settingAction;
    TAction exitAction;
    TButton quickSaleButton;
    TButton saleButton;
    TButton productButton;
    TButton changeStatusButton;
    TButton roButton;
    TButton cashButton;
    TButton expenseButton;
    TButton customerButton;
    TButton branchButton;
    TButton empMsgButton;
    TButton touchButton;
    TButton settingButton;
    TButton supplierButton;
    TButton purchaseButton;
    TButton poButton;
    TButton shiftButton;
    TButton reconnectButton;
    TButton passwordButton;
    TButton helpButton;
    TButton exitButton;

    // The start-up when the window is first shown: the login loop, the rights, the status bar, the
    // local database, the downloads the other forms rely on and the poll timer.
    void FormShow();
    // Logs out and frees what the window owns.
    void FormClose();
    // Takes in a new order for the customer (0: none) with the remark.
    void newOrder(int32_t customerOid, const std::string& remark);

    void helpActionExecute();
    void quickSaleActionExecute();
    void saleActionExecute();
    void productActionExecute();
    void changeStatusActionExecute();
    void roActionExecute();
    void cashActionExecute();
    void expenseActionExecute();
    void customerActionExecute();
    void settingActionExecute();
    void exitActionExecute();
    void branchButtonClick();
    void empMsgButtonClick();
    void touchButtonClick();
    void supplierButtonClick();
    void purchaseButtonClick();
    // Asks for a branch first.
    void poButtonClick();
    // Asks for two branches first.
    void shiftButtonClick();
    // One poll: new messages, and a lost connection.
    void Timer1Timer();
    // Logs in again with the kept id, password and terminal number.
    void reconnectButtonClick();
    // Changes the logged-in employee's own password.
    void passwordActionExecute();

    // The SMS sender, made now when there is none; it stays the window's.
    TKorSMSForm& ensureSmsForm();
    // Makes, shows and places the customer display when the settings ask for one and there is none yet.
    void makeCustomerDisplay();

    // Sends the branch list request and, when its reply came, fills branchIds and the branch list with
    // its rows. False when the reply did not come; the lists are then as they were.
    bool loadBranchList();
    // The company name of the logged-in branch's receipt layout (the first branch's for an employee of
    // every branch), on the window and in the printed titles.
    void loadCompanyName();
    // Enables the window's actions and buttons by the logged-in employee's rights, as they are now.
    void setRights();

  private:
    // The grid of buttons; their actions and handlers; what works before the login.
    void placeButtons();
    void connectButtons();
    void enableBeforeLogin();
    // Connects a new socket to serverAddress and puts it into the connection; false when none came.
    bool connectSocket();
    // Deletes the socket and empties the connection's socket slot.
    void dropSocket();
    // The server answered another version: the updater, or the message.
    void versionRefused();
    // True when the branch list holds a branch; otherwise says that branches must be set up first.
    bool branchesSet();
    // Shows the login dialog until the server takes an employee: false when the window closed instead.
    bool logIn(TEmployeeLoginForm& login);
    // The logged-in employee's rights, the company name, the branch on the status bar and the poll timer.
    void startSession();
    // Opens the local database and fills it with the downloads; closes the window when it cannot open.
    void openLocalDatabase();
    void loadDownloads();

    std::unique_ptr<socket_t> socket;
    std::unique_ptr<TStringGrid> workGrid;
    std::unique_ptr<TKorSMSForm> smsSender;
    std::unique_ptr<TForm> customerDisplayWindow;
    bool started = false;
};

// Fills a form's branch list from the main window's, after the items it holds already ("所有", or
// none), and selects the logged-in employee's own branch, locking the list unless told otherwise; when the
// employee works for all branches, item 0 is selected and the list stays open.
void prepareBranchList(TComboBox& list, bool lockOwnBranch = true);
// Appends every branch name of the main window's list.
void addBranchNames(TComboBox& list);
