// The server-address dialog: the server's host name or IP address and port, and this machine's
// terminal number to enter into an employee's record.
#pragma once

#include "platform/ui/toolkit.h"

class TClientSetupForm : public TForm {
  public:
    explicit TClientSetupForm(TForm* owner);

    TLabel Label1;
    TLabel Label2;
    TLabel Label3;
    TLabel Label4;
    TLabel Label5;
    TEdit hdsn;
    TEdit domain;
    TEdit ip;
    TEdit port;
    TButton saveButton;
    TButton cancelButton;
    TButton helpButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    // Enter in the host name: an empty name moves on to the address; a name that resolves puts its
    // first IPv4 address into the address field. The key is consumed.
    void domainKeyPress(int& key);
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
};
