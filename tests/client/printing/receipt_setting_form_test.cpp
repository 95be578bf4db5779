// "收銀機設定" in a program folder with its local database: what it shows of the stored row, what closing
// stores, and its device tests on pseudo-terminals, a scheduler of the test's own and a scripted card device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/printing/counter_devices.h"
#include "client/printing/receipt_setting_form.h"
#include "client/printing/rewrite_form.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/printers.h"
#include "platform/ui/modal_script.h"
#include "tables/declare.h"
#include "tables/local_layout.h"
#include "tables/local_settings.h"
#include "tests/support/private_cups.h"
#include "tests/support/pty_device.h"
#include "tests/support/scripted_card_device.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::PrivateCups;
using testsupport::PtyDevice;
using testsupport::StreamingScale;
using testsupport::ScriptedCardDevice;
using Texts = std::vector<std::string>;

// The stored row, its texts copied.
struct StoredSetting {
    // The text fields in this copy are pointers that came from the cursor's record. The strings
    // beside it hold copies of their own, so tests read texts from those and take just the numbers
    // and switches from the row.
    ReceiptSetting row{};
    std::string smsUrl, chineseHead, chineseTail, chineseMid, englishHead, englishTail, smsID, smsPassword;
};

// Gives a test an empty local database in a temporary folder that is both working and program
// folder. A test stores rows first, then builds the form, which reads them as it is made, closes
// it through showAndClose, and reads back what was stored.
class ReceiptSettings : public testing::Test {
  protected:
    void SetUp() override {
        // The old folder is kept so that TearDown can step out of the temporary one before the dir
        // member is destroyed.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        programDir = dir.path();
        // The default SMS texts contain this name, so it is set before a test builds a form. The
        // constants defaultChineseTail and defaultEnglishTail spell out the same name and must
        // change with it.
        companyName = "快潔洗衣";
        // The printer lists are those of a scheduler of the test's own.
        PrivateCups::instance();
        registerCounterTables();
        ASSERT_TRUE(localDatabase.open("SudoraClient"));
        // This standing script takes the message boxes that come up while a queued script is
        // driving the settings window. It records the caption and presses no button.
        setModalScript([this](TForm& form) {
            if (auto* box = dynamic_cast<TYesNoForm*>(&form)) messages.push_back(box->msg.caption());
        });
    }
    void TearDown() override {
        clearModalScripts();
        localDatabase.close();
        localDatabase.rootPath.clear();  // the next test opens the database of its own folder
        std::filesystem::current_path(previous);
        programDir.clear();
        companyName.clear();
    }

    // The rows stored, each with its texts.
    std::vector<StoredSetting> storedSettings() {
        // The cursor stands on the first row after a select that found something, hence the do
        // loop: next is called after a row is copied, and an empty table never reaches get.
        std::vector<StoredSetting> found;
        dbCursor<ReceiptSetting> rows;
        if (rows.selectAll() > 0) {
            do {
                StoredSetting s;
                s.row = *rows.get();
                s.smsUrl = s.row.smsUrl;
                s.chineseHead = s.row.chineseHead;
                s.chineseTail = s.row.chineseTail;
                s.chineseMid = s.row.chineseMid;
                s.englishHead = s.row.englishHead;
                s.englishTail = s.row.englishTail;
                s.smsID = s.row.smsID;
                s.smsPassword = s.row.smsPassword;
                found.push_back(s);
            } while (rows.next() != nullptr);
        }
        // Committed after the loop, when the texts have been copied and nothing is read through
        // the cursor any more.
        localDatabase.commit();
        return found;
    }
    void storeSetting(ReceiptSetting row) {
        localDatabase.lock();
        insert(row);
        localDatabase.commit();
    }
    // Choosing the roll receipt also sets a flag in the layout's own row, so a test that watches
    // the flag stores such a row first.
    void storePosLayout(bool used) {
        localDatabase.lock();
        POSReceiptSetup layout{};
        layout.used = used;
        insert(layout);
        localDatabase.commit();
    }
    // False both when there is no layout row and when the first row's flag is off.
    bool posLayoutUsed() {
        dbCursor<POSReceiptSetup> layouts;
        bool used = layouts.selectAll() > 0 && layouts->used;
        localDatabase.commit();
        return used;
    }
    // Shows the form and closes it as Esc does, after the script.
    void showAndClose(TReceiptSettingForm& form, std::function<void(TReceiptSettingForm&)> script = {}) {
        // Queued before showModal, which returns once the window has closed. The script is
        // captured by value and runs first, then the exit action closes the form and so stores
        // what the script has entered. Were another window to come up first, the reference cast
        // would throw.
        queueModalScript([script](TForm& shown) {
            auto& settings = dynamic_cast<TReceiptSettingForm&>(shown);
            if (script) script(settings);
            settings.exitAction.execute();
        });
        form.showModal();
    }
    // Empties the list as it returns it, so an expectation sees the messages since the previous
    // call and an earlier box cannot satisfy a later check.
    std::vector<std::string> takeMessages() { return std::exchange(messages, {}); }

    testsupport::TempDir dir;
    std::filesystem::path previous;
    std::vector<std::string> messages;
};

const std::string defaultChineseTail = " 已完成。多謝惠顧快潔洗衣。 ";
const std::string defaultEnglishTail = " is completed. Thank you for using 快潔洗衣. ";

// With no row stored, the form fills itself with defaults, and closing it writes them as the first
// row.
TEST_F(ReceiptSettings, ACounterWithoutARow) {
    TReceiptSettingForm form(nullptr);
    EXPECT_EQ(form.caption(), "收銀機設定");
    for (TRadioGroup* ports : {&form.cashier_port, &form.display_port, &form.rewrite_port, &form.weight_port}) {
        EXPECT_EQ(ports->itemIndex(), 0);
        EXPECT_EQ(ports->item(0), "沒有");
    }
    EXPECT_EQ(form.cashier_port.itemCount(), 16);
    EXPECT_EQ(form.cashier_port.item(9), "列印機 COM1");
    EXPECT_EQ(form.cashier_port.item(15), "USB Printer");
    EXPECT_EQ(form.rewrite_port.itemCount(), 10);
    EXPECT_EQ(form.display_port.itemCount(), 9);
    // No kind is checked, and that state has a number of its own when stored: the tests here see 0
    // for a4, 1 for pos, 2 for adv and 3 for none of them.
    for (TRadioButton* kind : {&form.a4, &form.pos, &form.adv, &form.fr}) EXPECT_FALSE(kind->checked());
    EXPECT_EQ(form.pageHeight.text(), "140");
    EXPECT_EQ(form.width.text(), "0");
    EXPECT_EQ(form.chineseHead.text(), "尊敬的客戶 - 您的");
    EXPECT_EQ(form.chineseMid.text(), "單據 ");
    EXPECT_EQ(form.chineseTail.text(), defaultChineseTail);
    EXPECT_EQ(form.englishHead.text(), "Dear Customer - Your  order  ");
    EXPECT_EQ(form.englishTail.text(), defaultEnglishTail);
    // The word 洗衣 between the head and the middle text belongs to no edit field; the form adds it.
    // The sample number 12345678 follows the Chinese middle text and the English head, and <br>
    // parts the two languages.
    EXPECT_EQ(form.completionSmsText(), "尊敬的客戶 - 您的洗衣單據 12345678" + defaultChineseTail +
                                            "<br>Dear Customer - Your  order  12345678" + defaultEnglishTail);
    // The layout editors are not installed here.
    EXPECT_FALSE(form.a4Button.enabled());
    EXPECT_FALSE(form.Button3.enabled());
    EXPECT_TRUE(form.openButton.enabled());

    // The SMS page shows with the window; closing stores the row.
    EXPECT_FALSE(form.smsPage.tabVisible());
    // Read inside the script because the page becomes visible with the window; before showModal it
    // is still hidden.
    bool smsPageShown = false;
    showAndClose(form, [&](TReceiptSettingForm& shown) { smsPageShown = shown.smsPage.tabVisible(); });
    EXPECT_TRUE(smsPageShown);
    std::vector<StoredSetting> stored = storedSettings();
    ASSERT_EQ(stored.size(), 1u);
    const ReceiptSetting& row = stored[0].row;
    EXPECT_EQ(row.receiptType, 3);
    EXPECT_EQ(row.pageHeight, 140);
    EXPECT_EQ(row.cashier_port + row.display_port + row.rewrite_port + row.weight_port, 0);
    EXPECT_EQ(row.width + row.height + row.top + row.left, 0);
    // Compared with the current printer's position and not with a fixed number, since the position
    // depends on the queues the scheduler holds.
    EXPECT_EQ(row.cashPrinter, currentPrinterIndex());
    EXPECT_EQ(stored[0].chineseTail, defaultChineseTail);
    EXPECT_EQ(stored[0].englishTail, defaultEnglishTail);
    EXPECT_EQ(stored[0].smsUrl, "");
    EXPECT_EQ(takeMessages(), Texts{});
}

TEST_F(ReceiptSettings, AStoredRowShownAndChanged) {
    storePosLayout(false);
    // The four ports have different values, as have the four window numbers, so a field shown in
    // another's place would fail the checks below.
    ReceiptSetting row{};
    row.cashier_port = 13;
    row.display_port = 2;
    row.receiptType = 2;
    row.pageHeight = 180;
    row.fixedFooter = true;
    row.rewrite_port = 9;
    row.width = 800;
    row.height = 600;
    row.top = 10;
    row.left = 1024;
    row.smsUrl = "http://gateway/send?user=shop";
    row.chineseHead = "您好 ";
    row.chineseTail = "。";
    row.chineseMid = "單 ";
    row.englishHead = "Order ";
    row.englishTail = " done.";
    row.weight_port = 4;
    row.smsID = "shop1";
    row.smsPassword = "secret";
    storeSetting(row);

    TReceiptSettingForm form(nullptr);
    EXPECT_TRUE(form.adv.checked());
    EXPECT_FALSE(form.pos.checked());
    EXPECT_EQ(form.cashier_port.itemIndex(), 13);
    EXPECT_EQ(form.display_port.itemIndex(), 2);
    EXPECT_EQ(form.rewrite_port.itemIndex(), 9);
    EXPECT_EQ(form.weight_port.itemIndex(), 4);
    EXPECT_EQ(form.pageHeight.text(), "180");
    EXPECT_TRUE(form.fixedFooter.checked());
    // Joined into one text so that the order width, height, top, left is checked together.
    EXPECT_EQ(form.width.text() + " " + form.height.text() + " " + form.top.text() + " " + form.left.text(),
              "800 600 10 1024");
    EXPECT_EQ(form.smsUrl.text(), "http://gateway/send?user=shop");
    EXPECT_EQ(form.completionSmsText(), "您好 洗衣單 12345678。<br>Order 12345678 done.");
    EXPECT_EQ(form.smsID.text(), "shop1");
    EXPECT_EQ(form.smsPassword.text(), "secret");

    // The roll receipt chosen: its layout row says so, and the one settings row is updated.
    showAndClose(form, [](TReceiptSettingForm& shown) {
        shown.pos.setChecked(true);
        // A grouping comma is accepted: "1,280" is stored as 1280, while the "abc" of a later test
        // is refused.
        shown.width.setText("1,280");
        shown.display_port.setItemIndex(0);
        shown.englishTail.setText(" is ready.");
    });
    EXPECT_TRUE(posLayoutUsed());
    std::vector<StoredSetting> stored = storedSettings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].row.receiptType, 1);
    EXPECT_EQ(stored[0].row.width, 1280);
    EXPECT_EQ(stored[0].row.display_port, 0);
    // The script did not touch this port, so the value 13 read from the old row must survive the
    // update.
    EXPECT_EQ(stored[0].row.cashier_port, 13);
    EXPECT_EQ(stored[0].englishTail, " is ready.");
    EXPECT_EQ(stored[0].smsPassword, "secret");

    // The next opening shows the roll receipt; choosing another kind clears the layout's flag.
    TReceiptSettingForm again(nullptr);
    EXPECT_TRUE(again.pos.checked());
    showAndClose(again, [](TReceiptSettingForm& shown) { shown.a4.setChecked(true); });
    EXPECT_FALSE(posLayoutUsed());
    EXPECT_EQ(storedSettings()[0].row.receiptType, 0);
}

// The Chinese head decides for the whole group of SMS texts. It is left unset here, so the stored
// tail, ID and password are passed over for the defaults, while the address is still shown from
// the row.
TEST_F(ReceiptSettings, ARowWithoutTheChineseHeadShowsTheDefaultTexts) {
    ReceiptSetting row{};
    row.receiptType = 0;
    row.smsUrl = "http://gateway/send";
    row.chineseTail = "old tail";
    row.smsID = "old id";
    row.smsPassword = "old password";
    storeSetting(row);

    TReceiptSettingForm form(nullptr);
    EXPECT_TRUE(form.a4.checked());
    EXPECT_EQ(form.smsUrl.text(), "http://gateway/send");
    EXPECT_EQ(form.chineseHead.text(), "尊敬的客戶 - 您的");
    EXPECT_EQ(form.chineseTail.text(), defaultChineseTail);
    EXPECT_EQ(form.smsID.text(), "");
    EXPECT_EQ(form.smsPassword.text(), "");
    // Closing without an edit is enough to replace the old values: the row then holds the default
    // head and tails, and an empty ID and password.
    showAndClose(form);
    std::vector<StoredSetting> stored = storedSettings();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].chineseHead, "尊敬的客戶 - 您的");
    EXPECT_EQ(stored[0].chineseTail, defaultChineseTail);
    EXPECT_EQ(stored[0].englishTail, defaultEnglishTail);
    EXPECT_EQ(stored[0].smsID, "");
    EXPECT_EQ(stored[0].smsPassword, "");
}

TEST_F(ReceiptSettings, AnEditThatHoldsNoNumberStoresNothing) {
    storePosLayout(false);
    {
        TReceiptSettingForm form(nullptr);
        showAndClose(form, [](TReceiptSettingForm& shown) {
            // The valid choices come first and the bad width last. If closing stored values as it
            // went along, the roll receipt's flag or a settings row would be left behind.
            shown.pos.setChecked(true);
            shown.pageHeight.setText("150");
            shown.width.setText("abc");
        });
    }
    EXPECT_EQ(takeMessages(), Texts{"'abc' 不是有效的整數."});
    EXPECT_TRUE(storedSettings().empty());
    EXPECT_FALSE(posLayoutUsed());

    // A form made and freed without closing (as the status change makes one to send an SMS) stores nothing.
    { TReceiptSettingForm unshown(nullptr); }
    EXPECT_TRUE(storedSettings().empty());
}

TEST_F(ReceiptSettings, DeviceTestsUseTheChoicesOnScreen) {
    TReceiptSettingForm form(nullptr);

    PtyDevice display(dir.path(), "COM2");
    form.display_port.setItemIndex(2);
    form.displayButton.click();
    // In these literals the letters s and Q end the hexadecimal escapes, as neither is a
    // hexadecimal digit.
    EXPECT_EQ(display.receiveLine('\r'), "\x1bs2\x1bQA 123456.78\r");  // the mode and the text go apart
    EXPECT_EQ(display.lineText(), "2400 8N1");

    PtyDevice drawer(dir.path(), "COM1");
    form.cashier_port.setItemIndex(1);
    form.openButton.click();
    EXPECT_EQ(drawer.receive(), "\x07");
    // Position 9 is listed as 列印機 COM1, and position 11, two further on, looks for a program named
    // after COM3. None exists in the temporary folder, so the message gives the full path.
    form.cashier_port.setItemIndex(11);
    form.openButton.click();
    EXPECT_EQ(takeMessages(), Texts{"找不到檔案: " + dir.path() + "/drawer/D_COM3.exe"});

    PtyDevice scale(dir.path(), "COM4");
    form.weight_port.setItemIndex(4);
    {
        // The scale sends for as long as this block lasts. Its reading +0012.50kg is reported as
        // 12.5, without sign, leading zeros or unit.
        StreamingScale sending(scale, {"ST,GS,+0012.50kg\r\n"});
        form.Button5.click();
    }
    form.Button5.click();  // silent: nothing was sent
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the button is clicked.
    std::ofstream(dir.file("ports/COM5")) << "12.5 kg\r\n";
    form.weight_port.setItemIndex(5);  // a file, not a serial line
    form.Button5.click();
    // A silent line still counts as read, with the value 0; a port that is no serial line gives
    // the failure text.
    EXPECT_EQ(takeMessages(), (Texts{"成功讀入12.5", "成功讀入0", "無法讀入."}));

    // Nothing was stored by the tests.
    EXPECT_TRUE(storedSettings().empty());
}

TEST_F(ReceiptSettings, DrawerTestBehindAPrinterChoosesThePrinterForTheRun) {
    PrivateCups& cups = PrivateCups::instance();
    cups.addCaptureQueue("SettingsReceipts");
    cups.addCaptureQueue("SettingsDrawer");
    const std::vector<std::string> printers = systemPrinters();
    // Looked up by name because the scheduler is shared and may hold queues of other tests. A
    // missing name gives the list's size, which the assertion below catches before it is used as a
    // position.
    const int drawerPrinter =
        int(std::find(printers.begin(), printers.end(), "SettingsDrawer") - printers.begin());
    ASSERT_LT(drawerPrinter, int(printers.size()));
    // A value that is no list position, so the check after the block proves that the button set
    // it. The form is gone by then, which shows that the choice outlives it.
    cashDrawerPrinter = -1;
    {
        TReceiptSettingForm form(nullptr);
        EXPECT_EQ(form.printer.itemCount(), int(printers.size()));
        form.cashier_port.setItemIndex(15);
        form.printer.setItemIndex(drawerPrinter);
        form.openButton.click();
    }
    EXPECT_EQ(cashDrawerPrinter, drawerPrinter);
    // The length is given because the bytes contain zeros; built from the bare literal, the string
    // would stop after two bytes.
    EXPECT_EQ(cups.capturedJobs("SettingsDrawer"), Texts{std::string("\x1b\x70\x00\x19\xfa\x00", 6)});
    // Later kicks of the program go there too, though nothing was saved.
    EXPECT_TRUE(openCashDrawer(15));
    EXPECT_EQ(cups.capturedJobs("SettingsDrawer", 2).size(), 2u);
    EXPECT_TRUE(storedSettings().empty());
    // This variable belongs to the program and not to the form, so it is put back for the tests
    // that follow.
    cashDrawerPrinter = 0;
}

TEST_F(ReceiptSettings, CardTestOnTheChosenPortTakesBackThePrinter) {
    PrivateCups& cups = PrivateCups::instance();
    cups.addCaptureQueue("SettingsCardA");
    cups.addCaptureQueue("SettingsCardB");
    const std::vector<std::string> printers = systemPrinters();
    auto positionOf = [&](const std::string& name) {
        return int(std::find(printers.begin(), printers.end(), name) - printers.begin());
    };
    ScriptedCardDevice device;
    // The program keeps a pointer to this local device, so it is taken away again below, before
    // the test ends.
    useCardDevice(&device);
    TReceiptSettingForm form(nullptr);
    form.rewrite_port.setItemIndex(6);
    form.rewritePrinter.setItemIndex(positionOf("SettingsCardA"));
    std::string portShown, printerShown;
    // The script opens the port, changes the printer from A to B and closes the window. The
    // settings form must then show B, and the device's last call must be the close of port 6.
    queueModalScript([&](TForm& shown) {
        auto& card = dynamic_cast<TRewriteForm&>(shown);
        portShown = card.port.text();
        printerShown = card.printer.text();
        card.openButtonClick();
        card.printer.setItemIndex(positionOf("SettingsCardB"));
        card.close();
    });
    form.Button1.click();
    useCardDevice(nullptr);
    EXPECT_EQ(portShown, "6");
    EXPECT_EQ(printerShown, "SettingsCardA");
    EXPECT_EQ(form.rewritePrinter.text(), "SettingsCardB");
    // Guards the indexing below. The open is the second call, at index 1; what comes before it is
    // not checked.
    ASSERT_GE(device.calls.size(), 3u);
    EXPECT_EQ(device.calls[1], "open 6 19200 8 E");
    EXPECT_EQ(device.calls.back(), "close 6");
}

TEST_F(ReceiptSettings, OpensFromTheSettingsMenuWithItsConnection) {
    installReceiptSettingWindow();
    WWWconnection connection;
    TSettingForm menu(nullptr);
    menu.connection = &connection;
    ASSERT_TRUE(menu.receiptButton.enabled());
    WWWconnection* given = nullptr;
    queueModalScript([&](TForm& shown) {
        auto& settings = dynamic_cast<TReceiptSettingForm&>(shown);
        given = settings.connection;
        settings.exitAction.execute();
    });
    menu.receiptButton.click();
    // The installed windows are global and are cleared so that later tests start without them.
    shellWindows() = TShellWindows();
    EXPECT_EQ(given, &connection);
    EXPECT_EQ(storedSettings().size(), 1u);
}

TEST_F(ReceiptSettings, LayoutEditorsOpenOnceTheirPartInstallsThem) {
    Texts opened;
    // Eight editors serve ten buttons: three of the buttons share receiptTemplate and differ in
    // the file name they pass. The editors are installed before the form is made, because without
    // them its buttons are disabled.
    TLayoutEditors& editors = layoutEditors();
    editors.a4Receipt = [&](TForm&, WWWconnection&) { opened.push_back("a4"); };
    editors.posReceipt = [&](TForm&) { opened.push_back("pos"); };
    editors.advancedReceipt = [&](TForm&) { opened.push_back("advanced"); };
    editors.receiptTemplate = [&](TForm&, const std::string& file) { opened.push_back(file); };
    editors.screenTemplate = [&](TForm&) { opened.push_back("screen"); };
    editors.deliveryTemplate = [&](TForm&) { opened.push_back("delivery"); };
    editors.tagLayout = [&](TForm&) { opened.push_back("tag"); };
    editors.cardLayout = [&](TForm&, int printer) { opened.push_back("card " + std::to_string(printer)); };
    WWWconnection connection;
    TReceiptSettingForm form(nullptr);
    form.connection = &connection;
    form.rewritePrinter.addItem("card printer");
    // The added entry is the last one, so its position is the count less one. With two printers
    // already listed it would be 2, and the card editor would record "card 2".
    form.rewritePrinter.setItemIndex(form.rewritePrinter.itemCount() - 1);
    for (TButton* button : {&form.a4Button, &form.posButton, &form.Button2, &form.frButton, &form.XiButton3,
                            &form.XiButton5, &form.XiButton1, &form.deliveryButton, &form.Button4, &form.Button3}) {
        EXPECT_TRUE(button->enabled()) << button->caption();
        button->click();
    }
    // The editors hold references to the local list, so they are removed before it goes out of
    // scope.
    layoutEditors() = TLayoutEditors();
    EXPECT_EQ(opened, (Texts{"a4", "pos", "advanced", "invoice.fr3", "invoice2.fr3", "invoiceDry.fr3", "screen",
                             "delivery", "tag", "card " + std::to_string(form.rewritePrinter.itemCount() - 1)}));
}

}  // namespace
