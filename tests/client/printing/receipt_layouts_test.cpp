// The layout editors against a server core: A4 layouts listed, added, changed, renamed and deleted, a
// layout that travels there and back field for field, and the chain's label sheet uploaded and downloaded.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <deque>

#include "client/printing/barcode_net_form.h"
#include "client/printing/receipt_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/logfont.h"
#include "platform/ui/modal_script.h"
#include "platform/ui/ui_application.h"
#include "tables/office.h"
#include "tests/support/database_support.h"
#include "tests/support/server_fixture.h"

namespace {

using Texts = std::vector<std::string>;
using testsupport::bytesOf;


// A font record of another program: every byte used.
std::string foreignFont(const char* face, int height) {
    LogFontDesign design;
    design.faceName = face;
    design.height = height;
    LogFontRecord record = writeLogFont(design);
    record[8] = 7;    // escapement
    record[26] = 2;   // quality
    record[27] = 49;  // pitch and family
    std::string bytes(reinterpret_cast<const char*>(record.data()), record.size());
    bytes[59] = 'x';  // past the face's NUL
    return bytes;
}

void setBytes(dbArray<signed char>& field, const std::string& bytes) {
    field.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
}

class ReceiptLayouts : public ServerTest {
  protected:
    void SetUp() override {
        ensureUiApplication();
        ServerTest::SetUp();
        socket = (socket_t::connectTo(("127.0.0.1:" + std::to_string(port)).c_str(), socketTcpKind, 1, 0));
        ASSERT_TRUE(socket && socket->isOk());
        con.setSocket(socket.get());
        ASSERT_TRUE(sendLoginRequest(con, 1, "ADMIN", "PAVOK"));
        ASSERT_TRUE(con.receiveMessage());
        ASSERT_GT(con.readInt4(), 0);
        // Boxes are recorded and answered Yes; name prompts take the next name queued.
        setModalScript([this](TForm& form) {
            if (auto* box = dynamic_cast<TYesNoForm*>(&form)) {
                messages.push_back(box->msg.caption());
                box->YesAction.execute();
            } else if (auto* input = dynamic_cast<TInputForm*>(&form)) {
                prompts.push_back(input->msg.caption());
                input->inputText.setText(names.front());
                names.pop_front();
                input->YesAction.execute();
            }
        });
    }
    void TearDown() override {
        clearModalScripts();
        con.setSocket(nullptr);
        ServerTest::TearDown();
    }

    // The layouts stored on the server, in their list's order.
    Texts storedNames() {
        Texts found;
        withDatabase([&] {
            dbCursor<ReceiptSetup> layouts;
            for (bool on = layouts.selectAll() > 0; on; on = layouts.next() != nullptr) found.push_back(layouts->name);
        });
        return found;
    }
    void editor(TReceiptForm& form) {
        form.connection = &con;
        form.FormShow();
    }
    Texts takeMessages() { return std::exchange(messages, {}); }

    std::unique_ptr<socket_t> socket;
    WWWconnection con;
    Texts messages, prompts;
    std::deque<std::string> names;
    testsupport::TempDir files;
};

TEST_F(ReceiptLayouts, ALayoutTravelsThereAndBackFieldForField) {
    // A layout as another counter may have stored it: fonts of other programs, RGB and system colours.
    TReceiptForm first(nullptr);
    editor(first);
    ASSERT_EQ(first.category.itemCount(), 1);
    EXPECT_EQ(first.category.item(0), "收據");
    ReceiptSetup start;
    first.formToRecord(start);
    const std::string fonts[] = {foreignFont("標楷體", 30), foreignFont("Arial", 20), foreignFont("細明體", 10),
                                 foreignFont("細明體", 12), foreignFont("新細明體", 40), foreignFont("細明體", 15),
                                 foreignFont("Courier New", 14)};
    dbArray<signed char>* fields[] = {&start.chineseFont, &start.englishFont, &start.addressFont, &start.footFont,
                                      &start.titleFont, &start.remarkFont, &start.tableFont};
    for (int i = 0; i < 7; i++) setBytes(*fields[i], fonts[i]);
    start.chineseColor = 0x00123456;
    start.remarkColor = int32_t(0x8000000F);
    start.footColor = 0x000000FF;
    start.col2 = 5;
    start.row = 12;
    start.background = false;
    start.pageWidth = 200.5f;
    start.chinese = "新公司";
    first.recordToForm(start);
    EXPECT_EQ(first.table.colWidth(2), 0);
    EXPECT_EQ(first.remark.fontColor(), TColor(0x8000000F));

    // A bitmap picture, added through the picture button.
    QImage bitmap(40, 20, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    std::string bmp = files.file("logo.bmp");
    ASSERT_TRUE(bitmap.save(QString::fromStdString(bmp), "BMP"));
    queueDialogScript([&](TCommonDialog& dialog) {
        static_cast<TOpenDialog&>(dialog).fileName = bmp;
        return true;
    });
    first.imageButtonClick();
    ASSERT_FALSE(first.image.picture().isJpeg());

    names = {"分店收據"};
    first.insertCategoryClick();
    EXPECT_EQ(prompts, Texts{"輸入設定名稱:"});
    EXPECT_EQ(first.category.itemCount(), 2);
    EXPECT_EQ(first.category.item(first.category.itemIndex()), "分店收據");
    EXPECT_EQ(storedNames(), (Texts{"收據", "分店收據"}));

    // Loaded in another editor, it fills a record as it was sent, the narrow column hidden.
    ReceiptSetup sent;
    first.formToRecord(sent);
    TReceiptForm second(nullptr);
    editor(second);
    second.category.setItemIndex(1);
    second.categoryChange();
    ReceiptSetup back;
    second.formToRecord(back);
    for (int i = 0; i < 7; i++) {
        const dbArray<signed char>* backFields[] = {&back.chineseFont, &back.englishFont, &back.addressFont,
                                                    &back.footFont, &back.titleFont, &back.remarkFont, &back.tableFont};
        EXPECT_EQ(bytesOf(*backFields[i]), fonts[i]) << i;
    }
    EXPECT_EQ(back.chineseColor, 0x00123456);
    EXPECT_EQ(back.remarkColor, int32_t(0x8000000F));
    EXPECT_EQ(back.footColor, 0x000000FF);
    EXPECT_EQ(back.col2, 0);
    EXPECT_EQ(back.col1, 400);
    EXPECT_EQ(back.row, 12);
    EXPECT_FALSE(back.background);
    EXPECT_EQ(back.pageWidth, 200.5f);
    EXPECT_STREQ(back.chinese, "新公司");
    EXPECT_STREQ(back.address, sent.address);
    EXPECT_EQ(back.version, sent.version);
    // The bitmap travelled as a JPEG, and a JPEG is stored again as it came.
    ASSERT_GT(back.image.length(), 3u);
    EXPECT_EQ(bytesOf(back.image).substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(bytesOf(back.image), bytesOf(sent.image));

    // The font dialog changes the height and the colour it is given, nothing else of the record.
    queueDialogScript([](TCommonDialog& dialog) {
        auto& fontDialog = static_cast<TFontDialog&>(dialog);
        fontDialog.font.height = 33;
        fontDialog.font.color = clBlue;
        return true;
    });
    second.chineseFontClick();
    second.formToRecord(back);
    std::string expected = fonts[0];
    const char height[] = {char(0xDF), char(0xFF), char(0xFF), char(0xFF)};  // -33
    expected.replace(0, 4, height, 4);
    EXPECT_EQ(bytesOf(back.chineseFont), expected);
    EXPECT_EQ(back.chineseColor, int32_t(clBlue));

    // Renamed twice with the version each change leaves; the first editor's copy is then stale.
    names = {"分店A", "分店B"};
    second.updateCategoryClick();
    second.updateCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{});
    EXPECT_EQ(second.category.item(1), "分店B");
    EXPECT_EQ(second.layoutVersion, sent.version + 2);
    EXPECT_EQ(storedNames(), (Texts{"收據", "分店B"}));
    names = {"分店C"};
    first.updateCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{"這記錄已有其他使用者更改了, 不能更改."});
    EXPECT_EQ(first.category.item(1), "分店收據");

    // Deleting asks first; the last layout stays.
    second.deleteCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{"刪除設定'分店B'嗎?"});
    EXPECT_EQ(second.category.itemCount(), 1);
    EXPECT_EQ(second.category.itemIndex(), 0);
    EXPECT_EQ(storedNames(), Texts{"收據"});
    second.deleteCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{"最少要有一個設定."});
    EXPECT_EQ(storedNames(), Texts{"收據"});
}

TEST_F(ReceiptLayouts, RefusedRequestsChangeNothing) {
    TReceiptForm form(nullptr);
    editor(form);
    // A name that another layout has.
    names = {"收據"};
    form.insertCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{"無法加入."});
    EXPECT_EQ(form.category.itemCount(), 1);
    names = {"第二"};
    form.insertCategoryClick();
    names = {"收據"};
    form.updateCategoryClick();
    EXPECT_EQ(takeMessages(), Texts{"不能更改."});
    EXPECT_EQ(form.category.item(1), "第二");

    // A layout that a branch uses stays.
    withDatabase([] {
        dbCursor<ReceiptSetup> layouts;
        layouts.selectByCondition("name='第二'");
        Branch branch{};
        branch.soSetup = layouts.currentReference();
        insert(branch);
    });
    form.deleteCategoryClick();
    EXPECT_EQ(takeMessages(), (Texts{"刪除設定'第二'嗎?", "無法刪除 '第二"}));
    EXPECT_EQ(form.category.itemCount(), 2);

    // A lost connection: the load shows nothing, the insert and the update their refusals.
    socket.reset();
    con.setSocket(nullptr);
    form.category.setItemIndex(0);
    form.categoryChange();
    names = {"第三", "第四"};
    form.insertCategoryClick();
    form.updateCategoryClick();
    EXPECT_EQ(takeMessages(), (Texts{"無法加入.", "不能更改."}));
}

// What a label sheet record holds, every field but the oid, as text.
std::string sheetFields(const BarcodeSetup& r) {
    std::string fields = std::string(r.barcode) + "|" + r.string1 + "|" + r.string2 + "|" + r.string3 + "|";
    for (const dbArray<signed char>* font : {&r.barcodeFont, &r.string1Font, &r.string2Font, &r.string3Font}) {
        fields += bytesOf(*font) + "|";
    }
    const double numbers[] = {double(r.barcodeColor), double(r.string1Color), double(r.string2Color),
                              double(r.string3Color), double(r.height), double(r.code), double(r.display),
                              r.horizontal, r.vertical, r.string1H, r.string1V, r.string2H, r.string2V, r.string3H,
                              r.string3V, double(r.pageSize), r.pageHeight, r.pageWidth, double(r.pageNo), r.top,
                              r.left, r.right, r.bottom, r.cellHeight, r.cellWidth, double(r.col), double(r.row),
                              double(r.printBarcode), double(r.printString), double(r.printPrice)};
    for (double n : numbers) fields += std::to_string(n) + "|";
    return fields;
}

TEST_F(ReceiptLayouts, TheLabelSheetUploadedIsTheOneDownloaded) {
    TBarcodeNetForm sender(nullptr);
    sender.connection = &con;
    BarcodeSetup record{};
    sender.recordToForm(record);  // every number 0; fonts of no record keep the form's
    sender.barcode.setText("SHOP-1");
    sender.string2.setText("摘要");
    sender.code.setItemIndex(2);
    sender.printPrice.setChecked(true);
    sender.printString.setChecked(true);
    sender.col.setText("4");
    sender.row.setText("10");
    sender.pageSize.setItemIndex(8);
    sender.pageHeight.setText("150.5");
    sender.pageWidth.setText("100");
    sender.cellWidth.setText("50.25");
    sender.cellHeight.setText("20");
    TFont font = sender.string1.font();
    font.height = 14;
    sender.string1.setFont(font);
    sender.string1.setFontColor(0x0000FF00);
    sender.uploadButtonClick();
    EXPECT_EQ(takeMessages(), (Texts{"把以上的設定上載到伺服器嗎?", "已成功把以上的設定上載到伺服器."}));
    BarcodeSetup sent{};
    sender.formToRecord(sent);

    TBarcodeNetForm receiver(nullptr);
    receiver.connection = &con;
    receiver.downloadButtonClick();
    EXPECT_EQ(takeMessages(), (Texts{"由伺服器下載以上設定嗎?", "己成功由伺服器下載以上設定."}));
    BarcodeSetup received{};
    receiver.formToRecord(received);
    EXPECT_EQ(sheetFields(received), sheetFields(sent));
    EXPECT_EQ(receiver.pageHeight.text(), "150.5");
    EXPECT_FALSE(receiver.GmPreview1.page(1).empty());

    // A lost connection: the download leaves the form as it was, the upload is refused.
    socket.reset();
    con.setSocket(nullptr);
    receiver.barcode.setText("KEPT");
    receiver.downloadButtonClick();
    receiver.uploadButtonClick();
    EXPECT_EQ(takeMessages(), (Texts{"由伺服器下載以上設定嗎?", "把以上的設定上載到伺服器嗎?", "不能更改."}));
    EXPECT_EQ(receiver.barcode.text(), "KEPT");
}

}  // namespace
