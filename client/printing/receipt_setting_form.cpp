/*
 * Edits the till's local settings: the receipt kind, the ports and printers of the counter
 * devices, and the texts and account of the SMS about a finished order. The constructor lays out
 * the pages with default values, then load puts the stored row over them; FormClose writes the
 * controls back to the local database. In between, the test buttons work with what the controls
 * show, saved or not, and the layout buttons call the editors held in layoutEditors.
 * sendCompletionSms builds its message from the same SMS fields.
 */
#include "client/printing/receipt_setting_form.h"

#include <charconv>
#include <exception>

#include "client/printing/counter_devices.h"
#include "client/printing/rewrite_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/sms_form.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "platform/printers.h"
#include "tables/local_layout.h"
#include "tables/local_settings.h"

namespace {

// The position in this list is stored as cashier_port and passed to openCashDrawer, so the order
// must stay and a new type belongs at the end. "COM1" is 1, "列印機 COM1" is 9 and "USB Printer" is
// 15, the number openButtonClick tests for.
const char* const cashDrawerTypes[] = {"沒有",       "COM1",        "COM2",        "COM3",       "COM4",
                                       "COM5",       "COM6",        "COM7",        "COM8",       "列印機 COM1",
                                       "列印機 COM2", "列印機 COM3", "列印機 COM4", "LPT1",       "PCI Card",
                                       "USB Printer"};

const char smsTitle[] = "歡迎使用KorSMS";

// Item 0 is "沒有" and item n is COMn, so the index is the port number itself: with 8 ports the list
// has nine items and index 3 is COM3. The index is what gets stored and handed to the device
// calls, so nothing may be inserted before or between the ports.
void fillPorts(TRadioGroup& group, int comPorts)
{
    group.setCaption("Com Port");
    group.addItem("沒有");
    for (int n = 1; n <= comPorts; n++)
        group.addItem("COM" + std::to_string(n));
    group.setItemIndex(0);
}

// The settings store a printer as its position in this list, so the names keep the order in which
// they are given.
void fillPrinters(TComboBox& list, const std::vector<std::string>& printers, int current)
{
    list.setStyle(csDropDownList);
    for (const std::string& name : printers)
        list.addItem(name);
    list.setItemIndex(current);
}

// A value as it goes into the address of the SMS web page: spaces as "%20", and the bytes that would end
// it or start another parameter ("%", "&", "#", "+", control bytes) as %XX; Big5 characters and "<br>"
// stay as they are.
std::string smsAddressValue(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: as a negative signed char, a Big5 byte from 0x80 up would pass
    // the test below 0x20 and be escaped. The second byte of a Big5 character starts at 0x40, so
    // none of the escaped marks can be half of a character.
    for (unsigned char c : text) {
        if (c == ' ') {
            out += "%20";
        } else if (c == '%' || c == '&' || c == '#' || c == '+' || c < 0x20 || c == 0x7F) {
            out += '%';
            // The high four bits give the first digit, the low four the second: "&" is 0x26 and
            // becomes "%26", so "A&B 5%" goes out as "A%26B%205%25".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// The shortest decimal text that reads back as the same number.
std::string shortestDecimal(double value)
{
    // The shortest form of a double takes at most 24 characters, so 32 are enough and the error
    // result of to_chars need not be read. 0.5 gives "0.5" and 2.0 gives "2".
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Sends the message held in the sender's fields; a sender that fails has not sent.
void sendThrough(TKorSMSForm& sender)
{
    try {
        sender.sendButtonClick();
    } catch (const std::exception&) {
        // The exception may come before the sender has touched this flag, which would then still
        // tell the result of an earlier message to XiButton4Click.
        sender.sent = false;
    }
}

}  // namespace

// One table serves the whole program. It is made on the first call, so code that fills it does not
// depend on the order in which globals are built. Entries must be in place before a settings form
// is constructed, because enableEditors reads them there.
TLayoutEditors& layoutEditors()
{
    static TLayoutEditors editors;
    return editors;
}

// Each control is given its parent here, and a parent must exist before its children: PageControl1
// before the pages, a page or previewGroup before the controls on it. C++ builds members in the
// order the class declares them, whatever the order of this list, so a new control has to be
// declared after its parent.
TReceiptSettingForm::TReceiptSettingForm(TForm* owner)
    : TForm(owner), PageControl1(*this), receiptPage(PageControl1, "收據設定"), cashierPage(PageControl1, "收銀機"),
      displayPage(PageControl1, "顯示器"), rewritePage(PageControl1, "重寫咭"), weightPage(PageControl1, "電子磅"),
      smsPage(PageControl1, "SMS"), a4(receiptPage), pos(receiptPage), adv(receiptPage), fr(receiptPage),
      pageHeightLabel(receiptPage), pageHeight(receiptPage), mmLabel(receiptPage), fixedFooter(receiptPage),
      previewGroup(receiptPage), widthLabel(previewGroup), width(previewGroup), heightLabel(previewGroup),
      height(previewGroup), topLabel(previewGroup), top(previewGroup), leftLabel(previewGroup), left(previewGroup),
      unusedNote(previewGroup), XiButton1(previewGroup), a4Button(receiptPage), posButton(receiptPage),
      Button2(receiptPage), frButton(receiptPage), XiButton3(receiptPage), XiButton5(receiptPage),
      deliveryButton(receiptPage), Button4(receiptPage), cashier_port(cashierPage), openButton(cashierPage),
      display_port(displayPage), displayButton(displayPage), rewrite_port(rewritePage),
      rewritePrinterLabel(rewritePage), rewritePrinter(rewritePage), Button1(rewritePage), Button3(rewritePage),
      weight_port(weightPage), Button5(weightPage), smsUrlLabel(smsPage), smsUrl(smsPage), chineseLabel(smsPage),
      chineseHead(smsPage), chineseType(smsPage), chineseMid(smsPage), invoiceNo(smsPage), chineseTail(smsPage),
      englishLabel(smsPage), englishHead(smsPage), englishTail(smsPage), smsIDLabel(smsPage), smsID(smsPage),
      smsPasswordLabel(smsPage), smsPassword(smsPage), XiButton2(smsPage), XiButton4(smsPage), printerLabel(*this),
      printer(*this), cCancel(*this), ActionList1(*this), exitAction(ActionList1)
{
    setCaption("收銀機設定");
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 782, 582);
    setPosition(poScreenCenter);
    // At 782 by 582 pixels the window almost fills a screen of this size, so there it takes all of
    // it.
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);
    placeControls({{PageControl1, 8, 8, 758, 480}});
    placeReceiptPage();
    placeDevicePages();
    enableEditors();
    connectControls();
    IdHTTP1.accept = "text/html, */*";
    IdHTTP1.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
    IdHTTP1.allowCookies = true;
    // Must follow the placing calls: they fill the port lists and set the default texts, which
    // would otherwise overwrite the stored values.
    load();
    PageControl1.setActivePageIndex(0);
}

// The texts given here, such as the page height of 140, are the defaults that remain when no
// settings row is stored.
void TReceiptSettingForm::placeReceiptPage()
{
    // The receipt kind, the advanced receipt's page, the customer display, the layout editors.
    placeControls({
        {a4, 16, 16, 220, 22, "A4 列印機"},
        {pos, 16, 46, 220, 22, "使用 POS 7cm 列印機"},
        {adv, 16, 76, 80, 22, "進階"},  // room for the page height beside it
        {fr, 16, 106, 220, 22, "Fast Report"},
        {pageHeightLabel, 100, 77, 76, 24, "紙張高度:"},
        {pageHeight, 180, 76, 60, 26, "140"},
        {mmLabel, 246, 77, 30, 24, "mm"},
        {fixedFooter, 280, 78, 110, 22, "固定尾部"},
        {previewGroup, 16, 150, 400, 160, "預覽設定"},
        {unusedNote, 172, 27, 160, 24, "0 代表不使用"},
        {XiButton1, 172, 114, 200, 32, "Fast Report 設定"},
        {a4Button, 500, 16, 230, 36, "A4  收據設定"},
        {posButton, 500, 62, 230, 36, "POS 收據設定"},
        {Button2, 500, 108, 230, 36, "進階收據設定"},
        {frButton, 500, 154, 230, 36, "Fast Report 收據設定"},
        {XiButton3, 500, 200, 230, 36, "Fast Report 2 收據設定"},
        {XiButton5, 500, 246, 230, 36, "Fast Report 乾洗設定"},
        {deliveryButton, 500, 292, 230, 36, "送貨單設定"},
        {Button4, 500, 338, 230, 36, "色帶設定"},
    });
    placeFields({.labelWidth = 56, .gap = 4, .labelDrop = 1, .labelHeight = 24}, {
        {widthLabel, "Width:", width, 12, 26, 80},
        {heightLabel, "Height:", height, 12, 58, 80},
        {topLabel, "Top:", top, 12, 90, 80},
        {leftLabel, "Left:", left, 12, 122, 80},
    });
    // FormClose reads these four as numbers, so they must not start out empty.
    for (TEdit* edit : {&width, &height, &top, &left})
        edit->setText("0");
}

void TReceiptSettingForm::placeDevicePages()
{
    // The device pages, each with its test button; "SMS": the texts around the order's kind and number.
    cashier_port.setColumns(2);
    for (const char* type : cashDrawerTypes)
        cashier_port.addItem(type);
    cashier_port.setItemIndex(0);
    fillPorts(display_port, 8);
    fillPorts(rewrite_port, 9);
    fillPorts(weight_port, 8);
    placeControls({
        {cashier_port, 16, 16, 400, 300, "Com Port"},
        {openButton, 440, 24, 110, 32, "測試"},
        {display_port, 16, 16, 220, 300},
        {displayButton, 260, 24, 110, 32, "測試"},
        {rewrite_port, 16, 16, 220, 330},
        {rewritePrinterLabel, 260, 25, 96, 24, "重寫列印機:"},
        {rewritePrinter, 360, 24, 370, 26},
        {Button1, 260, 64, 110, 32, "測試"},
        {Button3, 380, 64, 110, 32, "列印設定"},
        {weight_port, 16, 16, 220, 300},
        {Button5, 260, 24, 110, 32, "測試"},
        {smsUrlLabel, 16, 17, 110, 24, "URL:"},
        {smsUrl, 130, 16, 610, 26},
        {chineseLabel, 16, 57, 110, 24, "中文:"},
        {chineseHead, 130, 56, 150, 26, "尊敬的客戶 - 您的"},
        {chineseType, 284, 56, 50, 26, "洗衣", psReadOnly},
        {chineseMid, 338, 56, 60, 26, "單據 "},
        {invoiceNo, 402, 56, 90, 26, "12345678", psReadOnly},
        {chineseTail, 496, 56, 244, 26},
        {englishLabel, 16, 97, 110, 24, "英文:"},
        {englishHead, 130, 96, 268, 26, "Dear Customer - Your  order  "},
        {englishTail, 496, 96, 244, 26},
        {smsIDLabel, 16, 137, 110, 24, "KorSMS ID:"},
        {smsID, 130, 136, 200, 26},
        {smsPasswordLabel, 16, 177, 110, 24, "KorSMS 密碼:"},
        {smsPassword, 130, 176, 200, 26},
        {XiButton2, 130, 222, 130, 32, "測試SMS"},
        {XiButton4, 270, 222, 130, 32, "測試KorSMS"},
        {printerLabel, 12, 501, 70, 24, " 列印機:"},
        {printer, 84, 500, 380, 26},
        {cCancel, 630, 496, 130, 36},
    });
    // The shop's name closes the default texts.
    chineseTail.setText(" 已完成。多謝惠顧" + companyName + "。 ");
    // Both endings take companyName as it is at construction. They are saved with the other texts
    // on closing, and from then on load shows the stored wording, whatever the shop's name is by
    // then.
    englishTail.setText(" is completed. Thank you for using " + companyName + ". ");
    smsPassword.setPasswordChar('*');
    smsPage.setTabVisible(false);
}

// An entry nobody has installed tests false and leaves its button disabled. The click handlers
// rely on this: they call their entries without checking them. Three buttons share receiptTemplate
// and differ only in the file name they pass.
void TReceiptSettingForm::enableEditors()
{
    const TLayoutEditors& editors = layoutEditors();
    a4Button.setEnabled(bool(editors.a4Receipt));
    posButton.setEnabled(bool(editors.posReceipt));
    Button2.setEnabled(bool(editors.advancedReceipt));
    for (TButton* button : {&frButton, &XiButton3, &XiButton5})
        button->setEnabled(bool(editors.receiptTemplate));
    deliveryButton.setEnabled(bool(editors.deliveryTemplate));
    Button4.setEnabled(bool(editors.tagLayout));
    XiButton1.setEnabled(bool(editors.screenTemplate));
    Button3.setEnabled(bool(editors.cardLayout));
}

void TReceiptSettingForm::connectControls()
{
    setHandlers(*this, {
        {a4Button.OnClick, &TReceiptSettingForm::a4ButtonClick},
        {posButton.OnClick, &TReceiptSettingForm::posButtonClick},
        {Button2.OnClick, &TReceiptSettingForm::Button2Click},
        {frButton.OnClick, &TReceiptSettingForm::frButtonClick},
        {XiButton3.OnClick, &TReceiptSettingForm::XiButton3Click},
        {XiButton5.OnClick, &TReceiptSettingForm::XiButton5Click},
        {deliveryButton.OnClick, &TReceiptSettingForm::deliveryButtonClick},
        {Button4.OnClick, &TReceiptSettingForm::Button4Click},
        {XiButton1.OnClick, &TReceiptSettingForm::XiButton1Click},
        {Button3.OnClick, &TReceiptSettingForm::Button3Click},
        {openButton.OnClick, &TReceiptSettingForm::openButtonClick},
        {displayButton.OnClick, &TReceiptSettingForm::displayButtonClick},
        {Button1.OnClick, &TReceiptSettingForm::Button1Click},
        {Button5.OnClick, &TReceiptSettingForm::Button5Click},
        {XiButton2.OnClick, &TReceiptSettingForm::XiButton2Click},
        {XiButton4.OnClick, &TReceiptSettingForm::XiButton4Click},
        {OnShow, &TReceiptSettingForm::FormShow},
        {OnClose, &TReceiptSettingForm::FormClose},
    });
    setActions(*this, {{exitAction, "退出 Esc", vkEscape, &TReceiptSettingForm::exitActionExecute, &cCancel}});
}

// The printer lists are filled first, since a stored position can be selected only once the items
// exist. Without a settings row the defaults stay, with the system's current printer selected.
// Meant to run once per form: fillPrinters adds names without clearing the list.
void TReceiptSettingForm::load()
{
    localDatabase.lock();
    const std::vector<std::string> printers = systemPrinters();
    const int current = currentPrinterIndex();
    fillPrinters(printer, printers, current);
    fillPrinters(rewritePrinter, printers, current);

    // The POS layout's own flag is read before the settings row, so a stored receiptType from 0 to
    // 3 has the last word.
    dbCursor<POSReceiptSetup> posLayout;
    if (posLayout.selectAll() > 0)
        pos.setChecked(posLayout->used);
    dbCursor<ReceiptSetting> rows;
    if (rows.selectAll() > 0) {
        const ReceiptSetting& stored = *rows.get();
        // The order gives the numbers that FormClose stores: 0 for a4, 1 for pos, 2 for adv, 3 for
        // fr. Any other number would index past the array, so it is skipped and the choice stays
        // as it was.
        TRadioButton* kinds[] = {&a4, &pos, &adv, &fr};
        if (stored.receiptType >= 0 && stored.receiptType <= 3)
            kinds[stored.receiptType]->setChecked(true);
        pageHeight.setText(std::to_string(stored.pageHeight));
        fixedFooter.setChecked(stored.fixedFooter);
        width.setText(std::to_string(stored.width));
        height.setText(std::to_string(stored.height));
        top.setText(std::to_string(stored.top));
        left.setText(std::to_string(stored.left));
        cashier_port.setItemIndex(stored.cashier_port);
        printer.setItemIndex(stored.cashPrinter);
        display_port.setItemIndex(stored.display_port);
        rewrite_port.setItemIndex(stored.rewrite_port);
        rewritePrinter.setItemIndex(stored.rewritePrinter);
        weight_port.setItemIndex(stored.weight_port);
        smsUrl.setText(stored.smsUrl);
        // A row without the Chinese head keeps the form's own texts and no SMS account.
        if (*stored.chineseHead != '\0') {
            chineseHead.setText(stored.chineseHead);
            chineseMid.setText(stored.chineseMid);
            chineseTail.setText(stored.chineseTail);
            englishHead.setText(stored.englishHead);
            englishTail.setText(stored.englishTail);
            smsID.setText(stored.smsID);
            smsPassword.setText(stored.smsPassword);
        }
    }
    localDatabase.commit();
}

// placeDevicePages leaves the SMS tab hidden; it appears once the window is shown.
void TReceiptSettingForm::FormShow() { smsPage.setTabVisible(true); }

// The exit action only calls close, and closing runs this save, so leaving the window that way
// keeps the changes rather than dropping them.
void TReceiptSettingForm::FormClose()
{
    // Every number first: a text that is no number stops the save before anything is written.
    const int32_t pageHeightValue = textToInt(pageHeight.text());
    const int32_t widthValue = textToInt(width.text());
    const int32_t heightValue = textToInt(height.text());
    const int32_t topValue = textToInt(top.text());
    const int32_t leftValue = textToInt(left.text());
    // The record holds only pointers to its texts, so these strings must live until the row has
    // been written. Taking c_str() directly from text() could leave a field pointing at a
    // destroyed temporary.
    const std::string smsUrlText = smsUrl.text();
    const std::string chineseHeadText = chineseHead.text();
    const std::string chineseTailText = chineseTail.text();
    const std::string chineseMidText = chineseMid.text();
    const std::string englishHeadText = englishHead.text();
    const std::string englishTailText = englishTail.text();
    const std::string smsIDText = smsID.text();
    const std::string smsPasswordText = smsPassword.text();

    // This record replaces the whole stored row, so a field newly added to the table must be set
    // here as well, or every close would reset it.
    ReceiptSetting values{};
    values.cashier_port = int8_t(cashier_port.itemIndex());
    values.display_port = int8_t(display_port.itemIndex());
    // The same numbers as the array in load. fr is not tested, so 3 also results when no button is
    // checked.
    values.receiptType = a4.checked() ? 0 : pos.checked() ? 1 : adv.checked() ? 2 : 3;
    values.cashPrinter = printer.itemIndex();
    values.pageHeight = pageHeightValue;
    values.fixedFooter = fixedFooter.checked();
    values.rewrite_port = int8_t(rewrite_port.itemIndex());
    values.rewritePrinter = rewritePrinter.itemIndex();
    values.width = widthValue;
    values.height = heightValue;
    values.top = topValue;
    values.left = leftValue;
    values.smsUrl = smsUrlText.c_str();
    values.chineseHead = chineseHeadText.c_str();
    values.chineseTail = chineseTailText.c_str();
    values.chineseMid = chineseMidText.c_str();
    values.englishHead = englishHeadText.c_str();
    values.englishTail = englishTailText.c_str();
    values.weight_port = int8_t(weight_port.itemIndex());
    values.smsID = smsIDText.c_str();
    values.smsPassword = smsPasswordText.c_str();

    localDatabase.lock();
    {
        dbCursor<POSReceiptSetup> posLayout(dbCursorForUpdate);
        // Keeps the flag of the POS layout in step with the choice on this form. If there is no
        // POS layout row, none is created.
        if (posLayout.selectAll() > 0) {
            posLayout->used = pos.checked();
            posLayout.update();
        }
    }
    {
        dbCursor<ReceiptSetting> rows(dbCursorForUpdate);
        // The settings are kept as one row: the first close inserts it, later ones overwrite it.
        if (rows.selectAll() > 0) {
            *rows.get() = values;
            rows.update();
        } else {
            insert(values);
        }
    }
    localDatabase.commit();
}

void TReceiptSettingForm::exitActionExecute() { close(); }

void TReceiptSettingForm::openButtonClick()
{
    const int type = cashier_port.itemIndex();
    // openCashDrawer receives only the type, so for "USB Printer" the printer chosen at the foot
    // of the window is put in cashDrawerPrinter beforehand. It stays set after the test.
    if (type == 15)
        cashDrawerPrinter = printer.itemIndex();
    openCashDrawer(type);
}

void TReceiptSettingForm::displayButtonClick() { showOnPoleDisplay(display_port.itemIndex(), "123456.78", 2); }

// The card window starts with the port and printer chosen here. Afterwards only the printer is
// taken back; a port changed there does not reach this form.
void TReceiptSettingForm::Button1Click()
{
    TRewriteForm card(this);
    card.port.setText(std::to_string(rewrite_port.itemIndex()));
    card.printer.setItemIndex(rewritePrinter.itemIndex());
    card.showModal();
    rewritePrinter.setItemIndex(card.printer.itemIndex());
}

void TReceiptSettingForm::Button5Click()
{
    const double weight = readScaleWeight(weight_port.itemIndex());
    // A reading of 0 counts as a weight, while a result such as -1 is reported as unreadable.
    if (weight > -0.1)
        showMessageBox("成功讀入" + shortestDecimal(weight), this);
    else
        showMessageBox("無法讀入.", this);
}

// With the default texts this gives "尊敬的客戶 - 您的洗衣單據 12345678 已完成。多謝惠顧", then the shop's name and
// "。 ". The spaces around the number belong to the neighbouring texts; none are added here.
std::string TReceiptSettingForm::chinesePart() const
{
    return chineseHead.text() + chineseType.text() + chineseMid.text() + invoiceNo.text() + chineseTail.text();
}

// There is no counterpart of chineseType, so the kind of order is named only in the Chinese part.
std::string TReceiptSettingForm::englishPart() const
{
    return englishHead.text() + invoiceNo.text() + englishTail.text();
}

std::string TReceiptSettingForm::completionSmsText() const { return chinesePart() + "<br>" + englishPart(); }

// Tries the main window's KorSMS sender, if there is one, and then the web page in smsUrl. The
// result speaks for the web page alone: false when smsUrl is blank or the request fails, even if
// KorSMS has sent the message; true once the page has accepted it, even if the server refuses the
// log entry.
bool TReceiptSettingForm::sendCompletionSms(const std::string& telephone)
{
    const std::string text = completionSmsText();
    if (MainForm != nullptr && MainForm->smsForm != nullptr) {
        TKorSMSForm& sender = *MainForm->smsForm;
        // The account is not set here: the sender uses the ID and password it already holds.
        sender.mobile.setText(telephone);
        sender.title.setText(smsTitle);
        sender.content.setText(text);
        // Whatever the sender does, the web page gets the message too.
        sendThrough(sender);
    }
    if (trimmedText(smsUrl.text()).empty())
        return false;

    // Both values are appended with "&", so smsUrl must already contain the "?" and a first
    // parameter.
    const std::string address =
        smsUrl.text() + "&rec=" + smsAddressValue(telephone) + "&msg=" + smsAddressValue(text);
    try {
        IdHTTP1.get(address);
        // Any status outside 200 to 299 is thrown, so a refusal by the page ends in the same
        // message and result as a failed connection.
        if (IdHTTP1.responseCode() < 200 || IdHTTP1.responseCode() > 299)
            throw EHttpError("HTTP status " + std::to_string(IdHTTP1.responseCode()), IdHTTP1.responseCode());
    } catch (const std::exception&) {
        showMessageBox("FAIL TO SEND SMS.", this);
        return false;
    }

    // The log entry has three spaces where the message has "<br>".
    const std::string logText = chinesePart() + "   " + englishPart();
    // The order matters: the table name, the values of the row, then the command; the reply must
    // be received before its status can be read. The connection must have been set by the form's
    // creator.
    connection->appendString("SmsMsg");
    connection->appendString(telephone.c_str());
    connection->appendString(logText.c_str());
    connection->sendCommand(insertCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        showMessageBox("SMS '" + logText + "' 已成功寄給 " + telephone, this);
    else
        showMessageBox("無法加入SMS.", this);
    return true;
}

void TReceiptSettingForm::XiButton2Click()
{
    std::string telephone;
    if (!askInput("請輸入電話: ", telephone, this, false))
        return;
    // The web page alone: the main window's sender is set aside meanwhile.
    TKorSMSForm* sender = nullptr;
    if (MainForm != nullptr)
        std::swap(sender, MainForm->smsForm);
    sendCompletionSms(telephone);
    if (MainForm != nullptr)
        MainForm->smsForm = sender;
}

void TReceiptSettingForm::XiButton4Click()
{
    if (smsID.text().empty() || smsPassword.text().empty()) {
        showMessageBox("請輸入KorSMS ID和密碼.", this);
        return;
    }
    std::string telephone;
    if (!askInput("請輸入電話: ", telephone, this, false))
        return;
    // The sender gets the account from the page's fields, so an ID and password can be tried
    // before closing saves them.
    TKorSMSForm& sender = MainForm->ensureSmsForm();
    sender.id.setText(smsID.text());
    sender.password.setText(smsPassword.text());
    sender.mobile.setText(telephone);
    sender.title.setText(smsTitle);
    sender.content.setText(completionSmsText());
    sendThrough(sender);
    showMessageBox(sender.sent ? "已成功寄出." : "不能寄出.", this);
}

// This editor also gets the server connection, which must be set by the time the button is
// clicked.
void TReceiptSettingForm::a4ButtonClick() { layoutEditors().a4Receipt(*this, *connection); }
void TReceiptSettingForm::posButtonClick() { layoutEditors().posReceipt(*this); }

void TReceiptSettingForm::Button2Click()
{
    layoutEditors().advancedReceipt(*this);
    // Ends the local transaction once the editor has returned, so that none of its database work
    // stays pending while this window remains open.
    localDatabase.commit();
}

void TReceiptSettingForm::frButtonClick() { layoutEditors().receiptTemplate(*this, "invoice.fr3"); }
void TReceiptSettingForm::XiButton3Click() { layoutEditors().receiptTemplate(*this, "invoice2.fr3"); }
void TReceiptSettingForm::XiButton5Click() { layoutEditors().receiptTemplate(*this, "invoiceDry.fr3"); }
void TReceiptSettingForm::XiButton1Click() { layoutEditors().screenTemplate(*this); }
void TReceiptSettingForm::deliveryButtonClick() { layoutEditors().deliveryTemplate(*this); }

void TReceiptSettingForm::Button4Click()
{
    layoutEditors().tagLayout(*this);
    localDatabase.commit();
}

void TReceiptSettingForm::Button3Click()
{
    // The editor gets the printer selected on the page at this moment, even if that choice has not
    // been saved.
    layoutEditors().cardLayout(*this, rewritePrinter.itemIndex());
    localDatabase.commit();
}

void installReceiptSettingWindow()
{
    // Each opening makes a new form, which reads the settings afresh from the local database. The
    // connection is assigned after the constructor has finished, so neither the constructor nor
    // load can use it. showModal keeps the form alive until it is closed.
    shellWindows().receiptSetting = [](TForm& owner, WWWconnection& connection) {
        TReceiptSettingForm form(&owner);
        form.connection = &connection;
        form.showModal();
    };
}
