// Printing an order saved at the counter against the server program, in each receipt kind of the counter,
// with its copies and delivery notes; its garment tags and the pairing of ready-made tags; the customer
// display following the order being taken.
#include <QString>

#include <cups/cups.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "client/orders/change_status_form.h"
#include "client/orders/order_printing.h"
#include "client/printing/delivery_fr_form.h"
#include "client/printing/pos_receipt_form.h"
#include "client/printing/print_windows.h"
#include "client/printing/receipt_fr_form.h"
#include "client/printing/screen_fr_form.h"
#include "client/printing/tag_receipt_form.h"
#include "helpers/default_layouts.h"
#include "platform/big5.h"
#include "platform/printers.h"
#include "tables/local_layout.h"
#include "tables/print_layout.h"
#include "tests/client/order_desk_fixture.h"
#include "tests/support/pdf_text.h"
#include "tests/support/private_cups.h"

namespace {

// The text of a PDF page in Big5, compatibility forms folded.
std::string pdfText(const std::string& pdf, int page = 1)
{
    QString text = QString::fromUtf8(testsupport::pdfPageText(pdf, page)).normalized(QString::NormalizationForm_KC);
    return utf8ToBig5(text.toUtf8().toStdString());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The words of the first line of a page's text that holds the part.
Texts wordsOfLine(const std::string& text, const std::string& part)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!contains(line, part))
            continue;
        std::istringstream words(line);
        return Texts(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    return {};
}

class OrderPrinting : public OrderDesk {
  protected:
    void seedMore() override
    {
        // Two tags for every shirt.
        dbCursor<Product> products(dbCursorForUpdate);
        if (products.selectByCondition("name='恤衫'") == 1) {
            products->printCount = 2;
            products.update();
        }
    }

    void SetUp() override
    {
        OrderDesk::SetUp();
        installOrderPrinting();
        cups.addCaptureQueue("Counter", true);
        cups.addCaptureQueue("Roll");
        cups.addCaptureQueue("Tags");
        std::function<bool(TForm&)> orders = onForm;
        onForm = [this, orders](TForm& form) {
            if (auto* keypad = dynamic_cast<TNumPadForm*>(&form)) {
                keypadCaptions.push_back(keypad->caption());
                keypad->num.setText(deliveryNotes);
                keypad->setModalResult(mrOk);
                return true;
            }
            if (auto* input = dynamic_cast<TInputForm*>(&form)) {
                prompts.push_back(input->msg.caption());
                std::string answer = tagCodes.empty() ? std::string() : tagCodes.front();
                if (!tagCodes.empty())
                    tagCodes.pop_front();
                if (answer.empty()) {
                    input->NoActionExecute();
                } else {
                    input->inputText.setText(answer);
                    input->YesActionExecute();
                }
                return true;
            }
            return orders(form);
        };
    }

    static int printerPosition(const std::string& name)
    {
        std::vector<std::string> printers = systemPrinters();
        return int(std::find(printers.begin(), printers.end(), name) - printers.begin());
    }

    // This counter's settings row changed by the test.
    void changeSettings(const std::function<void(ReceiptSetting&)>& change)
    {
        localDatabase.lock();
        {
            dbCursor<ReceiptSetting> settings(dbCursorForUpdate);
            ASSERT_EQ(settings.selectAll(), 1);
            change(*settings.get());
            settings.update();
        }
        localDatabase.commit();
    }

    void tagLayout(bool autoPrint, bool useMatch)
    {
        {
            TTagReceiptForm layout(nullptr);
            layout.FormClose();
        }
        localDatabase.lock();
        {
            dbCursor<TagReceiptSetup> rows(dbCursorForUpdate);
            ASSERT_EQ(rows.selectAll(), 1);
            rows->printer = printerPosition("Tags");
            rows->autoPrint = autoPrint;
            rows->useMatch = useMatch;
            rows.update();
        }
        localDatabase.commit();
    }

    // One new order taken in and saved with F3 (print) or F2: the member, a shirt, trousers and a line
    // weighed later; the next showing of the form is closed.
    void takeOrder(bool print, const std::function<void(TSOForm&)>& lines = {})
    {
        orderScripts.push_back([this, print, lines](TSOForm& f) {
            enter(f.customerId, "91234567");
            if (lines) {
                lines(f);
            } else {
                enter(f.barcode, "1001");
                enter(f.barcode, "1002");
                enter(f.barcode, "1001");
                f.grid.setCell(3, 3, "0");  // weighed when it is washed
                f.grid.setCell(4, 3, "0");
            }
            f.recompute();
            paymentTwo = f.payment2.text();
            // Paid in full, with change when the order comes to less than 200.
            enter(f.receive, textToFloat(f.totalAmount.caption()) <= 200 ? "200" : f.totalAmount.caption());
            sendKey(f, print ? vkF3 : vkF2);
        });
        orderScripts.push_back([](TSOForm& f) { sendKey(f, vkEscape); });
        mainForm->quickSaleAction.execute();
    }

    std::string savedPdf(const std::string& job, const std::string& name)
    {
        std::string pdf = top.file(name);
        testsupport::writeFileBytes(pdf, job);
        return pdf;
    }

    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    std::string deliveryNotes = "0";
    Texts keypadCaptions;
    Texts prompts;
    std::deque<std::string> tagCodes;
    std::string paymentTwo;
};

TEST_F(OrderPrinting, TheTemplateReceiptMadeFromTheBuiltInTemplateWithItsDeliveryNotes)
{
    changeSettings([](ReceiptSetting& s) { s.receiptType = 3; });
    deliveryNotes = "2";
    takeOrder(true);

    EXPECT_EQ(keypadCaptions, (Texts{"輸入送貨單張數"}));
    for (const char* file : {"invoice.fr3", "invoice2.fr3"})
        EXPECT_TRUE(std::filesystem::exists(templatePath(file))) << file;
    Texts jobs = cups.capturedJobs("Counter", 3);
    ASSERT_EQ(jobs.size(), 3u);
    std::string text = pdfText(savedPdf(jobs[0], "receipt.pdf"));
    for (const char* part : {"發票", "陳大文", "9123****", "恤衫", "西褲", "磅後計", "30", "150.55"})
        EXPECT_TRUE(contains(text, part)) << part;
    EXPECT_FALSE(contains(text, "91234567"));
    ASSERT_FALSE(paymentTwo.empty());
    EXPECT_FALSE(contains(text, paymentTwo));  // paid nothing by the second method
    // The notes are the receipt's copies printed from "invoice2.fr3".
    EXPECT_TRUE(contains(pdfText(savedPdf(jobs[2], "note.pdf")), "陳大文"));
}

// A shirt of 30 at a rate of 90%: the form shows the regular price's total beside the charge, and the
// template receipt prints it and what the discount took off.
TEST_F(OrderPrinting, TheTemplateReceiptPrintsTheRegularPricesOfADiscountedOrder)
{
    changeSettings([](ReceiptSetting& s) { s.receiptType = 3; });
    testsupport::writeFileBytes(templatePath("invoice.fr3"), big5ToUtf8("page width=210 height=297 margins=10,10,10,10\n"
                                                                        "band summary height=20\n"
                                                                        "text x=0 y=0 w=100 h=6 \"原價 [orgAmount]\"\n"
                                                                        "text x=0 y=8 w=100 h=6 \"折扣 [orgDiscount]\"\n"));
    takeOrder(true, [](TSOForm& f) {
        enter(f.barcode, "1001");
        enter(f.discountRate, "90");
        EXPECT_EQ(f.saleAmount.caption(), "27.00");
        EXPECT_EQ(f.orgAmount.caption(), "30.00");
    });
    Texts jobs = cups.capturedJobs("Counter", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string text = pdfText(savedPdf(jobs[0], "receipt.pdf"));
    EXPECT_EQ(wordsOfLine(text, "原價"), (Texts{"原價", "30.00"})) << text;
    EXPECT_EQ(wordsOfLine(text, "折扣"), (Texts{"折扣", "-3.00"})) << text;
}

TEST_F(OrderPrinting, TheRollReceiptPrintsTheLayoutsCopiesOnItsPrinter)
{
    {
        TPOSReceiptForm layout(nullptr);
        layout.FormClose();
    }
    localDatabase.lock();
    {
        dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
        ASSERT_EQ(rows.selectAll(), 1);
        rows->printCount = 2;
        rows->printer = printerPosition("Roll");
        rows.update();
    }
    localDatabase.commit();
    changeSettings([](ReceiptSetting& s) { s.receiptType = 1; });
    takeOrder(true);

    Texts jobs = cups.capturedJobs("Roll", 2);
    ASSERT_EQ(jobs.size(), 2u);
    std::string text = pdfText(savedPdf(jobs[1], "roll.pdf"));
    for (const char* part : {"恤衫", "西褲", "總額:", "收取:", "200", "客戶: 陳大文"})
        EXPECT_TRUE(contains(text, part)) << part;
    EXPECT_TRUE(contains(text, "員工: " + loginEmployeeName));
    EXPECT_FALSE(contains(text, "支付:"));
    EXPECT_TRUE(cups.capturedJobs("Counter", 1, 500).empty());
}

TEST_F(OrderPrinting, TheA4AndTheAdvancedReceiptsPrintTheirHeadsLinesAndTotals)
{
    // No kind chosen: A4. Two shirts for one fee of 60 and a pair of trousers.
    takeOrder(true, [this](TSOForm& f) {
        enter(f.barcode, "1001");
        enter(f.barcode, "1002");
        f.grid.setCell(3, 1, "2");
        f.grid.setCell(4, 1, "60.00");
    });
    Texts jobs = cups.capturedJobs("Counter", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string a4 = pdfText(savedPdf(jobs[0], "a4.pdf"));
    for (const char* part : {"陳大文", "恤衫", "西褲", "總額:"})
        EXPECT_TRUE(contains(a4, part)) << part;
    // Under "單價" and "金額" the price of one piece and the line's amount, not the line's discount.
    EXPECT_EQ(wordsOfLine(a4, "恤衫"), (Texts{"P001", "恤衫", "2", "30.00", "60.00"}));
    EXPECT_FALSE(contains(a4, "%"));

    changeSettings([](ReceiptSetting& s) {
        s.receiptType = 2;
        s.pageHeight = 297;
        s.cashPrinter = 999;  // a position no longer listed: the default printer
    });
    takeOrder(true);
    jobs = cups.capturedJobs("Counter", 2);
    ASSERT_EQ(jobs.size(), 2u);
    std::string pdf = savedPdf(jobs[1], "advanced.pdf");
    std::string text = pdfText(pdf);
    for (const char* part : {"銷售發票", "陳大文", "91234567", "恤衫", "西褲", "總金額:", "顧客注意事項:"})
        EXPECT_TRUE(contains(text, part)) << part;
    EXPECT_FALSE(contains(text, "支付金額:"));  // nothing paid from stored value
    Texts codes = testsupport::pdfPageBarcodes(pdf, 1);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(codes[0].starts_with("CODE-128:0000")) << codes[0];
}

// An urgent order prints its mark on the advanced receipt whatever the urgent surcharge, none at all
// included; an order that is not urgent prints none.
TEST_F(OrderPrinting, AnUrgentOrderPrintsItsMarkWhateverTheSurcharge)
{
    systemOption.urgentRate = 0;
    changeSettings([](ReceiptSetting& s) {
        s.receiptType = 2;
        s.pageHeight = 297;
    });
    for (bool urgent : {true, false})
        takeOrder(true, [urgent](TSOForm& f) {
            enter(f.barcode, "1001");
            if (urgent)
                f.urgentLabel.OnClick();
            EXPECT_EQ(f.urgentAmount.caption(), "0");
        });
    Texts jobs = cups.capturedJobs("Counter", 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(contains(pdfText(savedPdf(jobs[0], "urgent.pdf")), "急單"));
    EXPECT_FALSE(contains(pdfText(savedPdf(jobs[1], "plain.pdf")), "急單"));
}

// The chain has set its name and address in its A4 layout, and the member a contact telephone of his own.
class AdvancedReceipt : public OrderPrinting {
  protected:
    void seedMore() override
    {
        OrderPrinting::seedMore();
        ReceiptSetup a4{};
        a4.name = "收據";
        a4.id = "";
        a4.chinese = "潔淨洗衣";
        a4.english = chainEnglish;
        a4.address = chainAddress;
        int32_t setup = put(a4);
        dbCursor<Branch> branches(dbCursorForUpdate);
        ASSERT_EQ(branches.selectAll(), 1);
        branches->soSetup = dbReference<ReceiptSetup>(oid_t(setup));
        branches.update();
        dbCursor<Customer> customers(dbCursorForUpdate);
        ASSERT_EQ(customers.selectByCondition("id='91234567'"), 1);
        customers->telephone = "27778888";
        customers.update();
    }

    const char* chainEnglish = "Clean Laundry";
    const char* chainAddress = "九龍彌敦道8號\r\n電話: 23456789";

    // The titles of the jobs the queue has taken, oldest first.
    static Texts jobTitles(const char* queue)
    {
        cups_job_t* jobs = nullptr;
        int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        Texts titles;
        for (int i = 0; i < count; ++i)
            titles.push_back(jobs[i].title ? utf8ToBig5(jobs[i].title) : "");
        cupsFreeJobs(count, jobs);
        return titles;
    }
};

// The barcode receipt of a four-line order on its 140 mm page: one page lying landscape, headed by the
// chain's name and address, with the member's number as "客戶電話", printed as a job named by the order.
TEST_F(AdvancedReceipt, AFourLineOrderPrintsOnOnePageWithTheChainsNameAndTheCustomersTelephone)
{
    changeSettings([](ReceiptSetting& s) {
        s.receiptType = 2;
        s.pageHeight = 140;
    });
    takeOrder(true, [&](TSOForm& f) {
        for (const char* code : {"1001", "1002", "1001", "1002"})
            enter(f.barcode, code);
        EXPECT_EQ(f.grid.cell(0, 4).empty(), false);
    });
    Texts jobs = cups.capturedJobs("Counter", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string pdf = savedPdf(jobs[0], "advanced.pdf");
    EXPECT_EQ(testsupport::pdfInfo(pdf, "Pages:"), "1");
    // 210 by 140 mm, wider than high.
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(testsupport::pdfInfo(pdf, "Page size:").c_str(), "%lf x %lf", &width, &height), 2);
    EXPECT_NEAR(width, 210 / 25.4 * 72, 2);
    EXPECT_NEAR(height, 140 / 25.4 * 72, 2);
    std::string text = pdfText(pdf);
    for (const char* part : {"潔淨洗衣 Clean Laundry", "九龍彌敦道8號", "電話: 23456789", "91234567", "總金額:"})
        EXPECT_TRUE(contains(text, part)) << part;
    for (const char* part : {"公司名稱", "Company Name", "27778888"})
        EXPECT_FALSE(contains(text, part)) << part;
    size_t lines = 0;
    for (size_t at = text.find("恤衫"); at != std::string::npos; at = text.find("恤衫", at + 1))
        ++lines;
    for (size_t at = text.find("西褲"); at != std::string::npos; at = text.find("西褲", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u);
    Texts titles = jobTitles("Counter");
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "A1500");
    // The printer is asked for the page's own sheet, 140 by 210 mm upright with the page across it, not
    // its own paper to fit the page on.
    Texts options = cups.capturedOptions("Counter");
    ASSERT_EQ(options.size(), 1u);
    EXPECT_TRUE(contains(options[0], "media=Custom.140x210mm")) << options[0];
    EXPECT_TRUE(contains(options[0], "orientation-requested=4")) << options[0];
}

// A chain that set only its Chinese name in its A4 layout, leaving that layout's sample English name and
// sample branches as its address: the receipt prints its name alone, and no sample lines, neither those
// nor its own placeholders.
class AdvancedReceiptWithTheSamples : public AdvancedReceipt {
  protected:
    void SetUp() override
    {
        chainEnglish = receiptLayoutDesign.english.text;
        chainAddress = receiptLayoutDesign.address.text;
        AdvancedReceipt::SetUp();
    }
};

TEST_F(AdvancedReceiptWithTheSamples, PrintsNoSampleNameNorSampleLinesForAnAddress)
{
    changeSettings([](ReceiptSetting& s) {
        s.receiptType = 2;
        s.pageHeight = 140;
    });
    takeOrder(true, [&](TSOForm& f) { enter(f.barcode, "1001"); });
    Texts jobs = cups.capturedJobs("Counter", 1);
    ASSERT_EQ(jobs.size(), 1u);
    std::string text = pdfText(savedPdf(jobs[0], "advanced.pdf"));
    EXPECT_TRUE(contains(text, "潔淨洗衣"));
    for (const char* part : {"Company Name", "TST", "CWB", "分店:", "Tel:", "地址 Address", "電話 Telephone"})
        EXPECT_FALSE(contains(text, part)) << part;
}

// Every kind that prints a barcode prints the whole order's code, which "更改狀況" reads: decoded from the
// printed page and scanned, it moves its order. The advanced and the template receipts of two new orders,
// then a delivery note of the first from the order number as the order list shows it.
TEST_F(OrderPrinting, PrintedBarcodesAreTicketsThatMoveTheirOrder)
{
    auto decodedBarcode = [this](const std::string& job) {
        Texts codes = testsupport::pdfPageBarcodes(savedPdf(job, "scanned.pdf"), 1);
        return codes.size() == 1 ? codes[0].substr(codes[0].find(':') + 1) : "found " + std::to_string(codes.size());
    };
    auto scan = [this](const std::string& code) {
        TChangeStatusForm change(mainForm.get());
        change.connection = &mainForm->connection;
        change.FormShow();
        change.status.setItemIndex(1);  // "已送工場"
        enter(change.statusChange, code);
        return change.title.caption();
    };
    changeSettings([](ReceiptSetting& s) {
        s.receiptType = 2;
        s.pageHeight = 297;
    });
    takeOrder(true);
    changeSettings([](ReceiptSetting& s) { s.receiptType = 3; });
    takeOrder(true);
    {
        // The order list's rows; the grid goes before the main window it lies on.
        TStringGrid rows(*mainForm);
        rows.setColCount(5);
        rows.setRowCount(2);
        rows.setCell(0, 1, "A1500");
        rows.setCell(1, 1, "陳大文");
        printDeliveryNotes(*mainForm, rows);
    }

    Texts jobs = cups.capturedJobs("Counter", 3);
    ASSERT_EQ(jobs.size(), 3u);
    const char* tickets[] = {"00001500", "00001501", "00001500"};
    for (size_t i = 0; i < 3; ++i) {
        std::string code = decodedBarcode(jobs[i]);
        EXPECT_EQ(code, tickets[i]) << i;
        EXPECT_EQ(scan(code), "洗衣單編號(全單) " + std::string(tickets[i]) + "已經成功改成已送工場") << i;
    }
    EXPECT_TRUE(messages.empty()) << messages.front();

    endProgram();
    stopServer();
    withServerDatabase([] {
        dbCursor<SO> orders;
        ASSERT_EQ(orders.selectByCondition("id=1500 or id=1501"), 2);
        do {
            EXPECT_EQ(orders->status, 1) << orders->id;
        } while (orders.next());
    });
}

TEST_F(OrderPrinting, TagsFollowTheQuantitiesAndSkipLinesWashedByWeight)
{
    tagLayout(true, false);
    takeOrder(true, [this](TSOForm& f) {
        enter(f.barcode, "1002");
        f.grid.setCell(2, 1, "磅洗 西褲");
        enter(f.barcode, "1001");
        f.grid.setCell(3, 2, "2.5");
        enter(f.barcode, "1002");
        f.grid.setCell(3, 3, "0.5");
    });
    Texts jobs = cups.capturedJobs("Tags", 4);
    ASSERT_EQ(jobs.size(), 4u);
    EXPECT_EQ(cups.capturedJobs("Tags", 5, 1500).size(), 4u);
    std::string pdf = savedPdf(jobs[3], "tag.pdf");
    EXPECT_TRUE(contains(pdfText(pdf), "2/3"));
    Texts codes = testsupport::pdfPageBarcodes(pdf, 1);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(codes[0].ends_with("02")) << codes[0];
    EXPECT_EQ(codes[0].size(), std::string("CODE-128:").size() + 10);
}

// "儲存不列印" prints nothing, not even the tags that print themselves after a save; after "儲存列印" a tag
// printer that takes no job is named in the message, and the order is stored all the same.
TEST_F(OrderPrinting, SavingWithoutPrintingPrintsNothingAndAFailedTagPrintIsNamed)
{
    tagLayout(true, false);
    cups.rejectJobs("Tags");
    takeOrder(false);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(cups.capturedJobs("Counter", 1, 500).empty());
    takeOrder(true);
    EXPECT_EQ(messages, (Texts{"列印色帶: 印表機無法列印."}));
    EXPECT_EQ(cups.capturedJobs("Counter", 1).size(), 1u);

    endProgram();
    stopServer();
    withServerDatabase([] { EXPECT_EQ(dbCursor<SO>().selectByCondition("id=1500 or id=1501"), 2); });
}

TEST_F(OrderPrinting, ReadyMadeTagsArePairedWithTheLinesOfANewOrder)
{
    tagLayout(true, true);
    tagCodes = {"TAG-0001", "", "TAG-0003"};
    takeOrder(false);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], "請輸入 [恤衫]嘜紙:");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(cups.capturedJobs("Tags", 1, 500).empty());

    endProgram();
    stopServer();
    Texts stored;
    withServerDatabase([&] {
        dbCursor<SO> orders;
        ASSERT_EQ(orders.selectByCondition("id=1500"), 1);  // the new order, after the member's earlier ones
        dbCursor<SItem> lines;
        for (size_t i = 0; i < orders->items.length(); ++i)
            stored.push_back(lines.at(*orders->items.at(i))->barcode);
    });
    EXPECT_EQ(stored, (Texts{"TAG-0001", "", "TAG-0003"}));
}

TEST_F(OrderPrinting, APrinterThatRefusesTheJobIsSaidOnceAndEndsThePrinting)
{
    cups.rejectJobs("Counter");
    changeSettings([](ReceiptSetting& s) { s.receiptType = 3; });
    deliveryNotes = "3";
    takeOrder(true);
    EXPECT_EQ(messages, (Texts{"列印收據: 印表機無法列印."}));
    EXPECT_TRUE(keypadCaptions.empty());
}

TEST_F(OrderPrinting, TheCustomerDisplayFollowsTheOrderBeingTaken)
{
    // The main window makes the display when the settings give it a size, and keeps it.
    installPrintWindows();
    changeSettings([](ReceiptSetting& s) { s.height = 800; });
    poll();
    EXPECT_EQ(mainForm->customerDisplay, nullptr);
    changeSettings([](ReceiptSetting& s) {
        s.width = 600;
        s.left = 20;
    });
    poll();
    ASSERT_NE(mainForm->customerDisplay, nullptr);
    TForm* made = mainForm->customerDisplay;
    poll();
    EXPECT_EQ(mainForm->customerDisplay, made);
    EXPECT_TRUE(made->visible());
    EXPECT_EQ(made->width(), 600);
    EXPECT_EQ(made->height(), 800);
    EXPECT_EQ(made->left(), 20);
    auto& display = dynamic_cast<TScreenFRForm&>(*made);

    TSOForm& f = openOrderForm();
    f.customerDisplay = &display;
    ASSERT_TRUE(processEventsUntil([&] { return f.displayReady; }, testsupport::deadlineMilliseconds));
    enter(f.customerId, "91234567");
    enter(f.barcode, "1001");
    enter(f.barcode, "1002");
    // A burst of changes shows on the display once the two seconds since the last refresh are over.
    ASSERT_TRUE(processEventsUntil(
        [&] { return display.grid.rowCount() == 3 && display.totalPayment == f.totalAmount.caption(); },
        testsupport::deadlineMilliseconds));
    EXPECT_EQ(display.grid.cell(2, 1), "恤衫");
    EXPECT_EQ(display.grid.cell(2, 2), "西褲");
    EXPECT_EQ(display.customer_name, "陳大文");
    EXPECT_EQ(display.customer_id, "91234567");
    EXPECT_FALSE(display.busy);
    const TPage& page = display.frxPreview1.page(1);
    auto shown = [&](const std::string& text) {
        return std::any_of(page.begin(), page.end(), [&](const TPageOperation& op) {
            return op.kind == TPageOperation::text && contains(op.textValue, text);
        });
    };
    EXPECT_TRUE(shown("西褲"));
    EXPECT_TRUE(shown(f.totalAmount.caption()));
    EXPECT_TRUE(std::filesystem::exists(templatePath("screen.fr3")));
}

}  // namespace
