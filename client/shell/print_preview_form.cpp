/*
 * Shows report pages in a preview window, prints them and exports the grid behind them. setTitles
 * draws the heading and addGrid prints a grid through GmGridPrint1, whose cell callback reads
 * gridLines, banding and lastTextColumn, so the first two belong before addGrid. addGrid also
 * keeps a pointer to the grid, which exportButtonClick reads again, so the grid must stay alive as
 * long as the user can export. The constructor restores the paper choice from the local database
 * and FormClose stores it back.
 */
#include "client/shell/print_preview_form.h"

#include "client/shell/export_writers.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "platform/file_replace.h"
#include "platform/printers.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/local_settings.h"

#include <cstdio>

namespace {

// The position in this list is the combo's item index, is cast straight to TPaperSize and is the
// value FormClose stores. Reordering the names therefore breaks both, and customPaper must stay
// the index of the last entry.
const char* const paperNames[] = {"A3", "A4", "A5", "A6", "B5", "C5", "Letter", "Legal", "自定"};
constexpr int customPaper = 8;
constexpr TColor silver = 0xC0C0C0;
constexpr TColor bandColor = 0xEAEAEA;

// The shortest text that reads back as the number.
std::string shortestNumber(double x) {
    // The %g format drops trailing zeros, so 210.0 gives "210" and 148.5 gives "148.5".
    char text[40];
    snprintf(text, sizeof text, "%.15g", x);
    return text;
}

// Narrows the half-open range from first to last at both ends, so a text of blanks alone ends with
// first equal to last and gives an empty string. The casts matter where char is signed: without
// them the bytes of Chinese characters would be negative and be cut off as blanks.
std::string trimmed(const std::string& text) {
    std::string::size_type first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') {
        first++;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') {
        last--;
    }
    return text.substr(first, last - first);
}

// The length test comes first because the subtraction of the sizes would wrap round for a text
// shorter than the ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Points of a font at 96 pixels an inch, as the character height in pixels.
int pointsToPixels(double points) { return int(points * 96 / 72 + 0.5); }

}  // namespace

// Builds and wires the controls first and applies the stored paper last, because pageSizeChange
// needs the combo's items and both size edits in place.
TPrintPreviewForm::TPrintPreviewForm(TForm* owner)
    : TForm(owner), topPanel(*this), uFirst(topPanel), uPrevious(topPanel), uNext(topPanel), uLast(topPanel),
      zoomIn(topPanel), zoomOut(topPanel), printCurrentButton(topPanel), Label1(topPanel), printer(topPanel),
      Label2(topPanel), fromPage(topPanel), Label3(topPanel), toPage(topPanel), Label4(topPanel), pageSize(topPanel),
      Label5(topPanel), pageHeight(topPanel), Label6(topPanel), Label7(topPanel), pageWidth(topPanel),
      Label8(topPanel), rightPanel(*this), printButton(rightPanel), exportButton(rightPanel), Button1(rightPanel),
      ActionList1(*this), NoAction(ActionList1), StatusBar1(*this), GmPreview1(*this), GmGridPrint1(GmPreview1),
      eGrid(*this) {
    setCaption("列印報表");
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(20);
    setBounds(0, 0, 1024, 768);

    topPanel.setAlign(alTop);
    topPanel.setHeight(84);
    placeControls({
        {uFirst, 8, 6, 66, 32, "最前", psDisabled},
        {uPrevious, 78, 6, 66, 32, "前頁", psDisabled},
        {uNext, 148, 6, 66, 32, "後頁", psDisabled},
        {uLast, 218, 6, 66, 32, "最後", psDisabled},
        {zoomIn, 300, 6, 66, 32, "放大T"},
        {zoomOut, 370, 6, 66, 32, "縮小"},
        {printCurrentButton, 450, 6, 100, 32, "列印此頁"},
        {Label1, 8, 48, 74, 24, "列印機:"},
        {printer, 84, 44, 250, 28},
        {Label2, 346, 48, 74, 24, "頁數由:"},
        {fromPage, 422, 44, 50, 28, "1"},
        {Label3, 478, 48, 22, 24, "至"},
        {toPage, 502, 44, 50, 28, "1"},
        {Label4, 566, 48, 54, 24, "紙張:"},
        {pageSize, 622, 44, 100, 28},
        {Label5, 570, 10, 50, 24, "高度:"},
        {pageHeight, 622, 6, 60, 28, "297", psReadOnly},
        {Label6, 686, 10, 62, 24, "(mm)"},
        {Label7, 750, 10, 50, 24, "寬度:"},
        {pageWidth, 802, 6, 60, 28, "210", psReadOnly},
        {Label8, 866, 10, 62, 24, "(mm)"},
    });
    uFirst.setHint("最前一頁");
    uPrevious.setHint("前一頁");
    uNext.setHint("後一頁");
    uLast.setHint("最後一頁");
    printer.setStyle(csDropDownList);
    pageSize.setStyle(csDropDownList);
    for (const char* name : paperNames) {
        pageSize.addItem(name);
    }
    for (TEdit* edit : {&pageHeight, &pageWidth}) {
        edit->setColor(silver);
        edit->OnKeyPress = [this](char& key) { pageHeightKeyPress(key); };
    }
    fromPage.OnKeyPress = [this](char& key) { fromPageKeyPress(key); };

    rightPanel.setAlign(alRight);
    rightPanel.setWidth(120);
    placeControls({
        {printButton, 10, 10, 100, 60, "列印"},
        {exportButton, 10, 80, 100, 60, "輸出"},
        {Button1, 10, 150, 100, 60},
    });
    // Button1 takes its caption, the Esc key and its click from NoAction, so it is placed above
    // without a caption.
    setActions(*this, {
        {NoAction, "關閉 Esc", vkEscape, &TPrintPreviewForm::NoActionExecute, &Button1},
    });
    setHandlers(*this, {
        {uFirst.OnClick, &TPrintPreviewForm::uFirstClick},
        {uPrevious.OnClick, &TPrintPreviewForm::uPreviousClick},
        {uNext.OnClick, &TPrintPreviewForm::uNextClick},
        {uLast.OnClick, &TPrintPreviewForm::uLastClick},
        {zoomIn.OnClick, &TPrintPreviewForm::zoomInClick},
        {zoomOut.OnClick, &TPrintPreviewForm::zoomOutClick},
        {printCurrentButton.OnClick, &TPrintPreviewForm::printCurrentButtonClick},
        {pageSize.OnChange, &TPrintPreviewForm::pageSizeChange},
        {printButton.OnClick, &TPrintPreviewForm::printButtonClick},
        {exportButton.OnClick, &TPrintPreviewForm::exportButtonClick},
    });

    StatusBar1.setAlign(alBottom);
    StatusBar1.addPanel(100);
    StatusBar1.addPanel(100);
    GmPreview1.setAlign(alClient);
    GmPreview1.setZoom(80);

    eGrid.setVisible(false);
    eGrid.setDefaultRowHeight(24);
    eGrid.setFixedRows(0);
    eGrid.setFixedCols(0);
    eGrid.setFontName("新細明體");
    eGrid.setFontHeight(17);
    eGrid.setRowCount(1);

    GmGridPrint1.cellPen = TPen{clWhite, 1, psSolid};
    GmGridPrint1.OnDrawCell = [this](int col, int row, TGridCellStyle& cell) { GmGridPrint1DrawCell(col, row, cell); };
    GmGridPrint1.OnGridNewPage = [this](double& top) { GmGridPrint1GridNewPage(top); };

    SaveDialog2.defaultExt = "xlsx";
    SaveDialog2.filter = "Excel File|*.xlsx|Comma 分隔檔案|*.csv|HTML|*.htm|DOC|*.doc";
    OpenDialog1.defaultExt = "xlsx";
    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";

    OnShow = [this] { FormShow(); };
    OnClose = [this] { FormClose(); };

    GmPreview1.clear();
    for (const std::string& name : systemPrinters()) {
        printer.addItem(name);
    }
    int current = currentPrinterIndex();
    // Without a current printer the first in the list is chosen, and with an empty list nothing is
    // selected.
    printer.setItemIndex(current >= 0 ? current : printer.itemCount() > 0 ? 0 : -1);

    // Item 1, A4, stays selected when the database is closed, holds no setup, or holds an index
    // outside 0 to 8.
    pageSize.setItemIndex(1);
    if (localDatabase.isOpen()) {
        dbCursor<PrintPreviewSetup> setups;
        if (setups.selectAll() != 0 && setups->pageSize >= 0 && setups->pageSize <= customPaper) {
            pageSize.setItemIndex(setups->pageSize);
            // The edits are filled before pageSizeChange runs because its custom branch reads the
            // paper from them. For a standard size it overwrites them with the preview's own
            // measures.
            pageHeight.setText(shortestNumber(setups->pageHeight));
            pageWidth.setText(shortestNumber(setups->pageWidth));
            pageSizeChange();
        }
    }
}

void TPrintPreviewForm::pageSizeChange() {
    try {
        int index = pageSize.itemIndex();
        if (index == customPaper) {
            // A custom paper starts from the measures already in the edits, usually those of the
            // paper chosen before. The user can then change them and apply them with Enter.
            GmPreview1.setCustomPaper(textToFloat(pageHeight.text()), textToFloat(pageWidth.text()));
            for (TEdit* edit : {&pageHeight, &pageWidth}) {
                edit->setReadOnly(false);
                edit->setColor(clWhite);
            }
        } else if (index >= 0) {
            // Items 0 to 7 stand for the TPaperSize values of the same number. An index of -1,
            // nothing selected, enters neither branch.
            TPaperSize paper = TPaperSize(index);
            GmPreview1.setPaperSize(paper);
            showPaperSize();
            for (TEdit* edit : {&pageHeight, &pageWidth}) {
                edit->setReadOnly(true);
                edit->setColor(silver);
            }
        }
    } catch (const std::exception&) {
        // A size that is not a number changes nothing.
    }
}

void TPrintPreviewForm::pageHeightKeyPress(char& key) {
    if (key != '\r') {
        return;
    }
    key = 0;
    GmPreview1.setCustomPaper(textToFloat(pageHeight.text()), textToFloat(pageWidth.text()));
}

void TPrintPreviewForm::setTitles(const std::string& title, const std::string& subtitle, const std::string& thirdLine) {
    if (maximizeOnTitles) {
        setWindowState(wsMaximized);
    }
    // The titles are kept as well as drawn, because the export writes them above the grid's rows.
    titles[0] = title;
    GmPreview1.title = title;
    titles[1] = subtitle;
    titles[2] = thirdLine;

    GmPreview1.beginUpdate();
    TCanvas& canvas = GmPreview1.canvas();
    canvas.font = printButton.font();
    canvas.font.color = clBlack;
    // This local hides the member edit of the same name for the rest of the method; here it is the
    // width of the preview page, not a text.
    double pageWidth = GmPreview1.pageWidth();
    auto centred = [&](const std::string& text, double points, double top) {
        // The height is set before the text is measured, since the width depends on the font. The
        // three sizes work out as 18 points to 24 pixels, 14 to 19 (18.67 rounded) and 12 to 16.
        canvas.font.height = pointsToPixels(points);
        canvas.textOut((pageWidth - canvas.textWidth(text)) / 2, top, text);
    };
    centred(title, 18, 50);
    bool hasSubtitle = !trimmed(subtitle).empty();
    bool hasThirdLine = !trimmed(thirdLine).empty();
    if (hasSubtitle) {
        centred(subtitle, 14, 75);
    }
    if (hasThirdLine) {
        centred(thirdLine, 12, 100);
    }
    // The double rule moves down with the heading: 80 under a title alone, 100 under a subtitle,
    // 120 under a subtitle and a third line. Its second stroke lies 5 lower.
    double rule = hasSubtitle && hasThirdLine ? 120 : hasSubtitle ? 100 : 80;
    canvas.pen = TPen{clBlack, 1, psSolid};
    canvas.line(50, rule, pageWidth - 50, rule);
    canvas.line(50, rule + 5, pageWidth - 50, rule + 5);
    GmPreview1.endUpdate();
}

void TPrintPreviewForm::addGrid(int left, int top, TStringGrid& grid, int textColumns) {
    sourceGrid = &grid;
    // A caller's -1 is turned into the index of the last column, so a grid of 5 columns gets 4 and
    // every column counts as text.
    lastTextColumn = textColumns == -1 ? grid.colCount() - 1 : textColumns;
    GmGridPrint1.grid = &grid;
    GmGridPrint1.font = grid.font();
    GmGridPrint1.fixedFont = grid.font();
    // A column 0 narrower than 5 pixels holds the record's oid: it does not print.
    int hiddenWidth = grid.colCount() > 0 ? grid.colWidth(0) : 5;
    // A grid without columns was given the width 5 above, so column 0 is not touched there.
    if (hiddenWidth < 5) {
        grid.setColWidth(0, 0);
    }
    GmGridPrint1.repeatTitleRows = grid.fixedRows() > 0;
    GmGridPrint1.bottomSpace = 5;
    // The width of column 0 is changed only while printing. Both the normal and the throwing path
    // put it back, because the grid belongs to the caller, who may still be showing it.
    try {
        GmGridPrint1.print(left, top);
    } catch (...) {
        if (hiddenWidth < 5) {
            grid.setColWidth(0, hiddenWidth);
        }
        throw;
    }
    if (hiddenWidth < 5) {
        grid.setColWidth(0, hiddenWidth);
    }
}

void TPrintPreviewForm::GmGridPrint1DrawCell(int col, int row, TGridCellStyle& cell) {
    cell.pen.color = gridLines ? clBlack : clWhite;
    // Rows count from 0, so rows 0, 2 and 4 are shaded, the grid's first row among them.
    if (banding && row % 2 == 0) {
        cell.brush.color = bandColor;
    }
    // With lastTextColumn 2, columns 0 to 2 are set to the left and columns 3 onwards to the
    // right, where amounts line up.
    if (lastTextColumn == -1 || col <= lastTextColumn) {
        cell.alignment = taLeftJustify;
        cell.centredVertically = false;
    } else {
        cell.alignment = taRightJustify;
        cell.centredVertically = true;
    }
}

// On a further page the grid carries on 15 mm from the top edge instead of at the top that was
// passed to addGrid.
void TPrintPreviewForm::GmGridPrint1GridNewPage(double& top) { top = millimetresToPixels(15); }

void TPrintPreviewForm::showPageNumber() {
    StatusBar1.setPanelText(1, "第 " + std::to_string(GmPreview1.currentPage()) + " 頁");
}

// Pages count from 1. In a preview of one page both tests are false, so all four buttons go grey.
void TPrintPreviewForm::enableNavigation() {
    bool notFirst = GmPreview1.currentPage() != 1;
    bool notLast = GmPreview1.currentPage() != GmPreview1.pageCount();
    uFirst.setEnabled(notFirst);
    uPrevious.setEnabled(notFirst);
    uNext.setEnabled(notLast);
    uLast.setEnabled(notLast);
    showPageNumber();
}

void TPrintPreviewForm::uFirstClick() {
    GmPreview1.setCurrentPage(1);
    enableNavigation();
}

void TPrintPreviewForm::uPreviousClick() {
    GmPreview1.setCurrentPage(GmPreview1.currentPage() - 1);
    enableNavigation();
}

void TPrintPreviewForm::uNextClick() {
    GmPreview1.setCurrentPage(GmPreview1.currentPage() + 1);
    enableNavigation();
}

void TPrintPreviewForm::uLastClick() {
    GmPreview1.setCurrentPage(GmPreview1.pageCount());
    enableNavigation();
}

void TPrintPreviewForm::zoomInClick() { GmPreview1.setZoom(GmPreview1.zoom() + GmPreview1.zoomStep()); }

void TPrintPreviewForm::zoomOutClick() {
    // Zoom goes down only while it is above one step, which keeps it greater than zero: with a
    // step of 10, a zoom of 20 becomes 10 and then stays.
    if (GmPreview1.zoom() > GmPreview1.zoomStep()) {
        GmPreview1.setZoom(GmPreview1.zoom() - GmPreview1.zoomStep());
    }
}

// The edit for the first page to print doubles as a jump: Enter in it shows that page, provided it
// lies between 1 and the page count.
void TPrintPreviewForm::fromPageKeyPress(char& key) {
    if (key != '\r') {
        return;
    }
    key = 0;
    int page = 0;
    try {
        page = textToInt(fromPage.text());
    } catch (const EConvertError&) {
        // A text that is no whole number leaves the preview on its page without a message.
        return;
    }
    if (page < 1) {
        showMessageBox("頁數不能少過零.", this);
    } else if (page > GmPreview1.pageCount()) {
        showMessageBox("頁數不能太過總頁數.", this);
    } else {
        GmPreview1.setCurrentPage(page);
        showPageNumber();
    }
}

void TPrintPreviewForm::showPaperSize() {
    // The page as it is laid out: a landscape page is as high as its paper is wide.
    pageHeight.setText(shortestNumber(GmPreview1.pageHeightMm()));
    pageWidth.setText(shortestNumber(GmPreview1.pageWidthMm()));
}

void TPrintPreviewForm::FormShow() {
    // A custom size stays as it was typed. A standard one is read from the preview again, since
    // the caller may have changed the page after the form was built.
    if (pageSize.itemIndex() != customPaper) {
        showPaperSize();
    }
    StatusBar1.setPanelText(0, "總 " + std::to_string(GmPreview1.pageCount()) + " 頁");
    toPage.setText(std::to_string(GmPreview1.pageCount()));
    // Besides going to page 1 this sets the navigation buttons, which were created disabled, and
    // writes the page number into the status bar.
    uFirstClick();
    // A preview drawn without addGrid has no rows to write, so the button disappears.
    exportButton.setVisible(sourceGrid != nullptr);
}

void TPrintPreviewForm::printButtonClick() {
    // A page of 297 by 210 mm is set to the named A4 paper even when its measures were typed in as
    // a custom size.
    if (sameAmount(GmPreview1.pageHeightMm(), 297) && sameAmount(GmPreview1.pageWidthMm(), 210)) {
        GmPreview1.setPaperSize(paperA4);
    }
    GmPreview1.printerName = printer.itemIndex() >= 0 ? printer.item(printer.itemIndex()) : std::string();
    int from = textToInt(fromPage.text());
    int to = textToInt(toPage.text());
    // The last page is capped at the page count: 2 to 99 in a preview of five pages prints 2 to 5.
    GmPreview1.print(from, std::min(to, GmPreview1.pageCount()));
}

void TPrintPreviewForm::printCurrentButtonClick() {
    GmPreview1.printerName = printer.itemIndex() >= 0 ? printer.item(printer.itemIndex()) : std::string();
    GmPreview1.print(GmPreview1.currentPage(), GmPreview1.currentPage());
}

// Does the part of FormShow that printing needs and then takes the print button's path. toPage has
// to be filled here because it starts as "1", which would print the first page alone; fromPage
// keeps its initial "1".
void TPrintPreviewForm::printAll() {
    StatusBar1.setPanelText(0, "總 " + std::to_string(GmPreview1.pageCount()) + " 頁");
    toPage.setText(std::to_string(GmPreview1.pageCount()));
    printButtonClick();
}

void TPrintPreviewForm::exportButtonClick() {
    if (sourceGrid == nullptr) {
        showMessageBox("無法使用這功能.", this);
        return;
    }
    SaveDialog2.fileName.clear();
    if (!SaveDialog2.execute(this)) {
        return;
    }
    std::string fileName = SaveDialog2.fileName;
    // A name without one of the known endings takes the extension of the chosen file kind.
    static const char* const kinds[] = {"xlsx", "csv", "htm", "doc"};
    if (!endsWith(fileName, "xls") && !endsWith(fileName, "xlsx") && !endsWith(fileName, "csv") &&
        !endsWith(fileName, "htm") && !endsWith(fileName, "doc")) {
        // The dialog's filter index counts from 1, so it is clamped to 1 to 4 and lowered by one:
        // index 2 turns "report" into "report.csv".
        int kind = std::clamp(SaveDialog2.filterIndex, 1, 4) - 1;
        fileName += std::string(".") + kinds[kind];
    }
    // Asked after the extension is added, so that the question concerns the name that will really
    // be written.
    if (fileExists(fileName) && !askYesNo("檔案存在, 取代它嗎?", this)) {
        return;
    }

    int rows = 0;
    {
        // The surrounding block ends this object's life before the closing question is asked.
        THourGlass hourGlass;
        TStringGrid& source = *sourceGrid;
        int columns = source.colCount();
        std::vector<int> kept;
        for (int col = 0; col < columns; col++) {
            // Columns of 5 pixels or less, such as one holding an oid, are left out. kept lists
            // the source indexes of the others in their order.
            if (source.colWidth(col) > 5) {
                kept.push_back(col);
            }
        }
        // Text columns counted among the columns kept. Dropping as many columns as there are text
        // columns before the last one leaves that one as column 0, still a text column.
        int textColumns = lastTextColumn;
        int droppedBefore = 0;
        for (int col = 0; col < columns && col <= lastTextColumn; col++) {
            if (source.colWidth(col) <= 5) {
                droppedBefore++;
            }
        }
        // With lastTextColumn 3 and column 0 hidden, one column is dropped and textColumns becomes
        // 2, so exported columns 0 to 2 are text. A lastTextColumn of -1 fails this test and stays
        // -1, which means that every column is text.
        if (droppedBefore <= lastTextColumn) {
            textColumns -= droppedBefore;
        }

        TTextTable table;
        for (const std::string& title : titles) {
            if (!title.empty()) {
                std::vector<std::string> row(static_cast<size_t>(columns));
                row[0] = title;
                table.push_back(std::move(row));
            }
        }
        // Two blank rows part the titles from the grid; without titles the grid starts in the
        // first row.
        if (!table.empty()) {
            table.emplace_back(size_t(columns));
            table.emplace_back(size_t(columns));
        }
        for (int r = 0; r < source.rowCount(); r++) {
            // Each row is as wide as the source grid even when fewer columns are kept. The loops
            // below index every column up to that width, and the cells left over at the end stay
            // empty.
            std::vector<std::string> row(static_cast<size_t>(columns));
            for (size_t k = 0; k < kept.size(); k++) {
                row[k] = source.cell(kept[k], r);
            }
            table.push_back(std::move(row));
        }
        // The hidden eGrid is shared with importExcelSheet, so an export replaces whatever an
        // import left in it.
        eGrid.setColCount(columns);
        eGrid.setRowCount(int(table.size()));
        for (size_t r = 0; r < table.size(); r++) {
            for (int c = 0; c < columns; c++) {
                eGrid.setCell(c, int(r), table[r][size_t(c)]);
            }
        }
        for (size_t k = 0; k < kept.size(); k++) {
            eGrid.setColWidth(int(k), source.colWidth(kept[k]));
        }

        if (endsWith(fileName, "xls") || endsWith(fileName, "xlsx")) {
            TWorkbook workbook;
            workbook.sheets.push_back(TSheet{"Sheet1", {}});
            // This reference points into workbook.sheets, so adding another sheet while it is in
            // use may invalidate it.
            TSheet& sheet = workbook.sheets[0];
            for (size_t r = 0; r < table.size(); r++) {
                for (int c = 0; c < columns; c++) {
                    const std::string& text = table[r][size_t(c)];
                    if (text.empty()) {
                        continue;
                    }
                    // Sheet cells count from 1 with the column first, so table[0][0] goes to at(1,
                    // 1).
                    TCell& cell = sheet.at(c + 1, int(r) + 1);
                    cell.kind = TCell::text;
                    cell.textValue = text;
                    if (textColumns != -1 && c > textColumns) {
                        cell.format = TCellFormat{"#,##0.00", true};
                        try {
                            // The cell is already complete as a text. Its kind and text change
                            // only after the conversion has succeeded, so a text that throws
                            // leaves it as it was.
                            cell.numberValue = textToFloat(text);
                            cell.kind = TCell::number;
                            cell.textValue.clear();
                        } catch (const EConvertError&) {
                            // A heading stays a text.
                        }
                    }
                }
            }
            writeXlsx(workbook, fileName);
        } else if (endsWith(fileName, "csv")) {
            writeWholeFile(fileName, csvText(table));
        } else {
            // The htm and doc kinds share this branch: a doc file holds the same HTML text.
            writeWholeFile(fileName, htmlText(table));
        }
        // One row is taken off for the heading, so a grid of 11 rows is reported as 10.
        rows = source.rowCount() - 1;
    }
    if (askYesNo(std::to_string(rows) + " 個資料已成功輸出到" + fileName + ", 開啟嗎?", this)) {
        shellOpen(fileName);
    }
}

void TPrintPreviewForm::importExcelSheet(int columnCount) {
    if (!OpenDialog1.execute(this)) {
        return;
    }
    TKorExcel excel(OpenDialog1.fileName);
    excel.setVisible(false);
    THourGlass hourGlass;
    int rows = 0;
    // A first pass finds the number of rows, because eGrid is sized before it is filled.
    while (!excel.getCell(1, rows + 1).empty()) {
        rows++;
    }
    eGrid.setRowCount(rows);
    eGrid.setColCount(columnCount);
    for (int row = 1; row <= rows; row++) {
        for (int col = 1; col <= columnCount; col++) {
            // The workbook counts cells from 1 and eGrid from 0, so cell (1, 1) lands in (0, 0).
            eGrid.setCell(col - 1, row - 1, excel.getCell(col, row));
        }
    }
    excel.close();
}

void TPrintPreviewForm::FormClose() {
    if (!localDatabase.isOpen()) {
        return;
    }
    // The setup is replaced, not changed in place: the row found is removed and a fresh one
    // inserted below.
    dbCursor<PrintPreviewSetup> setups(dbCursorForUpdate);
    if (setups.selectAll() != 0) {
        setups.removeCurrent();
    }
    PrintPreviewSetup setup{};
    // The possible indexes, -1 to 8, fit into the small integer. A stored -1 fails the
    // constructor's range test, which then leaves A4 selected.
    setup.pageSize = int8_t(pageSize.itemIndex());
    try {
        // The height is read first, so when only the width fails to convert the height is still
        // kept.
        setup.pageHeight = textToFloat(pageHeight.text());
        setup.pageWidth = textToFloat(pageWidth.text());
    } catch (const EConvertError&) {
        // A size that is not a number is kept as 0.
    }
    insert(setup);
}

void TPrintPreviewForm::NoActionExecute() { close(); }
