#include "barcode_net_form.h"

#include <cstdio>

#include "layout_font.h"
#include "number_text.h"

namespace {

const char* const symbologies[] = {"Code 128B", "EAN128B", "Code 39", "Code 93", "Code 25", "EAN13", "EAN8", "UPC_A"};

const double mmPerInch = 25.4;

// The papers of the list, height and width in millimetres; the last is typed by the user.
const struct {
    const char* name;
    double height;
    double width;
} papers[] = {
    {"A3", 420, 297},
    {"A4", 297, 210},
    {"A5", 210, 148.5},
    {"A6", 148, 105},
    {"B5", 9.84 * mmPerInch, 6.92 * mmPerInch},
    {"C5", 9.02 * mmPerInch, 6.38 * mmPerInch},
    {"Letter", 11 * mmPerInch, 8.5 * mmPerInch},
    {"Legal", 14 * mmPerInch, 8.5 * mmPerInch},
    {"自定", 0, 0},
};
const int customPaper = 8;

// A number in the shortest general form of 15 significant digits.
std::string shortest(double value) {
    char text[32];
    snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

TBarcodeNetForm::TBarcodeNetForm(TForm* owner)
    : TForm(owner), barcodeLabel(*this), barcode(*this), heightLabel(*this), height(*this), heightUpDown(*this),
      codeLabel(*this), code(*this), display(*this), horizontalLabel(*this), horizontal(*this),
      verticalLabel(*this), vertical(*this), string1Label(*this), string1(*this), string1H(*this),
      string1V(*this), string2Label(*this), string2(*this), string2H(*this), string2V(*this),
      string3Label(*this), string3(*this), string3H(*this), string3V(*this), pageSizeLabel(*this),
      pageSize(*this), pageHeightLabel(*this), pageHeight(*this), pageWidthLabel(*this), pageWidth(*this),
      pageNoLabel(*this), pageNo(*this), marginGroup(*this), topLabel(marginGroup), top(marginGroup),
      leftLabel(marginGroup), left(marginGroup), rightLabel(marginGroup), right(marginGroup), bottomLabel(marginGroup),
      bottom(marginGroup), cellGroup(*this), cellHeightLabel(cellGroup), cellHeight(cellGroup),
      cellWidthLabel(cellGroup), cellWidth(cellGroup), colLabel(cellGroup), col(cellGroup), rowLabel(cellGroup), row(cellGroup), printBarcode(*this),
      printString(*this), printPrice(*this) {
    setCaption("條碼設定");
    setPosition(poScreenCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(12);

    // A caption and its edit on one line of the settings column.
    auto place = [](TLabel& label, const char* caption, TWinControl& control, int y, const char* text = nullptr) {
        label.setCaption(caption);
        label.setBounds(8, y + 3, 70, 16);
        control.setBounds(80, y, 150, 22);
        if (text != nullptr) {
            static_cast<TEdit&>(control).setText(text);
        }
    };
    place(barcodeLabel, "條碼:", barcode, 8, "QUELM-");
    barcode.setFont(designFont("Arial", 11, false));
    place(heightLabel, "高度:", height, 36, "10");
    height.setWidth(60);
    heightUpDown.setRange(1, 100);
    heightUpDown.setAssociate(&height);
    heightUpDown.setPosition(10);
    place(codeLabel, "形式:", code, 64);
    code.setStyle(csDropDownList);
    for (const char* symbology : symbologies) {
        code.addItem(symbology);
    }
    code.setItemIndex(0);
    display.setCaption("文字顯示");
    display.setBounds(80, 92, 150, 20);
    display.setChecked(true);
    place(horizontalLabel, "橫距:", horizontal, 116, "5");
    place(verticalLabel, "直距:", vertical, 144, "12");

    // The three text lines: the text with its font, then its left and top in the label.
    const struct {
        TLabel& label;
        const char* caption;
        TEdit& text;
        TEdit& h;
        TEdit& v;
        const char* sample;
        const char* left;
        const char* top;
        bool bold;
    } lines[] = {
        {string1Label, "貨品名稱:", string1, string1H, string1V, "貨品:", "5", "0", true},
        {string2Label, "摘要一:", string2, string2H, string2V, "條碼:", "5", "4", false},
        {string3Label, "摘要二:", string3, string3H, string3V, "HK$", "5", "8", false},
    };
    int y = 176;
    for (const auto& line : lines) {
        place(line.label, line.caption, line.text, y, line.sample);
        line.text.setFont(designFont("細明體", 11, line.bold));
        line.h.setBounds(80, y + 26, 70, 22);
        line.h.setText(line.left);
        line.v.setBounds(160, y + 26, 70, 22);
        line.v.setText(line.top);
        y += 56;
    }

    place(pageSizeLabel, "紙張:", pageSize, y);
    pageSize.setStyle(csDropDownList);
    for (const auto& paper : papers) {
        pageSize.addItem(paper.name);
    }
    place(pageHeightLabel, "高度:", pageHeight, y + 28, "297");
    place(pageWidthLabel, "寬度:", pageWidth, y + 56, "210");
    place(pageNoLabel, "列印頁數:", pageNo, y + 84, "1");
    y += 116;

    marginGroup.setCaption("頁緣距離");
    marginGroup.setBounds(250, 8, 220, 80);
    cellGroup.setCaption("單元設定");
    cellGroup.setBounds(250, 96, 220, 110);
    // Each number of the two groups with its caption before it.
    const struct {
        TLabel& label;
        const char* caption;
        TEdit& edit;
        int x;
        int y;
        const char* text;
    } boxes[] = {{topLabel, "上:", top, 8, 22, "15.15"},
                 {bottomLabel, "下:", bottom, 112, 22, "15.15"},
                 {leftLabel, "左:", left, 8, 50, "10"},
                 {rightLabel, "右:", right, 112, 50, "10"},
                 {cellHeightLabel, "高度:", cellHeight, 8, 22, "26.70"},
                 {cellWidthLabel, "寬度:", cellWidth, 112, 22, "63.33"}};
    for (const auto& b : boxes) {
        b.label.setCaption(b.caption);
        b.label.setBounds(b.x, b.y + 3, 36, 16);
        b.edit.setBounds(b.x + 38, b.y, 60, 22);
        b.edit.setText(b.text);
    }
    colLabel.setCaption("列:");
    colLabel.setBounds(10, 55, 24, 16);
    col.setBounds(36, 52, 54, 22);
    col.setText("3");
    rowLabel.setCaption("行:");
    rowLabel.setBounds(100, 55, 24, 16);
    row.setBounds(126, 52, 54, 22);
    row.setText("10");

    const struct {
        TCheckBox& box;
        const char* caption;
        bool checked;
    } checks[] = {{printBarcode, "列印條碼", true}, {printString, "列印字串", true}, {printPrice, "摘要二為售價", false}};
    int checkTop = 216;
    for (const auto& c : checks) {
        c.box.setCaption(c.caption);
        c.box.setBounds(250, checkTop, 200, 20);
        c.box.setChecked(c.checked);
        checkTop += 24;
    }

    pageSize.setItemIndex(1);
    pageSize.OnChange = [this] { pageSizeChange(); };
    pageSizeChange();
}

void TBarcodeNetForm::pageSizeChange() {
    int chosen = pageSize.itemIndex();
    bool custom = chosen == customPaper;
    if (!custom && chosen >= 0) {
        pageHeight.setText(shortest(papers[chosen].height));
        pageWidth.setText(shortest(papers[chosen].width));
    }
    for (TEdit* edit : {&pageHeight, &pageWidth}) {
        edit->setReadOnly(!custom);
        edit->setColor(custom ? clWhite : clSilver);
    }
}

void TBarcodeNetForm::formToRecord(BarcodeSetup& record) {
    const struct {
        const TEdit& edit;
        const char*& field;
    } lineTexts[] = {{barcode, record.barcode}, {string1, record.string1}, {string2, record.string2},
                     {string3, record.string3}};
    for (const auto& t : lineTexts) {
        t.field = texts.copyString(t.edit.text().c_str());
    }
    const struct {
        const TEdit& edit;
        int32_t& color;
        dbArray<signed char>& font;
    } fonts[] = {{barcode, record.barcodeColor, record.barcodeFont},
                 {string1, record.string1Color, record.string1Font},
                 {string2, record.string2Color, record.string2Font},
                 {string3, record.string3Color, record.string3Font}};
    for (const auto& f : fonts) {
        f.color = int32_t(f.edit.fontColor());
        storeLayoutFont(f.font, f.edit.font());
    }
    const struct {
        const TEdit& edit;
        double& field;
    } decimals[] = {{horizontal, record.horizontal}, {vertical, record.vertical}, {string1H, record.string1H},
                    {string1V, record.string1V},     {string2H, record.string2H}, {string2V, record.string2V},
                    {string3H, record.string3H},     {string3V, record.string3V}, {pageHeight, record.pageHeight},
                    {pageWidth, record.pageWidth},   {top, record.top},           {left, record.left},
                    {right, record.right},           {bottom, record.bottom},     {cellHeight, record.cellHeight},
                    {cellWidth, record.cellWidth}};
    for (const auto& d : decimals) {
        d.field = textToFloat(d.edit.text());
    }
    const struct {
        const TEdit& edit;
        int16_t& field;
    } wholes[] = {{height, record.height}, {pageNo, record.pageNo}, {col, record.col}, {row, record.row}};
    for (const auto& w : wholes) {
        w.field = int16_t(textToInt(w.edit.text()));
    }
    record.code = int8_t(code.itemIndex());
    record.pageSize = int8_t(pageSize.itemIndex());
    record.display = display.checked();
    record.printBarcode = printBarcode.checked();
    record.printString = printString.checked();
    record.printPrice = printPrice.checked();
}
