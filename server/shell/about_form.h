// The about box that the server's main window shows when a person closes it.
#pragma once

#include "platform/ui/toolkit.h"

class TAboutForm : public TForm {
  public:
    explicit TAboutForm(TForm* owner);

    TImage picture;
    TLabel title;
    TLabel version;
    TLabel contactLabel;
    TLabel email;  // opens the enquiry form
    TLabel websiteLabel;
    TLabel website;  // the maker's web address
    TButton closeButton;
    TActionList ActionList1;
    TAction closeAction;

    void websiteClick();
    void emailClick();
    void closeActionExecute();
};
