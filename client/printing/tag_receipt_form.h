// The garment tag's layout form ("色帶設定"): the order's date, a barcode naming the order and the line,
// the item, brand, colour, remark and the line's place in the order on a small tag, kept in the single
// local `TagReceiptSetup` row of this counter. Shown by the device settings, it draws a sample tag and
// stores the row when it closes; never shown, the order's tag printing puts one line's texts into the
// seven edits and prints one tag at a time.
#pragma once

#include "platform/print/barcode.h"
#include "platform/print/preview.h"
#include "platform/ui/panel.h"
#include "platform/ui/toolkit.h"
#include "tables/local_layout.h"

class TTagReceiptForm : public TForm {
  public:
    explicit TTagReceiptForm(TForm* owner);

    TGroupBox paperGroup;
    TLabel pageWidthLabel;
    TEdit pageWidth;  // mm, the tag as it lies
    TLabel pageHeightLabel;
    TEdit pageHeight;
    TCheckBox landscape;
    TLabel barcodeHeightLabel;
    TEdit barcodeHeight;  // bar height in pixels of the barcode picture; 0 or less: no barcode
    TLabel codeLabel;
    TComboBox code;  // the symbology
    TLabel imageLabel;
    TPanel imagePanel;
    TImage image;  // the barcode picture of the last drawing, 167 x 167 pixels
    TLabel imageLeftLabel;
    TEdit imageLeft;
    TLabel imageTopLabel;
    TEdit imageTop;
    TLabel printerLabel;
    TComboBox printer;  // the system's printers
    TCheckBox autoPrint;
    TCheckBox useFastReport;
    TCheckBox useMatch;

    // The seven texts of a tag, each with a first and a second position and its font.
    TGroupBox placeGroup;
    TLabel topHeading, leftHeading, top2Heading, left2Heading;
    TLabel chineseLabel, englishLabel, titleLabel, quantityLabel, nameLabel, brandLabel, colorLabel;
    TEdit chinese;   // the order's date
    TEdit english;   // the text the barcode encodes
    TEdit title;     // the line's remark
    TEdit quantity;  // the line's place in the order
    TEdit name;      // the line's item
    TEdit brand;
    TEdit color;
    TEdit chineseTop, chineseLeft, chineseTop2, chineseLeft2;
    TEdit englishTop, englishLeft, englishTop2, englishLeft2;
    TEdit titleTop, titleLeft, titleTop2, titleLeft2;
    TEdit quantityTop, quantityLeft, quantityTop2, quantityLeft2;
    TEdit nameTop, nameLeft, nameTop2, nameLeft2;
    TEdit brandTop, brandLeft, brandTop2, brandLeft2;
    TEdit colorTop, colorLeft, colorTop2, colorLeft2;
    TButton chineseFont, englishFont, titleFont, quantityFont;
    TButton XiButton3;  // the item's font
    TButton XiButton1;  // the brand's font
    TButton XiButton2;  // the colour's font

    TButton refreshButton;
    TButton printButton;
    TButton zoomIn;
    TButton zoomOut;
    TButton cCancel;
    TButton helpButton;
    TActionList ActionList1;
    TAction updateAction;
    TAction printAction;
    TAction zoomInAction;
    TAction zoomOutAction;
    TAction exitAction;
    TPreview GmPreview1;
    TFontDialog FontDialog1;

    // The symbology the barcode keeps while no entry of `code` is chosen.
    TBarcodeType symbology = bcEan128B;

    void recordToForm(const TagReceiptSetup& row);
    // Every field; the seven texts are not part of the row. A number that does not parse throws
    // EConvertError.
    void formToRecord(TagReceiptSetup& row);

    // Draws the tag from the edits' texts.
    void refreshClick();
    // Prints one tag with the edits' texts on the printer chosen, in the orientation chosen.
    void print();
    void printActionExecute();

    void chineseFontClick();
    void englishFontClick();
    void titleFontClick();
    void quantityFontClick();
    void XiButton3Click();
    void XiButton1Click();
    void XiButton2Click();
    void zoomInActionExecute();
    void zoomOutActionExecute();
    void exitActionExecute();
    void helpButtonClick();
    // Stores the row, however the form closes.
    void FormClose();

  private:
    // The paper, barcode, printer and switches; the printed texts with their places and font buttons.
    void placeSettings();
    void placeElements();
    // The handlers and actions of the buttons, which show their keys.
    void connectControls();
    void editFont(TEdit& edit);
};
