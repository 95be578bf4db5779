// The label-sheet form ("條碼設定"): one barcode and three text lines per label, a grid of equal labels on
// a paper with its margins, held in the controls of one `BarcodeSetup`. A new form holds the design
// defaults, the chain's first label sheet; formToRecord fills a record from the controls. It is made
// without a display, a connection or a printer.
#pragma once

#include "print_layout.h"
#include "quelm_database.h"
#include "toolkit.h"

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

    // Shows the chosen paper's height and width; they can be typed only for the custom paper.
    void pageSizeChange();

    // Fills every field of the record from the controls but `oid` and `version`. The record's texts live
    // in the form's pool, as long as the form. A number that does not parse throws EConvertError, and the
    // record is then incomplete.
    void formToRecord(BarcodeSetup& record);

  private:
    quelmBuffer texts;
};
