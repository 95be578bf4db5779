/*
 * Posts one message from the form's fields to a web service over HTTP. The constructor reads the
 * service's address once and sets up the HTTP client; each sendButtonClick builds the request body
 * from the fields, posts it and leaves the outcome in sent for the caller to read.
 */
#include "client/shell/sms_form.h"

#include "platform/big5.h"

#include <fstream>

TKorSMSForm::TKorSMSForm(TForm* owner)
    : TForm(owner), id(*this), password(*this), mobile(*this), title(*this), content(*this), imgurl(*this),
      smsServiceUrl(readServiceAddress()) {
    password.setPasswordChar('*');
    IdHTTP1.contentType = "text/html";
    IdHTTP1.accept = "text/html, */*";
    IdHTTP1.connectTimeout = 60000;
    IdHTTP1.readTimeout = 60000;
    IdHTTP1.handleRedirects = true;
    IdHTTP1.allowCookies = true;
}

std::string TKorSMSForm::readServiceAddress(const std::string& configFile) {
    std::ifstream file(configFile);
    std::string line;
    std::getline(file, line);
    // Control characters such as a carriage return, spaces and slashes go in any mix: "host/sms/
    // \r" becomes "host/sms". The cast keeps bytes above 127 from being taken as negative and cut.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) <= ' ' || line.back() == '/')) {
        line.pop_back();
    }
    std::string::size_type start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= ' ') {
        start++;
    }
    return line.substr(start);
}

void TKorSMSForm::sendButtonClick() {
    if (smsServiceUrl.empty()) {
        sent = false;
        return;
    }
    // Every value is percent-encoded, so that a "&", "=" or "+" in it stays inside its own field; the
    // title and the text go as UTF-8.
    std::string body = "mobile=" + percentEncode(mobile.text()) + "&id=" + percentEncode(id.text()) +
                       "&password=" + percentEncode(password.text()) +
                       "&title=" + percentEncode(big5ToUtf8(title.text())) +
                       "&body=" + percentEncode(big5ToUtf8(content.text())) + "&imgurl=" + percentEncode(imgurl.text());
    std::string reply = IdHTTP1.post(smsServiceUrl + "/?page=insertSMS", body);
    // The comparison is exact: "0" followed by a line break counts as a refusal.
    sent = reply == "0";
}

void TKorSMSForm::exitButtonClick() { close(); }
