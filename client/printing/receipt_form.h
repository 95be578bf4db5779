// The A4 receipt layout form ("單據設定"): the texts, positions, fonts and colours, picture, item table and
// page of one `ReceiptSetup` layout, held in its controls. A new form holds the design defaults, which are
// every new installation's first layout; formToRecord fills a record from the controls. It is made without
// a display, a connection or a printer.
#pragma once

#include <cstdint>
#include <string>

#include "print_layout.h"
#include "quelm_database.h"
#include "toolkit.h"

class TReceiptForm : public TForm {
  public:
    explicit TReceiptForm(TForm* owner);

    // Positions are millimetres from the top-left corner of the page: "直(mm)" the top, "橫(mm)" the left.
    TLabel topHeading;
    TLabel leftHeading;
    TEdit chinese;
    TEdit chineseTop;
    TEdit chineseLeft;
    TEdit english;
    TEdit englishTop;
    TEdit englishLeft;
    TMemo address;
    TEdit addressTop;
    TEdit addressLeft;
    TMemo foot;
    TEdit footTop;
    TEdit footLeft;
    TEdit title;
    TEdit titleTop;
    TEdit titleLeft;
    TEdit remark;  // a sample line; printing puts the order's remark here
    TEdit remarkTop;
    TEdit remarkLeft;
    TStringGrid table;  // the item table: its font, and the widths of its five columns in pixels
    TEdit tableTop;
    TEdit tableLeft;
    TLabel rowLabel;
    TEdit row;  // item lines per page
    TLabel tableHeightLabel;
    TEdit tableHeight;  // height of an item line in pixels
    TGroupBox pageGroup;
    TLabel pageWidthLabel;
    TEdit pageWidth;
    TLabel pageHeightLabel;
    TEdit pageHeight;
    TImage image;
    TLabel imageLeftLabel;
    TEdit imageLeft;
    TLabel imageTopLabel;
    TEdit imageTop;
    TCheckBox printMethod;
    TCheckBox printEmployee;
    TCheckBox background;

    // The `id` and `version` of the layout last shown: empty and 0 before any.
    std::string layoutId;
    int8_t layoutVersion = 0;

    // Fills every field of the record from the controls but `name` and `oid`, which are the caller's. The
    // record's texts live in the form's pool, as long as the form. A position or size that is not a number
    // throws EConvertError, and the record is then incomplete.
    void formToRecord(ReceiptSetup& record);

  private:
    quelmBuffer texts;
};
