// The label sheet: a whole sheet previewed and its barcodes read back from the printed page, the digits
// rule and check digits of EAN and UPC, a text the symbology cannot take, printing the sheet as often as
// asked, saving the barcode alone, and the settings menu's window on the local row.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "client/printing/barcode_net_form.h"
#include "client/printing/layout_windows.h"
#include "client/printing/receipt_setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

using Texts = std::vector<std::string>;
using testsupport::PrivateCups;

class BarcodeSheet : public testing::Test {
  protected:
    void SetUp() override {
        ensureUiApplication();
        setModalScript([this](TForm& form) {
            if (auto* box = dynamic_cast<TYesNoForm*>(&form)) {
                messages.push_back(box->msg.caption());
                box->YesAction.execute();
            }
        });
    }
    void TearDown() override { clearModalScripts(); }

    // The barcodes read from the preview's first page, label by label of the default grid (one label
    // when the sheet has one).
    Texts readSheet() {
        form.GmPreview1.pdfFileName = dir.file("sheet.pdf");
        form.GmPreview1.print(1, 1);
        Texts codes;
        int cols = std::max(std::atoi(form.col.text().c_str()), 0), rows = std::max(std::atoi(form.row.text().c_str()), 0);
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < cols; c++) {
                Texts found = testsupport::pdfAreaBarcodes(form.GmPreview1.pdfFileName, 1, 10 + c * 63.33,
                                                           15.15 + r * 26.70, 63.33, 26.70);
                codes.insert(codes.end(), found.begin(), found.end());
            }
        }
        return codes;
    }
    int textsDrawn(const std::string& text) {
        const TPage& page = form.GmPreview1.page(1);
        return int(std::count_if(page.begin(), page.end(), [&](const TPageOperation& op) {
            return op.kind == TPageOperation::text && op.textValue == text;
        }));
    }
    int barsDrawn() {
        const TPage& page = form.GmPreview1.page(1);
        return int(std::count_if(page.begin(), page.end(),
                                 [](const TPageOperation& op) { return op.kind == TPageOperation::fillRect; }));
    }

    PrivateCups& cups = PrivateCups::instance();
    testsupport::TempDir dir;
    TBarcodeNetForm form{nullptr};
    Texts messages;
};

TEST_F(BarcodeSheet, TheDefaultSheetHoldsThirtyLabels) {
    form.refreshClick();
    EXPECT_EQ(readSheet(), Texts(30, "CODE-128:QUELM-"));
    EXPECT_EQ(textsDrawn("貨品:"), 30);
    EXPECT_EQ(textsDrawn("QUELM-"), 30);
    // The last label's corner: 10 + 2 x 63.33 mm across, 15.15 + 9 x 26.70 mm down; its barcode 5 and 12 mm in.
    const TPage& page = form.GmPreview1.page(1);
    const TPageOperation* last = nullptr;
    for (const TPageOperation& op : page) {
        if (op.kind == TPageOperation::text && op.textValue == "HK$") last = &op;
    }
    ASSERT_TRUE(last);
    EXPECT_NEAR(last->x1, millimetresToPixels(10 + 2 * 63.33 + 5), 1e-9);
    EXPECT_NEAR(last->y1, millimetresToPixels(15.15 + 9 * 26.70 + 8), 1e-9);
    auto firstBar = std::find_if(page.begin(), page.end(),
                                 [](const TPageOperation& op) { return op.kind == TPageOperation::fillRect; });
    EXPECT_EQ(firstBar->x1, int((10 + 5) * 96 / 25.4));
    EXPECT_EQ(firstBar->y1, int((15.15 + 12) * 96 / 25.4));
    EXPECT_EQ(firstBar->y2 - firstBar->y1, 37);  // 10 mm of bars
    EXPECT_EQ(form.GmPreview1.pageWidthMm(), 210);
    EXPECT_EQ(form.GmPreview1.pageHeightMm(), 297);
}

TEST_F(BarcodeSheet, DigitsAreCompletedWithTheirCheckDigit) {
    form.col.setText("1");
    form.row.setText("1");
    const struct {
        int code;
        const char* text;
        const char* read;
    } cases[] = {{5, "123", "EAN-13:0000000001236"},      {5, "12345678901234", "EAN-13:1234567890128"},
                 {5, "", "EAN-13:0000000000000"},         {6, "1234", "EAN-8:00012348"},
                 {7, "", "EAN-13:0000000000000"},         {4, "0000123403", "I2/5:0000123403"},
                 {1, "QUELM-9", "CODE-128:QUELM-9"},      {2, "SO123", "CODE-39:SO123"},
                 {3, "SO-93", "CODE-93:SO-93"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        form.code.setItemIndex(c.code);
        form.barcode.setText(c.text);
        form.refreshClick();
        EXPECT_EQ(readSheet(), Texts{c.read});
        EXPECT_EQ(form.barcode.text(), c.text);  // the edit keeps what was typed
    }
    EXPECT_EQ(messages, Texts{});
}

TEST_F(BarcodeSheet, ATextOfOtherCharacters) {
    // Digits only: the first label says so and empties the text; the others take the empty text.
    form.code.setItemIndex(5);
    form.barcode.setText("12A4");
    form.refreshClick();
    EXPECT_EQ(messages, Texts{"EAN13 條碼的首字串必須是數字."});
    EXPECT_EQ(form.barcode.text(), "");
    EXPECT_EQ(readSheet(), Texts(29, "EAN-13:0000000000000"));
    EXPECT_EQ(textsDrawn("貨品:"), 29);

    // Chinese in Code 128B: no bars on any label, the text lines all the same.
    messages.clear();
    form.code.setItemIndex(0);
    form.barcode.setText("洗衣");
    form.refreshClick();
    EXPECT_EQ(barsDrawn(), 0);
    EXPECT_EQ(textsDrawn("貨品:"), 30);
    EXPECT_EQ(messages, Texts{});

    // Choosing a symbology of digits while the text holds others.
    form.barcode.setText("SO1");
    form.code.setItemIndex(6);
    form.codeChange();
    EXPECT_EQ(messages, Texts{"條碼的首字串必須是數字."});
    EXPECT_EQ(form.barcode.text(), "");

    // No rows: an empty page, and the server is not asked.
    messages.clear();
    form.row.setText("0");
    form.refreshClick();
    EXPECT_TRUE(form.GmPreview1.page(1).empty());
    form.uploadButtonClick();
    EXPECT_EQ(messages, (Texts{"把以上的設定上載到伺服器嗎?", "行列數量錯誤, 不能更改."}));
    // A number that does not parse stops the preview; the preview and the cursor come back.
    form.row.setText("1O");
    EXPECT_THROW(form.refreshClick(), std::exception);
    EXPECT_FALSE(hourGlassShown());
}

TEST_F(BarcodeSheet, TheSheetPrintsAsOftenAsAsked) {
    cups.addCaptureQueue("Labels", true);
    form.refreshClick();
    form.pageNo.setText("3");
    form.printActionExecute();
    EXPECT_EQ(cups.capturedJobs("Labels", 3).size(), 3u);
    form.pageNo.setText("0");
    form.printActionExecute();
    EXPECT_EQ(cups.capturedJobs("Labels", 4, 500).size(), 3u);
    // A printer that refuses: the first refusal ends the printing.
    cups.rejectJobs("Labels");
    form.pageNo.setText("2");
    EXPECT_THROW(form.printActionExecute(), std::runtime_error);
}

TEST_F(BarcodeSheet, TheBarcodeAloneAsABitmap) {
    form.refreshClick();
    std::string file = dir.file("code.bmp");
    queueDialogScript([&](TCommonDialog& dialog) {
        auto& save = static_cast<TSaveDialog&>(dialog);
        EXPECT_EQ(save.filter, "Bitmaps (*.bmp)|*.bmp");
        save.fileName = file;
        return true;
    });
    form.saveBarcodeButtonClick();
    QImage saved(QString::fromStdString(file), "BMP");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.height(), 37 + 30);
    EXPECT_EQ(testsupport::pictureBarcodes(file), Texts{"CODE-128:QUELM-"});
}

// The settings menu shows the machine's layout, lets it be changed and writes it back when it closes.
TEST_F(BarcodeSheet, TheSettingsMenusWindow) {
    installLayoutWindows();
    // The windows are installed for the process: the next test starts without them.
    struct Uninstall {
        ~Uninstall() {
            layoutEditors() = TLayoutEditors();
            shellWindows().barcodeLayout = nullptr;
        }
    } uninstall;
    BarcodeSetup layout{};
    form.formToRecord(layout);
    layout.barcode = "ABC123";
    layout.col = 2;
    queueModalScript([](TForm& shown) {
        auto& sheet = dynamic_cast<TBarcodeNetForm&>(shown);
        EXPECT_EQ(sheet.barcode.text(), "ABC123");
        EXPECT_EQ(sheet.GmPreview1.page(1).empty(), false);
        sheet.string1.setText("新貨品:");
        sheet.cancelAction.execute();
    });
    TForm owner;
    WWWconnection connection;
    shellWindows().barcodeLayout(owner, connection, layout, true);
    EXPECT_STREQ(layout.string1, "新貨品:");
    EXPECT_STREQ(layout.barcode, "ABC123");
    EXPECT_EQ(layout.col, 2);
}

}  // namespace
