// "收銀機設定": the device settings of this counter, kept in its one local ReceiptSetting row: the receipt
// kind, the cash drawer, pole display, card reader/writer and scale with their printers, the place of the
// customer display and the texts of the order-completed SMS. Every way of closing the window saves it. Its
// test buttons drive the devices as chosen on screen; its other buttons open the layout editors. It also
// builds and sends the SMS of a completed order, from the texts it holds.
#pragma once

#include <functional>
#include <string>

#include "client/shell/shell_windows.h"
#include "platform/http_client/http_client.h"
#include "platform/ui/toolkit.h"

class TReceiptSettingForm : public TForm {
  public:
    explicit TReceiptSettingForm(TForm* owner);

    // The caller's connection: handed to the A4 layout editor, and the SMS log goes through it.
    WWWconnection* connection = nullptr;

    TPageControl PageControl1;
    TTabSheet receiptPage;
    TTabSheet cashierPage;
    TTabSheet displayPage;
    TTabSheet rewritePage;
    TTabSheet weightPage;
    TTabSheet smsPage;

    // "收據設定"
    TRadioButton a4;
    TRadioButton pos;
    TRadioButton adv;
    TRadioButton fr;
    TLabel pageHeightLabel;
    TEdit pageHeight;
    TLabel mmLabel;
    TCheckBox fixedFooter;
    TGroupBox previewGroup;
    TLabel widthLabel;
    TEdit width;
    TLabel heightLabel;
    TEdit height;
    TLabel topLabel;
    TEdit top;
    TLabel leftLabel;
    TEdit left;
    TLabel unusedNote;
    TButton XiButton1;
    TButton a4Button;
    TButton posButton;
    TButton Button2;
    TButton frButton;
    TButton XiButton3;
    TButton XiButton5;
    TButton deliveryButton;
    TButton Button4;

    // "收銀機"
    TRadioGroup cashier_port;
    TButton openButton;
    // "顯示器"
    TRadioGroup display_port;
    TButton displayButton;
    // "重寫咭"
    TRadioGroup rewrite_port;
    TLabel rewritePrinterLabel;
    TComboBox rewritePrinter;
    TButton Button1;
    TButton Button3;
    // "電子磅"
    TRadioGroup weight_port;
    TButton Button5;
    // "SMS"
    TLabel smsUrlLabel;
    TEdit smsUrl;
    TLabel chineseLabel;
    TEdit chineseHead;
    TEdit chineseType;  // the kind of the order whose SMS is sent; a sample here
    TEdit chineseMid;
    TEdit invoiceNo;  // the number of that order; a sample here
    TEdit chineseTail;
    TLabel englishLabel;
    TEdit englishHead;
    TEdit englishTail;
    TLabel smsIDLabel;
    TEdit smsID;
    TLabel smsPasswordLabel;
    TEdit smsPassword;
    TButton XiButton2;
    TButton XiButton4;

    TLabel printerLabel;
    TComboBox printer;  // the printer that opens a drawer of type 15
    TButton cCancel;
    TActionList ActionList1;
    TAction exitAction;
    // The client of the SMS web page.
    THttpClient IdHTTP1;

    void FormShow();
    // Saves the settings.
    void FormClose();
    void exitActionExecute();

    // The test buttons.
    void openButtonClick();
    void displayButtonClick();
    void Button1Click();
    void Button5Click();
    void XiButton2Click();
    void XiButton4Click();

    // The layout editors.
    void a4ButtonClick();
    void posButtonClick();
    void Button2Click();
    void frButtonClick();
    void XiButton3Click();
    void XiButton5Click();
    void XiButton1Click();
    void deliveryButtonClick();
    void Button4Click();
    void Button3Click();

    // The SMS of a completed order, from the texts of the "SMS" page, with "<br>" between its Chinese and
    // its English part.
    std::string completionSmsText() const;
    // Sends it to the telephone number through the main window's SMS sender when there is one, and through
    // the SMS web page when one is set, logging it on the server. True when the web page took it.
    bool sendCompletionSms(const std::string& telephone);

  private:
    // "收據設定", then the device pages, the SMS texts and the printer below.
    void placeReceiptPage();
    void placeDevicePages();
    // A layout editor's button works when its editor is installed.
    void enableEditors();
    // The handlers of the buttons and the window.
    void connectControls();
    void load();
    // The Chinese and the English part of the SMS.
    std::string chinesePart() const;
    std::string englishPart() const;
};

// The layout editors that the settings window opens, installed by the part that holds them. A button
// whose editor is not installed stays disabled.
struct TLayoutEditors {
    // "A4  收據設定": the A4 receipt layouts, kept on the server.
    TWindowOpener a4Receipt;
    // "POS 收據設定": the roll receipt layout, its sample drawn.
    std::function<void(TForm& owner)> posReceipt;
    // "進階收據設定": the advanced receipt's field layout.
    std::function<void(TForm& owner)> advancedReceipt;
    // "Fast Report 收據設定", "Fast Report 2 收據設定", "Fast Report 乾洗設定": the designer of the receipt
    // template in that file.
    std::function<void(TForm& owner, const std::string& templateFile)> receiptTemplate;
    // "Fast Report 設定": the designer of the customer display's template.
    std::function<void(TForm& owner)> screenTemplate;
    // "送貨單設定": the designer of the delivery note's template.
    std::function<void(TForm& owner)> deliveryTemplate;
    // "色帶設定": the garment tag layout.
    std::function<void(TForm& owner)> tagLayout;
    // "列印設定": the member card's face, printed on the printer at that position of the system's list.
    std::function<void(TForm& owner, int printer)> cardLayout;
};

TLayoutEditors& layoutEditors();

// Puts the settings window into the settings menu.
void installReceiptSettingWindow();
