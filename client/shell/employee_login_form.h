// The login dialog: the employee's id and password, typed or keyed in on its digit buttons, with the
// server address of "clientLogin.cfg" and this machine's terminal number. Other forms reuse it as an
// employee-id prompt, with the password, its label and the server button hidden.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/toolkit.h"

class TEmployeeLoginForm : public TForm {
  public:
    // Reads "clientLogin.cfg"; without it the administrator's first login is filled in and the help page
    // is opened.
    explicit TEmployeeLoginForm(TForm* owner);

    std::string domainName;  // the server's host name; empty: none
    TEdit* currentEdit;      // the edit the digit buttons type into
    std::string serverIp;
    int32_t serverPort;
    int32_t machineNumber;

    TLabel Label1;
    TEdit id;
    TLabel Label2;
    TEdit password;
    TButton Button1;
    TButton Button2;
    TButton Button3;
    TButton Button4;
    TButton Button5;
    TButton Button6;
    TButton Button7;
    TButton Button8;
    TButton Button9;
    TButton Button10;
    TButton clear;
    TButton login;
    TButton cancel;
    TButton serverButton;
    TActionList ActionList1;
    TAction loginAction;
    TAction exitAction;
    TAction helpAction;

    void loginActionExecute();
    void exitActionExecute();
    void serverButtonClick();
    void helpActionExecute();
    // A digit button types its caption into the current edit.
    void Button1Click(TButton& digit);
    void clearClick();
    // The id or the password edit becomes the one the digit buttons type into.
    void idClick(TEdit& edit);
    void passwordKeyPress(int& key);

  private:
    void writeConfig() const;
};
