// The palette code lists: tables of a code and a name (colours, brands, washing instructions,
// accessories, garment remarks, pick-up times). With the action panel shown the list keeps its table:
// records are added, changed and deleted through the table's edit dialog and the column widths are kept
// by the counter. The pick-up time list is also a chooser: with the action panel hidden, the first row the
// user moves to closes it with OK and the opener reads that row's time in column 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/toolkit.h"

class WWWconnection;
class TCodeNameForm;

// A table's records on the wire: name, code, version.
struct TCodeRecordCodec {
    void (*pack)(WWWconnection& con, const char* name, const char* id, int8_t version);
    bool (*unpack)(WWWconnection& con, std::string& name, std::string& id, int8_t& version);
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
};

class TPaletteListForm : public TForm {
  public:
    TPaletteListForm(TForm* owner, const TPaletteListKind& kind);

    WWWconnection* connection = nullptr;

    TPanel actionPanel;
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton helpButton;
    TButton closeButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction helpAction;
    TAction closeAction;

    void FormShow();
    // The whole table: oid, code and name a row.
    void loadList();
    void insertActionExecute();
    void updateActionExecute();
    void deleteActionExecute();
    void helpActionExecute();
    // Keeps the column widths when the list was kept, and closes.
    void closeActionExecute();
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  protected:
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

// "取衣時間列表": pick-up times.
class TTakeTimeListForm : public TPaletteListForm {
  public:
    explicit TTakeTimeListForm(TForm* owner);

    // While it chooses: moving to a row with a time closes the list with OK.
    void gridSelectCell(int col, int row, bool& canSelect);
};
