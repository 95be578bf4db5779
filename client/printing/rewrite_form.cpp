/*
 * Drives a card reader/writer through cardDevice() and logs the steps. The buttons send short
 * commands through sendCommand, which queries the device first; printing puts the pages between
 * "PC" and "PR". The port number and the chosen device are shared by all windows of this kind, so
 * openButtonClick in one of them sets the port the others use too, and it has to run before the
 * other commands. Log lines go to the newest window alive, which need not be the one whose button
 * was pressed.
 */
#include "client/printing/rewrite_form.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "client/shell/escape_key.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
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

// With no window alive the line is dropped.
void logStep(const std::string& line) {
    if (!cardWindows.empty()) cardWindows.back()->log.addLine(line);
}

}  // namespace

// The serial device is created at the first call that finds no chosen device, with programDir as
// it is then, and lives until the program ends. A device put in place before that call keeps the
// serial one from being created at all.
CardDevice& cardDevice() {
    if (chosenDevice) return *chosenDevice;
    static SerialCardDevice serial(programDir);
    return serial;
}

// Only the pointer is kept: the caller still owns the device and must keep it alive until another
// one, or null, is set.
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

    // The port and the printer, the card steps' buttons down the left, the texts sent and read beside them,
    // the log below, the preview on the right.
    placeControls({
        {portLabel, 8, 12, 40, 16, "Port:"},
        {port, 56, 8, 64, 24},
        {printerLabel, 136, 12, 56, 16, "Printer:"},
        {printer, 196, 8, 356, 24},
        {openButton, 8, 44, 112, 28, "OPEN"},
        {ciButton, 8, 78, 112, 28, "Send CI"},
        {coButton, 8, 112, 112, 28, "Send CO"},
        {writeButton, 8, 146, 112, 28, "Write Card"},
        {readButton, 8, 180, 112, 28, "Read Card"},
        {statusButton, 8, 214, 112, 28, "Status"},
        {printButton, 8, 248, 112, 28, "Print Card"},
        {Button6, 8, 282, 112, 28, "Erase Card"},
        {Button7, 8, 316, 112, 28, "Print Image"},
        {log, 136, 176, 416, 236, nullptr, psReadOnly},
        {image, 8, 350, 112, 62},
        {GmPreview1, 560, 8, 332, 404},
    });
    // readEdit starts disabled, and that state is also a switch: queryDevice writes into it only
    // while readButtonClick has it enabled.
    placeFields({.labelWidth = 56, .gap = 4, .labelDrop = 4, .labelHeight = 16, .fieldHeight = 24}, {
        {writeLabel, "Write:", writeEdit, 136, 44, 180},
        {readLabel, "Read:", readEdit, 136, 76, 180, psDisabled},
        {statusLabel, "Status:", status, 136, 108, 180, psDisabled},
        {Edit2Label, "Print:", Edit2, 136, 140, 180},
    });
    for (int n = 1; n <= 8; n++) port.addItem(std::to_string(n));
    // Index 2 is the third entry, port "3".
    port.setItemIndex(2);
    printer.setStyle(csDropDownList);
    for (const std::string& name : systemPrinters()) printer.addItem(name);
    if (printer.itemCount() > 0) printer.setItemIndex(0);
    for (TEdit* edit : {&writeEdit, &readEdit, &status, &Edit2}) edit->setCharCase(ecUpperCase);
    image.setStretch(true);
    image.setProportional(true);
    GmPreview1.setZoom(50);
    connectControls();
    // From here on the log lines go to this window, so it comes last, when the controls are set
    // up.
    cardWindows.push_back(this);
}

void TRewriteForm::connectControls() {
    setHandlers(*this, {
        {openButton.OnClick, &TRewriteForm::openButtonClick},
        {ciButton.OnClick, &TRewriteForm::ciButtonClick},
        {coButton.OnClick, &TRewriteForm::coButtonClick},
        {writeButton.OnClick, &TRewriteForm::writeButtonClick},
        {readButton.OnClick, &TRewriteForm::readButtonClick},
        {statusButton.OnClick, &TRewriteForm::statusButtonClick},
        {printButton.OnClick, &TRewriteForm::printButtonClick},
        {Button6.OnClick, &TRewriteForm::Button6Click},
        {Button7.OnClick, &TRewriteForm::Button7Click},
        {OnClose, &TRewriteForm::FormClose},
    });
    closeOnEscape(*this, [this] { close(); });
}

// Windows can go in any order, so this one is looked up rather than popped off the end. Left in
// the list, it would be a dangling pointer for logStep; once removed, the log falls to the newest
// window that remains.
TRewriteForm::~TRewriteForm() {
    cardWindows.erase(std::remove(cardWindows.begin(), cardWindows.end(), this), cardWindows.end());
}

// Makes all `times` queries and does not stop at the first good answer, so a later answer
// overwrites an earlier one in readEdit. With `times` at 0 the result is -1.
int TRewriteForm::queryDevice(int mode, int times) {
    int code = -1;
    for (int i = 0; i < times; i++) {
        std::string text1, text2, text3;
        code = cardDevice().crwQuery(cardPort, mode, replyTimeout, readerUnit, text1, text2, text3);
        if (code == 0) {
            logStep("Read: " + text3);
            // The test for empty is needed because the caller wants the text without its first
            // character: "X123" gives "123".
            if (readEdit.enabled()) readEdit.setText(text3.empty() ? text3 : text3.substr(1));
        }
    }
    return code;
}

bool TRewriteForm::isReady() {
    int code = queryDevice(1, 3);
    // Codes 0 and 1 both count as ready, though queryDevice takes data only from an answer with
    // code 0.
    return code == 0 || code == 1;
}

int TRewriteForm::sendCommand(const std::string& command, const std::string& parameter) {
    logStep("Call Is_Ready");
    // The result is left unused and the command goes out either way. Each command thus costs three
    // queries first, each with its own time-out of 1000 ms.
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
    // Closed first, so that opening a port that is already open starts from a closed one.
    cardDevice().crwClosePort(cardPort);
    logStep("Call crwOpenPort");
    int opened = cardDevice().crwOpenPort(cardPort, 19200, "8", "E");
    logStep("Call crwOpenPort End");
    // With these codes the opening ends here, and neither PA nor MS is sent.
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

// With "A12" in writeEdit the lines sent are ":1/A12", ":2/2" and ":3/3". WR follows only when all
// three have returned 0.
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
    // Enabled only now, after DT has succeeded: the queries sendCommand made before DT were logged
    // but could not land in the field. If DT fails, the field keeps its earlier text.
    readEdit.setEnabled(true);
    queryDevice(1, 3);
    readEdit.setEnabled(false);
}

// Queries the device directly, since queryDevice does not hand out the second text. The code is
// not looked at; whatever that text holds is shown.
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

// PR is sent even when printing has failed, because printPages catches the exception. The preview
// belongs to the caller and keeps the printer name set here.
void TRewriteForm::printPreview(TPreview& preview) {
    sendCommand("PC", "");
    preview.printerName = printer.text();
    printPages(preview);
    sendCommand("PR", "");
}

void TRewriteForm::printTestPage(const std::function<void(TCanvas&)>& draw) {
    sendCommand("PC", "");
    GmPreview1.printerName = printer.text();
    // The preview is reused by the three test prints, so the last page has to go before the paper
    // is set and `draw` runs.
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
        // Without a picture the page stays empty but is still printed.
        if (picture.empty()) return;
        const double left = millimetresToPixels(10), top = millimetresToPixels(10);
        // The picture keeps its own size in pixels from a corner at 10 mm; it is not fitted to the
        // page.
        canvas.drawPicture(left, top, left + picture.width(), top + picture.height(), picture);
    });
}

// The port is shared, so closing one window closes it for the others too, until it is opened
// again.
void TRewriteForm::FormClose() {
    cardDevice().crwClosePort(cardPort);
}
