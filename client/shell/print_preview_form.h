// The one preview window of the counter program. A form that prints creates it, writes up to three title
// lines, puts a string grid onto the pages as a table (or draws its own controls, or draws on the preview
// freely) and shows it modally. From the preview the user pages, zooms, chooses printer, page range and
// paper, prints, and exports the grid to an Excel, CSV, HTML or DOC file. The paper chosen is kept in the
// local database. The same form reads an Excel sheet into its hidden work grid for imports.
#pragma once

#include "platform/print/grid_print.h"
#include "platform/print/preview.h"
#include "platform/ui/toolkit.h"

#include <string>

class TPrintPreviewForm : public TForm {
  public:
    explicit TPrintPreviewForm(TForm* owner);

    TPanel topPanel;
    TButton uFirst, uPrevious, uNext, uLast;
    TButton zoomIn, zoomOut;
    TButton printCurrentButton;
    TLabel Label1;
    TComboBox printer;
    TLabel Label2;
    TEdit fromPage;
    TLabel Label3;
    TEdit toPage;
    TLabel Label4;
    TComboBox pageSize;
    TLabel Label5;
    TEdit pageHeight;
    TLabel Label6;
    TLabel Label7;
    TEdit pageWidth;
    TLabel Label8;
    TPanel rightPanel;
    TButton printButton, exportButton, Button1;
    TActionList ActionList1;
    TAction NoAction;
    TStatusBar StatusBar1;
    TPreview GmPreview1;
    TGridPrint GmGridPrint1;
    TStringGrid eGrid;
    TSaveDialog SaveDialog2;
    TOpenDialog OpenDialog1;

    // Columns 0 to lastTextColumn are text columns (left-aligned, exported as text), the later ones
    // numbers; -1: every column is text.
    int lastTextColumn = -1;
    // Cell borders print black (otherwise white, that is not seen).
    bool gridLines = false;
    // Even-numbered grid rows print on light grey.
    bool banding = false;
    // setTitles maximises the window.
    bool maximizeOnTitles = true;
    // The grid last put onto the pages (not owned); export needs one.
    TStringGrid* sourceGrid = nullptr;

    void setTitles(const std::string& title, const std::string& subtitle, const std::string& thirdLine);
    void addGrid(int left, int top, TStringGrid& grid, int textColumns);
    // Draws the controls of a form or panel at their places on the current page, offset by (left, top):
    // the container's child controls, or with byOwnership every control of the form.
    void drawControls(TWinControl& container, int left, int top, bool byOwnership);
    // Prints every page without showing the form.
    void printAll();
    // Lets the user pick a workbook and reads columnCount columns of its first sheet into eGrid, from
    // row 1 up to the first row whose column A is empty.
    void importExcelSheet(int columnCount);

    void zoomInClick();
    void zoomOutClick();
    void uFirstClick();
    void uPreviousClick();
    void uNextClick();
    void uLastClick();
    void printButtonClick();
    void printCurrentButtonClick();
    void exportButtonClick();
    void fromPageKeyPress(char& key);
    void pageSizeChange();
    void pageHeightKeyPress(char& key);
    void FormShow();
    void FormClose();
    void NoActionExecute();
    void GmGridPrint1DrawCell(int col, int row, TGridCellStyle& cell);
    void GmGridPrint1GridNewPage(double& top);

    const std::string& titleText(int line) const { return titles[line]; }

  private:
    // The paper's height and width into their edits, as the page is laid out.
    void showPaperSize();
    void enableNavigation();
    void showPageNumber();
    void drawControl(TControl& control, int left, int top);
    void drawMemo(TMemo& memo, int x0, int y0);
    void drawCheckList(TCheckListBox& box, int x0, int y0);
    std::string titles[3];
};
