// The member-card reader/writer window ("RewriteForm"): a test bench whose buttons drive the device and log
// every step, and whose handlers other forms call without showing it (open the device, read and write a
// card, ask its status). The device is the card library of the program; one device is in use at a time.
#pragma once

#include <functional>
#include <string>

#include "platform/card_device.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"

class TRewriteForm : public TForm {
  public:
    explicit TRewriteForm(TForm* owner);
    ~TRewriteForm() override;

    TLabel portLabel;
    TComboBox port;  // the device's serial port number, "1" to "8" (another number can be typed)
    TLabel printerLabel;
    TComboBox printer;  // the system's printers; the one that prints on the card
    TButton openButton;
    TButton ciButton;
    TButton coButton;
    TButton writeButton;
    TButton readButton;
    TButton statusButton;
    TButton printButton;
    TButton Button6;
    TButton Button7;
    TLabel writeLabel;
    TEdit writeEdit;  // the text to write on the card
    TLabel readLabel;
    TEdit readEdit;  // the text read from the card
    TLabel statusLabel;
    TEdit status;  // the device's status: "00" no card, "10" a card in the device
    TLabel Edit2Label;
    TEdit Edit2;  // the text of the test print
    TMemo log;
    TImage image;  // the picture of the image test print
    TPreview GmPreview1;  // the page printed on the card

    void openButtonClick();
    void ciButtonClick();
    void coButtonClick();
    void writeButtonClick();
    void readButtonClick();
    void statusButtonClick();
    // Test prints on a 100 x 100 mm page: 13 numbered lines of the Edit2 text, an empty page (which erases
    // the card's face), the picture.
    void printButtonClick();
    void Button6Click();
    void Button7Click();
    void FormClose();

    // Prints every page of the preview on the card, on the printer chosen in `printer`.
    void printPreview(TPreview& preview);

  private:
    // The handlers of the buttons and the window; Esc closes it.
    void connectControls();
    // Prints a 100 x 100 mm page of the window's preview, drawn by `draw`, on the chosen printer.
    void printTestPage(const std::function<void(TCanvas&)>& draw);
    void printPages(TPreview& preview);

    // Asks the device `times` times; an answer with data (code 0) is logged and, while readEdit is enabled,
    // lands there without its first character. The last answer's code.
    int queryDevice(int mode, int times);
    // Three status queries; true when the last one found the device ready.
    bool isReady();
    // Asks for the status, then sends the command whatever the answer; the library's code.
    int sendCommand(const std::string& command, const std::string& parameter);
};

// The card library the windows use: the serial reader/writer of the program folder, unless another one has
// been put in its place (null puts the serial one back).
CardDevice& cardDevice();
void useCardDevice(CardDevice* device);
