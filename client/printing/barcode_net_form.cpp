#include "client/printing/barcode_net_form.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "client/printing/layout_font.h"
#include "client/printing/layout_page.h"
#include "client/shell/form_actions.h"
#include "client/shell/help_pages.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/default_layouts.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_text.h"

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

// The symbologies of the list, and those whose text must be all digits with the message for each.
const TBarcodeType listedSymbologies[] = {bcCode128B, bcEan128B, bcCode39, bcCode93,
                                          bcCode25,   bcEan13,   bcEan8,   bcUpcA};
const int firstDigitsOnly = 4;
const char* const digitsMessages[] = {"Code 25 條碼的首字串必須是數字.", "EAN13 條碼的首字串必須是數字.",
                                      "EAN8 條碼的首字串必須是數字.", "UPC_A 條碼的首字串必須是數字."};

bool allDigits(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits padded with zeros in front to the length, or cut to it.
std::string fitDigits(const std::string& text, size_t length) {
    return text.size() < length ? std::string(length - text.size(), '0') + text : text.substr(0, length);
}

// Whole units of 1/96 inch of a length in millimetres.
int unitsOf(double mm) { return int(mm * 96 / 25.4); }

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
      cellWidthLabel(cellGroup), cellWidth(cellGroup), colLabel(cellGroup), col(cellGroup), rowLabel(cellGroup),
      row(cellGroup), printBarcode(*this), printString(*this), printPrice(*this), fontButton(*this),
      string1F(*this), string2F(*this), string3F(*this), refreshButton(*this), print(*this), closeButton(*this),
      helpButton(*this), downloadButton(*this), uploadButton(*this), saveBarcodeButton(*this), zoomIn(*this),
      zoomOut(*this), hintLabel(*this), ActionList1(*this), printAction(ActionList1), cancelAction(ActionList1),
      helpAction(ActionList1), GmPreview1(*this) {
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
    const LabelSheetDesign& design = labelSheetDesign;
    place(barcodeLabel, "條碼:", barcode, 8, design.barcode);
    barcode.setFont(designFont(design.barcodeFont));
    place(heightLabel, "高度:", height, 36, design.barHeight);
    height.setWidth(60);
    heightUpDown.setRange(1, 100);
    heightUpDown.setAssociate(&height);
    heightUpDown.setPosition(textToInt(design.barHeight));
    place(codeLabel, "形式:", code, 64);
    code.setStyle(csDropDownList);
    for (const char* symbology : symbologies) {
        code.addItem(symbology);
    }
    code.setItemIndex(design.symbology);
    display.setCaption("文字顯示");
    display.setBounds(80, 92, 150, 20);
    display.setChecked(design.showText);
    place(horizontalLabel, "橫距:", horizontal, 116, design.barLeft);
    place(verticalLabel, "直距:", vertical, 144, design.barTop);

    // The three text lines: the text with its font, then its left and top in the label.
    const struct {
        TLabel& label;
        const char* caption;
        TEdit& text;
        TEdit& h;
        TEdit& v;
        const LabelTextDesign& design;
    } lines[] = {
        {string1Label, "貨品名稱:", string1, string1H, string1V, design.lines[0]},
        {string2Label, "摘要一:", string2, string2H, string2V, design.lines[1]},
        {string3Label, "摘要二:", string3, string3H, string3V, design.lines[2]},
    };
    int y = 176;
    for (const auto& line : lines) {
        place(line.label, line.caption, line.text, y, line.design.text);
        line.text.setFont(designFont(line.design.font));
        line.h.setBounds(80, y + 26, 70, 22);
        line.h.setText(line.design.left);
        line.v.setBounds(160, y + 26, 70, 22);
        line.v.setText(line.design.top);
        y += 56;
    }

    place(pageSizeLabel, "紙張:", pageSize, y);
    pageSize.setStyle(csDropDownList);
    for (const auto& paper : papers) {
        pageSize.addItem(paper.name);
    }
    place(pageHeightLabel, "高度:", pageHeight, y + 28, design.pageHeight);
    place(pageWidthLabel, "寬度:", pageWidth, y + 56, design.pageWidth);
    place(pageNoLabel, "列印頁數:", pageNo, y + 84, design.copies);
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
    } boxes[] = {{topLabel, "上:", top, 8, 22, design.top},
                 {bottomLabel, "下:", bottom, 112, 22, design.bottom},
                 {leftLabel, "左:", left, 8, 50, design.left},
                 {rightLabel, "右:", right, 112, 50, design.right},
                 {cellHeightLabel, "高度:", cellHeight, 8, 22, design.cellHeight},
                 {cellWidthLabel, "寬度:", cellWidth, 112, 22, design.cellWidth}};
    for (const auto& b : boxes) {
        b.label.setCaption(b.caption);
        b.label.setBounds(b.x, b.y + 3, 36, 16);
        b.edit.setBounds(b.x + 38, b.y, 60, 22);
        b.edit.setText(b.text);
    }
    colLabel.setCaption("列:");
    colLabel.setBounds(10, 55, 24, 16);
    col.setBounds(36, 52, 54, 22);
    col.setText(design.columns);
    rowLabel.setCaption("行:");
    rowLabel.setBounds(100, 55, 24, 16);
    row.setBounds(126, 52, 54, 22);
    row.setText(design.rows);

    const struct {
        TCheckBox& box;
        const char* caption;
        bool checked;
    } checks[] = {{printBarcode, "列印條碼", design.printBarcode},
                  {printString, "列印字串", design.printString},
                  {printPrice, "摘要二為售價", design.printPrice}};
    int checkTop = 216;
    for (const auto& c : checks) {
        c.box.setCaption(c.caption);
        c.box.setBounds(250, checkTop, 200, 20);
        c.box.setChecked(c.checked);
        checkTop += 24;
    }

    pageSize.setItemIndex(design.paper);
    pageSize.OnChange = [this] { pageSizeChange(); };

    // A font button after each text: the barcode's text under the bars and the three lines.
    const struct {
        TButton& button;
        TEdit& edit;
        void (TBarcodeNetForm::*handler)();
    } fontButtons[] = {{fontButton, barcode, &TBarcodeNetForm::fontButtonClick},
                       {string1F, string1, &TBarcodeNetForm::string1FClick},
                       {string2F, string2, &TBarcodeNetForm::string2FClick},
                       {string3F, string3, &TBarcodeNetForm::string3FClick}};
    for (const auto& b : fontButtons) {
        b.edit.setWidth(108);
        b.button.setCaption("字型");
        b.button.setBounds(192, b.edit.top(), 40, 22);
        b.button.OnClick = [this, handler = b.handler] { (this->*handler)(); };
    }
    code.OnChange = [this] { codeChange(); };
    for (TCheckBox* box : {&display, &printBarcode, &printString}) {
        box->OnClick = [this] { displayClick(); };
    }

    setActions(*this, {
        {printAction, "列印 F10", vkF10, &TBarcodeNetForm::printActionExecute},
        {cancelAction, "關閉 Esc", vkEscape, &TBarcodeNetForm::cancelActionExecute},
        {helpAction, "說明 F1", vkF1, &TBarcodeNetForm::helpActionExecute},
    });
    print.setAction(&printAction);
    closeButton.setAction(&cancelAction);
    helpButton.setAction(&helpAction);
    const struct {
        TButton& button;
        const char* caption;
        int left;
        int top;
        int width;
        void (TBarcodeNetForm::*handler)();
    } buttons[] = {{refreshButton, "預覽", 250, 300, 70, &TBarcodeNetForm::refreshClick},
                   {print, nullptr, 326, 300, 70, nullptr},
                   {closeButton, nullptr, 402, 300, 70, nullptr},
                   {saveBarcodeButton, "儲存", 250, 338, 70, &TBarcodeNetForm::saveBarcodeButtonClick},
                   {helpButton, nullptr, 326, 338, 70, nullptr},
                   {downloadButton, "由伺服器下載設定", 250, 376, 222, &TBarcodeNetForm::downloadButtonClick},
                   {uploadButton, "上載設定至伺服器", 250, 414, 222, &TBarcodeNetForm::uploadButtonClick},
                   {zoomIn, "放大", 250, 452, 108, &TBarcodeNetForm::zoomInClick},
                   {zoomOut, "縮小", 364, 452, 108, &TBarcodeNetForm::zoomOutClick}};
    for (const auto& b : buttons) {
        b.button.setBounds(b.left, b.top, b.width, 32);
        if (b.caption != nullptr) {
            b.button.setCaption(b.caption);
            b.button.OnClick = [this, handler = b.handler] { (this->*handler)(); };
        }
    }
    hintLabel.setCaption("提示: 更改在左邊的設定, 然後按[預覽]鈕制預覽, 最後按[列印]鈕列印條碼.");
    hintLabel.setWordWrap(true);
    hintLabel.setBounds(480, 520, 310, 40);
    GmPreview1.setBounds(480, 8, 310, 504);
    GmPreview1.setZoom(40);
    SavePictureDialog1.defaultExt = "bmp";
    SavePictureDialog1.filter = "Bitmaps (*.bmp)|*.bmp";

    pageSizeChange();
}

void TBarcodeNetForm::pageSizeChange() {
    int chosen = pageSize.itemIndex();
    bool custom = chosen == customPaper;
    if (!custom && chosen >= 0) {
        pageHeight.setText(shortestText(papers[chosen].height));
        pageWidth.setText(shortestText(papers[chosen].width));
    }
    for (TEdit* edit : {&pageHeight, &pageWidth}) {
        edit->setReadOnly(!custom);
        edit->setColor(custom ? clWhite : clSilver);
    }
    if (!custom && chosen >= 0) {
        GmPreview1.setCustomPaper(papers[chosen].height, papers[chosen].width);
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

void TBarcodeNetForm::recordToForm(const BarcodeSetup& record) {
    barcode.setText(record.barcode);
    string1.setText(record.string1);
    string2.setText(record.string2);
    string3.setText(record.string3);
    showLayoutFont(barcode, record.barcodeFont, record.barcodeColor);
    showLayoutFont(string1, record.string1Font, record.string1Color);
    showLayoutFont(string2, record.string2Font, record.string2Color);
    showLayoutFont(string3, record.string3Font, record.string3Color);
    height.setText(std::to_string(record.height));
    heightUpDown.setPosition(record.height);
    code.setItemIndex(record.code);
    pageSize.setItemIndex(record.pageSize);
    display.setChecked(record.display);
    printBarcode.setChecked(record.printBarcode);
    printString.setChecked(record.printString);
    printPrice.setChecked(record.printPrice);
    const struct {
        TEdit& edit;
        double value;
    } decimals[] = {{horizontal, record.horizontal}, {vertical, record.vertical}, {string1H, record.string1H},
                    {string1V, record.string1V},     {string2H, record.string2H}, {string2V, record.string2V},
                    {string3H, record.string3H},     {string3V, record.string3V}, {pageHeight, record.pageHeight},
                    {pageWidth, record.pageWidth},   {top, record.top},           {left, record.left},
                    {right, record.right},           {bottom, record.bottom},     {cellHeight, record.cellHeight},
                    {cellWidth, record.cellWidth}};
    for (const auto& d : decimals) {
        d.edit.setText(shortestText(d.value));
    }
    pageNo.setText(std::to_string(record.pageNo));
    col.setText(std::to_string(record.col));
    row.setText(std::to_string(record.row));
}

void TBarcodeNetForm::refreshClick() {
    barHeight = unitsOf(editInt(height));
    if (code.itemIndex() >= 0) {
        symbology = listedSymbologies[code.itemIndex()];
    }
    THourGlass hourGlass;
    // The preview shows the sheet once, also when a number stops the drawing half way.
    struct Update {
        TPreview& preview;
        explicit Update(TPreview& p) : preview(p) { preview.beginUpdate(); }
        ~Update() { preview.endUpdate(); }
    } update(GmPreview1);
    GmPreview1.clear();
    if (pageSize.itemIndex() == customPaper) {
        GmPreview1.setCustomPaper(editFloat(pageHeight), editFloat(pageWidth));
    } else {
        pageSizeChange();
    }
    int rows = editInt(row);
    int cols = editInt(col);
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            drawLabel(c, r);
        }
    }
}

void TBarcodeNetForm::drawLabel(int c, int r) {
    double x0 = editFloat(left) + c * editFloat(cellWidth);
    double y0 = editFloat(top) + r * editFloat(cellHeight);
    TCanvas& canvas = GmPreview1.canvas();
    if (printBarcode.checked()) {
        std::string text = barcode.text();
        int listed = int(std::find(std::begin(listedSymbologies), std::end(listedSymbologies), symbology) -
                         std::begin(listedSymbologies));
        if (listed >= firstDigitsOnly && !allDigits(text)) {
            showMessageBox(digitsMessages[listed - firstDigitsOnly], this);
            barcode.setText("");
            if (visible()) {
                barcode.setFocus();
            }
            return;
        }
        if (symbology == bcEan13) {
            text = fitDigits(text, 12);
        } else if (symbology == bcEan8) {
            text = fitDigits(text, 7);
        } else if (symbology == bcUpcA) {
            text = fitDigits(text, 11);
        }
        double barLeft = unitsOf(editFloat(horizontal) + x0);
        double barTop = unitsOf(editFloat(vertical) + y0);
        if (std::optional<TBarcodeSymbol> symbol = encodeBarcode(symbology, text)) {
            canvas.font = barcode.font();
            drawBarcode(canvas, *symbol, barLeft, barTop, 1, barHeight, showText);
        }
    }
    if (printString.checked()) {
        const struct {
            const TEdit& text;
            const TEdit& h;
            const TEdit& v;
        } lines[] = {{string1, string1H, string1V}, {string2, string2H, string2V}, {string3, string3H, string3V}};
        for (const auto& line : lines) {
            canvas.font = line.text.font();
            textAtMm(canvas, editFloat(line.h) + x0, editFloat(line.v) + y0, line.text.text());
        }
    }
}

void TBarcodeNetForm::printActionExecute() {
    int times = editInt(pageNo);
    GmPreview1.printerName.clear();
    for (int i = 0; i < times; i++) {
        GmPreview1.print(1, GmPreview1.pageCount());
    }
}

void TBarcodeNetForm::cancelActionExecute() { close(); }

void TBarcodeNetForm::helpActionExecute() { openHelpPage("setting.htm"); }

void TBarcodeNetForm::downloadButtonClick() {
    if (!askYesNo("由伺服器下載以上設定嗎?", this)) {
        return;
    }
    WWWconnection& con = *connection;
    if (requestRecord(con, "BarcodeSetup", 0) != statusDone) {
        return;
    }
    BarcodeSetup record{};
    if (!record.unpack(con)) {
        return;
    }
    recordToForm(record);
    pageSizeChange();
    refreshClick();
    showMessageBox("己成功由伺服器下載以上設定.", this);
}

void TBarcodeNetForm::uploadButtonClick() {
    if (!askYesNo("把以上的設定上載到伺服器嗎?", this)) {
        return;
    }
    BarcodeSetup record{};
    formToRecord(record);
    if (record.row <= 0 || record.col <= 0) {
        showMessageBox("行列數量錯誤, 不能更改.", this);
        return;
    }
    WWWconnection& con = *connection;
    con.appendString("BarcodeSetup");
    con.appendInt4(0);
    record.pack(con);
    con.sendCommand(updateCommand);
    con.receiveMessage();
    if (con.readInt4() == statusDone) {
        showMessageBox("已成功把以上的設定上載到伺服器.", this);
    } else {
        showMessageBox("不能更改.", this);
    }
}

void TBarcodeNetForm::saveBarcodeButtonClick() {
    if (!SavePictureDialog1.execute(this)) {
        return;
    }
    std::optional<TBarcodeSymbol> symbol = encodeBarcode(symbology, barcode.text());
    if (!symbol) {
        return;
    }
    QImage picture(std::max(symbol->modules(), 1), barHeight + 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    TPainterCanvas canvas(painter);
    canvas.font = barcode.font();
    drawBarcode(canvas, *symbol, 0, 0, 1, barHeight, showText);
    painter.end();
    picture.save(toQString(SavePictureDialog1.fileName), "BMP");
}

void TBarcodeNetForm::editFont(TEdit& edit) { chooseControlFont(FontDialog1, edit, this); }

void TBarcodeNetForm::fontButtonClick() { editFont(barcode); }
void TBarcodeNetForm::string1FClick() { editFont(string1); }
void TBarcodeNetForm::string2FClick() { editFont(string2); }
void TBarcodeNetForm::string3FClick() { editFont(string3); }

void TBarcodeNetForm::displayClick() { showText = display.checked(); }

void TBarcodeNetForm::codeChange() {
    if (code.itemIndex() >= firstDigitsOnly && !allDigits(barcode.text())) {
        showMessageBox("條碼的首字串必須是數字.", this);
        barcode.setText("");
        barcode.setFocus();
    }
}

void TBarcodeNetForm::zoomInClick() { zoomPreviewIn(GmPreview1); }

void TBarcodeNetForm::zoomOutClick() { zoomPreviewOut(GmPreview1); }
