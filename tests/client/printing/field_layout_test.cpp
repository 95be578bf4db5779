// The field-layout windows: a layout saved, reset and applied again at the next creation (hidden fields,
// memo lines, pictures), the designer's grid, the receipt's bands placed page by page, and the card face
// printed through the card device.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>

#include "client/printing/receipt2_form.h"
#include "client/printing/receipt_card_form.h"
#include "client/printing/rewrite_form.h"
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/big5.h"
#include "platform/ui/form_designer.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "tables/declare.h"
#include "tables/local_layout.h"
#include "tests/client/printing/local_folder_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/scripted_card_device.h"
#include "tests/support/test_support.h"

namespace {

using Texts = std::vector<std::string>;

class FieldLayouts : public LocalFolderTest {
  protected:
    template <class Row>
    int rowCount(const char* window) {
        int count = 0;
        {
            dbCursor<Row> rows;
            count = rows.selectByCondition((std::string("formName='") + window + "'").c_str());
        }
        localDatabase.commit();
        return count;
    }
    // Runs a window modally with a script that uses it, then commits as its opener does.
    template <class Window>
    int runDesigner(Window& window, std::function<void(Window&)> script) {
        queueModalScript([script](TForm& shown) { script(static_cast<Window&>(shown)); });
        int result = window.showModal();
        localDatabase.commit();
        return result;
    }

    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    std::filesystem::path previous;
};

TEST_F(FieldLayouts, ASavedLayoutComesBackAndResetGivesTheBuiltInDesign) {
    std::string pictureFile = dir.file("shop.bmp");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(pictureFile), "BMP"));
    {
        TReceipt2Form form(nullptr);
        EXPECT_EQ(rowCount<FieldRecord>("Receipt2Form"), 0);
        EXPECT_EQ(form.footer.lineCount(), 3);
        int result = runDesigner<TReceipt2Form>(form, [&](TReceipt2Form& f) {
            f.SetPosition1Click();
            f.FormDesigner1.select(&f.company);
            f.FormDesigner1.drag(23, 14, false);  // from (140, 4), snapped
            f.FormDesigner1.select(&f.tel);
            f.Delete1Click();
            f.FormDesigner1.select(&f.Shape1);
            f.Delete1Click();
            f.footer.setText("第一行\r\n第二行\r\n第三行\r\n第四行");
            f.FormDesigner1.select(&f.title);
            queueModalScript([](TForm& ask) {
                auto& input = dynamic_cast<TInputForm&>(ask);
                EXPECT_EQ(input.inputText.text(), "銷售發票");
                input.inputText.setText("收據");
                input.YesActionExecute();
            });
            f.textClick();
            queueDialogScript([&](TCommonDialog& d) {
                static_cast<TOpenDialog&>(d).fileName = pictureFile;
                return true;
            });
            f.headerImageDblClick();
            f.Save1Click();
        });
        EXPECT_EQ(result, mrOk);
    }
    // One row per field and one for the window.
    EXPECT_EQ(rowCount<FieldRecord>("Receipt2Form"), 69);
    {
        TReceipt2Form form(nullptr);
        EXPECT_EQ(form.company.left(), 160);
        EXPECT_EQ(form.company.top(), 20);
        EXPECT_FALSE(form.tel.visible());
        EXPECT_FALSE(form.Shape1.visible());
        EXPECT_TRUE(form.customer.visible());
        EXPECT_EQ(form.footer.lineCount(), 4);
        EXPECT_EQ(form.footer.line(3), "第四行");
        EXPECT_EQ(form.title.caption(), "收據");
        ASSERT_FALSE(form.headerImage.picture().empty());
        EXPECT_TRUE(form.headerImage.picture().isJpeg());  // the bitmap was kept as a JPEG image
        EXPECT_EQ(form.headerImage.picture().width(), 40);
        // Closed without saving, nothing changes; "Reset" answered No neither.
        form.tel.setVisible(true);
        EXPECT_EQ(runDesigner<TReceipt2Form>(form, [](TReceipt2Form& f) { f.Close1Click(); }), mrCancel);
        queueModalScript([](TForm& ask) { ask.setModalResult(mrCancel); });
        form.Reset1Click();
    }
    EXPECT_EQ(rowCount<FieldRecord>("Receipt2Form"), 69);
    {
        TReceipt2Form form(nullptr);
        EXPECT_FALSE(form.tel.visible());
        int result = runDesigner<TReceipt2Form>(form, [](TReceipt2Form& f) {
            queueModalScript([](TForm& ask) { ask.setModalResult(mrOk); });
            f.Reset1Click();
        });
        EXPECT_EQ(result, mrOk);
    }
    EXPECT_EQ(rowCount<FieldRecord>("Receipt2Form"), 0);
    TReceipt2Form form(nullptr);
    EXPECT_TRUE(form.tel.visible());
    EXPECT_EQ(form.company.left(), 140);
    EXPECT_EQ(form.title.caption(), "銷售發票");
    EXPECT_TRUE(form.headerImage.picture().empty());
}

TEST_F(FieldLayouts, TheReceiptsBandsFillPagesWithTheHeadOnEach) {
    TReceipt2Form form(nullptr);
    TPrintPreviewForm preview(nullptr);
    preview.GmPreview1.setCustomPaper(100, 210);  // 378 pixels high
    int y = 0;
    form.printBand(preview, form.head, y);
    EXPECT_EQ(y, 177);
    // A line takes the height its filled fields need: the sample's hints, parts and remark, one text line
    // each, end 64 pixels down the band of 120; with 4 below, the line ends at 245, within 378 - 80 = 298.
    form.id.setText("L1");
    form.printBand(preview, form.body, y);
    const int line = y - 177;
    EXPECT_EQ(line, 48 + 16 + 4);
    EXPECT_EQ(preview.GmPreview1.pageCount(), 1);
    form.id.setText("L2");
    form.printBand(preview, form.body, y);  // would end at 313
    EXPECT_EQ(preview.GmPreview1.pageCount(), 2);
    EXPECT_EQ(preview.toPage.text(), "2");
    EXPECT_EQ(y, 177 + line);
    preview.GmPreview1.pdfFileName = dir.file("bands.pdf");
    preview.GmPreview1.print(1, 2);
    auto text = [&](int page) {
        QString t = QString::fromUtf8(testsupport::pdfPageText(preview.GmPreview1.pdfFileName, page));
        return utf8ToBig5(t.normalized(QString::NormalizationForm_KC).toUtf8().toStdString());
    };
    for (int page : {1, 2}) {
        EXPECT_NE(text(page).find("銷售發票"), std::string::npos) << page;
        EXPECT_NE(text(page).find("數量/磅/平方呎"), std::string::npos) << page;
    }
    EXPECT_NE(text(1).find("L1"), std::string::npos);
    EXPECT_NE(text(2).find("L2"), std::string::npos);

    // On a page shorter than the head and a line, each line takes one new page and no more.
    TPrintPreviewForm small(nullptr);
    small.GmPreview1.setCustomPaper(60, 210);
    y = 0;
    form.printBand(small, form.head, y);
    form.printBand(small, form.body, y);
    form.printBand(small, form.body, y);
    EXPECT_EQ(small.GmPreview1.pageCount(), 3);
    EXPECT_EQ(y, 177 + line);

    // A line without hints, parts or remark is only as high as its first row of fields.
    for (TMemo* memo : {&form.instruction, &form.part, &form.itemRemark})
        memo->setText("");
    y = 177;
    form.printBand(preview, form.body, y);
    EXPECT_EQ(y, 177 + 4 + 22 + 4);
}

// The chain's name comes from its A4 layout; a name that is still that layout's sample is no name of the
// chain's and is left out.
TEST_F(FieldLayouts, TheChainsNameLeavesOutTheSampleNames) {
    const struct {
        const char* chinese;
        const char* english;
        const char* shown;
    } cases[] = {
        {" 潔淨洗衣 ", "Clean Laundry", "潔淨洗衣 Clean Laundry"},
        {"潔淨洗衣", "Your Company Name", "潔淨洗衣"},
        {"貴公司名稱", "Clean Laundry", "Clean Laundry"},
        {"貴公司名稱", "Your Company Name", ""},
        {"", "", ""},
    };
    TReceipt2Form form(nullptr);
    for (const auto& c : cases) {
        form.showChainName(c.chinese, c.english);
        EXPECT_EQ(form.company.caption(), c.shown) << c.chinese << "/" << c.english;
    }
}

TEST_F(FieldLayouts, TheCardFaceIsPrintedOnTheCardPrinterAndKeepsItsLayout) {
    cups.addCaptureQueue("CardFace");
    {
        TReceiptCardForm form(nullptr);
        int result = runDesigner<TReceiptCardForm>(form, [](TReceiptCardForm& f) {
            f.footer.setText("歡迎光臨\r\nWelcome");
            f.FormDesigner1.select(&f.Label6);
            f.Delete1Click();
            f.Save1Click();
        });
        EXPECT_EQ(result, mrOk);
    }
    EXPECT_EQ(rowCount<FieldRecordCard>("ReceiptCardForm"), 19);
    EXPECT_EQ(rowCount<FieldRecord>("ReceiptCardForm"), 0);

    testsupport::ScriptedCardDevice device;
    useCardDevice(&device);
    {
        TReceiptCardForm form(nullptr);
        EXPECT_FALSE(form.Label6.visible());
        form.customer.setCaption("陳大文 金卡");
        form.markBalance.setCaption("320");
        TRewriteForm card(nullptr);
        card.printer.setItemIndex(card.printer.itemCount() - 1);
        for (int i = 0; i < card.printer.itemCount(); ++i)
            if (card.printer.item(i) == "CardFace") card.printer.setItemIndex(i);
        form.printCard(card);
    }
    useCardDevice(nullptr);
    Texts jobs = cups.capturedJobs("CardFace", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = dir.file("card.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    QString t = QString::fromUtf8(testsupport::pdfPageText(pdf, 1)).normalized(QString::NormalizationForm_KC);
    std::string text = utf8ToBig5(t.toUtf8().toStdString());
    for (const char* part : {"陳大文 金卡", "剩餘積分 Total pts", "320", "歡迎光臨", "Welcome"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_EQ(text.find("餘額 Balance"), std::string::npos);
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
}

}  // namespace
