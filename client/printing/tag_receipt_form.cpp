/*
 * Edits the layout of a garment tag, draws a sample of it and prints it. The constructor places
 * the controls with default values, puts the stored row over them when there is one and draws;
 * closing the form writes the controls back to the row. In between, the controls themselves hold
 * the layout: refreshClick takes positions, texts and fonts straight from the edits, so a changed
 * number shows only at the next drawing. Printing sets the preview's orientation first and then
 * redraws, because the paper size depends on it.
 */
#include "client/printing/tag_receipt_form.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

#include "client/printing/layout_font.h"
#include "client/printing/layout_page.h"
#include "client/shell/escape_key.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "platform/desktop/shell_open.h"

namespace {

// Parallel to tagSymbologyNames: the index chosen in `code` picks the type here, so index 5 is
// "EAN13" in the list and bcEan13 in this array. The row stores that index, so reordering or
// inserting entries would change the meaning of rows already stored; a new entry belongs at the
// end of both arrays.
const TBarcodeType tagSymbologies[] = {bcCode128B, bcCode128C, bcCode39, bcCode93,
                                       bcCode25,   bcEan13,    bcEan8,   bcUpcA};
const char* const tagSymbologyNames[] = {"Code 128B", "Code 128C", "Code 39", "Code 93",
                                         "Code 25",   "EAN13",     "EAN8",    "UPC_A"};
// The barcode picture's side in pixels.
const int pictureSide = 167;

// The whole-millimetre positions of the row and the edits that show them.
const struct {
    // Member pointers, so that one table serves both directions: recordToForm writes each field
    // into its edit and formToRecord reads it back. A position missing from the table would be
    // neither shown nor stored.
    TEdit TTagReceiptForm::*edit;
    int16_t TagReceiptSetup::*field;
} tagPositions[] = {
    {&TTagReceiptForm::chineseLeft, &TagReceiptSetup::chineseLeft},
    {&TTagReceiptForm::chineseTop, &TagReceiptSetup::chineseTop},
    {&TTagReceiptForm::chineseLeft2, &TagReceiptSetup::chineseLeft2},
    {&TTagReceiptForm::chineseTop2, &TagReceiptSetup::chineseTop2},
    {&TTagReceiptForm::englishLeft, &TagReceiptSetup::englishLeft},
    {&TTagReceiptForm::englishTop, &TagReceiptSetup::englishTop},
    {&TTagReceiptForm::englishLeft2, &TagReceiptSetup::englishLeft2},
    {&TTagReceiptForm::englishTop2, &TagReceiptSetup::englishTop2},
    {&TTagReceiptForm::titleLeft, &TagReceiptSetup::titleLeft},
    {&TTagReceiptForm::titleTop, &TagReceiptSetup::titleTop},
    {&TTagReceiptForm::titleLeft2, &TagReceiptSetup::titleLeft2},
    {&TTagReceiptForm::titleTop2, &TagReceiptSetup::titleTop2},
    {&TTagReceiptForm::quantityLeft, &TagReceiptSetup::quantityLeft},
    {&TTagReceiptForm::quantityTop, &TagReceiptSetup::quantityTop},
    {&TTagReceiptForm::quantityLeft2, &TagReceiptSetup::quantityLeft2},
    {&TTagReceiptForm::quantityTop2, &TagReceiptSetup::quantityTop2},
    {&TTagReceiptForm::nameLeft, &TagReceiptSetup::nameLeft},
    {&TTagReceiptForm::nameTop, &TagReceiptSetup::nameTop},
    {&TTagReceiptForm::nameLeft2, &TagReceiptSetup::nameLeft2},
    {&TTagReceiptForm::nameTop2, &TagReceiptSetup::nameTop2},
    {&TTagReceiptForm::brandLeft, &TagReceiptSetup::brandLeft},
    {&TTagReceiptForm::brandTop, &TagReceiptSetup::brandTop},
    {&TTagReceiptForm::brandLeft2, &TagReceiptSetup::brandLeft2},
    {&TTagReceiptForm::brandTop2, &TagReceiptSetup::brandTop2},
    {&TTagReceiptForm::colorLeft, &TagReceiptSetup::colorLeft},
    {&TTagReceiptForm::colorTop, &TagReceiptSetup::colorTop},
    {&TTagReceiptForm::colorLeft2, &TagReceiptSetup::colorLeft2},
    {&TTagReceiptForm::colorTop2, &TagReceiptSetup::colorTop2},
    {&TTagReceiptForm::imageLeft, &TagReceiptSetup::imageLeft},
    {&TTagReceiptForm::imageTop, &TagReceiptSetup::imageTop}};

}  // namespace

// The group boxes, imagePanel and ActionList1 are built before the controls that are handed them.
// The class has to declare them in that order too, since members are built in the order of their
// declaration.
TTagReceiptForm::TTagReceiptForm(TForm* owner)
    : TForm(owner), paperGroup(*this), pageWidthLabel(paperGroup), pageWidth(paperGroup),
      pageHeightLabel(paperGroup), pageHeight(paperGroup), landscape(paperGroup), barcodeHeightLabel(*this),
      barcodeHeight(*this), codeLabel(*this), code(*this), imageLabel(*this), imagePanel(*this), image(imagePanel),
      imageLeftLabel(*this), imageLeft(*this), imageTopLabel(*this), imageTop(*this), printerLabel(*this),
      printer(*this), autoPrint(*this), useFastReport(*this), useMatch(*this), placeGroup(*this),
      topHeading(placeGroup), leftHeading(placeGroup), top2Heading(placeGroup), left2Heading(placeGroup),
      chineseLabel(placeGroup), englishLabel(placeGroup), titleLabel(placeGroup), quantityLabel(placeGroup),
      nameLabel(placeGroup), brandLabel(placeGroup), colorLabel(placeGroup), chinese(placeGroup),
      english(placeGroup), title(placeGroup), quantity(placeGroup), name(placeGroup), brand(placeGroup),
      color(placeGroup), chineseTop(placeGroup), chineseLeft(placeGroup), chineseTop2(placeGroup),
      chineseLeft2(placeGroup), englishTop(placeGroup), englishLeft(placeGroup), englishTop2(placeGroup),
      englishLeft2(placeGroup), titleTop(placeGroup), titleLeft(placeGroup), titleTop2(placeGroup),
      titleLeft2(placeGroup), quantityTop(placeGroup), quantityLeft(placeGroup), quantityTop2(placeGroup),
      quantityLeft2(placeGroup), nameTop(placeGroup), nameLeft(placeGroup), nameTop2(placeGroup),
      nameLeft2(placeGroup), brandTop(placeGroup), brandLeft(placeGroup), brandTop2(placeGroup),
      brandLeft2(placeGroup), colorTop(placeGroup), colorLeft(placeGroup), colorTop2(placeGroup),
      colorLeft2(placeGroup), chineseFont(placeGroup), englishFont(placeGroup), titleFont(placeGroup),
      quantityFont(placeGroup), XiButton3(placeGroup), XiButton1(placeGroup), XiButton2(placeGroup),
      refreshButton(*this), printButton(*this), zoomIn(*this), zoomOut(*this), cCancel(*this), helpButton(*this),
      ActionList1(*this), updateAction(ActionList1), printAction(ActionList1), zoomInAction(ActionList1),
      zoomOutAction(ActionList1), exitAction(ActionList1), GmPreview1(*this) {
    setCaption("色帶設定");
    setPosition(poOwnerFormCenter);
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(12);

    // The lists must be filled and the defaults set before the stored row is shown: recordToForm
    // checks its indexes against the item counts and then replaces the defaults. The drawing comes
    // last, so that it shows the final values.
    placeSettings();
    placeElements();
    connectControls();
    GmPreview1.setZoom(100);

    dbCursor<TagReceiptSetup> rows;
    // Without a stored row the defaults stay, and FormClose inserts the first row.
    if (rows.selectAll() > 0) {
        recordToForm(*rows.get());
    }
    refreshClick();
}

void TTagReceiptForm::placeSettings() {
    // The paper, the barcode and the printer, the switches, the barcode's picture and its place.
    placeControls({
        {paperGroup, 8, 8, 300, 56, "紙張設定"},
        {pageWidthLabel, 10, 26, 36, 16, "寬度:"},
        {pageWidth, 48, 22, 56, 24, "100"},
        {pageHeightLabel, 112, 26, 36, 16, "高度:"},
        {pageHeight, 150, 22, 56, 24, "20"},
        {landscape, 218, 24, 70, 20, "橫列"},
        {barcodeHeightLabel, 8, 76, 66, 16, "條碼高度:"},
        {barcodeHeight, 76, 72, 56, 24, "30"},
        {codeLabel, 142, 76, 40, 16, "形式:"},
        {code, 184, 72, 124, 24},
        {printerLabel, 8, 108, 60, 16, "列印機:"},
        {printer, 70, 104, 238, 24},
        {autoPrint, 8, 136, 200, 20, "建立銷售單時自動列印"},
        {useFastReport, 8, 160, 200, 20, "使用FastReport"},
        {useMatch, 8, 184, 200, 20, "使用嘜紙配對"},
        {imageLabel, 320, 8, 40, 16, "條碼:"},
        {imagePanel, 320, 28, 169, 169},
        {image, 1, 1, pictureSide, pictureSide},
        {imageLeftLabel, 500, 32, 24, 16, "橫:"},
        {imageLeft, 526, 28, 50, 24, "10"},
        {imageTopLabel, 500, 62, 24, 16, "直:"},
        {imageTop, 526, 58, 50, 24, "5"},
    });
    // This and the settings below are defaults for a counter without a stored row; recordToForm
    // replaces them.
    landscape.setChecked(true);
    code.setStyle(csDropDownList);
    for (const char* entry : tagSymbologyNames) {
        code.addItem(entry);
    }
    // With an entry chosen, the next drawing replaces the initial value of `symbology`, here by
    // bcCode128B.
    code.setItemIndex(0);
    // Has to come before the automatic printing is set, which depends on the number of printers
    // found.
    fillPrinterList(printer);
    // Tags are printed with each new order only where there is a printer to print them.
    autoPrint.setChecked(printer.itemCount() > 0);
    // The panel is 169 pixels a side and the picture 167, placed at 1, 1, which leaves one pixel
    // on each side for the bevel.
    imagePanel.setBevelOuter(bvLowered);
}

void TTagReceiptForm::placeElements() {
    // Each printed text with its sample, its two places (直 and 橫 in millimetres, each twice) and its font
    // button.
    placeControls({
        {placeGroup, 8, 210, 480, 250, "位置設定"},
        {topHeading, 220, 18, 50, 16, "直(mm)"},
        {leftHeading, 272, 18, 50, 16, "橫(mm)"},
        {top2Heading, 324, 18, 50, 16, "直(mm)"},
        {left2Heading, 376, 18, 50, 16, "橫(mm)"},
    });
    // topMm and leftMm are the defaults of the first place. The second place starts at 0, which
    // refreshClick takes as not printed.
    const struct {
        TLabel& label;
        const char* caption;
        TEdit& text;
        const char* sample;
        TEdit& top;
        TEdit& left;
        TEdit& top2;
        TEdit& left2;
        int topMm;
        int leftMm;
        TButton& button;
    } elements[] = {
        {chineseLabel, "日期:", chinese, "24/08/2012", chineseTop, chineseLeft, chineseTop2, chineseLeft2, 1, 10,
         chineseFont},
        {englishLabel, "條碼字串:", english, "123456", englishTop, englishLeft, englishTop2, englishLeft2, 13, 10,
         englishFont},
        // The line's own texts right of the barcode picture, one under the other, brand and colour side by side.
        {titleLabel, "備註:", title, "此行為銷售單備註", titleTop, titleLeft, titleTop2, titleLeft2, 9, 58, titleFont},
        {quantityLabel, "件數:", quantity, "總 5 件", quantityTop, quantityLeft, quantityTop2, quantityLeft2, 13, 58,
         quantityFont},
        {nameLabel, "貨品名稱:", name, "name", nameTop, nameLeft, nameTop2, nameLeft2, 1, 58, XiButton3},
        {brandLabel, "牌子:", brand, "brand", brandTop, brandLeft, brandTop2, brandLeft2, 5, 58, XiButton1},
        {colorLabel, "顏色:", color, "color", colorTop, colorLeft, colorTop2, colorLeft2, 5, 80, XiButton2},
    };
    // The headings end at 18 + 16 = 34, so the rows start at 38. Each further one is 29 lower: the
    // seventh starts at 38 + 6 * 29 = 212 and ends at 236, inside the group's height of 250. An
    // eighth would need a taller group.
    int y = 38;
    for (const auto& e : elements) {
        // Named strings, because placeControls gets only their c_str() pointers, which must stay
        // valid until the call returns.
        const std::string topMm = std::to_string(e.topMm);
        const std::string leftMm = std::to_string(e.leftMm);
        placeControls({
            {e.label, 8, y + 4, 66, 16, e.caption},
            // As wide as the longest sample, "此行為銷售單備註".
            {e.text, 76, y, 140, 24, e.sample},
            {e.top, 220, y, 46, 24, topMm.c_str()},
            {e.left, 272, y, 46, 24, leftMm.c_str()},
            {e.top2, 324, y, 46, 24, "0"},
            {e.left2, 376, y, 46, 24, "0"},
            {e.button, 428, y, 40, 24, "字型"},
        });
        // The starting font, set on the edit because the edit's own font is the one the tag is
        // drawn with.
        e.text.setFont(designFont("細明體", 16, false));
        y += 29;
    }
}

void TTagReceiptForm::connectControls() {
    setHandlers(*this, {
        {chineseFont.OnClick, &TTagReceiptForm::chineseFontClick},
        {englishFont.OnClick, &TTagReceiptForm::englishFontClick},
        {titleFont.OnClick, &TTagReceiptForm::titleFontClick},
        {quantityFont.OnClick, &TTagReceiptForm::quantityFontClick},
        {XiButton3.OnClick, &TTagReceiptForm::XiButton3Click},
        {XiButton1.OnClick, &TTagReceiptForm::XiButton1Click},
        {XiButton2.OnClick, &TTagReceiptForm::XiButton2Click},
        {helpButton.OnClick, &TTagReceiptForm::helpButtonClick},
        {OnClose, &TTagReceiptForm::FormClose},
    });
    // Each entry ties a method to an action, its key and its button, so that the key and the click
    // run the same code.
    setActions(*this, {
        {updateAction, "更新收據", vkF5, &TTagReceiptForm::refreshClick, &refreshButton},
        {printAction, "列印收據", vkF11, &TTagReceiptForm::printActionExecute, &printButton},
        {zoomInAction, "放大", vkF8, &TTagReceiptForm::zoomInActionExecute, &zoomIn},
        {zoomOutAction, "縮小", vkF9, &TTagReceiptForm::zoomOutActionExecute, &zoomOut},
        {exitAction, "退出", vkF12, &TTagReceiptForm::exitActionExecute, &cCancel},
    });
    // The buttons show their keys beside the actions' captions.
    placeControls({
        {refreshButton, 8, 526, 64, 32, "預覽 F5"},
        {printButton, 78, 526, 64, 32, "列印 F11"},
        {zoomIn, 148, 526, 64, 32, "放大 F8"},
        {zoomOut, 218, 526, 64, 32, "縮小 F9"},
        {cCancel, 288, 526, 64, 32, "退出 F12"},
        {helpButton, 358, 526, 64, 32, "說明"},
        {GmPreview1, 496, 210, 296, 348},
    });
    // Escape takes the same way out as F12: the form closes and FormClose stores the edits, so
    // neither of them drops changes.
    closeOnEscape(*this, [this] { exitActionExecute(); });
    cCancel.setHint("退出這個視窗");
}

// Does not redraw; the caller has to call refreshClick afterwards to see the row's layout in the
// preview.
void TTagReceiptForm::recordToForm(const TagReceiptSetup& row) {
    pageWidth.setText(shortestText(row.pageWidth));
    pageHeight.setText(shortestText(row.pageHeight));
    for (const auto& p : tagPositions) {
        (this->*p.edit).setText(std::to_string(row.*p.field));
    }
    barcodeHeight.setText(std::to_string(row.barcodeHeight));
    // The font goes onto the edit that holds the text. refreshClick draws with it and formToRecord
    // stores it from there, so there is no second copy to keep in step.
    showLayoutFont(chinese, row.chineseFont, row.chineseColor);
    showLayoutFont(english, row.englishFont, row.englishColor);
    showLayoutFont(title, row.titleFont, row.titleColor);
    showLayoutFont(quantity, row.quantityFont, row.quantityColor);
    showLayoutFont(name, row.nameFont, row.nameColor);
    showLayoutFont(brand, row.brandFont, row.brandColor);
    showLayoutFont(color, row.colorFont, row.colorColor);
    // The stored value is a position in the printer list. When it points past the list, such as 3
    // with only two printers present, no printer is selected.
    printer.setItemIndex(row.printer >= 0 && row.printer < printer.itemCount() ? row.printer : -1);
    landscape.setChecked(row.landscape);
    autoPrint.setChecked(row.autoPrint);
    useFastReport.setChecked(row.useFastReport);
    useMatch.setChecked(row.useMatch);
    // With -1 no entry is chosen, and refreshClick then leaves `symbology` as it was.
    code.setItemIndex(row.code >= 0 && row.code < code.itemCount() ? row.code : -1);
}

// The mirror of recordToForm: a setting added to one of them has to be added to the other, or it
// will not survive closing and reopening the form.
void TTagReceiptForm::formToRecord(TagReceiptSetup& row) {
    row.pageWidth = float(editFloat(pageWidth));
    row.pageHeight = float(editFloat(pageHeight));
    for (const auto& p : tagPositions) {
        row.*p.field = int16_t(editInt(this->*p.edit));
    }
    row.barcodeHeight = editInt(barcodeHeight);
    // References into `row`, so the loop below fills its fields directly. Colour and font are
    // separate fields, both taken from the same edit.
    const struct {
        const TEdit& edit;
        int32_t& color;
        dbArray<signed char>& font;
    } fonts[] = {{chinese, row.chineseColor, row.chineseFont},    {english, row.englishColor, row.englishFont},
                 {title, row.titleColor, row.titleFont},          {quantity, row.quantityColor, row.quantityFont},
                 {name, row.nameColor, row.nameFont},             {brand, row.brandColor, row.brandFont},
                 {color, row.colorColor, row.colorFont}};
    for (const auto& f : fonts) {
        f.color = int32_t(f.edit.fontColor());
        storeLayoutFont(f.font, f.edit.font());
    }
    row.printer = printer.itemIndex();
    // Fits the narrow type: the list has eight entries, so the index runs from 0 to 7, or is -1
    // when none is chosen.
    row.code = int8_t(code.itemIndex());
    row.landscape = landscape.checked();
    row.autoPrint = autoPrint.checked();
    row.useFastReport = useFastReport.checked();
    row.useMatch = useMatch.checked();
}

// Rebuilds both the barcode picture on the form and the tag in the preview. The paper follows the
// preview's present orientation, not the `landscape` switch; print() carries the switch over to
// the preview.
void TTagReceiptForm::refreshClick() {
    GmPreview1.beginUpdate();
    GmPreview1.clear();
    // The tag lies pageWidth wide and pageHeight high; printed turned, its paper stands the other way.
    double width = editFloat(pageWidth), height = editFloat(pageHeight);
    // With the default 100 by 20 mm, landscape gives a paper of 100 by 20 and portrait one of 20
    // by 100.
    if (GmPreview1.orientation() == poLandscape) {
        GmPreview1.setCustomPaper(width, height);
    } else {
        GmPreview1.setCustomPaper(height, width);
    }
    // The check also keeps an index of -1 from reaching into the array.
    if (code.itemIndex() >= 0) {
        symbology = tagSymbologies[code.itemIndex()];
    }
    // Cleared first, so that no earlier picture stays when the bar height is 0 or less.
    image.clear();
    int bars = editInt(barcodeHeight);
    TCanvas& canvas = GmPreview1.canvas();
    if (bars > 0) {
        QImage picture(pictureSide, pictureSide, QImage::Format_RGB32);
        // A new QImage starts with undefined pixels. The white also fills the square below the
        // bars, which by default take only 30 of its 167 pixels in height.
        picture.fill(Qt::white);
        // A text that yields no symbol leaves the square white, and the white square is still
        // placed on the tag.
        if (std::optional<TBarcodeSymbol> symbol = encodeBarcode(symbology, english.text())) {
            // The painter lives only in this block, so it has finished with the picture before the
            // picture is handed on.
            QPainter painter(&picture);
            TPainterCanvas pictureCanvas(painter);
            drawBarcode(pictureCanvas, *symbol, 0, 0, 1, bars, false);
        }
        TPicture drawn;
        drawn.setImage(picture);
        image.setPicture(drawn);
        // Drawn before the texts, because the white ground of the picture would cover a text
        // already lying there.
        pictureAtMm(canvas, editInt(imageLeft), editInt(imageTop), drawn, 1);
    }
    // Left comes before top in this table, the other way round from the one in placeElements.
    const struct {
        const TEdit& text;
        const TEdit& left;
        const TEdit& top;
        const TEdit& left2;
        const TEdit& top2;
    } elements[] = {{chinese, chineseLeft, chineseTop, chineseLeft2, chineseTop2},
                    {english, englishLeft, englishTop, englishLeft2, englishTop2},
                    {title, titleLeft, titleTop, titleLeft2, titleTop2},
                    {quantity, quantityLeft, quantityTop, quantityLeft2, quantityTop2},
                    {color, colorLeft, colorTop, colorLeft2, colorTop2},
                    {brand, brandLeft, brandTop, brandLeft2, brandTop2},
                    {name, nameLeft, nameTop, nameLeft2, nameTop2}};
    for (const auto& e : elements) {
        // All texts share one canvas, so the font is set anew for each of them.
        canvas.font = e.text.font();
        // A top of 0 or less switches a place off whatever its left says, while a left of 0 still
        // prints. By default each text therefore appears once: the brand 58 mm across and 5 mm
        // down, but not at its second place of 0 and 0.
        if (editInt(e.top) > 0) {
            textAtMm(canvas, editInt(e.left), editInt(e.top), e.text.text());
        }
        if (editInt(e.top2) > 0) {
            textAtMm(canvas, editInt(e.left2), editInt(e.top2), e.text.text());
        }
    }
    GmPreview1.endUpdate();
}

// The redraw is needed for two reasons: the paper size follows the orientation just set, and texts
// put into the edits since the last drawing have to get onto the tag.
void TTagReceiptForm::print() {
    GmPreview1.setOrientation(landscape.checked() ? poLandscape : poPortrait);
    refreshClick();
    GmPreview1.printerName = chosenPrinter(printer);
    GmPreview1.print(1, 1);
}

void TTagReceiptForm::printActionExecute() { print(); }

// Redraws after the dialog in any case, whether or not a font was chosen.
void TTagReceiptForm::editFont(TEdit& edit) {
    chooseControlFont(FontDialog1, edit, this);
    refreshClick();
}

void TTagReceiptForm::chineseFontClick() { editFont(chinese); }
void TTagReceiptForm::englishFontClick() { editFont(english); }
void TTagReceiptForm::titleFontClick() { editFont(title); }
void TTagReceiptForm::quantityFontClick() { editFont(quantity); }
void TTagReceiptForm::XiButton3Click() { editFont(name); }
void TTagReceiptForm::XiButton1Click() { editFont(brand); }
void TTagReceiptForm::XiButton2Click() { editFont(color); }

void TTagReceiptForm::zoomInActionExecute() { zoomPreviewIn(GmPreview1); }

void TTagReceiptForm::zoomOutActionExecute() { zoomPreviewOut(GmPreview1); }

// Only closes; the saving hangs on OnClose, which connectControls ties to FormClose.
void TTagReceiptForm::exitActionExecute() { close(); }

void TTagReceiptForm::helpButtonClick() { openPosHelpPage(); }

// Updates the row when there is one and inserts it otherwise, so that repeated closing does not
// pile up rows. formToRecord runs before either write, so a number that does not parse throws
// before update or insert is reached.
void TTagReceiptForm::FormClose() {
    localDatabase.lock();
    try {
        dbCursor<TagReceiptSetup> rows(dbCursorForUpdate);
        if (rows.selectAll() > 0) {
            formToRecord(*rows.get());
            rows.update();
        } else {
            // Value-initialised, so that a field formToRecord does not set starts as zero and not
            // as a random value.
            TagReceiptSetup row{};
            formToRecord(row);
            insert(row);
        }
    } catch (...) {
        // The failing path commits too, to pair with the lock above, and then passes the exception
        // on.
        localDatabase.commit();
        throw;
    }
    localDatabase.commit();
}
