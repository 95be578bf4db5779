// The server settings dialog: port, automatic start, list page size, message retention, web port and the
// number of counter programs that may be logged in at once.
#pragma once

#include <cstdint>
#include <string>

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
    TLabel Label7;
    TEdit maxClient;
    TLabel Label8;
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
    // What is wrong with the edits, or empty: an edit that holds no whole number, or a number outside
    // its range (setting_ranges.h).
    static std::string formError(TServerSetupForm& form);
    // False, with the record unchanged, when formError names a fault.
    static bool formToRecord(TServerSetupForm& form, ServerSetup& record);
};

// The whole number of an edit's text (blanks around it allowed); false when it holds none.
bool editNumber(const TEdit& edit, int32_t& value);
