// The palette code lists: tables of a code and a name (colours, brands, washing instructions,
// accessories, garment remarks, pick-up times, surnames). With the action panel shown the list keeps its
// table: records are added, changed and deleted through the table's edit dialog, imported from a
// workbook and printed, and the column widths are kept by the counter. With the action panel hidden the
// list is a chooser: the names stand ten to a row as a palette under a name box, every cell clicked is
// added to the box, and "完成" closes the list with OK for the opener to read the box. The pick-up time
// list keeps its rows instead: the first row the user moves to closes it with OK and the opener reads
// that row's time in column 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/shell/record_list_form.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
class TCodeNameForm;

// A table's records on the wire: name, code, version.
struct TCodeRecordCodec {
    void (*pack)(WWWconnection& con, const char* name, const char* id, int8_t version);
    bool (*unpack)(WWWconnection& con, std::string& name, std::string& id, int8_t& version);
};

// How the palette's rows share the grid's height: rows of fullRowHeight from fullRows rows on, else the
// grid's height less margin divided among the rows.
struct TPaletteSizing {
    int fullRows;
    int fullRowHeight;
    int margin;
};

// What sets one list apart from the others.
struct TPaletteListKind {
    const char* table;
    const char* caption;
    const char* codeHeader;
    const char* nameHeader;
    int8_t gridType;  // of its column widths in the counter's database
    TCodeRecordCodec codec;
    std::unique_ptr<TCodeNameForm> (*createDialog)(TForm* owner);
    bool palette;  // chooses from a palette (all but the pick-up times)
    TPaletteSizing sizing;
};

class TPaletteListForm : public TRecordListForm {
  public:
    TPaletteListForm(TForm* owner, const TPaletteListKind& kind);

    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton importButton;
    TButton printButton;
    TButton helpButton;
    TButton closeButton;
    TPanel namePanel;
    TLabel Label2;
    TEdit chinese;      // the name composed; upper case
    TButton XiButton1;  // "清除"
    TButton XiButton2;  // "完成"
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction printAction;
    TAction helpAction;
    TAction closeAction;
    TOpenDialog OpenDialog1;

    void FormShow();
    void FormResize();
    // The whole table: oid, code and name a row; or, choosing from the palette, the names ten a row.
    void loadList() override;
    // The change, only while its action is enabled.
    void updateActionExecute();
    void printActionExecute();
    void helpActionExecute();
    // Keeps the column widths when the list was kept, and closes.
    void closeActionExecute();
    // Adds the codes and names of a workbook's first sheet (from row 2: code in column A, name in B).
    void importButtonClick();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    // A palette cell moved to adds its name to the name box.
    virtual void gridSelectCell(int col, int row, bool& canSelect);
    void XiButton1Click();
    void XiButton2Click();

  protected:
    void insertRecord() override;
    // Changes the record of the row once, the list again when the server took it; nothing when the record
    // cannot be read.
    void updateRecord(int row) override;
    std::string deleteQuestion(int row) override;
    std::string deleteRefusal(int row) override;
    // Chooses from the palette now.
    bool picking() const { return kind.palette && !actionPanel.visible(); }
    // The palette's columns and rows fill the grid.
    void sizePalette();

    const TPaletteListKind& kind;
    bool loading = false;  // the grid is being filled
};

class TProductColorListForm : public TPaletteListForm {
  public:
    explicit TProductColorListForm(TForm* owner);
};

class TProductBrandListForm : public TPaletteListForm {
  public:
    explicit TProductBrandListForm(TForm* owner);
};

class TProductInstructionListForm : public TPaletteListForm {
  public:
    explicit TProductInstructionListForm(TForm* owner);
};

class TProductPartListForm : public TPaletteListForm {
  public:
    explicit TProductPartListForm(TForm* owner);
};

class TProductRemarkListForm : public TPaletteListForm {
  public:
    explicit TProductRemarkListForm(TForm* owner);
};

// "取衣時間列表": pick-up times, never a palette.
class TTakeTimeListForm : public TPaletteListForm {
  public:
    explicit TTakeTimeListForm(TForm* owner);

    // While it chooses: moving to a row with a time closes the list with OK.
    void gridSelectCell(int col, int row, bool& canSelect) override;
};

// "姓氏列表": surnames, composed on the palette into a name; a title button adds "先生", "小姐" or "太太"
// and closes the list with OK.
class TSurnameListForm : public TPaletteListForm {
  public:
    explicit TSurnameListForm(TForm* owner);

    TButton XiButton3;  // "先生"
    TButton XiButton4;  // "小姐"
    TButton XiButton5;  // "太太"

    void XiButton3Click(TButton& title);
};
