// The SMS sender: a form that is never shown. Its fields hold one message; sendButtonClick posts it to the
// SMS web service named in the one-line file "smsService.cfg" of the program folder and records whether
// the service took it.
#pragma once

#include "platform/http_client/http_client.h"
#include "platform/ui/toolkit.h"

#include <string>

class TKorSMSForm : public TForm {
  public:
    explicit TKorSMSForm(TForm* owner);

    TEdit id;
    TEdit password;
    TEdit mobile;
    TEdit title;
    TMemo content;
    TEdit imgurl;
    THttpClient IdHTTP1;

    // True after construction; after each send, true exactly when the service answered "0".
    bool sent = true;
    // The service's address from the configuration file, without a trailing "/"; empty: none set, and
    // nothing is sent.
    std::string smsServiceUrl;

    // Sends the message held in the fields. A failed request (no connection, time-out, an HTTP error
    // status) raises EHttpError and leaves sent as it was.
    void sendButtonClick();
    void exitButtonClick();

    // The address the configuration file holds, empty without the file.
    static std::string readServiceAddress(const std::string& configFile = "smsService.cfg");
};
