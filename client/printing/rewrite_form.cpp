#include "client/printing/rewrite_form.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "client/shell/escape_key.h"
#include "client/shell/session.h"
#include "helpers/number_text.h"
#include "platform/printers.h"

namespace {

// Fixed values of every command and query: the answer's time-out in milliseconds and the reader's unit.
const int replyTimeout = 1000;
const int readerUnit = 8;

// One device for the whole program: the port of the last opening, and the card windows alive, newest last,
// the newest of which keeps the log of the card steps.
int cardPort = 0;
std::vector<TRewriteForm*> cardWindows;
CardDevice* chosenDevice = nullptr;

void logStep(const std::string& line) {
    if (!cardWindows.empty()) cardWindows.back()->log.addLine(line);
}

}  // namespace

CardDevice& cardDevice() {
    if (chosenDevice) return *chosenDevice;
    static SerialCardDevice serial(programDir);
    return serial;
}

void useCardDevice(CardDevice* device) {
    chosenDevice = device;
}

TRewriteForm::TRewriteForm(TForm* owner)
    : TForm(owner),
      portLabel(*this), port(*this), printerLabel(*this), printer(*this), openButton(*this), ciButton(*this),
      coButton(*this), writeButton(*this), readButton(*this), statusButton(*this),
      printButton(*this), Button6(*this), Button7(*this), writeLabel(*this), writeEdit(*this), readLabel(*this),
      readEdit(*this), statusLabel(*this), status(*this), Edit2Label(*this), Edit2(*this), log(*this), image(*this),
      GmPreview1(*this) {
    setCaption("RewriteForm");
    setClientWidth(900);
    setClientHeight(420);
    setPosition(poScreenCenter);

    portLabel.setCaption("Port:");
    portLabel.setBounds(8, 12, 40, 16);
    port.setBounds(56, 8, 64, 24);
    for (int n = 1; n <= 8; n++) port.addItem(std::to_string(n));
    port.setItemIndex(2);
    printerLabel.setCaption("Printer:");
    printerLabel.setBounds(136, 12, 56, 16);
    printer.setStyle(csDropDownList);
    printer.setBounds(196, 8, 356, 24);
    for (const std::string& name : systemPrinters()) printer.addItem(name);
    if (printer.itemCount() > 0) printer.setItemIndex(0);

    const struct {
        TButton& button;
        const char* caption;
        void (TRewriteForm::*handler)();
    } buttons[] = {
        {openButton, "OPEN", &TRewriteForm::openButtonClick},
        {ciButton, "Send CI", &TRewriteForm::ciButtonClick},
        {coButton, "Send CO", &TRewriteForm::coButtonClick},
        {writeButton, "Write Card", &TRewriteForm::writeButtonClick},
        {readButton, "Read Card", &TRewriteForm::readButtonClick},
        {statusButton, "Status", &TRewriteForm::statusButtonClick},
        {printButton, "Print Card", &TRewriteForm::printButtonClick},
        {Button6, "Erase Card", &TRewriteForm::Button6Click},
        {Button7, "Print Image", &TRewriteForm::Button7Click},
    };
    int top = 44;
    for (const auto& b : buttons) {
        b.button.setCaption(b.caption);
        b.button.setBounds(8, top, 112, 28);
        b.button.OnClick = [this, handler = b.handler] { (this->*handler)(); };
        top += 34;
    }
    closeOnEscape(*this, [this] { close(); });

    const struct {
        TLabel& label;
        const char* caption;
        TEdit& edit;
    } edits[] = {
        {writeLabel, "Write:", writeEdit},
        {readLabel, "Read:", readEdit},
        {statusLabel, "Status:", status},
        {Edit2Label, "Print:", Edit2},
    };
    top = 44;
    for (const auto& e : edits) {
        e.label.setCaption(e.caption);
        e.label.setBounds(136, top + 4, 56, 16);
        e.edit.setBounds(196, top, 180, 24);
        e.edit.setCharCase(ecUpperCase);
        top += 32;
    }
    readEdit.setEnabled(false);
    status.setEnabled(false);
    log.setBounds(136, 176, 416, 236);
    log.setReadOnly(true);
    image.setBounds(8, 350, 112, 62);
    image.setStretch(true);
    image.setProportional(true);
    GmPreview1.setBounds(560, 8, 332, 404);
    GmPreview1.setZoom(50);

    OnClose = [this] { FormClose(); };
    cardWindows.push_back(this);
}

TRewriteForm::~TRewriteForm() {
    cardWindows.erase(std::remove(cardWindows.begin(), cardWindows.end(), this), cardWindows.end());
}

int TRewriteForm::queryDevice(int mode, int times) {
    int code = -1;
    for (int i = 0; i < times; i++) {
        std::string text1, text2, text3;
        code = cardDevice().crwQuery(cardPort, mode, replyTimeout, readerUnit, text1, text2, text3);
        if (code == 0) {
            logStep("Read: " + text3);
            if (readEdit.enabled()) readEdit.setText(text3.empty() ? text3 : text3.substr(1));
        }
    }
    return code;
}

bool TRewriteForm::isReady() {
    int code = queryDevice(1, 3);
    return code == 0 || code == 1;
}

int TRewriteForm::sendCommand(const std::string& command, const std::string& parameter) {
    logStep("Call Is_Ready");
    isReady();
    logStep("Call Is_Ready End");
    logStep("Call crwSendCommand");
    int code = cardDevice().crwSendCommand(cardPort, replyTimeout, readerUnit, command, parameter,
                                           int(parameter.size()));
    logStep("Call crwSendCommand End");
    if (code != 0) logStep("Fail crwSendCommand");
    return code;
}

void TRewriteForm::openButtonClick() {
    cardPort = textToInt(port.text());
    cardDevice().crwClosePort(cardPort);
    logStep("Call crwOpenPort");
    int opened = cardDevice().crwOpenPort(cardPort, 19200, "8", "E");
    logStep("Call crwOpenPort End");
    if (opened == 1 || opened == 100 || opened == 101) return;
    logStep("Send PA");
    sendCommand("PA", "");
    logStep("Send MS");
    int code = sendCommand("MS", ":H7C7Z0");
    if (code != 0) logStep("Fail to send MS, return code is: " + std::to_string(code));
}

void TRewriteForm::ciButtonClick() {
    logStep("Send CI");
    sendCommand("CI", "");
    logStep("Send CI ok.");
}

void TRewriteForm::coButtonClick() {
    logStep("Send CO");
    sendCommand("CO", "");
    logStep("Send CO ok.");
}

void TRewriteForm::writeButtonClick() {
    logStep("Send WD");
    // A refused line ends the write: "WR" would put stale data on the card.
    for (const std::string& line : {":1/" + writeEdit.text(), std::string(":2/2"), std::string(":3/3")}) {
        if (sendCommand("WD", line) != 0) return;
    }
    logStep("Send WD ok.");
    if (sendCommand("WR", "") != 0) logStep("Fail WR");
}

void TRewriteForm::readButtonClick() {
    logStep("Send DT");
    int code = sendCommand("DT", ":1");
    logStep("Send DT ok.");
    if (code != 0) return;
    readEdit.setEnabled(true);
    queryDevice(1, 3);
    readEdit.setEnabled(false);
}

void TRewriteForm::statusButtonClick() {
    std::string text1, text2, text3;
    cardDevice().crwQuery(cardPort, 1, replyTimeout, readerUnit, text1, text2, text3);
    status.setText(text2);
}

void TRewriteForm::printPages(TPreview& preview) {
    // A printer that fails leaves its word in the log; the device still gets the end of the print.
    try {
        preview.print(1, preview.pageCount());
    } catch (const std::exception& error) {
        logStep(std::string("Fail Print: ") + error.what());
    }
}

void TRewriteForm::printPreview(TPreview& preview) {
    sendCommand("PC", "");
    preview.printerName = printer.text();
    printPages(preview);
    sendCommand("PR", "");
}

void TRewriteForm::printTestPage(const std::function<void(TCanvas&)>& draw) {
    sendCommand("PC", "");
    GmPreview1.printerName = printer.text();
    GmPreview1.clear();
    GmPreview1.setCustomPaper(100, 100);
    draw(GmPreview1.canvas());
    printPages(GmPreview1);
    sendCommand("PR", "");
}

void TRewriteForm::printButtonClick() {
    printTestPage([this](TCanvas& canvas) {
        canvas.font = Edit2.font();
        for (int line = 0; line <= 12; line++) {
            canvas.textOut(millimetresToPixels(6), millimetresToPixels(10 + 5 * line),
                           Edit2.text() + ":" + std::to_string(line));
        }
    });
}

void TRewriteForm::Button6Click() {
    printTestPage([](TCanvas&) {});
}

void TRewriteForm::Button7Click() {
    printTestPage([this](TCanvas& canvas) {
        const TPicture& picture = image.picture();
        if (picture.empty()) return;
        const double left = millimetresToPixels(10), top = millimetresToPixels(10);
        canvas.drawPicture(left, top, left + picture.width(), top + picture.height(), picture);
    });
}

void TRewriteForm::FormClose() {
    cardDevice().crwClosePort(cardPort);
}
