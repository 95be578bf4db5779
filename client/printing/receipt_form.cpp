/*
 * Edits receipt layouts kept on the server, draws a sample page of the one on show and lays out
 * documents in it. The controls hold the working layout: showDesign fills them with the built-in
 * one, recordToForm with one from the server, and formToRecord reads them back for storing.
 * refreshClick and drawDocument fill the item table, with sample lines or a caller's grid, and
 * draw through drawPageElements. The column widths give tableRight and printing the table gives
 * tableBottom; totals are placed from these two, so widths must be settled before drawing and the
 * table printed before the totals.
 */
#include "client/printing/receipt_form.h"

#include <cmath>

#include "client/printing/layout_font.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/default_layouts.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

// A column narrower than this many pixels is not shown.
const int narrowestColumn = 6;

// The editor's sample document.
const char* const sampleLines[2][5] = {{"0001", "西裝外套", "2", "500", "1000"},
                                       {"0001", "真絲恤衫", "3", "1000", "3000"}};
const char* const sampleCustomer = "陳大文";

// Layout positions are stored in 16 bits, so a typed number has to lie between -32768 and 32767 to
// keep its value.
int16_t readShort(const TEdit& edit) { return int16_t(textToInt(edit.text())); }

// Shows a printed text in its edit or memo.
void showElementText(TWinControl& control, const char* text) {
    // Whatever is not an edit is cast to a memo unchecked, so callers may pass those two kinds of
    // control and no other.
    if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        edit->setText(text);
    } else {
        static_cast<TMemo&>(control).setText(text);
    }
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
      background(*this), categoryLabel(*this), category(*this), insertCategory(*this), updateCategory(*this),
      deleteCategory(*this), chineseFont(*this), englishFont(*this), addressFont(*this), footFont(*this),
      titleFont(*this), remarkFont(*this), tableFont(*this), imageButton(*this), deleteImageButton(*this),
      refresh(*this), zoomIn(*this), zoomOut(*this), printButton(*this), cCancel(*this), helpButton(*this),
      ActionList1(*this), updateAction(ActionList1), zoomInAction(ActionList1), zoomOutAction(ActionList1),
      printAction(ActionList1), exitAction(ActionList1), helpAction(ActionList1), GmPreview1(*this),
      GmGridPrint1(GmPreview1) {
    setCaption("單據設定");
    setPosition(poOwnerFormCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(12);
    if (screenWidth() == 800 && screenHeight() == 600) {
        setWindowState(wsMaximized);
    }
    // The order matters: showDesign fills the controls before connectControls attaches the
    // handlers, so ticking its boxes does not start a redraw, and preparePreview comes last
    // because it reads the page size, the table's left and the column widths that showDesign has
    // set.
    placeElements();
    placeEditor();
    showDesign(receiptLayoutDesign);
    connectControls();
    preparePreview();
}

void TReceiptForm::placeElements() {
    // Each printed element with its top and left in millimetres, then the item table's lines, the page and
    // the picture with what the printing adds.
    placeControls({
        {topHeading, 250, 8, 50, 16, "直(mm)"},
        {leftHeading, 306, 8, 50, 16, "橫(mm)"},
        {chinese, 8, 28, 236, 36},
        {chineseTop, 250, 28, 50, 22},
        {chineseLeft, 306, 28, 50, 22},
        {english, 8, 70, 236, 32},
        {englishTop, 250, 70, 50, 22},
        {englishLeft, 306, 70, 50, 22},
        {address, 8, 108, 236, 60},
        {addressTop, 250, 108, 50, 22},
        {addressLeft, 306, 108, 50, 22},
        {foot, 8, 174, 236, 72},
        {footTop, 250, 174, 50, 22},
        {footLeft, 306, 174, 50, 22},
        {title, 8, 252, 236, 40},
        {titleTop, 250, 252, 50, 22},
        {titleLeft, 306, 252, 50, 22},
        {remark, 8, 298, 236, 26},
        {remarkTop, 250, 298, 50, 22},
        {remarkLeft, 306, 298, 50, 22},
        {table, 8, 330, 236, 46},
        {tableTop, 250, 330, 50, 22},
        {tableLeft, 306, 330, 50, 22},
        {rowLabel, 8, 385, 40, 16, "行數:"},
        {row, 50, 382, 50, 22},
        {tableHeightLabel, 110, 385, 40, 16, "行高:"},
        {tableHeight, 152, 382, 50, 22},
        {pageGroup, 8, 412, 348, 52, "紙張設定"},
        {pageWidthLabel, 10, 23, 40, 16, "寬度:"},
        {pageWidth, 52, 20, 70, 22},
        {pageHeightLabel, 140, 23, 40, 16, "高度:"},
        {pageHeight, 182, 20, 70, 22},
        {image, 8, 472, 120, 80},
        {imageLeftLabel, 140, 475, 24, 16, "橫:"},
        {imageLeft, 166, 472, 50, 22},
        {imageTopLabel, 226, 475, 24, 16, "直:"},
        {imageTop, 252, 472, 50, 22},
        {printMethod, 140, 498, 100, 20, "列印付款"},
        {printEmployee, 140, 520, 100, 20, "列印員工"},
        {background, 140, 542, 100, 20, "低面"},
    });
    image.setProportional(true);
    // Five columns match the headings and widths of a design and the five width fields of a
    // record. The single row holds the headings; refreshClick and drawDocument add the item rows.
    table.setColCount(5);
    table.setRowCount(1);
    table.setFixedRows(0);
}

void TReceiptForm::placeEditor() {
    // The layouts of the server above the sample page, a font button at the end of each element's row, the
    // picture's buttons beside it, the actions below.
    placeControls({
        {categoryLabel, 410, 12, 40, 16, "格式:"},
        {category, 452, 8, 160, 24},
        {insertCategory, 620, 6, 52, 28, "加入"},
        {updateCategory, 676, 6, 52, 28, "更改"},
        {deleteCategory, 732, 6, 52, 28, "刪除"},
        {chineseFont, 362, 28, 40, 24, "字型"},
        {englishFont, 362, 70, 40, 24, "字型"},
        {addressFont, 362, 108, 40, 24, "字型"},
        {footFont, 362, 174, 40, 24, "字型"},
        {titleFont, 362, 252, 40, 24, "字型"},
        {remarkFont, 362, 298, 40, 24, "字型"},
        {tableFont, 362, 330, 40, 24, "字型"},
        {imageButton, 310, 472, 44, 24, "加入"},
        {deleteImageButton, 358, 472, 44, 24, "刪除"},
        {GmPreview1, 410, 40, 380, 476},
        {refresh, 410, 522, 76, 32},
        {zoomIn, 492, 522, 40, 32},
        {zoomOut, 538, 522, 40, 32},
        {printButton, 584, 522, 80, 32},
        {cCancel, 670, 522, 60, 32},
        {helpButton, 736, 522, 52, 32},
    });
    category.setStyle(csDropDownList);
    imageButton.setHint("加入圖案");
    deleteImageButton.setHint("刪除圖案");
}

// recordToForm sets neither the column headings nor the text of `remark`, so what is put there
// from the built-in design stays when a layout from the server is shown.
void TReceiptForm::showDesign(const ReceiptLayoutDesign& design) {
    const struct {
        TWinControl& control;
        TEdit& top;
        TEdit& left;
        const ReceiptTextDesign& text;
    } elements[] = {
        {chinese, chineseTop, chineseLeft, design.chinese}, {english, englishTop, englishLeft, design.english},
        {address, addressTop, addressLeft, design.address}, {foot, footTop, footLeft, design.foot},
        {title, titleTop, titleLeft, design.title},         {remark, remarkTop, remarkLeft, design.remark},
    };
    for (const auto& e : elements) {
        e.control.setFont(designFont(e.text.font));
        showElementText(e.control, e.text.text);
        e.top.setText(std::to_string(e.text.top));
        e.left.setText(std::to_string(e.text.left));
    }
    table.setFont(designFont(design.tableFont));
    for (int c = 0; c < 5; c++) {
        table.setCell(c, 0, design.tableHeadings[c]);
        table.setColWidth(c, design.columnWidths[c]);
    }
    tableTop.setText(std::to_string(design.tableTop));
    tableLeft.setText(std::to_string(design.tableLeft));
    row.setText(std::to_string(design.rows));
    tableHeight.setText(std::to_string(design.rowHeight));
    pageWidth.setText(shortestText(design.pageWidth));
    pageHeight.setText(shortestText(design.pageHeight));
    imageLeft.setText(std::to_string(design.imageLeft));
    imageTop.setText(std::to_string(design.imageTop));
    printMethod.setChecked(design.printMethod);
    printEmployee.setChecked(design.printEmployee);
    background.setChecked(design.background);
}

void TReceiptForm::connectControls() {
    setHandlers(*this, {
        {category.OnChange, &TReceiptForm::categoryChange},
        {insertCategory.OnClick, &TReceiptForm::insertCategoryClick},
        {updateCategory.OnClick, &TReceiptForm::updateCategoryClick},
        {deleteCategory.OnClick, &TReceiptForm::deleteCategoryClick},
        {chineseFont.OnClick, &TReceiptForm::chineseFontClick},
        {englishFont.OnClick, &TReceiptForm::englishFontClick},
        {addressFont.OnClick, &TReceiptForm::addressFontClick},
        {footFont.OnClick, &TReceiptForm::footFontClick},
        {titleFont.OnClick, &TReceiptForm::titleFontClick},
        {remarkFont.OnClick, &TReceiptForm::remarkFontClick},
        {tableFont.OnClick, &TReceiptForm::tableFontClick},
        {imageButton.OnClick, &TReceiptForm::imageButtonClick},
        {deleteImageButton.OnClick, &TReceiptForm::deleteImageButtonClick},
        {printMethod.OnClick, &TReceiptForm::checkBoxClick},
        {printEmployee.OnClick, &TReceiptForm::checkBoxClick},
        {OnShow, &TReceiptForm::FormShow},
    });
    setActions(*this, {
        {updateAction, "預覽收據 F5", vkF5, &TReceiptForm::updateActionExecute, &refresh},
        {zoomInAction, "大 F8", vkF8, &TReceiptForm::zoomInActionExecute, &zoomIn},
        {zoomOutAction, "小 F9", vkF9, &TReceiptForm::zoomOutActionExecute, &zoomOut},
        {printAction, "列印收據 F10", vkF10, &TReceiptForm::printActionExecute, &printButton},
        {exitAction, "退出 Esc", vkEscape, &TReceiptForm::exitActionExecute, &cCancel},
        {helpAction, "說明 F1", vkF1, &TReceiptForm::helpActionExecute, &helpButton},
    });
}

void TReceiptForm::checkBoxClick() {
    // A layout being shown sets the boxes without redrawing.
    if (!showingLayout) {
        updateActionExecute();
    }
}

void TReceiptForm::preparePreview() {
    GmPreview1.setZoom(50);
    GmGridPrint1.grid = &table;
    // The grid printer calls this for its cells while drawPageElements prints the table. The
    // cell's edges are turned into hundredths of a millimetre, the unit in which tableBottom is
    // kept.
    GmGridPrint1.OnPaintCell = [this](int col, int r, TCanvas& canvas, const TRectF& cell) {
        GmGridPrint1DrawCell(col, r, canvas, inHundredths(cell));
    };
    OpenPictureDialog1.filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
    OpenPictureDialog1.fileMustExist = true;
    setPage();
    // Totals land at the right edge of the default table even when no layout is applied.
    computeTableRight(editInt(tableLeft));
}

// Copies the controls into a record for insertCategoryClick and updateCategoryClick, which still
// have to set the name and the id or oid. The record's text fields are bare pointers into copies
// held by `texts`, so these must last until the record is packed.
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
    // Each entry binds an element's controls to the record fields they fill, by reference, so the
    // loop below writes straight into the record. `remark` and the table pass null for the text:
    // their position, font and colour are stored, but no words.
    Element elements[] = {
        {chinese, chineseLeft, chineseTop, record.chineseLeft, record.chineseTop, record.chineseColor,
         record.chineseFont, &record.chinese, chinese.text()},
        {english, englishLeft, englishTop, record.englishLeft, record.englishTop, record.englishColor,
         record.englishFont, &record.english, english.text()},
        {address, addressLeft, addressTop, record.addressLeft, record.addressTop, record.addressColor,
         record.addressFont, &record.address, memoText(address)},
        {foot, footLeft, footTop, record.footLeft, record.footTop, record.footColor, record.footFont,
         &record.foot, memoText(foot)},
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

    storeLayoutPicture(record.image, image.picture());
    // The version read with the layout travels back with it, so that an update can be refused when
    // another user has changed the record in between.
    record.version = layoutVersion;
}

// Shows a record in the controls without drawing the page; categoryChange calls refreshClick
// afterwards. The column widths go in before computeTableRight adds them up.
void TReceiptForm::recordToForm(const ReceiptSetup& record) {
    layoutId = record.id;
    pageHeight.setText(shortestText(record.pageHeight));
    pageWidth.setText(shortestText(record.pageWidth));
    const struct {
        TWinControl& control;
        TEdit& left;
        TEdit& top;
        int16_t leftMm;
        int16_t topMm;
        int32_t color;
        const dbArray<signed char>& font;
        const char* text;  // null: the element keeps no text
    } elements[] = {
        {chinese, chineseLeft, chineseTop, record.chineseLeft, record.chineseTop, record.chineseColor,
         record.chineseFont, record.chinese},
        {english, englishLeft, englishTop, record.englishLeft, record.englishTop, record.englishColor,
         record.englishFont, record.english},
        {address, addressLeft, addressTop, record.addressLeft, record.addressTop, record.addressColor,
         record.addressFont, record.address},
        {foot, footLeft, footTop, record.footLeft, record.footTop, record.footColor, record.footFont, record.foot},
        {remark, remarkLeft, remarkTop, record.remarkLeft, record.remarkTop, record.remarkColor, record.remarkFont,
         nullptr},
        {title, titleLeft, titleTop, record.titleLeft, record.titleTop, record.titleColor, record.titleFont,
         record.title},
    };
    for (const auto& e : elements) {
        e.left.setText(std::to_string(e.leftMm));
        e.top.setText(std::to_string(e.topMm));
        showLayoutFont(e.control, e.font, e.color);
        if (e.text != nullptr) {
            showElementText(e.control, e.text);
        }
    }
    tableLeft.setText(std::to_string(record.tableLeft));
    tableTop.setText(std::to_string(record.tableTop));
    tableHeight.setText(std::to_string(record.tableHeight));
    showLayoutFont(table, record.tableFont, record.tableColor);
    imageLeft.setText(std::to_string(record.imageLeft));
    imageTop.setText(std::to_string(record.imageTop));
    row.setText(std::to_string(record.row));
    showLayoutPicture(image, record.image);
    // Setting a box may fire its click handler, and checkBoxClick would then redraw before the new
    // column widths are in; the flag holds that back.
    showingLayout = true;
    printMethod.setChecked(record.printMethod);
    printEmployee.setChecked(record.printEmployee);
    background.setChecked(record.background);
    showingLayout = false;
    const int16_t widths[] = {record.col0, record.col1, record.col2, record.col3, record.col4};
    for (int c = 0; c < 5; c++) {
        // A stored width of 5 becomes 0 and hides the column, while 6 is kept.
        table.setColWidth(c, widths[c] < narrowestColumn ? 0 : widths[c]);
    }
    layoutVersion = record.version;
    computeTableRight(record.tableLeft);
    if (record.pageWidth > 0 && record.pageHeight > 0) {
        GmPreview1.setCustomPaper(record.pageHeight, record.pageWidth);
    }
}

// Turns the summed column widths from pixels at 96 to the inch into millimetres and adds the
// table's left. Widths of 480 pixels in total and a left of 10 give 480 * 25.4 / 96 + 10 = 137; a
// fraction is cut off. It has to run again after a change of widths or left, since right-aligned
// texts are measured from the result.
void TReceiptForm::computeTableRight(int left) {
    int total = 0;
    for (int c = 0; c < table.colCount(); c++) {
        total += table.colWidth(c);
    }
    tableRight = int(total * 25.4 / 96 + left);
}

void TReceiptForm::setPage() { GmPreview1.setCustomPaper(editFloat(pageHeight), editFloat(pageWidth)); }

// Lines are 3 mm apart in an 8-point font and 4 mm in others, so a memo at top 20 in 8 points has
// its lines at 20, 23 and 26. An empty line keeps its step.
void TReceiptForm::drawLines(const TMemo& memo, int left, int top) {
    if (top <= 0) {
        return;
    }
    TCanvas& canvas = GmPreview1.canvas();
    canvas.font = memo.font();
    int step = pointSize(canvas.font) == 8 ? 3 : 4;
    for (int i = 0; i < memo.lineCount(); i++) {
        textAtMm(canvas, left, top + i * step, memo.line(i));
    }
}

// Right-aligns by measuring the text in the canvas's current font, which the caller has to set
// first. With tableRight at 137, a text 20.5 mm wide starts at 116, the fraction being cut off.
void TReceiptForm::textToTableRight(TCanvas& canvas, int top, const std::string& text) {
    textAtMm(canvas, int(tableRight - textWidthMm(canvas, text)), top, text);
}

// Draws one page from the controls: the picture first, so that texts lie on top of it, then the
// texts, the table and the lines above the table. It relies on an up-to-date tableRight, and it
// leaves the canvas in the plain 12-point font that refreshClick goes on to use for its totals.
void TReceiptForm::drawPageElements(const std::string& customer, const std::string& date, const std::string& number) {
    TCanvas& canvas = GmPreview1.canvas();
    if (!image.picture().empty()) {
        pictureAtMm(canvas, editInt(imageLeft), editInt(imageTop), image.picture(), 0.5);
    }
    for (const TEdit* edit : {&chinese, &english}) {
        const TEdit& top = edit == &chinese ? chineseTop : englishTop;
        const TEdit& left = edit == &chinese ? chineseLeft : englishLeft;
        // A top of 0 or less is the way to leave an element off the page; the memos have the same
        // check in drawLines.
        if (editInt(top) > 0) {
            canvas.font = edit->font();
            textAtMm(canvas, editInt(left), editInt(top), edit->text());
        }
    }
    drawLines(address, editInt(addressLeft), editInt(addressTop));
    drawLines(foot, editInt(footLeft), editInt(footTop));
    for (const TEdit* edit : {&remark, &title}) {
        const TEdit& top = edit == &remark ? remarkTop : titleTop;
        const TEdit& left = edit == &remark ? remarkLeft : titleLeft;
        if (editInt(top) > 0) {
            canvas.font = edit->font();
            textAtMm(canvas, editInt(left), editInt(top), edit->text());
        }
    }

    int left = editInt(tableLeft);
    int top = editInt(tableTop);
    GmGridPrint1.font = table.font();
    GmGridPrint1.fixedFont = table.font();
    GmGridPrint1.print(millimetresToPixels(left), millimetresToPixels(top));

    canvas.font = table.font();
    canvas.font.weight = 400;
    canvas.font.italic = canvas.font.underline = canvas.font.strikeOut = false;
    canvas.font.height = pixelsOfPoints(12);
    bool labels = background.checked();
    // These lie relative to the table's top: at top 60, the customer and the number go to 55 and
    // the date to 50. Without labels, spaces take the place of the customer's caption.
    textAtMm(canvas, left, top - 5, (labels ? "客戶: " : "         ") + customer);
    textToTableRight(canvas, top - 10, (labels ? "日期: " : "") + date);
    textToTableRight(canvas, top - 5, (labels ? "編號: " : "") + number);
}

void TReceiptForm::GmGridPrint1DrawCell(int col, int r, TCanvas& canvas, const TRectHundredths& cell) {
    bool labels = background.checked();
    // Without `background` the heading row stays blank, and the item rows below get their text
    // without lines.
    if (!labels && r == 0) {
        return;
    }
    TRectF box{millimetresToPixels(cell.left / 100.0), millimetresToPixels(cell.top / 100.0),
               millimetresToPixels(cell.right / 100.0), millimetresToPixels(cell.bottom / 100.0)};
    canvas.pen = TPen{labels ? clBlack : clWhite, 1, psSolid};
    textInBox(canvas, box, table.cell(col, r), col < 2 ? boxLeftTop : boxRightCentred);
    bool last = r == table.rowCount() - 1;
    // Lines run above the headings, below them and below the last row, and down the sides of the
    // cells; item rows have no line between them.
    if (r == 0) {
        canvas.line(box.left, box.top, box.right, box.top);
    }
    if (labels && (r == 0 || last)) {
        canvas.line(box.left, box.bottom, box.right, box.bottom);
    }
    if (labels) {
        canvas.line(box.left, box.top, box.left, box.bottom);
        canvas.line(box.right, box.top, box.right, box.bottom);
    }
    // The last row's bottom, in hundredths of a millimetre, tells refreshClick where the totals
    // can start.
    if (last) {
        tableBottom = cell.bottom;
    }
}

// Fills the printed table from `source` page by page. Row 0 of `source` is skipped as its
// headings, and column 0 is left out too: columns 1 to 5 feed the table, and column 7 feeds the
// extra one of a return. Totals are not drawn here; tableRight and tableBottom say where they fit
// on the last page.
void TReceiptForm::drawDocument(TStringGrid& source, const std::string& customer, const std::string& date,
                                const std::string& number, bool isReturn) {
    // A layout of no lines per page still takes one.
    int rows = std::max(editInt(row), 1);
    table.setRowCount(rows + 1);
    table.setFixedRows(1);
    table.setDefaultRowHeight(editInt(tableHeight));
    if (isReturn) {
        // The return column is as wide as column 2 and takes that width from column 1: with column
        // 1 at 200 pixels and column 2 at 40, column 1 shrinks to 160, so adding the column leaves
        // the table's right edge in place.
        table.setColCount(6);
        table.setCell(5, 0, "退貨");
        table.setColWidth(5, table.colWidth(2));
        table.setColWidth(1, table.colWidth(1) - table.colWidth(2));
    }
    GmPreview1.clear();
    GmPreview1.beginUpdate();
    setPage();
    int taken = 0;
    // The first pass runs regardless, so a document without lines still gives a page. With 7 lines
    // and 5 rows a page, `taken` is 5 after the first page and 10 after the second, which ends the
    // loop; exactly 5 lines stay on one page.
    for (bool first = true; first || taken < source.rowCount() - 1; first = false) {
        if (!first) {
            GmPreview1.newPage();
        }
        for (int r = 1; r <= rows; r++) {
            // `taken` runs on past the last line, and the rows left over are blanked, which also
            // clears what the page before put in them.
            taken++;
            bool line = taken < source.rowCount();
            for (int c = 0; c < 5; c++) {
                table.setCell(c, r, line ? source.cell(c + 1, taken) : "");
            }
            if (isReturn) {
                table.setCell(5, r, line ? source.cell(7, taken) : "");
            }
        }
        drawPageElements(customer, date, number);
    }
    GmPreview1.endUpdate();
}

// Redraws the sample page from the controls as they stand. It also changes the table itself:
// columns too narrow to show are set to 0, and a later formToRecord stores them that way.
void TReceiptForm::refreshClick() {
    int rows = editInt(row);
    table.setRowCount(rows + 1);
    table.setFixedRows(rows > 0 ? 1 : 0);
    for (int r = 1; r <= rows; r++) {
        for (int c = 0; c < table.colCount(); c++) {
            table.setCell(c, r, "");
        }
    }
    // The two sample lines need a layout of three rows or more; a shorter one is shown with blank
    // rows.
    if (rows >= 3) {
        for (int r = 1; r <= 2; r++) {
            for (int c = 0; c < 5; c++) {
                table.setCell(c, r, sampleLines[r - 1][c]);
            }
        }
    }
    for (int c = 0; c < table.colCount(); c++) {
        if (table.colWidth(c) < narrowestColumn) {
            table.setColWidth(c, 0);
        }
    }
    computeTableRight(editInt(tableLeft));
    table.setDefaultRowHeight(editInt(tableHeight));

    GmPreview1.beginUpdate();
    setPage();
    GmPreview1.clear();
    drawPageElements(sampleCustomer, "20/12/2002", "123456");

    TCanvas& canvas = GmPreview1.canvas();
    bool labels = background.checked();
    canvas.font.setBold(true);
    // tableBottom comes from the table drawPageElements has just printed. A value of 14250 is
    // 142.5 mm, cut to 142, and the total goes 5 mm below, at 147. The 4000 printed there is the
    // sum of the two sample amounts.
    int y = int(tableBottom / 100.0) + 5;
    if (labels) {
        textAtMm(canvas, tableRight - 30, y, "總額:");
    }
    textToTableRight(canvas, y, "4000");
    canvas.font.setBold(false);
    const std::string blank(15, ' ');
    // y moves down after the payment method, so the employee takes the line below it, or the
    // total's own line when the method is not printed. Without labels, fifteen spaces stand in
    // front of the values.
    if (printMethod.checked()) {
        textAtMm(canvas, tableRight - 80, y, (labels ? std::string("付款方式: ") : blank) + "現金");
        y += 5;
    }
    if (printEmployee.checked()) {
        textAtMm(canvas, tableRight - 80, y, (labels ? std::string("負責員工: ") : blank) + "岱朗");
    }
    GmPreview1.endUpdate();
}

// Switches the pages to A4 for the printer and puts the layout's own paper back afterwards, also
// when printing throws, so the preview keeps the size being edited. The exception still reaches
// the caller.
void TReceiptForm::print() {
    GmPreview1.setPaperSize(paperA4);
    GmPreview1.printerName.clear();
    try {
        GmPreview1.print(1, GmPreview1.pageCount());
    } catch (...) {
        setPage();
        throw;
    }
    setPage();
}

void TReceiptForm::FormShow() {
    category.clearItems();
    WWWconnection& con = *connection;
    // The request is the record type's name followed by the command; the reply is a count, then an
    // oid, a string not used here and a name for each layout.
    con.appendString("ReceiptSetup");
    con.sendCommand(listCommand);
    con.receiveMessage();
    int32_t count = con.readInt4();
    for (int32_t i = 0; i < count && !con.readFailed(); i++) {
        int32_t oid = con.readInt4();
        con.readString();
        std::string name = con.readString();
        // An entry cut short by a failed read is dropped before either list takes it, so a name is
        // not listed without its oid.
        if (con.readFailed()) {
            break;
        }
        layoutOids.append(oid);
        category.addItem(name);
    }
    if (category.itemCount() > 0) {
        category.setItemIndex(0);
        categoryChange();
    }
}

// A failed request or an unreadable record leaves the layout on show as it was. The item's index
// picks the oid, which is why layoutOids and the combo box have to be added to and removed from
// together.
void TReceiptForm::categoryChange() {
    int index = category.itemIndex();
    if (index < 0) {
        return;
    }
    WWWconnection& con = *connection;
    if (requestRecord(con, "ReceiptSetup", *layoutOids.at(size_t(index))) != statusDone) {
        return;
    }
    ReceiptSetup record;
    if (!record.unpack(con)) {
        return;
    }
    recordToForm(record);
    refreshClick();
}

void TReceiptForm::insertCategoryClick() {
    std::string name;
    if (!askInput("輸入設定名稱:", name, this)) {
        return;
    }
    ReceiptSetup record;
    formToRecord(record);
    record.name = name.c_str();
    // formToRecord has filled in the id of the layout on show; a new record goes out with an empty
    // one.
    record.id = "";
    WWWconnection& con = *connection;
    con.appendString("ReceiptSetup");
    record.pack(con);
    con.sendCommand(insertCommand);
    con.receiveMessage();
    int32_t reply = con.readInt4();
    // A reply below statusDone is a failure; otherwise it is taken as the oid of the new layout,
    // which goes at the end of both lists.
    if (reply < statusDone) {
        showMessageBox("無法加入.", this);
        return;
    }
    layoutOids.append(reply);
    category.addItem(name);
    category.setItemIndex(category.itemCount() - 1);
}

void TReceiptForm::updateCategoryClick() {
    int index = category.itemIndex();
    if (index < 0) {
        return;
    }
    std::string name = category.item(index);
    if (!askInput("請輸入設定: ", name, this)) {
        return;
    }
    ReceiptSetup record;
    formToRecord(record);
    record.name = name.c_str();
    record.oid = *layoutOids.at(size_t(index));
    WWWconnection& con = *connection;
    con.appendString("ReceiptSetup");
    con.appendInt4(record.oid);
    record.pack(con);
    con.sendCommand(updateCommand);
    con.receiveMessage();
    int32_t reply = con.readInt4();
    if (reply == statusOtherVersion) {
        showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
    } else if (reply == statusDone) {
        // The form raises its own copy of the version after an accepted change, so that the layout
        // can be changed again without being loaded anew.
        layoutVersion++;
        category.setItem(index, name);
        category.setItemIndex(index);
    } else {
        showMessageBox("不能更改.", this);
    }
}

void TReceiptForm::deleteCategoryClick() {
    // Refusing to delete the last layout means that item 0 exists when it is selected below.
    if (category.itemCount() == 1) {
        showMessageBox("最少要有一個設定.", this);
        return;
    }
    int index = category.itemIndex();
    if (index < 0) {
        return;
    }
    std::string name = category.item(index);
    if (!askYesNo("刪除設定'" + name + "'嗎?", this)) {
        return;
    }
    WWWconnection& con = *connection;
    con.appendString("ReceiptSetup");
    con.appendInt4(*layoutOids.at(size_t(index)));
    con.sendCommand(deleteCommand);
    con.receiveMessage();
    if (con.readInt4() != statusDone) {
        showMessageBox("無法刪除 '" + name, this);
        return;
    }
    // The lists shrink after the server has confirmed, both at the same index, so the later oids
    // stay matched to their names.
    layoutOids.remove(size_t(index));
    category.deleteItem(index);
    category.setItemIndex(0);
    categoryChange();
}

void TReceiptForm::editFont(TControl& control) {
    chooseControlFont(FontDialog1, control, this);
    refreshClick();
}

void TReceiptForm::chineseFontClick() { editFont(chinese); }
void TReceiptForm::englishFontClick() { editFont(english); }
void TReceiptForm::addressFontClick() { editFont(address); }
void TReceiptForm::footFontClick() { editFont(foot); }
void TReceiptForm::titleFontClick() { editFont(title); }
void TReceiptForm::remarkFontClick() { editFont(remark); }
void TReceiptForm::tableFontClick() { editFont(table); }

void TReceiptForm::imageButtonClick() {
    if (!OpenPictureDialog1.execute(this)) {
        return;
    }
    // A file of another kind leaves the picture unchanged, and the page is redrawn all the same.
    if (isLayoutPictureFile(OpenPictureDialog1.fileName)) {
        image.loadFromFile(OpenPictureDialog1.fileName);
    }
    refreshClick();
}

void TReceiptForm::deleteImageButtonClick() {
    image.clear();
    refreshClick();
}

void TReceiptForm::updateActionExecute() { refreshClick(); }

void TReceiptForm::zoomInActionExecute() { zoomPreviewIn(GmPreview1); }

void TReceiptForm::zoomOutActionExecute() { zoomPreviewOut(GmPreview1); }

void TReceiptForm::printActionExecute() {
    // print sends the pages the preview holds, so the page is redrawn first to pick up fields
    // edited since the last refresh.
    refreshClick();
    print();
}

void TReceiptForm::exitActionExecute() { close(); }

void TReceiptForm::helpActionExecute() { openHelpPage("setting.htm"); }
