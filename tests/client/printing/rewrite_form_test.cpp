// The card reader/writer window on a scripted device: what each handler asks of the card library, and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/printing/rewrite_form.h"
#include "platform/print/preview.h"
#include "platform/ui/modal_script.h"
#include "tests/support/private_cups.h"
#include "tests/support/scripted_card_device.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::ScriptedCardDevice;
using Texts = std::vector<std::string>;

// The device is installed for the whole process but owned by the fixture, so each test starts with
// empty calls and no scripted results.
class RewriteForm : public testing::Test {
  protected:
    void SetUp() override {
        // The window lists the printers of a scheduler of the test's own, from the first window on.
        testsupport::PrivateCups::instance();
        useCardDevice(&device);
    }
    // The device is destroyed with the fixture, so the global pointer to it is taken back first.
    void TearDown() override { useCardDevice(nullptr); }

    // The log is copied line by line into a list, so that a test can compare it whole or search
    // and count in it.
    static Texts logOf(const TRewriteForm& form) {
        Texts lines;
        for (int i = 0; i < form.log.lineCount(); i++) lines.push_back(form.log.line(i));
        return lines;
    }

    ScriptedCardDevice device;
};

// One status query as the device records it. The first number is the port, the same 3 that the
// window opens.
const std::string statusQuery = "query 3 1 1000 8";

TEST_F(RewriteForm, OpeningReadiesTheDevice) {
    TRewriteForm form(nullptr);
    EXPECT_EQ(form.port.text(), "3");
    form.openButtonClick();
    // The port is closed before it is opened. Each command is sent only after three status
    // queries, so PA and MS each appear behind three of them.
    EXPECT_EQ(device.calls, (Texts{"close 3", "open 3 19200 8 E", statusQuery, statusQuery, statusQuery,
                                   "send 3 1000 8 PA  0", statusQuery, statusQuery, statusQuery,
                                   "send 3 1000 8 MS :H7C7Z0 7"}));
    // The log lines that one successful command leaves. The three status queries count as a single
    // Is_Ready step here.
    const Texts command{"Call Is_Ready", "Call Is_Ready End", "Call crwSendCommand", "Call crwSendCommand End"};
    Texts expected{"Call crwOpenPort", "Call crwOpenPort End", "Send PA"};
    expected.insert(expected.end(), command.begin(), command.end());
    expected.push_back("Send MS");
    expected.insert(expected.end(), command.begin(), command.end());
    EXPECT_EQ(logOf(form), expected);

    // Closing the window closes the port of the last opening.
    device.calls.clear();
    // The port field reads 5 when the window closes, while the opening used 3. "close 3" can
    // therefore come only from the remembered port and not from the field.
    queueModalScript([](TForm& shown) {
        auto& card = dynamic_cast<TRewriteForm&>(shown);
        card.port.setText("5");
        card.close();
    });
    form.showModal();
    EXPECT_EQ(device.calls, Texts{"close 3"});
}

TEST_F(RewriteForm, OpeningThatFails) {
    // These three results mean that the port did not open. No status query and no command may
    // follow, and the log ends with the opening step.
    for (int refused : {1, 100, 101}) {
        TRewriteForm form(nullptr);
        // One device serves all rounds and its calls add up, so they are emptied before each
        // opening.
        device.calls.clear();
        device.openResult = refused;
        form.openButtonClick();
        EXPECT_EQ(device.calls, (Texts{"close 3", "open 3 19200 8 E"})) << refused;
        EXPECT_EQ(logOf(form), (Texts{"Call crwOpenPort", "Call crwOpenPort End"}));
    }
    TRewriteForm form(nullptr);
    device.openResult = 7;  // any other result is an open port
    // Results are scripted by command name. PA has none and succeeds, so MS is reached and its
    // result 5 appears in the last log line.
    device.commandResults["MS"] = {5};
    form.openButtonClick();
    Texts log = logOf(form);
    EXPECT_EQ(Texts(log.end() - 2, log.end()), (Texts{"Fail crwSendCommand", "Fail to send MS, return code is: 5"}));
}

TEST_F(RewriteForm, WritingACard) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    device.calls.clear();
    // The text is typed in lower case but goes to the card in upper case, as "A123".
    form.writeEdit.setText("a123");
    form.writeButtonClick();
    // Three data lines are sent first, each with its number before the slash, and then a single
    // WR.
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2", "WD :3/3", "WR"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 5), "Send WD ok.");

    // A refused line: nothing more goes to the card.
    device.calls.clear();
    // Results are used up in order: the first WD succeeds and the second is refused with 9. The
    // third WD and the WR must then stay away.
    device.commandResults["WD"] = {0, 9};
    form.writeButtonClick();
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Fail crwSendCommand");

    device.calls.clear();
    // The list for WD is used up, so all three lines succeed again and only the closing WR fails.
    device.commandResults["WR"] = {4};
    form.writeButtonClick();
    EXPECT_EQ(device.commands(), (Texts{"WD :1/A123", "WD :2/2", "WD :3/3", "WR"}));
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Fail WR");
}

TEST_F(RewriteForm, ReadingACard) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    // Opening the port asks for the status as well, so the calls are emptied and the answers
    // scripted only after it.
    device.calls.clear();
    // The status queries before "DT" answer data too: they do not reach readEdit.
    device.queryAnswers = {{0, "10", "Xold"}, {1, "10", ""}, {1, "10", ""}, {0, "10", "X12345"}, {1, "10", ""},
                           {1, "10", ""}};
    form.readEdit.setText("");
    form.readButtonClick();
    EXPECT_EQ(device.commands(), Texts{"DT :1"});
    // Three answers go to the status queries before DT, so "X12345" is the first one after it. The
    // leading X is dropped for the field, while the log keeps the answer whole.
    EXPECT_EQ(form.readEdit.text(), "12345");
    EXPECT_FALSE(form.readEdit.enabled());
    Texts log = logOf(form);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Read: X12345"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Read: Xold"), 1);

    // A refused "DT" leaves readEdit as it was and asks nothing more.
    device.calls.clear();
    device.commandResults["DT"] = {3};
    // The three status queries take the first three answers. The fourth, "X999", would reach the
    // field only if the window still asked after the refusal.
    device.queryAnswers = {{1, "10", ""}, {1, "10", ""}, {1, "10", ""}, {0, "10", "X999"}};
    form.readButtonClick();
    EXPECT_EQ(form.readEdit.text(), "12345");
    // Three status queries and the DT itself make four calls, so no query came after the refused
    // command.
    EXPECT_EQ(device.calls.size(), 4u);
    EXPECT_EQ(form.log.line(form.log.lineCount() - 1), "Send DT ok.");
}

TEST_F(RewriteForm, StatusOfTheDevice) {
    TRewriteForm form(nullptr);
    form.openButtonClick();
    // The clicks meet the two answers in turn. The status text is shown both with result 1 and
    // with result 0.
    device.queryAnswers = {{1, "00", ""}, {0, "10", "XA1"}};
    form.statusButtonClick();
    EXPECT_EQ(form.status.text(), "00");
    form.statusButtonClick();
    EXPECT_EQ(form.status.text(), "10");
}

TEST_F(RewriteForm, StepsLogIntoTheNewestWindowAlive) {
    TRewriteForm older(nullptr);
    // Held by pointer so that the newer window can be destroyed while the older one lives on.
    auto newer = std::make_unique<TRewriteForm>(nullptr);
    // The click is on the older window, yet its lines go to the log of the newer one.
    older.ciButtonClick();
    EXPECT_EQ(older.log.lineCount(), 0);
    EXPECT_EQ(newer->log.line(0), "Send CI");
    // Once the newest window is gone, the log goes back to the older one, which is still alive.
    newer.reset();
    older.coButtonClick();
    EXPECT_EQ(older.log.line(0), "Send CO");
    EXPECT_EQ(older.log.line(older.log.lineCount() - 1), "Send CO ok.");
}

// The pages of a printed PDF job as pdftotext reads them, each as its lines of text joined by "|".
std::vector<std::string> printedPages(const testsupport::TempDir& dir, const std::string& job) {
    // The same file name is used for each job, so a later call overwrites the earlier PDF.
    const std::string file = dir.file("job.pdf");
    std::ofstream(file, std::ios::binary) << job;
    std::string text;
    // The quotes keep a path with spaces in one piece, and the last "-" sends the text to standard
    // output. pclose runs when the pointer goes out of scope.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("pdftotext -enc UTF-8 '" + file + "' -").c_str(), "r"), pclose);
    char buffer[4096];
    size_t got;
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) text.append(buffer, got);
    std::vector<std::string> pages;
    std::string page, line;
    // pdftotext ends each page with a form feed, so a page is stored at that character and not at
    // a line end. Empty lines are skipped: "A", a blank line and "B" become "A|B". A page without
    // text is stored as an empty string.
    for (char c : text) {
        if (c == '\n' || c == '\f') {
            if (!line.empty()) page += (page.empty() ? "" : "|") + line;
            line.clear();
            if (c == '\f') pages.push_back(std::exchange(page, {}));
        } else {
            line += c;
        }
    }
    return pages;
}

// Gives -1 when the list has no such printer.
int positionOf(const TComboBox& list, const std::string& item) {
    for (int i = 0; i < list.itemCount(); i++) {
        if (list.item(i) == item) return i;
    }
    return -1;
}

// Each test print: "PC", a 100 x 100 mm page on the printer chosen in the window, "PR".
TEST_F(RewriteForm, TestPrintsOnTheChosenPrinter) {
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    // The queue is added before the window is built, because the window lists the printers when it
    // is made.
    cups.addCaptureQueue("CardFaces");
    testsupport::TempDir dir;
    TRewriteForm form(nullptr);
    form.printer.setItemIndex(positionOf(form.printer, "CardFaces"));
    form.Edit2.setText("no7");

    form.printButtonClick();
    // The device hears only the commands around the print. The page itself goes through the print
    // queue and is checked there.
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageWidthMm(), 100);
    EXPECT_DOUBLE_EQ(form.GmPreview1.pageHeightMm(), 100);
    ASSERT_EQ(form.GmPreview1.pageCount(), 1);
    const TPage& lines = form.GmPreview1.page(1);
    ASSERT_EQ(lines.size(), 13u);
    // Builds the text of the whole page along with the checks: "NO7:0|NO7:1" and so on up to
    // "NO7:12".
    std::string expected = "NO7:0";
    for (int i = 0; i < 13; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[size_t(i)].kind, TPageOperation::text);
        EXPECT_EQ(lines[size_t(i)].textValue, "NO7:" + std::to_string(i));
        EXPECT_NEAR(lines[size_t(i)].x1, millimetresToPixels(6), 1e-9);
        // The lines are 5 mm apart from 10 mm on, so the last one, i = 12, stands at 70 mm on the
        // 100 mm page.
        EXPECT_NEAR(lines[size_t(i)].y1, millimetresToPixels(10 + 5 * i), 1e-9);
        EXPECT_EQ(lines[size_t(i)].font, form.Edit2.font());
        if (i > 0) expected += "|NO7:" + std::to_string(i);
    }
    std::vector<std::string> jobs = cups.capturedJobs("CardFaces");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(printedPages(dir, jobs[0]), Texts{expected});

    // Erasing prints an empty page.
    device.calls.clear();
    form.Button6Click();
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
    EXPECT_TRUE(form.GmPreview1.page(1).empty());
    // The captured jobs of a queue add up, so the erasing print is the second entry.
    jobs = cups.capturedJobs("CardFaces", 2);
    ASSERT_EQ(jobs.size(), 2u);
    // The expected list holds one empty string, not nothing: a page was printed, but it has no
    // text.
    EXPECT_EQ(printedPages(dir, jobs[1]), Texts{""});

    // The picture at 10 mm from the left and top edges, in its own size.
    QImage picture(40, 20, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::red);
    TPicture image;
    image.setImage(picture);
    form.image.setPicture(image);
    device.calls.clear();
    form.Button7Click();
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
    ASSERT_EQ(form.GmPreview1.page(1).size(), 1u);
    const TPageOperation& drawn = form.GmPreview1.page(1)[0];
    EXPECT_EQ(drawn.kind, TPageOperation::picture);
    const double edge = millimetresToPixels(10);
    // The right and bottom edges are the left and top ones plus 40 and 20 pixels, so the picture
    // is not scaled to the page.
    EXPECT_EQ(std::vector<double>({drawn.x1, drawn.y1, drawn.x2, drawn.y2}),
              std::vector<double>({edge, edge, edge + 40, edge + 20}));
    EXPECT_EQ(cups.capturedJobs("CardFaces", 3).size(), 3u);
}

// A face laid out elsewhere prints whole on the card's printer; a printer that fails is logged and the
// device still hears the end of the print.
TEST_F(RewriteForm, PrintingACardFace) {
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("CardFaces2");
    testsupport::TempDir dir;
    TRewriteForm form(nullptr);
    form.printer.setItemIndex(positionOf(form.printer, "CardFaces2"));
    TForm host;
    TPreview face(host);
    // The face has its own paper size and two pages, unlike the window's own test prints of one
    // page.
    face.setCustomPaper(54, 86);
    face.canvas().textOut(10, 10, "MEMBER 1");
    face.newPage();
    face.canvas().textOut(10, 10, "MEMBER 2");

    form.printPreview(face);
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
    // The window's chosen printer is written into the caller's preview and stays set there after
    // the print.
    EXPECT_EQ(face.printerName, "CardFaces2");
    std::vector<std::string> jobs = cups.capturedJobs("CardFaces2");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(printedPages(dir, jobs[0]), (Texts{"MEMBER 1", "MEMBER 2"}));

    device.calls.clear();
    // The directory "missing" does not exist, so the PDF cannot be written and the print fails.
    face.pdfFileName = dir.file("missing/face.pdf");
    form.printPreview(face);
    // PR is sent after the failure too, so the device is not left waiting inside a print.
    EXPECT_EQ(device.commands(), (Texts{"PC", "PR"}));
    Texts log = logOf(form);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Fail Print: 印表機無法列印."), 1);
}

}  // namespace
