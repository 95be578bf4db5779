// The A4 receipt layout form ("單據設定"): the texts, positions, fonts and colours, picture, item table and
// page of one `ReceiptSetup` layout, held in its controls. A new form holds the design defaults, which are
// every new installation's first layout; formToRecord fills a record from the controls. It is made without
// a display, a connection or a printer.
//
// The same form is the editor of the chain's layouts on the server (shown, with a connection: list, load,
// add, change, rename, delete, with a live sample) and, never shown, the drawing surface of an order's or
// a return's A4 pages: the printing applies the branch's layout with recordToForm, draws the document
// with drawDocument, adds its totals under the table (tableBottom, tableRight) and prints.
#pragma once

#include <cstdint>
#include <string>

#include "client/printing/layout_page.h"
#include "engine/core/quelm_database.h"
#include "platform/print/grid_print.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"
#include "tables/print_layout.h"

class WWWconnection;
struct ReceiptLayoutDesign;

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
    TCheckBox background;  // labels and rulings printed; off for pre-printed stationery

    // The editor's own controls: the layouts of the server, the font buttons, the picture, the sample.
    TLabel categoryLabel;
    TComboBox category;  // the layouts' names, in the server's order
    TButton insertCategory;
    TButton updateCategory;
    TButton deleteCategory;
    TButton chineseFont;
    TButton englishFont;
    TButton addressFont;
    TButton footFont;
    TButton titleFont;
    TButton remarkFont;
    TButton tableFont;
    TButton imageButton;
    TButton deleteImageButton;
    TButton refresh;
    TButton zoomIn;
    TButton zoomOut;
    TButton printButton;
    TButton cCancel;
    TButton helpButton;
    TActionList ActionList1;
    TAction updateAction;
    TAction zoomInAction;
    TAction zoomOutAction;
    TAction printAction;
    TAction exitAction;
    TAction helpAction;
    TPreview GmPreview1;
    TGridPrint GmGridPrint1;
    TFontDialog FontDialog1;
    TOpenDialog OpenPictureDialog1;

    // The caller's connection; the editor's requests go through it.
    WWWconnection* connection = nullptr;
    // The oids of the layouts, index-aligned with the items of `category`.
    dbArray<int> layoutOids;
    // The `id` and `version` of the layout last shown: empty and 0 before any.
    std::string layoutId;
    int8_t layoutVersion = 0;
    // The right edge of the item table (mm) and the bottom of its last row on the page drawn last
    // (hundredths of a millimetre).
    int tableRight = 0;
    int tableBottom = 0;

    // Fills every field of the record from the controls but `name` and `oid`, which are the caller's. The
    // record's texts live in the form's pool, as long as the form. A position or size that is not a number
    // throws EConvertError, and the record is then incomplete.
    void formToRecord(ReceiptSetup& record);
    // Shows a layout in the controls and makes the preview's page its page. A font field that does not
    // hold one font record leaves the control's font as it was.
    void recordToForm(const ReceiptSetup& record);

    // Lays a document out on as many pages as its lines need: the source grid's header is row 0 and its
    // lines rows 1 on, columns 1 to 5 fill the table (and column 7 the return column "退貨"). A position
    // that is not a number throws EConvertError.
    void drawDocument(TStringGrid& source, const std::string& customer, const std::string& date,
                      const std::string& number, bool isReturn);
    // Draws the editor's sample page from the controls.
    void refreshClick();
    // Paints a cell of the item table; the box is in hundredths of a millimetre.
    void GmGridPrint1DrawCell(int col, int row, TCanvas& canvas, const TRectHundredths& cell);
    // Prints every page on A4 sheets, at the layout's millimetre positions, on the system's current printer.
    void print();

    void FormShow();
    void categoryChange();
    void insertCategoryClick();
    void updateCategoryClick();
    void deleteCategoryClick();
    void chineseFontClick();
    void englishFontClick();
    void addressFontClick();
    void footFontClick();
    void titleFontClick();
    void remarkFontClick();
    void tableFontClick();
    void imageButtonClick();
    void deleteImageButtonClick();
    void updateActionExecute();
    void zoomInActionExecute();
    void zoomOutActionExecute();
    void printActionExecute();
    void exitActionExecute();
    void helpActionExecute();

  private:
    // The printed elements with their positions, the item table, the page and the picture; then the
    // editor's own controls.
    void placeElements();
    void placeEditor();
    // Shows a design in the controls: texts, fonts, positions, the item table's columns, the page.
    void showDesign(const ReceiptLayoutDesign& design);
    // The handlers of the controls and the actions of the buttons.
    void connectControls();
    // A click on a check box redraws the sample.
    void checkBoxClick();
    // The sample page's zoom, its item table and the page of the controls.
    void preparePreview();
    // The picture, company names, address, foot, remark, title, item table and the heads of one page.
    void drawPageElements(const std::string& customer, const std::string& date, const std::string& number);
    // Lines of a memo from a top position, 4 mm apart, or 3 mm in a font of 8 points.
    void drawLines(const TMemo& memo, int left, int top);
    // The text with its right end at tableRight.
    void textToTableRight(TCanvas& canvas, int top, const std::string& text);
    void setPage();
    // tableRight from the widths of the columns and the table's left edge.
    void computeTableRight(int left);
    void editFont(TControl& control);
    void loadLayout(int index);

    quelmBuffer texts;
    bool showingLayout = false;
};
