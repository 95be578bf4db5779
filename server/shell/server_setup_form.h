// The server settings dialog: port, automatic start, list page size, message retention, web port.
#pragma once

#include "platform/ui/toolkit.h"
#include "tables/setup.h"

class TServerSetupForm : public TForm {
  public:
    explicit TServerSetupForm(TForm* owner);

    TLabel Label3;
    TEdit port;
    TLabel Label1;
    TCheckBox autoStart;
    TLabel Label2;
    TEdit maxCount;
    TLabel Label4;
    TEdit remainDay;
    TLabel Label5;
    TLabel Label6;
    TEdit webPort;
    TButton YesButton;
    TButton NoButton;
    TButton startServerButton;
    TActionList ActionList1;
    TAction YesAction;
    TAction NoAction;
    TAction startAction;

    void YesActionExecute();
    void NoActionExecute();
    void startActionExecute();

    static void recordToForm(TServerSetupForm& form, const ServerSetup& record);
    // False, with the record unchanged, when an edit holds no whole number.
    static bool formToRecord(TServerSetupForm& form, ServerSetup& record);
};

// The whole number of an edit's text (blanks around it allowed); false when it holds none.
bool editNumber(const TEdit& edit, int32_t& value);
