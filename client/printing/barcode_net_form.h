// The label-sheet form ("條碼設定"): one barcode and three text lines per label, a grid of equal labels on
// a paper with its margins, held in the controls of one `BarcodeSetup`. A new form holds the design
// defaults, the chain's first label sheet; formToRecord fills a record from the controls. It is made
// without a display, a connection or a printer.
//
// Shown, it previews a whole sheet of equal labels, prints it, saves the barcode alone as a bitmap and
// fetches or replaces the chain's record on the server. Never shown, the label printing of the product
// forms places labels cell by cell with drawLabel and prints.
#pragma once

#include <string>

#include "engine/core/quelm_database.h"
#include "platform/print/barcode.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"
#include "tables/print_layout.h"

class WWWconnection;
struct LabelSheetDesign;

class TBarcodeNetForm : public TForm {
  public:
    explicit TBarcodeNetForm(TForm* owner);

    // Lengths are millimetres on the paper.
    TLabel barcodeLabel;
    TEdit barcode;  // its font and colour are those of the text under the bars
    TLabel heightLabel;
    TEdit height;  // bar height, whole millimetres
    TUpDown heightUpDown;
    TLabel codeLabel;
    TComboBox code;  // the symbology
    TCheckBox display;
    TLabel horizontalLabel;
    TEdit horizontal;
    TLabel verticalLabel;
    TEdit vertical;
    TLabel string1Label;
    TEdit string1;
    TEdit string1H;
    TEdit string1V;
    TLabel string2Label;
    TEdit string2;
    TEdit string2H;
    TEdit string2V;
    TLabel string3Label;
    TEdit string3;
    TEdit string3H;
    TEdit string3V;
    TLabel pageSizeLabel;
    TComboBox pageSize;
    TLabel pageHeightLabel;
    TEdit pageHeight;
    TLabel pageWidthLabel;
    TEdit pageWidth;
    TLabel pageNoLabel;
    TEdit pageNo;  // times the sheet is printed
    TGroupBox marginGroup;
    TLabel topLabel;
    TEdit top;
    TLabel leftLabel;
    TEdit left;
    TLabel rightLabel;
    TEdit right;
    TLabel bottomLabel;
    TEdit bottom;
    TGroupBox cellGroup;
    TLabel cellHeightLabel;
    TEdit cellHeight;
    TLabel cellWidthLabel;
    TEdit cellWidth;
    TLabel colLabel;
    TEdit col;
    TLabel rowLabel;
    TEdit row;
    TCheckBox printBarcode;
    TCheckBox printString;
    TCheckBox printPrice;

    // The font buttons, the actions and the sheet's preview.
    TButton fontButton;
    TButton string1F;
    TButton string2F;
    TButton string3F;
    TButton refreshButton;
    TButton print;
    TButton closeButton;
    TButton helpButton;
    TButton downloadButton;
    TButton uploadButton;
    TButton saveBarcodeButton;
    TButton zoomIn;
    TButton zoomOut;
    TLabel hintLabel;
    TActionList ActionList1;
    TAction printAction;
    TAction cancelAction;
    TAction helpAction;
    TPreview GmPreview1;
    TFontDialog FontDialog1;
    TSaveDialog SavePictureDialog1;

    // The caller's connection, for download and upload.
    WWWconnection* connection = nullptr;

    // The barcode as the last preview set it: symbology, bar height in units of 1/96 inch, and whether its
    // text shows under the bars.
    TBarcodeType symbology = bcCode128B;
    int barHeight = 100;
    bool showText = true;

    // Shows the chosen paper's height and width and gives the preview that paper; they can be typed only
    // for the custom paper.
    void pageSizeChange();

    // Fills every field of the record from the controls but `oid` and `version`. The record's texts live
    // in the form's pool, as long as the form. A number that does not parse throws EConvertError, and the
    // record is then incomplete.
    void formToRecord(BarcodeSetup& record);
    // Shows a record in the controls; it neither applies the paper nor draws.
    void recordToForm(const BarcodeSetup& record);

    // A whole sheet of equal labels.
    void refreshClick();
    // One label in the cell of the zero-based column and row, on the preview's current page.
    void drawLabel(int col, int row);
    // Prints every page of the preview, `pageNo` times, on the system's current printer.
    void printActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    void downloadButtonClick();
    void uploadButtonClick();
    void saveBarcodeButtonClick();
    void fontButtonClick();
    void string1FClick();
    void string2FClick();
    void string3FClick();
    void displayClick();
    void codeChange();
    void zoomInClick();
    void zoomOutClick();

  private:
    // The settings column (the barcode, its text lines, the paper), the sheet's margins and labels, the
    // buttons, each shown with the design's values.
    void placeBarcode(const LabelSheetDesign& design);
    void placeSheet(const LabelSheetDesign& design);
    void placeButtons();
    // The handlers of the controls and the actions of the buttons.
    void connectControls();
    void editFont(TEdit& edit);

    quelmBuffer texts;
};
