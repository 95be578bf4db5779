// The address lists "地址列表": the five small tables that addresses are composed of, side by side: courts
// (屋苑), the buildings (大廈) of the court chosen, blocks (座), and the floors (樓) and rooms (室) as
// palettes of names. With the action panel shown the list keeps the table of the level last pressed:
// entries are added, changed and deleted through the code dialogs, imported from a workbook and printed.
// With it hidden the list is the address picker of the customer and supplier forms: a click copies an
// entry into the field of its level, and "完成" closes it with OK for the opener to read the five fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/ui/toolkit.h"

class WWWconnection;

class TAddressListForm : public TForm {
  public:
    explicit TAddressListForm(TForm* owner);

    WWWconnection* connection = nullptr;
    // The level the actions work on: one of the five grids.
    TStringGrid* activeLevel = nullptr;

    TPanel actionPanel;
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton importButton;
    TButton printButton;
    TButton helpButton;
    TButton closeButton;
    TPanel fieldPanel;
    TLabel courtLabel;
    TEdit court;
    TLabel buildingLabel;
    TEdit building;
    TLabel blockLabel;
    TEdit block;
    TLabel floorLabel;
    TEdit floor;
    TLabel roomLabel;
    TEdit room;
    TPanel namePanel;   // shown while picking
    TButton XiButton2;  // "設定"
    TButton XiButton1;  // "清除"
    TButton XiButton3;  // "完成"
    // The grids at the right edge are made from the edge inwards, as their alignment places them.
    TStringGrid grid0;  // courts: oid, name; row 1 is "沒指定"
    TStringGrid grid1;  // the buildings of the court chosen: oid, name
    TStringGrid grid4;  // rooms: names three to a row
    TStringGrid grid3;  // floors: names five to a row
    TStringGrid grid2;  // blocks: oid, name
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction printAction;
    TAction closeAction;
    TAction helpAction;
    TOpenDialog OpenDialog1;

    // Loads the five levels; the court level is the active one.
    void FormShow();
    void FormResize();
    // The table of the active level into its grid.
    void loadLevel();
    // The pressed grid becomes the active level, painted yellow.
    void gridMouseDown(TStringGrid& grid);
    // A court clicked: its buildings.
    void grid0Click();
    void gridSelectCell(TStringGrid& grid, int col, int row);
    void gridDrawCell(TStringGrid& grid, TCanvas& canvas, int col, int row, const TRect& rect);
    void XiButton1Click();
    void XiButton2Click();
    void XiButton3Click();
    void insertActionExecute();
    void updateActionExecute();
    void deleteActionExecute();
    // Adds the codes and names of a workbook's first sheet to the active level (from row 2: code in
    // column A, name in B).
    void importButtonClick();
    void printActionExecute();
    void closeActionExecute();
    void helpActionExecute();

  private:
    void placeActionPanel();
    void placeFieldPanel();
    void setUpGrids();
    // Which of the five the grid is: 0 courts to 4 rooms.
    int levelOf(const TStringGrid* grid) const;
    TStringGrid& levelGrid(int level);
    bool picking() const { return !actionPanel.visible(); }
    // The entry the active level has selected: its text, and its oid (floors and rooms by their name
    // on the server); false after "沒有選擇資料." when none is selected.
    bool selectedEntry(std::string& text, int32_t& oid);
    // The oid of the floor or room of that name on the server; 0 when none has it.
    int32_t oidByName(int level, const std::string& name);
    // The oid of the court of the court grid's row; 0 for "沒指定" or a row that is not there.
    int32_t courtOid(int row) const;
    // Fills the building dialog's courts from the court grid, "沒指定" first.
    void fillCourts(TComboBox& courts) const;
    // Sends a new entry of the active level (a building of the court given); the status.
    int32_t insertEntry(const char* name, const char* id, int32_t court);

    bool loading = false;  // the grids are being filled
};

// The address picker: the address lists with court, building, block and floor preset with the four
// lines; true when "完成" closed it, with the court, building, block, floor and room it shows.
bool pickAddress(TForm& owner, WWWconnection& connection, const std::array<std::string, 4>& lines,
                 std::array<std::string, 5>& picked);
