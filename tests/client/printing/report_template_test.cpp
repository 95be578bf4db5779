// Report templates: a template written by hand in the file format, its bands laid out on pages with their
// fields; the template receipt's files, fields and prints; the delivery notes with their barcodes.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/printing/delivery_fr_form.h"
#include "client/printing/receipt_fr_form.h"
#include "client/printing/report/report.h"
#include "client/printing/report/report_builtin.h"
#include "client/printing/report/report_designer_form.h"
#include "client/printing/screen_fr_form.h"
#include "client/shell/session.h"
#include "platform/big5.h"
#include "platform/print/preview.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "tables/datetime.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

using Texts = std::vector<std::string>;
using testsupport::PrivateCups;

// The text of a PDF page in Big5, compatibility forms folded.
std::string pageText(const std::string& pdf, int page) {
    // The same character can come out of a PDF under a compatibility code point, so NFKC folds it
    // before the step to Big5. The result can then be searched byte for byte for the expected
    // texts.
    QString text =
        QString::fromUtf8(testsupport::pdfPageText(pdf, page)).normalized(QString::NormalizationForm_KC);
    return utf8ToBig5(text.toUtf8().toStdString());
}

// The barcodes of a page in the order of their texts.
Texts barcodes(const std::string& pdf, int page) {
    // The expected lists are written in ascending order, so sorting makes the check independent of
    // where the barcodes stand on the page. Duplicates stay in the list, so a barcode printed
    // twice fails the comparison.
    Texts found = testsupport::pdfPageBarcodes(pdf, page);
    std::sort(found.begin(), found.end());
    return found;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Binary mode keeps line ends as they are, so a comparison covers the exact bytes. A file that
// cannot be opened reads as an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An existing file is replaced. The stream is a temporary that closes at the end of the statement,
// so the text is on disk before the next call reads it.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// gtest builds a new fixture for each test, so each one works in its own temporary directory. The
// print queues differ: they belong to one shared PrivateCups instance and outlive a single test.
class ReportTemplates : public testing::Test {
  protected:
    void SetUp() override {
        // The tests build forms and previews, which need the UI application to exist first.
        ensureUiApplication();
        programDir = dir.path();
    }
    // programDir is a global that outlives the fixture, while the directory it names belongs to
    // the fixture. Clearing it keeps a stale path from reaching later tests.
    void TearDown() override { programDir.clear(); }

    // Started before anything asks the system for printers.
    PrivateCups& cups = PrivateCups::instance();
    testsupport::TempDir dir;
};

// A small template: a title, a header on each page, a data band per record, a summary and a footer on an
// A6 page that holds four records below the heads of the first page.
const char* const handWritten = R"(# written by hand
page width=105 height=148 margins=10,10,10,10
copies 1
band title height=12
text x=0 y=0 w=85 h=10 size=14 bold "Title of [shop]"
band pageheader height=8
text x=0 y=0 w=85 h=6 "Item Amount"
band data height=24
text x=0 y=0 w=40 h=6 "[item]"
text x=40 y=0 w=45 h=6 align=right "[amount]"
barcode x=0 y=7 w=60 h=10 type=code128b from=code hidewhenempty=code "unused"
band summary height=10
text x=0 y=1 w=85 h=6 "Total [total]"
text x=0 y=5 w=85 h=6 hidewhenempty=note "Note [note]"
band pagefooter height=8
text x=0 y=0 w=85 h=6 "Page [Page#] of [TotalPages#]"
text x=0 y=4 w=85 h=4 size=7 "Printed [Date] [Time]"
)";

// The page leaves 148 - 20 = 128 mm between its margins. On page 1 title, header and footer take
// 12 + 8 + 8 = 28, so four records of 24 fit into the remaining 100 and the fifth moves on. Page 2
// has 112 left, enough for two records and the summary: 48 + 10 = 58.
TEST_F(ReportTemplates, AHandWrittenTemplateLaysOutItsBandsAndFields) {
    // The built-in template given here is only a start: setText replaces it as a whole with the
    // hand-written one.
    TReport report(invoiceTemplate());
    std::string error;
    ASSERT_TRUE(report.setText(handWritten, &error)) << error;
    report.recordCount = 6;
    // The report asks for each field by name while recordNumber holds the current record, counted
    // from 0. Record 0 gives "衣物1" and 100, record 5 gives "衣物6" and 600. The name "note" gets no
    // answer, which is what hides its line in the summary.
    report.getValue = [&](const std::string& name, std::string& value) {
        int r = report.recordNumber;
        if (name == "shop") value = "洗衣店";
        if (name == "item") value = "衣物" + std::to_string(r + 1);
        if (name == "amount") value = std::to_string((r + 1) * 100);
        // Only records 0, 2 and 4 get a code, so CODE1, CODE3 and CODE5 are expected. The other
        // records leave "code" empty and must print no barcode.
        if (name == "code" && r % 2 == 0) value = "CODE" + std::to_string(r + 1);
        // The total is supplied by the callback and not added up by the report: 100 + 200 + ... +
        // 600 = 2100.
        if (name == "total") value = "2100";
    };
    TForm host;
    TPreview preview(host);
    // The moment of printing comes in the system's formats also where the desktop speaks English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    report.prepare(preview);
    // The default locale holds for the whole process, so it is put back before the expected date
    // is formatted and before other tests run.
    QLocale::setDefault(QLocale::system());
    const std::string today = formatDate(dbDateTime::current());
    ASSERT_EQ(preview.pageCount(), 2);
    // With a file name set, print writes the pages to that PDF, which the checks below read back.
    preview.pdfFileName = dir.file("hand.pdf");
    preview.print(1, 2);

    std::string first = pageText(preview.pdfFileName, 1), second = pageText(preview.pdfFileName, 2);
    for (const char* part : {"Title of 洗衣店", "Item Amount", "衣物1", "100", "衣物4", "400", "Page 1 of 2"})
        EXPECT_TRUE(contains(first, part)) << part;
    // The space after the date shows that something follows it, without fixing the time itself. On
    // failure the page text is turned into UTF-8 to make the message readable.
    EXPECT_TRUE(contains(first, "Printed " + today + " ")) << big5ToUtf8(first);
    EXPECT_FALSE(contains(first, "衣物5"));
    EXPECT_FALSE(contains(first, "Total"));
    // The page header comes again on page 2 and the summary follows the last record, while the
    // title stays on page 1.
    for (const char* part : {"Item Amount", "衣物5", "衣物6", "600", "Total 2100", "Page 2 of 2"})
        EXPECT_TRUE(contains(second, part)) << part;
    EXPECT_FALSE(contains(second, "Title"));
    EXPECT_FALSE(contains(second, "Note"));  // its field is empty
    // Barcodes only where the record has a code, each with its own.
    EXPECT_EQ(barcodes(preview.pdfFileName, 1), (Texts{"CODE-128:CODE1", "CODE-128:CODE3"}));
    EXPECT_EQ(barcodes(preview.pdfFileName, 2), (Texts{"CODE-128:CODE5"}));
}

TEST_F(ReportTemplates, ARollPageIsAsLongAsItsBandsAndAFaultyTextIsRefusedWithItsLine) {
    TReport report(invoiceTemplate());
    ASSERT_TRUE(report.setText("page width=80 height=continuous margins=5,5,5,5\n"
                               "band title height=20\nband data height=10\nband pagefooter height=7\n"));
    // Thirty records of 10 mm would fill several cut sheets. On a continuous page they stay
    // together, and the length becomes 5 + 20 + 300 + 7 + 5 = 337 mm, both margins included.
    report.recordCount = 30;
    TForm host;
    TPreview preview(host);
    report.prepare(preview);
    EXPECT_EQ(preview.pageCount(), 1);
    EXPECT_NEAR(preview.pageHeightMm(), 5 + 20 + 300 + 7 + 5, 0.01);

    struct Case {
        const char* text;
        const char* error;
    };
    // Each text has one fault, and the message names its line counted from 1. A repeated band is
    // reported where it comes the second time. A width of 20 less margins of 10 and 10 leaves 0,
    // which counts as too narrow.
    for (const Case& c : {Case{"page width=80\nband data height=10\ntext x=a \"x\"\n", "第 3 行: x 不是數字"},
                          Case{"text x=1 \"x\"\n", "第 1 行: 物件必須在區段之後"},
                          Case{"band data\nband data\n", "第 2 行: 區段 data 出現了兩次"},
                          Case{"band data\ntext \"open\n", "第 2 行: 引號內的文字沒有結束"},
                          Case{"copies 0\n", "第 1 行: copies 必須是 1 至 99 的數字"},
                          Case{"page width=20 margins=10,10,10,10\n", "第 1 行: 頁面不比邊界闊"},
                          Case{"paper a4\n", "第 1 行: 不明的一行 paper"}}) {
        std::string error;
        EXPECT_FALSE(report.setText(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // The width is still that of the last accepted text. One refused text asks for 20, so a text
    // applied in part before its error was found would show here.
    EXPECT_EQ(report.design.pageWidth, 80);  // unchanged by the refused texts

    // A template file that is not a template is named with its line and is not written over.
    writeText(templatePath("invoice.fr3"), "band nothing\n");
    // The constructor itself loads "invoice.fr3", so the error comes out of it as an exception.
    // ADD_FAILURE is reached only if nothing was thrown.
    try {
        TReceiptFRForm form(nullptr);
        ADD_FAILURE() << "a faulty template was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(contains(e.what(), "invoice.fr3: 第 1 行:")) << e.what();
    }
    // The faulty file keeps its bytes, so hand-made changes are not lost to the built-in template.
    EXPECT_EQ(fileText(templatePath("invoice.fr3")), "band nothing\n");
}

TEST_F(ReportTemplates, TheReceiptsFilesAreMadeFromTheBuiltInTemplateAndItsCopies) {
    {
        // Building the form is enough to create "invoice.fr3". The block ends this form before the
        // files are changed below, so the second form starts from what is on disk.
        TReceiptFRForm form(nullptr);
        EXPECT_EQ(form.templateName, "invoice.fr3");
        EXPECT_EQ(fileText(templatePath("invoice.fr3")), std::string(invoiceTemplate()));
        form.loadTemplate("invoiceDry.fr3");
        form.loadTemplate("invoice2.fr3");
    }
    EXPECT_EQ(fileText(templatePath("invoiceDry.fr3")), std::string(invoiceTemplate()));
    // A missing template is a copy of the shop's own "invoice.fr3" once there is one.
    const std::string own = std::string(handWritten);
    writeText(templatePath("invoice.fr3"), own);
    // The copy made earlier has to go first, because an existing file would be loaded as it is and
    // the copying would not be tested.
    std::filesystem::remove(templatePath("invoice2.fr3"));
    TReceiptFRForm form(nullptr);
    EXPECT_EQ(form.frxReport1.text(), own);
    form.loadTemplate("invoice2.fr3");
    EXPECT_EQ(fileText(templatePath("invoice2.fr3")), own);
    // An existing template is loaded and left as it is.
    writeText(templatePath("invoiceDry.fr3"), "band data height=5\n");
    form.loadTemplate("invoiceDry.fr3");
    EXPECT_EQ(form.frxReport1.text(), "band data height=5\n");
    EXPECT_EQ(fileText(templatePath("invoiceDry.fr3")), "band data height=5\n");
}

TEST_F(ReportTemplates, TheReceiptsFieldsAnswerFromItsTextsAndLines) {
    TReceiptFRForm form(nullptr);
    // Grid row 0 is not a record: record 0 reads row 1 and record 1 reads row 2. Three rows
    // therefore make two records, and "row" answers 2 whichever record is current.
    form.grid.setRowCount(3);
    // Each cell names its record by letter and its column by number, so "b6" can only come from
    // column 6 of the second record.
    for (int col = 0; col < 16; ++col) {
        form.grid.setCell(col, 1, "a" + std::to_string(col));
        form.grid.setCell(col, 2, "b" + std::to_string(col));
    }
    form.invoice_no = "A0001";
    form.customer_id = "9123****";
    form.payment1 = "現金";
    form.payment1_amount = "0";
    form.payment2 = "信用卡";
    form.payment2_amount = "0.00";
    form.payment3 = "找贖 Change:";
    form.payment3_amount = "5";
    form.totalAmount = "90";
    form.orgAmount = "100";
    form.arText = "3";
    form.paidText = "95.00";
    form.outstandingText = "0";
    form.remark = "快";
    // The value starts as "unchanged" to tell a name that gets no answer from one answered with an
    // empty text. The record number is set on the form's own report, where the handler looks it
    // up.
    auto value = [&](const char* name, int record) {
        form.frxReport1.recordNumber = record;
        std::string v = "unchanged";
        form.ArrayDSGetValue(name, v);
        return v;
    };
    struct Case {
        const char* name;
        int record;
        const char* value;
    };
    // A payment whose amount is the text "0" answers empty together with its amount, but "0.00" is
    // shown, so the text decides and not its numeric value. "orgDiscount" is 90 - 100 = -10.00.
    // Names are case sensitive: "remark" is answered, "Remark" is left alone.
    for (const Case& c : {Case{"row", 0, "2"}, Case{"row", 1, "2"}, Case{"product_barcode", 0, "a0"},
                          Case{"product_id", 1, "b1"}, Case{"quantity", 0, "a3"}, Case{"oprice", 1, "b6"},
                          Case{"product_remark", 0, "a11"}, Case{"productCategoryId", 0, "a12"},
                          Case{"productCategory", 1, "b13"}, Case{"description1", 0, "a14"},
                          Case{"description2", 1, "b15"}, Case{"invoice_no", 0, "A0001"},
                          Case{"customer_tel", 0, "9123****"}, Case{"customer_id", 0, "9123****"},
                          Case{"payment1", 0, ""}, Case{"payment1_amount", 0, ""}, Case{"payment2", 0, "信用卡"},
                          Case{"payment2_amount", 0, "0.00"}, Case{"payment3", 0, "找贖 Change:"},
                          Case{"payment3_amount", 0, "5"}, Case{"orgDiscount", 0, "-10.00"}, Case{"ar", 0, "3"},
                          Case{"paid", 0, "95.00"}, Case{"outstanding", 0, "0"}, Case{"remark", 0, "快"},
                          Case{"Remark", 0, "unchanged"}, Case{"customer_fax", 0, ""}}) {
        EXPECT_EQ(value(c.name, c.record), c.value) << c.name;
    }
    // With both amounts equal there is no discount, and the field is empty instead of "0.00".
    form.orgAmount = "90";
    EXPECT_EQ(value("orgDiscount", 0), "");
}

TEST_F(ReportTemplates, TheReceiptPrintsOnTheTemplatesPrinterWithItsCopiesAndBarcode) {
    cups.addCaptureQueue("Invoices", true);
    TReceiptFRForm form(nullptr);
    // Two copies reach the queue as two separate jobs, which is why two are awaited below.
    form.frxReport1.design.copies = 2;
    form.grid.setRowCount(2);
    form.grid.setCell(1, 1, "01");
    form.grid.setCell(2, 1, "恤衫");
    form.grid.setCell(4, 1, "磅後計");
    form.soId = "12345678";
    form.invoice_no = "A12345678";
    form.customer_name = "陳大文";
    form.customer_id = "9123****";
    form.payment1 = "現金";
    form.payment1_amount = "0";
    form.totalAmount = "0";
    form.printButtonClick();
    Texts jobs = cups.capturedJobs("Invoices", 2);
    ASSERT_EQ(jobs.size(), 2u);
    std::string pdf = dir.file("receipt.pdf");
    // The second job is the one examined, so the last copy is shown to carry the full receipt.
    testsupport::writeFileBytes(pdf, jobs[1]);
    std::string text = pageText(pdf, 1);
    for (const char* part : {"發票", "陳大文", "9123****", "A12345678", "恤衫", "磅後計", "Page 1 of 1"})
        EXPECT_TRUE(contains(text, part)) << part;
    // The payment's amount is "0", so its name must not appear on paper either.
    EXPECT_FALSE(contains(text, "現金"));
    // The barcode carries the order's bare number.
    EXPECT_EQ(barcodes(pdf, 1), (Texts{"CODE-128:12345678"}));
}

TEST_F(ReportTemplates, DeliveryNotesCarryTheirOrdersInTheirBarcodes) {
    cups.addCaptureQueue("Delivery", true);
    TForm owner;
    TStringGrid rows(owner);
    rows.setColCount(5);
    rows.setRowCount(3);
    const char* notes[2][5] = {{"A00000101", "陳大文", "九龍道1號", "91234567", "120.00"},
                               {"A00000102", "李小明", "香港道2號", "92345678", "0"}};
    // The notes go in from row 1 on, since row 0 is the heading row and is not printed as a note.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            rows.setCell(col, row + 1, notes[row][col]);
    printDeliveryNotes(owner, rows);
    // Printing also creates the missing "delivery.fr3" from the built-in delivery template.
    EXPECT_EQ(fileText(templatePath("delivery.fr3")), std::string(deliveryTemplate()));
    Texts jobs = cups.capturedJobs("Delivery", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = dir.file("delivery.pdf");
    testsupport::writeFileBytes(pdf, jobs[0]);
    std::string text = pageText(pdf, 1);
    for (const char* part : {"送貨單", "陳大文", "九龍道1號", "91234567", "120.00", "李小明", "Page 1 of 1"})
        EXPECT_TRUE(contains(text, part)) << part;
    // The barcode drops the leading letter of the order number: "A00000101" becomes "00000101".
    // Both notes share one page of one job.
    EXPECT_EQ(barcodes(pdf, 1), (Texts{"CODE-128:00000101", "CODE-128:00000102"}));
    // No rows: no form, no print.
    rows.setRowCount(1);
    // A single row is the heading alone, so there is nothing to deliver.
    printDeliveryNotes(owner, rows);
    // A second job is asked for, and still only the first one is there.
    EXPECT_EQ(cups.capturedJobs("Delivery", 2, 1000).size(), 1u);
}

}  // namespace

namespace {

TEST_F(ReportTemplates, TheDesignerShowsTheTextItsPagesAndSavesOnlyATemplate) {
    // The receipt's template is written back after the designer, whatever was done there.
    {
        TReceiptFRForm form(nullptr);
        writeText(templatePath("invoice.fr3"), "band data height=5\n");  // changed behind its back
        // The script must be queued before the click, because the click does not return until the
        // designer closes. The cast to a reference throws if some other window is shown.
        queueModalScript([](TForm& shown) {
            auto& designer = dynamic_cast<TReportDesignerForm&>(shown);
            EXPECT_EQ(designer.preview.pageCount(), 1);
            designer.close();
        });
        form.designButtonClick();
    }
    EXPECT_EQ(fileText(templatePath("invoice.fr3")), std::string(invoiceTemplate()));

    // The display's template is written only by the designer's own Save, and only a template.
    TScreenFRForm display(nullptr);
    // Building the display form has already created "screen.fr3". At this point "invoice.fr3"
    // holds the built-in text again, so that is the content expected here.
    const std::string builtIn = fileText(templatePath("screen.fr3"));
    EXPECT_EQ(builtIn, std::string(invoiceTemplate()));
    queueModalScript([](TForm& shown) {
        auto& designer = dynamic_cast<TReportDesignerForm&>(shown);
        designer.source.setText("band data height=5\ntext x=0 y=0 w=20 h=5 \"[product_name] 新\"\n");
        // Refreshing lays out the text in the editor without saving it. The field is filled with a
        // value, so "[product_name] 新" is drawn as "QUELM 新".
        designer.refreshPreview();
        EXPECT_EQ(designer.problem.caption(), "");
        const TPage& page = designer.preview.page(1);
        EXPECT_TRUE(std::any_of(page.begin(), page.end(),
                                [](const TPageOperation& op) { return op.textValue == "QUELM 新"; }));
        designer.close();
    });
    display.designButtonClick();
    // The designer was closed without Save, so the valid new text reached only the preview and not
    // the file.
    EXPECT_EQ(fileText(templatePath("screen.fr3")), builtIn);
    queueModalScript([](TForm& shown) {
        auto& designer = dynamic_cast<TReportDesignerForm&>(shown);
        designer.source.setText("band nothing\n");
        designer.refreshPreview();
        EXPECT_EQ(designer.problem.caption(),
                  "第 1 行: 區段只可以是 title, pageheader, data, summary, pagefooter");
        // Saving a faulty text opens a modal box inside the running designer. Its closing script
        // has to be queued before the click, or the box would wait for a user.
        queueModalScript([](TForm& box) { box.close(); });
        designer.saveButtonClick();
        // A valid text is then saved in the same window without a further box, so a refused save
        // does not block a later one.
        designer.source.setText("band data height=5\n");
        designer.saveButtonClick();
        designer.close();
    });
    display.designButtonClick();
    EXPECT_EQ(fileText(templatePath("screen.fr3")), "band data height=5\n");
    EXPECT_EQ(display.frxReport1.text(), "band data height=5\n");
}

}  // namespace
