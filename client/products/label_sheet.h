// Labels printed on this counter's label sheet, cell after cell from a chosen cell on: the product dialog's
// "列印條碼" and the one of the purchase order and goods-in forms. The labels of one printing follow one
// another on the sheet; a new sheet starts only when a label needs one.
#pragma once

#include <string>

#include "client/printing/barcode_net_form.h"
#include "platform/ui/toolkit.h"

class TLabelSheet {
  public:
    explicit TLabelSheet(TForm& owner);

    // The layout and the texts of the labels drawn next; the caller sets the texts and prints it.
    TBarcodeNetForm labels;

    // Takes this counter's layout and, on a sheet of more than one label, asks for the cell to start at;
    // then the preview is empty. False when the layout has no cells or the user cancels the choice.
    bool start();
    // Draws `count` labels of the texts set, each in the next cell.
    void draw(int count);

  private:
    TForm& owner;
    int cols = 0, rows = 0;
    int col = 0, row = 0;
    bool newPage = false;
};

// A count of labels or cells as text: a whole number ("1,200" is 1200); none for a text that is no number.
int labelCount(const std::string& text);
