// The roll receipt's layout form ("零售列印機收據設定"): the head lines, the line table and the footer of a
// receipt as wide as the roll and as long as its content, kept in the single local `POSReceiptSetup` row
// of this counter. Shown by the device settings, it draws a sample and stores the row when it closes.
// Never shown, an order's (or a collection's) printing lets fillFromOrder draw the head and the lines,
// draws its own lines under them, sets the page's length and prints.
#pragma once

#include <string>
#include <vector>

#include "client/printing/layout_page.h"
#include "engine/core/quelm_database.h"
#include "platform/print/grid_print.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"
#include "tables/local_layout.h"

class TPOSReceiptForm : public TForm {
  public:
    explicit TPOSReceiptForm(TForm* owner);

    // Positions are whole millimetres from the paper's top-left corner: "橫(mm)" the left, "直(mm)" the top.
    TLabel leftHeading;
    TLabel topHeading;
    TLabel chineseLabel;
    TEdit chinese;
    TEdit chineseLeft;
    TEdit chineseTop;
    TButton chineseFont;
    TLabel englishLabel;
    TEdit english;
    TEdit englishLeft;
    TEdit englishTop;
    TButton englishFont;
    TLabel titleLabel;
    TEdit title;
    TEdit titleLeft;
    TEdit titleTop;
    TButton titleFont;
    TLabel footLabel;
    TMemo foot;  // its font is also that of the amount lines under the table
    TLabel footLeftLabel;
    TEdit footLeft;  // 0 or less: no footer
    TButton footFont;
    TLabel pageWidthLabel;
    TEdit pageWidth;
    TGroupBox tableGroup;
    TLabel tableLeftLabel;
    TEdit tableLeft;
    TLabel tableTopLabel;
    TEdit tableTop;
    TLabel tableHeightLabel;
    TEdit tableHeight;  // pixels
    TLabel charCountLabel;
    TEdit charCount;  // wrap limit of an item's name, in bytes
    TLabel idWidthLabel;
    TEdit idWidth;  // column widths in pixels
    TLabel productWidthLabel;
    TEdit productWidth;
    TLabel unitPriceWidthLabel;
    TEdit unitPriceWidth;
    TLabel quantityWidthLabel;
    TEdit quantityWidth;
    TLabel priceWidthLabel;
    TEdit priceWidth;
    TButton tableFont;
    TStringGrid table;  // the line table; its font is that of the table and of the number and date lines
    TCheckBox printLine;
    TCheckBox printRemark;
    TLabel printCountLabel;
    TEdit printCount;
    TLabel printerLabel;
    TComboBox printer;  // the system's printers
    TLabel imageLabel;
    TImage image;  // the logo
    TButton imageButton;
    TButton deleteImageButton;
    TLabel imageLeftLabel;
    TEdit imageLeft;
    TLabel imageTopLabel;
    TEdit imageTop;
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
    TGridPrint GmGridPrint1;
    TFontDialog FontDialog1;
    TOpenDialog OpenPictureDialog1;

    // The table's left and top edges as last drawn (mm), and where it ended: hundredths of a millimetre
    // after a table was drawn, millimetres when fillFromOrder had no lines.
    int tableLeftMm = 0;
    int tableTopMm = 0;
    int tableBottom = 0;

    void recordToForm(const POSReceiptSetup& row);
    // Every field but `image` and `used`; the texts are kept in the form's pool. A number that does not
    // parse throws EConvertError.
    void formToRecord(POSReceiptSetup& row);

    // The sample receipt.
    void refreshClick();
    // The head, the number and date lines and the line table of a receipt: the lines are the rows from 1
    // of the order grid (none: a collection's receipt, without a table). The page is left 600 mm long.
    void fillFromOrder(const TStringGrid* lines, const std::string& date, const std::string& number);
    // The right edge of the table as last drawn, in millimetres.
    double tableRight() const;
    // Prints the page as one job on the printer chosen in the list.
    void print();
    void printActionExecute();
    // Paints a cell of the line table; the box is in hundredths of a millimetre.
    void GmGridPrint1DrawCell(int col, int row, TCanvas& canvas, const TRectHundredths& cell);

    void chineseFontClick();
    void englishFontClick();
    void titleFontClick();
    void tableFontClick();
    void footFontClick();
    void printLineClick();
    void imageButtonClick();
    void deleteImageButtonClick();
    void zoomInActionExecute();
    void zoomOutActionExecute();
    void exitActionExecute();
    void helpButtonClick();
    // Stores the row, however the form closes.
    void FormClose();

  private:
    // The head lines and foot, the item table's settings, then what is printed, the printer and the logo.
    void placeHead();
    void placeTable();
    void placeOptions();
    // The handlers and actions of the buttons, which show their keys.
    void connectControls();
    // A click on a check box redraws the sample.
    void checkBoxClick();
    // The sample page's zoom, its item table and the picture dialog.
    void preparePreview();
    void editFont(TControl& control);
    // The table's five columns, in the order given, with their widths, and its row height.
    void setUpTable(const char* const headings[5], const TEdit* const widths[5]);
    // The logo at half its size and the three head lines.
    void drawHead();
    // The name wrapped into column 1 from the row, in lines of at most `limit` bytes; more rows are
    // appended as needed.
    void wrapName(std::string name, int row, int limit);

    quelmBuffer texts;
    bool showingLayout = false;
};

// Breaks an item's name into lines of at most `limit` bytes: at a space right after the limit or at the
// last space within it (the space dropped), else after `limit` bytes, never inside a Big5 character and
// never fewer than one character.
std::vector<std::string> wrapItemName(std::string name, int limit);
