#include "receipt_form.h"

#include "layout_font.h"
#include "number_text.h"

namespace {

// The headings of the item table; the layout keeps only the widths of their columns.
const char* const tableHeadings[] = {"貨品編號", "貨品名稱", "數量", "單價", "金額"};
const int tableWidths[] = {80, 400, 50, 80, 80};

int16_t readShort(const TEdit& edit) { return int16_t(textToInt(edit.text())); }

// The memo's lines with a line break between each two.
std::string linesOf(const TMemo& memo) {
    std::string lines;
    for (int i = 0; i < memo.lineCount(); i++) {
        lines += (i > 0 ? "\r\n" : "") + memo.line(i);
    }
    return lines;
}

}  // namespace

TReceiptForm::TReceiptForm(TForm* owner)
    : TForm(owner), topHeading(*this), leftHeading(*this), chinese(*this), chineseTop(*this), chineseLeft(*this),
      english(*this), englishTop(*this), englishLeft(*this), address(*this), addressTop(*this), addressLeft(*this),
      foot(*this), footTop(*this), footLeft(*this), title(*this), titleTop(*this), titleLeft(*this), remark(*this),
      remarkTop(*this), remarkLeft(*this), table(*this), tableTop(*this), tableLeft(*this), rowLabel(*this),
      row(*this), tableHeightLabel(*this), tableHeight(*this), pageGroup(*this), pageWidthLabel(pageGroup),
      pageWidth(pageGroup), pageHeightLabel(pageGroup), pageHeight(pageGroup), image(*this), imageLeftLabel(*this),
      imageLeft(*this), imageTopLabel(*this), imageTop(*this), printMethod(*this), printEmployee(*this),
      background(*this) {
    setCaption("單據設定");
    setPosition(poOwnerFormCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(12);
    if (screenWidth() == 800 && screenHeight() == 600) {
        setWindowState(wsMaximized);
    }

    topHeading.setCaption("直(mm)");
    topHeading.setBounds(250, 8, 50, 16);
    leftHeading.setCaption("橫(mm)");
    leftHeading.setBounds(306, 8, 50, 16);

    // Each printed element: its control with its text and font, then its top and left.
    const struct {
        TWinControl& control;
        TEdit& top;
        TEdit& left;
        const char* text;
        int topMm;
        int leftMm;
        TFont font;
        int height;  // of the control
    } elements[] = {
        {chinese, chineseTop, chineseLeft, "貴公司名稱", 10, 20, designFont("細明體", 27, true), 36},
        {english, englishTop, englishLeft, "Your Company Name", 20, 20, designFont("新細明體", 24, true), 32},
        {address, addressTop, addressLeft,
         "TST 分店:  地址:                    Tel: \r\n"
         "CWB 分店:  地址:                    Tel: \r\n"
         "MK 分店:   地址:                    Tel: ",
         10, 90, designFont("細明體", 11, false), 60},
        {foot, footTop, footLeft,
         "顧客注意事項:\r\n"
         "(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n"
         "(2) 所有貨品概不退回現金, 只能換同等價值貨品\r\n"
         "(3) 本公司保留拒絕退換個別貨品之權利",
         120, 10, designFont("細明體", 11, false), 72},
        {title, titleTop, titleLeft, "發票", 35, 90, designFont("細明體", 32, true), 40},
        {remark, remarkTop, remarkLeft, "備註: 這行列出銷售單內的備註", 115, 10, designFont("細明體", 16, false), 26},
    };
    int y = 28;
    for (const auto& e : elements) {
        e.control.setBounds(8, y, 236, e.height);
        e.control.setFont(e.font);
        if (auto* edit = dynamic_cast<TEdit*>(&e.control)) {
            edit->setText(e.text);
        } else {
            static_cast<TMemo&>(e.control).setText(e.text);
        }
        e.top.setBounds(250, y, 50, 22);
        e.top.setText(std::to_string(e.topMm));
        e.left.setBounds(306, y, 50, 22);
        e.left.setText(std::to_string(e.leftMm));
        y += e.height + 6;
    }

    table.setBounds(8, y, 236, 46);
    table.setFont(designFont("Arial", 13, false));
    table.setColCount(5);
    table.setRowCount(1);
    table.setFixedRows(0);
    for (int c = 0; c < 5; c++) {
        table.setCell(c, 0, tableHeadings[c]);
        table.setColWidth(c, tableWidths[c]);
    }
    tableTop.setBounds(250, y, 50, 22);
    tableTop.setText("50");
    tableLeft.setBounds(306, y, 50, 22);
    tableLeft.setText("10");
    y += 52;
    rowLabel.setCaption("行數:");
    rowLabel.setBounds(8, y + 3, 40, 16);
    row.setBounds(50, y, 50, 22);
    row.setText("10");
    tableHeightLabel.setCaption("行高:");
    tableHeightLabel.setBounds(110, y + 3, 40, 16);
    tableHeight.setBounds(152, y, 50, 22);
    tableHeight.setText("20");
    y += 30;

    pageGroup.setCaption("紙張設定");
    pageGroup.setBounds(8, y, 348, 52);
    pageWidthLabel.setCaption("寬度:");
    pageWidthLabel.setBounds(10, 23, 40, 16);
    pageWidth.setBounds(52, 20, 70, 22);
    pageWidth.setText("210");
    pageHeightLabel.setCaption("高度:");
    pageHeightLabel.setBounds(140, 23, 40, 16);
    pageHeight.setBounds(182, 20, 70, 22);
    pageHeight.setText("145");
    y += 60;

    image.setBounds(8, y, 120, 80);
    image.setProportional(true);
    imageLeftLabel.setCaption("橫:");
    imageLeftLabel.setBounds(140, y + 3, 24, 16);
    imageLeft.setBounds(166, y, 50, 22);
    imageLeft.setText("10");
    imageTopLabel.setCaption("直:");
    imageTopLabel.setBounds(226, y + 3, 24, 16);
    imageTop.setBounds(252, y, 50, 22);
    imageTop.setText("5");

    const struct {
        TCheckBox& box;
        const char* caption;
    } checks[] = {{printMethod, "列印付款"}, {printEmployee, "列印員工"}, {background, "低面"}};
    for (const auto& c : checks) {
        c.box.setCaption(c.caption);
        c.box.setBounds(140, y + 32, 100, 20);
        c.box.setChecked(true);
        y += 24;
    }
}

void TReceiptForm::formToRecord(ReceiptSetup& record) {
    record.id = texts.copyString(layoutId.c_str());
    record.pageHeight = float(textToFloat(pageHeight.text()));
    record.pageWidth = float(textToFloat(pageWidth.text()));

    struct Element {
        const TControl& control;
        const TEdit& left;
        const TEdit& top;
        int16_t& leftField;
        int16_t& topField;
        int32_t& colorField;
        dbArray<signed char>& fontField;
        const char** textField;  // null: the element keeps no text
        std::string text;
    };
    Element elements[] = {
        {chinese, chineseLeft, chineseTop, record.chineseLeft, record.chineseTop, record.chineseColor,
         record.chineseFont, &record.chinese, chinese.text()},
        {english, englishLeft, englishTop, record.englishLeft, record.englishTop, record.englishColor,
         record.englishFont, &record.english, english.text()},
        {address, addressLeft, addressTop, record.addressLeft, record.addressTop, record.addressColor,
         record.addressFont, &record.address, linesOf(address)},
        {foot, footLeft, footTop, record.footLeft, record.footTop, record.footColor, record.footFont,
         &record.foot, linesOf(foot)},
        {remark, remarkLeft, remarkTop, record.remarkLeft, record.remarkTop, record.remarkColor,
         record.remarkFont, nullptr, ""},
        {title, titleLeft, titleTop, record.titleLeft, record.titleTop, record.titleColor, record.titleFont,
         &record.title, title.text()},
        {table, tableLeft, tableTop, record.tableLeft, record.tableTop, record.tableColor, record.tableFont,
         nullptr, ""},
    };
    for (Element& e : elements) {
        e.colorField = int32_t(e.control.fontColor());
        storeLayoutFont(e.fontField, e.control.font());
        e.leftField = readShort(e.left);
        e.topField = readShort(e.top);
        if (e.textField != nullptr) {
            *e.textField = texts.copyString(e.text.c_str());
        }
    }
    record.tableHeight = readShort(tableHeight);
    record.row = int8_t(textToInt(row.text()));

    record.imageLeft = readShort(imageLeft);
    record.imageTop = readShort(imageTop);
    record.printMethod = printMethod.checked();
    record.printEmployee = printEmployee.checked();
    record.background = background.checked();

    int16_t* widths[] = {&record.col0, &record.col1, &record.col2, &record.col3, &record.col4};
    for (int c = 0; c < 5; c++) {
        *widths[c] = int16_t(table.colWidth(c));
    }

    if (image.picture().empty()) {
        record.image.clear();
    } else {
        std::string jpeg = image.picture().jpegBytes();
        record.image.assign(reinterpret_cast<const signed char*>(jpeg.data()), jpeg.size());
    }
    record.version = layoutVersion;
}
