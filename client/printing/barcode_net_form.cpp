/*
 * Edits the design of a sheet of barcode labels, previews it, prints it and exchanges it with the
 * server as a BarcodeSetup record. The input controls hold the design, fonts included;
 * refreshClick reads them and draws the grid of labels into GmPreview1, and printing sends out
 * that drawing. Bar height, symbology and the text flag are also kept in members: a refresh
 * updates the first two, a click the flag. formToRecord and recordToForm must cover the same
 * fields, or a setting is lost between upload and download.
 */
#include "client/printing/barcode_net_form.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>

#include "client/printing/layout_font.h"
#include "client/printing/layout_page.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/default_layouts.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/ui_text.h"

namespace {

// Same order as listedSymbologies: a position in this list is used as the index there and is what
// the record stores.
const char* const symbologies[] = {"Code 128B", "EAN128B", "Code 39", "Code 93", "Code 25", "EAN13", "EAN8", "UPC_A"};

// Converts the papers given in inches: Letter becomes 11 x 25.4 = 279.4 mm high and 8.5 x 25.4 =
// 215.9 mm wide.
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
// Index of the "自定" entry, which must move with it when a paper is added. Its zero sizes are not
// used: pageSizeChange skips this entry and refreshClick reads the typed sizes.
const int customPaper = 8;

// The symbologies of the list, and those whose text must be all digits with the message for each.
const TBarcodeType listedSymbologies[] = {bcCode128B, bcEan128B, bcCode39, bcCode93,
                                          bcCode25,   bcEan13,   bcEan8,   bcUpcA};
// Position of bcCode25. It and the symbologies after it take digits only, and a message is found
// by subtracting this number: bcEan8 at 6 gives message 2. New digit symbologies therefore go at
// the end, each with its message.
const int firstDigitsOnly = 4;
const char* const digitsMessages[] = {"Code 25 條碼的首字串必須是數字.", "EAN13 條碼的首字串必須是數字.",
                                      "EAN8 條碼的首字串必須是數字.", "UPC_A 條碼的首字串必須是數字."};

bool allDigits(const std::string& text) {
    // An empty text passes, as there is no character to fail the test.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits padded with zeros in front to the length, or cut to it.
std::string fitDigits(const std::string& text, size_t length) {
    // Padded to 7, "123" becomes "0000123"; cut to 7, "123456789" becomes "1234567", so it is the
    // last digits that are lost.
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

    // The controls are placed and given their first values before any handler is connected, so no
    // handler can run on a half-filled form.
    const LabelSheetDesign& design = labelSheetDesign;
    placeBarcode(design);
    placeSheet(design);
    placeButtons();
    connectControls();
    GmPreview1.setZoom(40);
    SavePictureDialog1.defaultExt = "bmp";
    SavePictureDialog1.filter = "Bitmaps (*.bmp)|*.bmp";

    // Comes last because it needs the paper list filled and its entry selected: it writes that
    // paper's size into the fields and the preview, replacing the design's own sizes unless the
    // paper is custom.
    pageSizeChange();
}

void TBarcodeNetForm::placeBarcode(const LabelSheetDesign& design) {
    // The settings column: the barcode, then the three text lines each with its left and top in the label
    // below it, then the paper.
    placeControls({
        {barcodeLabel, 8, 11, 70, 16, "條碼:"},
        {barcode, 80, 8, 108, 22, design.barcode},
        {heightLabel, 8, 39, 70, 16, "高度:"},
        {height, 80, 36, 60, 22, design.barHeight},
        {codeLabel, 8, 67, 70, 16, "形式:"},
        {code, 80, 64, 150, 22},
        {display, 80, 92, 150, 20, "文字顯示"},
        {horizontalLabel, 8, 119, 70, 16, "橫距:"},
        {horizontal, 80, 116, 150, 22, design.barLeft},
        {verticalLabel, 8, 147, 70, 16, "直距:"},
        {vertical, 80, 144, 150, 22, design.barTop},
        {string1Label, 8, 179, 70, 16, "貨品名稱:"},
        {string1, 80, 176, 108, 22, design.lines[0].text},
        {string1H, 80, 202, 70, 22, design.lines[0].left},
        {string1V, 160, 202, 70, 22, design.lines[0].top},
        {string2Label, 8, 235, 70, 16, "摘要一:"},
        {string2, 80, 232, 108, 22, design.lines[1].text},
        {string2H, 80, 258, 70, 22, design.lines[1].left},
        {string2V, 160, 258, 70, 22, design.lines[1].top},
        {string3Label, 8, 291, 70, 16, "摘要二:"},
        {string3, 80, 288, 108, 22, design.lines[2].text},
        {string3H, 80, 314, 70, 22, design.lines[2].left},
        {string3V, 160, 314, 70, 22, design.lines[2].top},
        {pageSizeLabel, 8, 347, 70, 16, "紙張:"},
        {pageSize, 80, 344, 150, 22},
        {pageHeightLabel, 8, 375, 70, 16, "高度:"},
        {pageHeight, 80, 372, 150, 22, design.pageHeight},
        {pageWidthLabel, 8, 403, 70, 16, "寬度:"},
        {pageWidth, 80, 400, 150, 22, design.pageWidth},
        {pageNoLabel, 8, 431, 70, 16, "列印頁數:"},
        {pageNo, 80, 428, 150, 22, design.copies},
    });
    // The edit's font is not just for show: drawLabel draws with it and formToRecord stores it.
    barcode.setFont(designFont(design.barcodeFont));
    heightUpDown.setRange(1, 100);
    heightUpDown.setAssociate(&height);
    // The up-down gets the same start value as the edit beside it, within the range set above.
    heightUpDown.setPosition(textToInt(design.barHeight));
    code.setStyle(csDropDownList);
    for (const char* symbology : symbologies) {
        code.addItem(symbology);
    }
    code.setItemIndex(design.symbology);
    display.setChecked(design.showText);
    string1.setFont(designFont(design.lines[0].font));
    string2.setFont(designFont(design.lines[1].font));
    string3.setFont(designFont(design.lines[2].font));
    pageSize.setStyle(csDropDownList);
    // The position in this list is stored in the record as pageSize, so reordering the papers
    // would change the meaning of settings already uploaded.
    for (const auto& paper : papers) {
        pageSize.addItem(paper.name);
    }
    pageSize.setItemIndex(design.paper);
}

// Controls inside marginGroup and cellGroup are placed relative to their group box, which is why
// their coordinates start again near 0.
void TBarcodeNetForm::placeSheet(const LabelSheetDesign& design) {
    // The margins, the labels' size and grid, and what is printed.
    placeControls({
        {marginGroup, 250, 8, 220, 80, "頁緣距離"},
        {topLabel, 8, 25, 36, 16, "上:"},
        {top, 46, 22, 60, 22, design.top},
        {bottomLabel, 112, 25, 36, 16, "下:"},
        {bottom, 150, 22, 60, 22, design.bottom},
        {leftLabel, 8, 53, 36, 16, "左:"},
        {left, 46, 50, 60, 22, design.left},
        {rightLabel, 112, 53, 36, 16, "右:"},
        {right, 150, 50, 60, 22, design.right},
        {cellGroup, 250, 96, 220, 110, "單元設定"},
        {cellHeightLabel, 8, 25, 36, 16, "高度:"},
        {cellHeight, 46, 22, 60, 22, design.cellHeight},
        {cellWidthLabel, 112, 25, 36, 16, "寬度:"},
        {cellWidth, 150, 22, 60, 22, design.cellWidth},
        {colLabel, 10, 55, 24, 16, "列:"},
        {col, 36, 52, 54, 22, design.columns},
        {rowLabel, 100, 55, 24, 16, "行:"},
        {row, 126, 52, 54, 22, design.rows},
        {printBarcode, 250, 216, 200, 20, "列印條碼"},
        {printString, 250, 240, 200, 20, "列印字串"},
        {printPrice, 250, 264, 200, 20, "摘要二為售價"},
    });
    printBarcode.setChecked(design.printBarcode);
    printString.setChecked(design.printString);
    printPrice.setChecked(design.printPrice);
}

// print, closeButton and helpButton get no caption here; connectControls gives it to them through
// their actions.
void TBarcodeNetForm::placeButtons() {
    // A font button after each text: the barcode's text under the bars and the three lines; the actions
    // and the sheet's buttons; the hint and the preview.
    placeControls({
        {fontButton, 192, 8, 40, 22, "字型"},
        {string1F, 192, 176, 40, 22, "字型"},
        {string2F, 192, 232, 40, 22, "字型"},
        {string3F, 192, 288, 40, 22, "字型"},
        {refreshButton, 250, 300, 70, 32, "預覽"},
        {print, 326, 300, 70, 32},
        {closeButton, 402, 300, 70, 32},
        {saveBarcodeButton, 250, 338, 70, 32, "儲存"},
        {helpButton, 326, 338, 70, 32},
        {downloadButton, 250, 376, 222, 32, "由伺服器下載設定"},
        {uploadButton, 250, 414, 222, 32, "上載設定至伺服器"},
        {zoomIn, 250, 452, 108, 32, "放大"},
        {zoomOut, 364, 452, 108, 32, "縮小"},
        {hintLabel, 480, 520, 310, 40, "提示: 更改在左邊的設定, 然後按[預覽]鈕制預覽, 最後按[列印]鈕列印條碼."},
        {GmPreview1, 480, 8, 310, 504},
    });
    hintLabel.setWordWrap(true);
}

void TBarcodeNetForm::connectControls() {
    // Three check boxes share displayClick. The two for printing need no work of their own on a
    // click, since drawLabel reads them directly.
    setHandlers(*this, {
        {fontButton.OnClick, &TBarcodeNetForm::fontButtonClick},
        {string1F.OnClick, &TBarcodeNetForm::string1FClick},
        {string2F.OnClick, &TBarcodeNetForm::string2FClick},
        {string3F.OnClick, &TBarcodeNetForm::string3FClick},
        {pageSize.OnChange, &TBarcodeNetForm::pageSizeChange},
        {code.OnChange, &TBarcodeNetForm::codeChange},
        {display.OnClick, &TBarcodeNetForm::displayClick},
        {printBarcode.OnClick, &TBarcodeNetForm::displayClick},
        {printString.OnClick, &TBarcodeNetForm::displayClick},
        {refreshButton.OnClick, &TBarcodeNetForm::refreshClick},
        {saveBarcodeButton.OnClick, &TBarcodeNetForm::saveBarcodeButtonClick},
        {downloadButton.OnClick, &TBarcodeNetForm::downloadButtonClick},
        {uploadButton.OnClick, &TBarcodeNetForm::uploadButtonClick},
        {zoomIn.OnClick, &TBarcodeNetForm::zoomInClick},
        {zoomOut.OnClick, &TBarcodeNetForm::zoomOutClick},
    });
    setActions(*this, {
        {printAction, "列印 F10", vkF10, &TBarcodeNetForm::printActionExecute, &print},
        {cancelAction, "關閉 Esc", vkEscape, &TBarcodeNetForm::cancelActionExecute, &closeButton},
        {helpAction, "說明 F1", vkF1, &TBarcodeNetForm::helpActionExecute, &helpButton},
    });
}

// Brings the size fields and the preview in line with the chosen paper. A listed paper overwrites
// both fields; the custom one leaves the typed sizes alone, and refreshClick applies them to the
// preview later.
void TBarcodeNetForm::pageSizeChange() {
    int chosen = pageSize.itemIndex();
    bool custom = chosen == customPaper;
    if (!custom && chosen >= 0) {
        pageHeight.setText(shortestText(papers[chosen].height));
        pageWidth.setText(shortestText(papers[chosen].width));
    }
    for (TEdit* edit : {&pageHeight, &pageWidth}) {
        // The sizes can be typed for the custom paper only; otherwise, also with nothing selected,
        // the fields are locked and grey.
        edit->setReadOnly(!custom);
        edit->setColor(custom ? clWhite : clSilver);
    }
    if (!custom && chosen >= 0) {
        GmPreview1.setCustomPaper(papers[chosen].height, papers[chosen].width);
    }
}

// Fills the record from the controls through tables that pair each edit with a reference to its
// field. A new setting needs an entry here and in recordToForm.
void TBarcodeNetForm::formToRecord(BarcodeSetup& record) {
    const struct {
        const TEdit& edit;
        const char*& field;
    } lineTexts[] = {{barcode, record.barcode}, {string1, record.string1}, {string2, record.string2},
                     {string3, record.string3}};
    for (const auto& t : lineTexts) {
        // The record holds bare pointers, so each text is copied into texts, which has to keep the
        // copies until the record has been packed.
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
        // A font travels in two parts: the colour as a number of its own, the rest in the byte
        // array.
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
        // Text that is not a whole number raises EConvertError here. uploadButtonClick calls this
        // method before it appends anything to the connection, so such an error leaves no
        // half-built request behind.
        w.field = int16_t(textToInt(w.edit.text()));
    }
    // The list positions themselves are stored, not the names; recordToForm selects by the same
    // positions.
    record.code = int8_t(code.itemIndex());
    record.pageSize = int8_t(pageSize.itemIndex());
    record.display = display.checked();
    record.printBarcode = printBarcode.checked();
    record.printString = printString.checked();
    record.printPrice = printPrice.checked();
}

// The reverse of formToRecord. It sets the controls only: the caller has to run pageSizeChange and
// refreshClick afterwards to bring the size fields' state, the preview and the drawing members up
// to date.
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
    // The up-down keeps a position of its own, so it is set along with the text; otherwise the
    // next press would count from the old height.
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

// Redraws the whole sheet from the controls. This is where a changed bar height or symbology takes
// effect; until then the members keep the values of the last refresh.
void TBarcodeNetForm::refreshClick() {
    // The height is typed in millimetres and cut to whole units: 15 mm gives 15 x 96 / 25.4 =
    // 56.69, so 56.
    barHeight = unitsOf(editInt(height));
    // With nothing selected the index is -1, which must not reach the table; the previous
    // symbology then stays in use.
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
    // The typed size is read only for the custom paper. For a listed one pageSizeChange sets the
    // size again from the table.
    if (pageSize.itemIndex() == customPaper) {
        GmPreview1.setCustomPaper(editFloat(pageHeight), editFloat(pageWidth));
    } else {
        pageSizeChange();
    }
    int rows = editInt(row);
    int cols = editInt(col);
    // Labels are drawn row by row from the top left. A row or column count of 0 or less draws none
    // and leaves the cleared sheet.
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < cols; c++) {
            drawLabel(c, r);
        }
    }
}

// Draws one label, with c and r counted from 0. The label's corner is the margin plus whole cells:
// a left margin of 5 and a cell width of 40 put column 2 at 5 + 2 x 40 = 85 mm.
void TBarcodeNetForm::drawLabel(int c, int r) {
    double x0 = editFloat(left) + c * editFloat(cellWidth);
    double y0 = editFloat(top) + r * editFloat(cellHeight);
    TCanvas& canvas = GmPreview1.canvas();
    if (printBarcode.checked()) {
        std::string text = barcode.text();
        // The position is looked up from symbology, the value that is drawn, and serves as the
        // index for the digit check and its message.
        int listed = int(std::find(std::begin(listedSymbologies), std::end(listedSymbologies), symbology) -
                         std::begin(listedSymbologies));
        // Clearing the field lets the labels that follow pass this check, as an empty text counts
        // as all digits, so the message appears once per refresh and not once per label. The
        // return also leaves out this label's text lines.
        if (listed >= firstDigitsOnly && !allDigits(text)) {
            showMessageBox(digitsMessages[listed - firstDigitsOnly], this);
            barcode.setText("");
            // The focus is moved only when the window is visible, since a control in a hidden
            // window cannot take it.
            if (visible()) {
                barcode.setFocus();
            }
            return;
        }
        // These three symbologies end in a check digit, so the text is brought to the digits
        // before it: 12, 7 and 11. For EAN8, "12345" becomes "0012345"; for EAN13, a full 13-digit
        // number loses its last digit.
        if (symbology == bcEan13) {
            text = fitDigits(text, 12);
        } else if (symbology == bcEan8) {
            text = fitDigits(text, 7);
        } else if (symbology == bcUpcA) {
            text = fitDigits(text, 11);
        }
        // The offsets are added in millimetres and converted once, so the rounding down does not
        // build up across the sheet: 3 + 85 = 88 mm gives 332.59, so 332 units, less than one unit
        // off in any column.
        double barLeft = unitsOf(editFloat(horizontal) + x0);
        double barTop = unitsOf(editFloat(vertical) + y0);
        // A text that cannot be encoded gives no symbol; the bars are left out and the text lines
        // below are still drawn.
        if (std::optional<TBarcodeSymbol> symbol = encodeBarcode(symbology, text)) {
            canvas.font = barcode.font();
            drawBarcode(canvas, *symbol, barLeft, barTop, 1, barHeight, showText);
        }
    }
    if (printString.checked()) {
        // Each line has its own font and its own offset from the label's corner, in millimetres
        // like the bars, so moving one line leaves the others in place.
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

// Prints the preview as last drawn, so changes made since the last refresh are not on the paper.
// Each copy is a separate run over all pages; a count of 0 or less prints nothing.
void TBarcodeNetForm::printActionExecute() {
    int times = editInt(pageNo);
    // The printer name is emptied once, before the first copy, so that no name left from earlier
    // is used.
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
    // Nothing in the form has changed yet at this point: a refused request or a record that does
    // not unpack returns without a message and leaves the settings as they were.
    if (requestRecord(con, "BarcodeSetup", 0) != statusDone) {
        return;
    }
    BarcodeSetup record{};
    if (!record.unpack(con)) {
        return;
    }
    recordToForm(record);
    // Needed although refreshClick follows: for the custom paper refreshClick does not call
    // pageSizeChange, and the size fields would keep the locked or open state of the paper
    // selected before.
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
    // Both counts must be at least 1, because a sheet without rows or columns holds no label. The
    // check comes before the first append, so a refusal sends nothing.
    if (record.row <= 0 || record.col <= 0) {
        showMessageBox("行列數量錯誤, 不能更改.", this);
        return;
    }
    WWWconnection& con = *connection;
    // The name and the 0 are the same pair that the download requests. They come before the packed
    // record, and sendCommand follows once everything has been appended.
    con.appendString("BarcodeSetup");
    con.appendInt4(0);
    record.pack(con);
    con.sendCommand(updateCommand);
    con.receiveMessage();
    // Success is reported only when the answer's status is statusDone; for any other value the
    // user is told that nothing could be changed.
    if (con.readInt4() == statusDone) {
        showMessageBox("已成功把以上的設定上載到伺服器.", this);
    } else {
        showMessageBox("不能更改.", this);
    }
}

// Saves the barcode alone as a bitmap, without the text lines. The text, its font and the text
// flag are current, while symbology and bar height are those of the last refresh.
void TBarcodeNetForm::saveBarcodeButtonClick() {
    if (!SavePictureDialog1.execute(this)) {
        return;
    }
    std::optional<TBarcodeSymbol> symbol = encodeBarcode(symbology, barcode.text());
    if (!symbol) {
        return;
    }
    // One pixel per module, matching the 1 passed to drawBarcode, and at least 1 pixel because a
    // QImage of no width is a null image. The 30 rows below the bars leave space for the text:
    // bars of 56 give a picture 86 high.
    QImage picture(std::max(symbol->modules(), 1), barHeight + 30, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the background has to be painted before the bars.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    TPainterCanvas canvas(painter);
    canvas.font = barcode.font();
    drawBarcode(canvas, *symbol, 0, 0, 1, barHeight, showText);
    // The painter is ended before saving, so that all drawing is finished and the image is no
    // longer in use.
    painter.end();
    picture.save(toQString(SavePictureDialog1.fileName), "BMP");
}

// The chosen font is kept on the edit itself, so there is no separate field to update; the preview
// shows it after the next refresh.
void TBarcodeNetForm::editFont(TEdit& edit) { chooseControlFont(FontDialog1, edit, this); }

void TBarcodeNetForm::fontButtonClick() { editFont(barcode); }
void TBarcodeNetForm::string1FClick() { editFont(string1); }
void TBarcodeNetForm::string2FClick() { editFont(string2); }
void TBarcodeNetForm::string3FClick() { editFont(string3); }

// Sets whether the text is drawn with the bars, for the sheet and for the saved picture; a preview
// already drawn does not change.
void TBarcodeNetForm::displayClick() { showText = display.checked(); }

// Checks the text as soon as a digits-only symbology is picked, instead of waiting for the next
// drawing. It does not change symbology, which refreshClick sets, and text with other characters
// is cleared, not repaired.
void TBarcodeNetForm::codeChange() {
    if (code.itemIndex() >= firstDigitsOnly && !allDigits(barcode.text())) {
        showMessageBox("條碼的首字串必須是數字.", this);
        barcode.setText("");
        barcode.setFocus();
    }
}

void TBarcodeNetForm::zoomInClick() { zoomPreviewIn(GmPreview1); }

void TBarcodeNetForm::zoomOutClick() { zoomPreviewOut(GmPreview1); }
