/*
 * Edits the layout of the roll receipt and draws receipts with it, either a sample or a real
 * order. The edits, fonts and boxes of the window are the layout itself: the constructor fills
 * them with a built-in design, then with the stored row, and closing the window writes them back.
 * Both drawing paths put the items into a hidden grid, which the grid printer paints cell by cell
 * on the preview. Painting the last row sets tableBottom, from which the texts below the table are
 * placed, so the grid has to be printed before them.
 */
#include "client/printing/pos_receipt_form.h"

#include <algorithm>
#include <cmath>

#include "client/printing/layout_font.h"
#include "client/shell/escape_key.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "helpers/number_text.h"
#include "platform/big5.h"
#include "platform/desktop/shell_open.h"

namespace {

// The sample's texts.
const char* const sampleName = "123456789012345678901234567890";
const char* const sampleEmployee = "岱朗";
const char* const sampleCustomer = "陳大文";

// A column narrower than this on paper (hundredths of a millimetre) is not drawn.
const int narrowestCell = 600;

}  // namespace

// Breaks a name into rows of at most `limit` bytes, at spaces where possible. With limit 4, "AB CD
// EF" gives "AB", "CD" and "EF"; with limit 5 it gives "AB CD" and "EF", because the space just
// past the limit may end a row. There is at least one row, an empty one for an empty name.
std::vector<std::string> wrapItemName(std::string name, int limit) {
    std::vector<std::string> rows;
    size_t n = size_t(std::max(limit, 0));
    while (name.size() > n) {
        size_t cut = 0;  // 1-based position of the space that ends the row
        if (name[n] == ' ') {
            cut = n + 1;
        } else {
            // Searches backwards through the first n bytes. A byte search cannot split a
            // character, since the second byte of a Big5 character is never a space.
            size_t space = name.find_last_of(' ', n == 0 ? 0 : n - 1);
            cut = space == std::string::npos || n == 0 ? 0 : space + 1;
        }
        if (cut >= 1) {
            // The space at the cut goes into neither row. Removing at least that one byte is what
            // brings the loop to its end.
            rows.push_back(name.substr(0, cut - 1));
            name.erase(0, cut);
            continue;
        }
        // No space: the whole characters within the limit, at least one.
        size_t taken = 0;
        // Counts whole characters: with limit 5 and three two-byte characters, two are taken (4
        // bytes), as the third would reach 6.
        while (taken < name.size() && taken + big5CharLength(name, taken) <= n) {
            taken += big5CharLength(name, taken);
        }
        if (taken == 0) {
            // A limit smaller than the first character still takes that character, as taking
            // nothing would loop forever. If it is all that is left, the loop stops and the push
            // after it adds the row; going on would leave an extra empty row at the end.
            taken = big5CharLength(name, 0);
            if (taken == name.size()) {
                break;
            }
        }
        rows.push_back(name.substr(0, taken));
        name.erase(0, taken);
    }
    rows.push_back(name);
    return rows;
}

// The order of the steps counts. The boxes get their first state before the handlers are
// connected, so that setting them draws nothing, and the printer list is filled before the stored
// row, whose printer index is checked against it. The preview stays undrawn until refreshClick or
// fillFromOrder is called.
TPOSReceiptForm::TPOSReceiptForm(TForm* owner)
    : TForm(owner), leftHeading(*this), topHeading(*this), chineseLabel(*this), chinese(*this), chineseLeft(*this),
      chineseTop(*this), chineseFont(*this), englishLabel(*this), english(*this), englishLeft(*this),
      englishTop(*this), englishFont(*this), titleLabel(*this), title(*this), titleLeft(*this), titleTop(*this),
      titleFont(*this), footLabel(*this), foot(*this), footLeftLabel(*this), footLeft(*this), footFont(*this),
      pageWidthLabel(*this), pageWidth(*this), tableGroup(*this), tableLeftLabel(tableGroup), tableLeft(tableGroup),
      tableTopLabel(tableGroup), tableTop(tableGroup), tableHeightLabel(tableGroup), tableHeight(tableGroup),
      charCountLabel(tableGroup), charCount(tableGroup), idWidthLabel(tableGroup), idWidth(tableGroup),
      productWidthLabel(tableGroup), productWidth(tableGroup), unitPriceWidthLabel(tableGroup),
      unitPriceWidth(tableGroup), quantityWidthLabel(tableGroup), quantityWidth(tableGroup),
      priceWidthLabel(tableGroup), priceWidth(tableGroup), tableFont(tableGroup), table(*this), printLine(*this),
      printRemark(*this), printCountLabel(*this), printCount(*this), printerLabel(*this), printer(*this),
      imageLabel(*this), image(*this), imageButton(*this), deleteImageButton(*this), imageLeftLabel(*this),
      imageLeft(*this), imageTopLabel(*this), imageTop(*this), refreshButton(*this), printButton(*this),
      zoomIn(*this), zoomOut(*this), cCancel(*this), helpButton(*this), ActionList1(*this),
      updateAction(ActionList1), printAction(ActionList1), zoomInAction(ActionList1), zoomOutAction(ActionList1),
      exitAction(ActionList1), GmPreview1(*this), GmGridPrint1(GmPreview1) {
    setCaption("零售列印機收據設定");
    setPosition(poOwnerFormCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(12);

    placeHead();
    placeTable();
    placeOptions();
    connectControls();
    preparePreview();

    dbCursor<POSReceiptSetup> rows;
    // Only the first row is used. With an empty table the design placed above stands until the
    // window is closed, which stores it.
    if (rows.selectAll() > 0) {
        recordToForm(*rows.get());
    }
}

void TPOSReceiptForm::placeHead() {
    // The head lines with their samples, left, top and font button; the foot; the paper's width.
    placeControls({
        {leftHeading, 262, 8, 48, 16, "橫(mm)"},
        {topHeading, 314, 8, 48, 16, "直(mm)"},
        {chineseLabel, 8, 32, 96, 16, "公司名稱 (中):"},
        {chinese, 104, 28, 152, 26, "貴公司名稱"},
        {chineseLeft, 262, 28, 46, 24, "17"},
        {chineseTop, 314, 28, 46, 24, "1"},
        {chineseFont, 366, 28, 40, 24, "字型"},
        {englishLabel, 8, 64, 96, 16, "公司名稱 (英):"},
        {english, 104, 60, 152, 26, "Your Company Name"},
        {englishLeft, 262, 60, 46, 24, "7"},
        {englishTop, 314, 60, 46, 24, "7"},
        {englishFont, 366, 60, 40, 24, "字型"},
        {titleLabel, 8, 96, 96, 16, "標題:"},
        {title, 104, 92, 152, 26, "收據"},
        {titleLeft, 262, 92, 46, 24, "27"},
        {titleTop, 314, 92, 46, 24, "13"},
        {titleFont, 366, 92, 40, 24, "字型"},
        {footLabel, 8, 128, 96, 16, "尾部:"},
        {foot, 104, 124, 152, 48, "       歡迎再次光臨\r\n** THANK YOU - COME AGAIN **"},
        {footLeftLabel, 262, 128, 46, 16, "橫(mm):"},
        {footLeft, 314, 124, 46, 24, "13"},
        {footFont, 366, 124, 40, 24, "字型"},
        {pageWidthLabel, 8, 184, 96, 16, "紙張寬度:"},
        {pageWidth, 104, 180, 60, 24, "70"},
    });
    chinese.setFont(designFont("細明體", 19, true));
    english.setFont(designFont("細明體", 16, true));
    title.setFont(designFont("細明體", 24, true));
    foot.setFont(designFont("細明體", 11, false));
}

void TPOSReceiptForm::placeTable() {
    // The item table's place, row height, characters a line and column widths, three to a row.
    placeControls({
        {tableGroup, 8, 212, 398, 146, "表格設定"},
        {tableLeftLabel, 8, 24, 66, 16, "橫(mm):"},
        {tableLeft, 76, 20, 50, 24, "2"},
        {tableTopLabel, 136, 24, 66, 16, "直(mm):"},
        {tableTop, 204, 20, 50, 24, "33"},
        {tableHeightLabel, 264, 24, 66, 16, "行高:"},
        {tableHeight, 332, 20, 50, 24, "15"},
        {charCountLabel, 8, 54, 66, 16, "行字數:"},
        {charCount, 76, 50, 50, 24, "16"},
        {idWidthLabel, 136, 54, 66, 16, "編號寬度:"},
        {idWidth, 204, 50, 50, 24, "0"},
        {productWidthLabel, 264, 54, 66, 16, "貨名寬度:"},
        {productWidth, 332, 50, 50, 24, "100"},
        {unitPriceWidthLabel, 8, 84, 66, 16, "單價寬度:"},
        {unitPriceWidth, 76, 80, 50, 24, "50"},
        {quantityWidthLabel, 136, 84, 66, 16, "量寬度:"},
        {quantityWidth, 204, 80, 50, 24, "40"},
        {priceWidthLabel, 264, 84, 66, 16, "金額寬度:"},
        {priceWidth, 332, 80, 50, 24, "60"},
        {tableFont, 8, 112, 60, 26, "字型"},  // below the widths
    });
    // The grid is never shown: it holds the cells and column widths for the grid printer, and its
    // font is the table's font in the layout.
    table.setVisible(false);
    table.setFont(designFont("細明體", 11, false));
}

void TPOSReceiptForm::placeOptions() {
    // What is printed, how many copies on which printer, the logo and its place.
    placeControls({
        {printLine, 8, 366, 96, 20, "列印橫線"},
        {printRemark, 108, 366, 96, 20, "列印備註"},
        {printCountLabel, 212, 368, 66, 16, "列印張數:"},
        {printCount, 280, 364, 46, 24, "1"},
        {printerLabel, 8, 398, 60, 16, "列印機:"},
        {printer, 70, 394, 336, 24},
        {imageLabel, 8, 430, 40, 16, "圖案:"},
        {image, 50, 426, 120, 80},
        {imageButton, 178, 426, 50, 24, "加入"},
        {deleteImageButton, 234, 426, 50, 24, "刪除"},
        {imageLeftLabel, 178, 462, 24, 16, "橫:"},
        {imageLeft, 204, 458, 46, 24, "10"},
        {imageTopLabel, 258, 462, 24, 16, "直:"},
        {imageTop, 284, 458, 46, 24, "5"},
    });
    printLine.setChecked(true);
    fillPrinterList(printer);
    image.setProportional(true);
    imageButton.setHint("加入圖案");
    deleteImageButton.setHint("刪除圖案");
}

void TPOSReceiptForm::connectControls() {
    setHandlers(*this, {
        {chineseFont.OnClick, &TPOSReceiptForm::chineseFontClick},
        {englishFont.OnClick, &TPOSReceiptForm::englishFontClick},
        {titleFont.OnClick, &TPOSReceiptForm::titleFontClick},
        {footFont.OnClick, &TPOSReceiptForm::footFontClick},
        {tableFont.OnClick, &TPOSReceiptForm::tableFontClick},
        {printLine.OnClick, &TPOSReceiptForm::checkBoxClick},
        {printRemark.OnClick, &TPOSReceiptForm::checkBoxClick},
        {imageButton.OnClick, &TPOSReceiptForm::imageButtonClick},
        {deleteImageButton.OnClick, &TPOSReceiptForm::deleteImageButtonClick},
        {helpButton.OnClick, &TPOSReceiptForm::helpButtonClick},
        {OnClose, &TPOSReceiptForm::FormClose},
    });
    setActions(*this, {
        {updateAction, "更新收據", vkF5, &TPOSReceiptForm::refreshClick, &refreshButton},
        {printAction, "列印收據", vkF11, &TPOSReceiptForm::printActionExecute, &printButton},
        {zoomInAction, "放大", vkF8, &TPOSReceiptForm::zoomInActionExecute, &zoomIn},
        {zoomOutAction, "縮小", vkF9, &TPOSReceiptForm::zoomOutActionExecute, &zoomOut},
        {exitAction, "退出", vkF12, &TPOSReceiptForm::exitActionExecute, &cCancel},
    });
    // Escape takes the same way out as the exit action, so it also ends in FormClose and stores
    // the layout.
    closeOnEscape(*this, [this] { exitActionExecute(); });
    cCancel.setHint("退出這個視窗");
    // Each button shows its key beside its action's caption.
    placeControls({
        {refreshButton, 410, 526, 76, 32, "預覽收據 F5"},
        {printButton, 490, 526, 58, 32, "列印 F11"},
        {zoomIn, 552, 526, 52, 32, "放大 F8"},
        {zoomOut, 608, 526, 52, 32, "縮小 F9"},
        {cCancel, 664, 526, 58, 32, "退出 F12"},
        {helpButton, 726, 526, 40, 32, "說明"},
    });
}

void TPOSReceiptForm::checkBoxClick() {
    // A layout being shown sets the boxes without redrawing.
    if (!showingLayout) {
        printLineClick();
    }
}

void TPOSReceiptForm::preparePreview() {
    placeControls({{GmPreview1, 410, 8, 380, 510}});
    GmPreview1.setZoom(100);
    GmGridPrint1.grid = &table;
    // The printer gives cell boxes in canvas pixels while the painter works in hundredths of a
    // millimetre, so each box is converted on the way.
    GmGridPrint1.OnPaintCell = [this](int col, int r, TCanvas& canvas, const TRectF& cell) {
        GmGridPrint1DrawCell(col, r, canvas, inHundredths(cell));
    };
    OpenPictureDialog1.filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
    OpenPictureDialog1.fileMustExist = true;
}

// The inverse of formToRecord, with the picture in addition. It changes the controls but does not
// redraw, so the preview shows the layout only after the next refresh.
void TPOSReceiptForm::recordToForm(const POSReceiptSetup& row) {
    pageWidth.setText(shortestText(row.pageWidth));
    const struct {
        TEdit& edit;
        int value;
    } numbers[] = {{chineseLeft, row.chineseLeft},   {chineseTop, row.chineseTop},
                   {englishLeft, row.englishLeft},   {englishTop, row.englishTop},
                   {titleLeft, row.titleLeft},       {titleTop, row.titleTop},
                   {footLeft, row.footLeft},         {tableLeft, row.tableLeft},
                   {tableTop, row.tableTop},         {tableHeight, row.tableHeight},
                   {idWidth, row.idWidth},           {productWidth, row.productWidth},
                   {unitPriceWidth, row.unitPriceWidth}, {quantityWidth, row.quantityWidth},
                   {priceWidth, row.priceWidth},     {printCount, row.printCount},
                   {imageLeft, row.imageLeft},       {imageTop, row.imageTop}};
    for (const auto& n : numbers) {
        n.edit.setText(std::to_string(n.value));
    }
    charCount.setText(std::to_string(row.charCount < 9 ? 10 : row.charCount));
    showLayoutFont(chinese, row.chineseFont, row.chineseColor);
    showLayoutFont(english, row.englishFont, row.englishColor);
    showLayoutFont(title, row.titleFont, row.titleColor);
    showLayoutFont(foot, row.footFont, row.footColor);
    showLayoutFont(table, row.tableFont, row.tableColor);
    chinese.setText(row.chinese);
    english.setText(row.english);
    title.setText(row.title);
    foot.setText(row.foot);
    // The record keeps the printer's place in the list, not its name. A place the list no longer
    // has becomes -1, which prints on the current printer.
    printer.setItemIndex(row.printer >= 0 && row.printer < printer.itemCount() ? row.printer : -1);
    // Without the flag, ticking a box would redraw the receipt halfway through loading, before the
    // stored picture is in place.
    showingLayout = true;
    printLine.setChecked(row.printLine);
    printRemark.setChecked(row.printRemark);
    showingLayout = false;
    showLayoutPicture(image, row.image);
}

// Reads the controls into the row, except the picture, which the caller stores itself. A text that
// is not a number throws EConvertError and leaves the row partly filled, so the row must not be
// written after a failure.
void TPOSReceiptForm::formToRecord(POSReceiptSetup& row) {
    row.pageWidth = float(editFloat(pageWidth));
    const struct {
        const TEdit& edit;
        int16_t& field;
    } positions[] = {{chineseLeft, row.chineseLeft},   {chineseTop, row.chineseTop},
                     {englishLeft, row.englishLeft},   {englishTop, row.englishTop},
                     {titleLeft, row.titleLeft},       {titleTop, row.titleTop},
                     {footLeft, row.footLeft},         {tableTop, row.tableTop},
                     {tableHeight, row.tableHeight},   {idWidth, row.idWidth},
                     {productWidth, row.productWidth}, {unitPriceWidth, row.unitPriceWidth},
                     {quantityWidth, row.quantityWidth}, {priceWidth, row.priceWidth},
                     {imageLeft, row.imageLeft},       {imageTop, row.imageTop}};
    for (const auto& p : positions) {
        p.field = int16_t(editInt(p.edit));
    }
    row.tableLeft = editInt(tableLeft);
    // The low eight bits as a signed byte; a wrap limit is at least 10.
    row.charCount = int8_t(editInt(charCount));
    if (row.charCount < 10) {
        row.charCount = 10;
    }
    row.printCount = int8_t(editInt(printCount));
    const struct {
        const TControl& control;
        int32_t& color;
        dbArray<signed char>& font;
    } fonts[] = {{chinese, row.chineseColor, row.chineseFont},
                 {english, row.englishColor, row.englishFont},
                 {title, row.titleColor, row.titleFont},
                 {foot, row.footColor, row.footFont},
                 {table, row.tableColor, row.tableFont}};
    for (const auto& f : fonts) {
        // The colour has a field of its own because the font record does not hold it.
        f.color = int32_t(f.control.fontColor());
        storeLayoutFont(f.font, f.control.font());
    }
    // The row's strings are the copies held by `texts`, so the row has to be stored while that
    // buffer still keeps them.
    row.chinese = texts.copyString(chinese.text().c_str());
    row.english = texts.copyString(english.text().c_str());
    row.title = texts.copyString(title.text().c_str());
    row.foot = texts.copyString(memoText(foot).c_str());
    row.printer = printer.itemIndex();
    row.printLine = printLine.checked();
    row.printRemark = printRemark.checked();
}

// Empties the grid down to its heading row and sets the columns. Headings and widths must come in
// the same order, since the two drawing methods order price and quantity differently. With no
// fixed rows, the heading is painted as row 0 like the others.
void TPOSReceiptForm::setUpTable(const char* const headings[5], const TEdit* const widths[5]) {
    table.setColCount(5);
    table.setFixedRows(0);
    table.setRowCount(1);
    table.setDefaultRowHeight(editInt(tableHeight));
    for (int c = 0; c < 5; c++) {
        table.setCell(c, 0, headings[c]);
        table.setColWidth(c, editInt(*widths[c]));
    }
}

// The table's right edge in millimetres, valid once setUpTable has set the widths and tableLeftMm
// is set. With the built-in design, 250 pixels of columns make 66.1 mm, which from 2 mm ends at
// 68.1 on 70 mm paper. A column too narrow to be drawn still counts.
double TPOSReceiptForm::tableRight() const {
    int total = 0;
    for (int c = 0; c < table.colCount(); c++) {
        total += table.colWidth(c);
    }
    return tableLeftMm + total * 25.4 / 96;
}

// Puts the first part in the given row and each further part in a new row at the end of the grid,
// with only the name column filled. The given row must therefore be the last one, or the
// continuation would land below another item.
void TPOSReceiptForm::wrapName(std::string name, int row, int limit) {
    std::vector<std::string> parts = wrapItemName(std::move(name), limit);
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) {
            row = table.rowCount();
            table.setRowCount(row + 1);
        }
        table.setCell(1, row, parts[i]);
    }
}

void TPOSReceiptForm::drawHead() {
    TCanvas& canvas = GmPreview1.canvas();
    if (!image.picture().empty()) {
        // The logo is drawn at half its pixel size, and before the head lines, so that a text
        // overlapping it stays on top.
        pictureAtMm(canvas, editInt(imageLeft), editInt(imageTop), image.picture(), 0.5);
    }
    const struct {
        const TEdit& text;
        const TEdit& left;
        const TEdit& top;
    } heads[] = {{chinese, chineseLeft, chineseTop}, {english, englishLeft, englishTop}, {title, titleLeft, titleTop}};
    for (const auto& h : heads) {
        // A top of 0 or less switches the line off; a left of 0 is an ordinary position.
        if (editInt(h.top) > 0) {
            canvas.font = h.text.font();
            textAtMm(canvas, editInt(h.left), editInt(h.top), h.text.text());
        }
    }
}

void TPOSReceiptForm::GmGridPrint1DrawCell(int col, int row, TCanvas& canvas, const TRectHundredths& cell) {
    // About 23 pixels of width are needed: 22 pixels are 582 hundredths and are skipped, so the
    // built-in width of 0 hides the item number.
    if (cell.right - cell.left < narrowestCell) {
        return;
    }
    TRectF box{millimetresToPixels(cell.left / 100.0), millimetresToPixels(cell.top / 100.0),
               millimetresToPixels(cell.right / 100.0), millimetresToPixels(cell.bottom / 100.0)};
    canvas.pen = TPen{clWhite, 1, psSolid};
    textInBox(canvas, box, table.cell(col, row), col < 2 ? boxLeftTop : boxRightCentred);
    canvas.pen = TPen{clBlack, 1, psSolid};
    // The rules are drawn piece by piece, each cell adding its own stretch: above the heading row
    // and below the last row, with none between the items.
    if (row == 0 && printLine.checked()) {
        canvas.line(box.left, box.top, box.right, box.top);
    }
    if (row == table.rowCount() - 1) {
        // Taken from the last row as it is painted, in hundredths of a millimetre; the callers
        // divide by 100 to place the texts below. At least one column must be wide enough to be
        // drawn for this to be reached.
        tableBottom = cell.bottom;
        if (printLine.checked()) {
            canvas.line(box.left, box.bottom, box.right, box.bottom);
        }
    }
}

// Draws the sample receipt from the present state of the controls, replacing whatever the preview
// held. Every change of font, option or picture ends here, and the number edits are read afresh
// each time.
void TPOSReceiptForm::refreshClick() {
    static const char* const headings[] = {"貨號", "貨品", "單價", "量", "總額"};
    const TEdit* const widths[] = {&idWidth, &productWidth, &unitPriceWidth, &quantityWidth, &priceWidth};
    setUpTable(headings, widths);
    table.setRowCount(2);
    table.setCell(0, 1, "0001");
    int limit = editInt(charCount);
    // The raised limit is also written back to the edit, so the window shows the value in use.
    if (limit < 10) {
        limit = 10;
        charCount.setText("10");
    }
    // Row 1 is the last row at this point, as wrapName needs. At the built-in 16 characters a line
    // the 30 digits fill two rows, of 16 and 14.
    wrapName(sampleName, 1, limit);
    table.setCell(2, 1, "4000");
    table.setCell(3, 1, "2");
    table.setCell(4, 1, "8000");
    double right = 0;

    GmPreview1.beginUpdate();
    // A page 600 mm long gives room to draw while the length is unknown; the paper is cut to the
    // drawn height at the end.
    GmPreview1.setCustomPaper(600, editFloat(pageWidth));
    GmPreview1.clear();
    drawHead();
    tableLeftMm = editInt(tableLeft);
    tableTopMm = editInt(tableTop);
    // Has to follow the setting of tableLeftMm, from which the right edge is counted.
    right = tableRight();
    TCanvas& canvas = GmPreview1.canvas();
    GmGridPrint1.font = GmGridPrint1.fixedFont = table.font();
    // Painting the cells sets tableBottom, which the amounts below are placed by.
    GmGridPrint1.print(millimetresToPixels(tableLeftMm), millimetresToPixels(tableTopMm));

    canvas.font = table.font();
    canvas.font.setBold(true);
    canvas.font.height = pixelsOfPoints(10);
    // The two lines stand above the table: with its top at 33 mm they are at 21 and 28 mm.
    textAtMm(canvas, tableLeftMm, tableTopMm - 12, "銷售編號: 123456");
    textAtMm(canvas, tableLeftMm, tableTopMm - 5, "日期: 20/12/2002 13:59");

    canvas.font = foot.font();
    canvas.font.setBold(true);
    int y = int(tableBottom / 100.0) + 5;
    int labelWidth = int(textWidthMm(canvas, "總額: 1000.00") + 10);
    const char* const amounts[][2] = {{"總額:", "4000.00"}, {"收取:", "5000.00"}, {"找贖:", "1000.00"}};
    for (int i = 0; i < 3; i++) {
        textAtMm(canvas, right - labelWidth, y + 5 * i, amounts[i][0]);
        textAtMm(canvas, right - int(textWidthMm(canvas, amounts[i][1])) - 10, y + 5 * i, amounts[i][1]);
    }
    canvas.font.setBold(false);
    textAtMm(canvas, tableLeftMm, y, std::string("員工: ") + sampleEmployee);
    y += 5;
    textAtMm(canvas, tableLeftMm, y, std::string("客戶: ") + sampleCustomer);
    if (printRemark.checked()) {
        y += 5;
        textAtMm(canvas, tableLeftMm, y, "備註:");
    }
    y += 10;
    // A left position of 0 leaves the whole footer out.
    if (editInt(footLeft) > 0) {
        canvas.font = foot.font();
        for (int i = 0; i < foot.lineCount(); i++) {
            textAtMm(canvas, editInt(footLeft), y, foot.line(i));
            y += 4;
        }
    }
    GmPreview1.setCustomPaper(y + 10, editFloat(pageWidth));
    GmPreview1.endUpdate();
}

// Draws the head and the lines of a real order, quantity before unit price. The paper keeps its
// 600 mm until drawOrderFoot adds the amounts and cuts it. With null lines no table is printed,
// and the date is labelled as the time of receiving the goods.
void TPOSReceiptForm::fillFromOrder(const TStringGrid* lines, const std::string& date, const std::string& number) {
    static const char* const headings[] = {"貨號", "貨品", "量", "單價", "總額"};
    const TEdit* const widths[] = {&idWidth, &productWidth, &quantityWidth, &unitPriceWidth, &priceWidth};
    setUpTable(headings, widths);
    GmPreview1.setCustomPaper(600, editFloat(pageWidth));
    GmPreview1.clear();
    drawHead();
    tableLeftMm = editInt(tableLeft);
    tableTopMm = editInt(tableTop);
    TCanvas& canvas = GmPreview1.canvas();
    canvas.font = table.font();
    int limit = editInt(charCount);
    if (lines != nullptr) {
        // Row 0 of the order's grid is skipped as its heading, and its columns 1 to 5 go to
        // columns 0 to 4 here. The name comes last because wrapping it may add rows, after which
        // the next item starts at the new end.
        for (int r = 1; r < lines->rowCount(); r++) {
            int row = table.rowCount();
            table.setRowCount(row + 1);
            table.setCell(0, row, lines->cell(1, r));
            table.setCell(2, row, lines->cell(3, r));
            table.setCell(3, row, lines->cell(4, r));
            table.setCell(4, row, lines->cell(5, r));
            wrapName(lines->cell(2, r), row, limit);
        }
        GmGridPrint1.font = GmGridPrint1.fixedFont = table.font();
        GmGridPrint1.print(millimetresToPixels(tableLeftMm), millimetresToPixels(tableTopMm));
    } else {
        tableBottom = tableTopMm - 12;
    }
    int y = tableTopMm - 12;
    canvas.font = table.font();
    canvas.font.height = pixelsOfPoints(16);
    if (!number.empty()) {
        std::string text = "單號: " + number;
        // Centred on the paper: a number 40 mm wide on 70 mm paper starts at 15 mm. Without a
        // number the date moves up into its place.
        textAtMm(canvas, int((editFloat(pageWidth) - int(textWidthMm(canvas, text))) * 0.5), y, text);
        y += 7;
    }
    canvas.font = table.font();
    canvas.font.height = pixelsOfPoints(10);
    textAtMm(canvas, tableLeftMm, y, (lines != nullptr ? "日期: " : "收貨日期時間: ") + date);
}

// Sends the preview as it stands, without redrawing, so it serves the sample and a real order
// alike. The printer is read from the list here, so a new choice needs no refresh.
void TPOSReceiptForm::print() {
    GmPreview1.printerName = chosenPrinter(printer);
    GmPreview1.print(1, GmPreview1.pageCount());
}

void TPOSReceiptForm::printActionExecute() {
    // Brings edits typed since the last refresh into the printed sample.
    refreshClick();
    print();
}

void TPOSReceiptForm::editFont(TControl& control) {
    chooseControlFont(FontDialog1, control, this);
    refreshClick();
}

void TPOSReceiptForm::chineseFontClick() { editFont(chinese); }
void TPOSReceiptForm::englishFontClick() { editFont(english); }
void TPOSReceiptForm::titleFontClick() { editFont(title); }
void TPOSReceiptForm::tableFontClick() { editFont(table); }
void TPOSReceiptForm::footFontClick() { editFont(foot); }

void TPOSReceiptForm::printLineClick() { refreshClick(); }

void TPOSReceiptForm::imageButtonClick() {
    if (!OpenPictureDialog1.execute(this)) {
        return;
    }
    // The name is checked again because the dialog's filter does not bind what is typed. A file of
    // another kind leaves the present picture in place.
    if (isLayoutPictureFile(OpenPictureDialog1.fileName)) {
        image.loadFromFile(OpenPictureDialog1.fileName);
    }
    refreshClick();
}

void TPOSReceiptForm::deleteImageButtonClick() {
    image.clear();
    refreshClick();
}

void TPOSReceiptForm::zoomInActionExecute() { zoomPreviewIn(GmPreview1); }

void TPOSReceiptForm::zoomOutActionExecute() { zoomPreviewOut(GmPreview1); }

void TPOSReceiptForm::exitActionExecute() { close(); }

void TPOSReceiptForm::helpButtonClick() { openPosHelpPage(); }

// Runs on every close, so there is no way out of the window that drops the changes. The table
// keeps a single layout: its first row is updated, or one is inserted when there is none.
void TPOSReceiptForm::FormClose() {
    localDatabase.lock();
    try {
        // The cursor lives inside the try block, so it is gone before either commit.
        dbCursor<POSReceiptSetup> rows(dbCursorForUpdate);
        if (rows.selectAll() > 0) {
            formToRecord(*rows.get());
            storeLayoutPicture(rows->image, image.picture());
            rows.update();
        } else {
            // Starts from a cleared row, so that no field is left undefined before the controls
            // are read into it.
            POSReceiptSetup row{};
            formToRecord(row);
            storeLayoutPicture(row.image, image.picture());
            insert(row);
        }
    } catch (...) {
        // The lock is paired with a commit on this path too, before the error goes on to the
        // caller. When a number could not be read, neither the update nor the insert has run.
        localDatabase.commit();
        throw;
    }
    localDatabase.commit();
}
