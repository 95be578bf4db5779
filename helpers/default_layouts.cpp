/*
 * Holds the built-in designs of a receipt and of a barcode label sheet and turns each into a setup
 * record. The builders start from a zeroed record, copy or parse the design's values into it, and
 * pass every font through storeFont, which fills a byte field and a colour. The records' text
 * pointers lead to constants that last as long as the process, so nobody may free them.
 */
#include "helpers/default_layouts.h"

#include <string>

#include "helpers/number_text.h"
#include "platform/logfont.h"
#include "platform/ui/graphics.h"

// Values are matched to members by position, so their order must follow the struct's: two swapped
// numbers would still compile. The column headings and the remark's text stay here, as
// defaultReceiptSetup copies neither into the record.
const ReceiptLayoutDesign receiptLayoutDesign = {
    {"貴公司名稱", 10, 20, {"細明體", 27, true}},
    {"Your Company Name", 20, 20, {"新細明體", 24, true}},
    {"TST 分店:  地址:                    Tel: \r\n"
     "CWB 分店:  地址:                    Tel: \r\n"
     "MK 分店:   地址:                    Tel: ",
     10, 90, {"細明體", 11, false}},
    {"顧客注意事項:\r\n"
     "(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n"
     "(2) 所有貨品概不退回現金, 只能換同等價值貨品\r\n"
     "(3) 本公司保留拒絕退換個別貨品之權利",
     120, 10, {"細明體", 11, false}},
    {"發票", 35, 90, {"細明體", 32, true}},
    {"備註: 這行列出銷售單內的備註", 115, 10, {"細明體", 16, false}},
    50,
    10,
    {"Arial", 13, false},
    {"貨品編號", "貨品名稱", "數量", "單價", "金額"},
    {80, 400, 50, 80, 80},
    10,
    20,
    210,
    145,
    10,
    5,
    true,
    true,
    true,
};

// Most measures and counts are kept as text and parsed by defaultBarcodeSetup, so a changed entry
// must remain a number that textToInt or textToFloat can read.
const LabelSheetDesign labelSheetDesign = {
    "QUELM-",
    {"Arial", 11, false},
    "10",
    0,
    true,
    "5",
    "12",
    {{"貨品:", "5", "0", {"細明體", 11, true}},
     {"條碼:", "5", "4", {"細明體", 11, false}},
     {"HK$", "5", "8", {"細明體", 11, false}}},
    1,
    "297",
    "210",
    "1",
    "15.15",
    "10",
    "10",
    "15.15",
    "26.70",
    "63.33",
    "3",
    "10",
    true,
    true,
    false,
};

namespace {

// The font's record in the field, and its colour.
void storeFont(const DesignFont& font, dbArray<signed char>& field, int32_t& color) {
    // The design has no colour of its own, so each font gets the window text colour. Weights 700
    // and 400 are the usual bold and normal of a Windows font record. The record is a local, so
    // the field relies on assign taking its own copy of the bytes.
    LogFontDesign design;
    design.faceName = font.face;
    design.height = font.height;
    design.weight = font.bold ? 700 : 400;
    LogFontRecord record = writeLogFont(design);
    field.assign(reinterpret_cast<const signed char*>(record.data()), record.size());
    color = int32_t(clWindowText);
}

}  // namespace

ReceiptSetup defaultReceiptSetup() {
    const ReceiptLayoutDesign& d = receiptLayoutDesign;
    // The empty braces zero the plain members, so one that is not set below is 0 and not garbage.
    ReceiptSetup record{};
    record.name = "收據";
    record.id = "";
    record.version = 0;
    record.oid = 0;
    record.pageWidth = d.pageWidth;
    record.pageHeight = d.pageHeight;

    // Each row ties a design to the record members it fills. The members are references, so
    // writing through a row changes the record itself, even though the rows are const. The text is
    // a pointer because the remark has no text member to bind to.
    const struct {
        const ReceiptTextDesign& design;
        const char** text;  // null: the record keeps no text
        int16_t& left;
        int16_t& top;
        int32_t& color;
        dbArray<signed char>& font;
    } texts[] = {
        {d.chinese, &record.chinese, record.chineseLeft, record.chineseTop, record.chineseColor, record.chineseFont},
        {d.english, &record.english, record.englishLeft, record.englishTop, record.englishColor, record.englishFont},
        {d.address, &record.address, record.addressLeft, record.addressTop, record.addressColor, record.addressFont},
        {d.foot, &record.foot, record.footLeft, record.footTop, record.footColor, record.footFont},
        {d.remark, nullptr, record.remarkLeft, record.remarkTop, record.remarkColor, record.remarkFont},
        {d.title, &record.title, record.titleLeft, record.titleTop, record.titleColor, record.titleFont},
    };
    for (const auto& t : texts) {
        if (t.text != nullptr) {
            *t.text = t.design.text;
        }
        t.left = t.design.left;
        t.top = t.design.top;
        storeFont(t.design.font, t.font, t.color);
    }
    record.tableLeft = d.tableLeft;
    record.tableTop = d.tableTop;
    storeFont(d.tableFont, record.tableFont, record.tableColor);
    // This takes the height of one row, not of the whole table; the number of rows goes into row.
    record.tableHeight = d.rowHeight;
    record.row = d.rows;
    // The pointers stand in column order, and their number must match the loop's 5 and the widths
    // in the design.
    int16_t* widths[] = {&record.col0, &record.col1, &record.col2, &record.col3, &record.col4};
    for (int c = 0; c < 5; c++) {
        *widths[c] = d.columnWidths[c];
    }
    record.imageLeft = d.imageLeft;
    record.imageTop = d.imageTop;
    record.printMethod = d.printMethod;
    record.printEmployee = d.printEmployee;
    record.background = d.background;
    return record;
}

BarcodeSetup defaultBarcodeSetup() {
    const LabelSheetDesign& d = labelSheetDesign;
    BarcodeSetup record{};
    record.version = 0;
    record.oid = 0;
    record.barcode = d.barcode;
    storeFont(d.barcodeFont, record.barcodeFont, record.barcodeColor);
    // The cast keeps 16 bits, so the design's number must not exceed 32767.
    record.height = int16_t(textToInt(d.barHeight));
    record.code = d.symbology;
    record.display = d.showText;
    record.horizontal = textToFloat(d.barLeft);
    record.vertical = textToFloat(d.barTop);

    const struct {
        const char*& text;
        double& left;
        double& top;
        int32_t& color;
        dbArray<signed char>& font;
    } lines[] = {
        {record.string1, record.string1H, record.string1V, record.string1Color, record.string1Font},
        {record.string2, record.string2H, record.string2V, record.string2Color, record.string2Font},
        {record.string3, record.string3H, record.string3V, record.string3Color, record.string3Font},
    };
    for (int i = 0; i < 3; i++) {
        const LabelTextDesign& line = d.lines[i];
        lines[i].text = line.text;
        lines[i].left = textToFloat(line.left);
        lines[i].top = textToFloat(line.top);
        storeFont(line.font, lines[i].font, lines[i].color);
    }

    record.pageSize = d.paper;
    record.pageHeight = textToFloat(d.pageHeight);
    record.pageWidth = textToFloat(d.pageWidth);
    // pageNo receives the design's number of copies, not the number of a page.
    record.pageNo = int16_t(textToInt(d.copies));
    record.top = textToFloat(d.top);
    record.left = textToFloat(d.left);
    record.right = textToFloat(d.right);
    record.bottom = textToFloat(d.bottom);
    record.cellHeight = textToFloat(d.cellHeight);
    record.cellWidth = textToFloat(d.cellWidth);
    record.col = int16_t(textToInt(d.columns));
    record.row = int16_t(textToInt(d.rows));
    record.printBarcode = d.printBarcode;
    record.printString = d.printString;
    record.printPrice = d.printPrice;
    return record;
}
