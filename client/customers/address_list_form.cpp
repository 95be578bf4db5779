/*
 * Shows and edits the parts of addresses on five levels, with one grid to a level. activeLevel
 * points to the grid in use, and loading, adding, changing, deleting, importing and printing all
 * work on it, with levelOf giving the index into the level tables. Courts, buildings and blocks
 * are lists of oid and name; floors and rooms are palettes of bare names, so their oids are asked
 * from the server by name. Selecting a cell also fills the matching address field, and pickAddress
 * uses the form to hand those fields to a caller. The connection must be set before the form is
 * shown, since showing it loads the levels.
 */
#include "client/customers/address_list_form.h"

#include <algorithm>
#include <vector>

#include "client/codes/code_name_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/customers.h"

namespace {

// The five levels: their tables, and for the palettes the names to a row (0: a list of oid and name).
constexpr const char* levelTables[5] = {"AddressCourt", "AddressBuilding", "AddressBlock", "AddressFloor",
                                        "AddressRoom"};
constexpr int paletteColumns[5] = {0, 0, 0, 5, 3};
// The requests that find a floor or a room by its name.
constexpr const char* byNameRequests[5] = {nullptr, nullptr, nullptr, "AddressFloorID", "AddressRoomID"};

constexpr int courts = 0;
constexpr int buildings = 1;

bool isPalette(int level) { return paletteColumns[level] > 0; }

// Runs while the grids are filled: a cell chosen then is no user's choice.
struct TLoading {
    explicit TLoading(bool& flag) : flag(flag) { flag = true; }
    // Clears the flag on each way out of the scope, exceptions included. It sets false and does
    // not restore the former value, so these guards must not be nested on one flag.
    ~TLoading() { flag = false; }
    bool& flag;
};

}  // namespace

TAddressListForm::TAddressListForm(TForm* owner)
    : TForm(owner), actionPanel(*this), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), importButton(actionPanel), printButton(actionPanel), helpButton(actionPanel),
      closeButton(actionPanel), fieldPanel(*this), courtLabel(fieldPanel), court(fieldPanel),
      buildingLabel(fieldPanel), building(fieldPanel), blockLabel(fieldPanel), block(fieldPanel),
      floorLabel(fieldPanel), floor(fieldPanel), roomLabel(fieldPanel), room(fieldPanel), namePanel(static_cast<TWinControl&>(fieldPanel)),
      XiButton2(namePanel), XiButton1(namePanel), XiButton3(namePanel), grid0(*this), grid1(*this), grid4(*this),
      grid3(*this), grid2(*this), ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1),
      deleteAction(ActionList1), printAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1)
{
    setCaption("地址列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);
    placeActionPanel();
    placeFieldPanel();
    setUpGrids();
    // The list opens on the court level's rows.
    setActiveControl(&grid0);
    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";
    OpenDialog1.defaultExt = "xlsx";
    // Loading waits until the form is shown, because the caller sets the connection after
    // construction.
    OnShow = [this] { FormShow(); };
    OnResize = [this] { FormResize(); };
}

// A row of buttons, each running its action.
void TAddressListForm::placeActionPanel()
{
    actionPanel.setAlign(alTop);
    actionPanel.setHeight(66);
    placeButtonGrid({.left = 1, .top = 1, .columns = 7, .columnStep = 91, .rowStep = 64, .width = 90, .height = 63},
                    {{insertButton},
                     {updateButton},
                     {deleteButton},
                     {importButton, "匯入"},
                     {printButton},
                     {helpButton},
                     {closeButton}});
    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TAddressListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TAddressListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TAddressListForm::deleteActionExecute, &deleteButton},
        {printAction, "列印 F11", vkF11, &TAddressListForm::printActionExecute, &printButton},
        {helpAction, "說明 F1", vkF1, &TAddressListForm::helpActionExecute, &helpButton},
        {closeAction, "關閉 Esc", vkEscape, &TAddressListForm::closeActionExecute, &closeButton},
    });
    // Import has no action and no key, so its button gets a caption and a handler of its own.
    setHandlers(*this, {{importButton.OnClick, &TAddressListForm::importButtonClick}});
}

// The parts of an address to search by, and the buttons that set up a palette level.
void TAddressListForm::placeFieldPanel()
{
    fieldPanel.setAlign(alTop);
    fieldPanel.setHeight(42);
    const struct {
        TLabel& label;
        const char* caption;
        int labelWidth;
        TEdit& field;
        int fieldWidth;
    } fields[] = {
        {courtLabel, "屋苑:", 44, court, 150}, {buildingLabel, "大廈:", 44, building, 150},
        {blockLabel, "座:", 28, block, 60},    {floorLabel, "樓:", 28, floor, 60},
        {roomLabel, "室:", 28, room, 60},
    };
    // Runs along the row: the first label starts at 8 and is 44 wide, its field starts at 54 and
    // is 150 wide, and the next label starts at 216.
    int left = 8;
    for (const auto& f : fields) {
        f.label.setBounds(left, 11, f.labelWidth, 22);
        f.label.setCaption(f.caption);
        left += f.labelWidth + 2;
        f.field.setBounds(left, 8, f.fieldWidth, 26);
        f.field.setCharCase(ecUpperCase);
        left += f.fieldWidth + 12;
    }
    // The loop leaves left at 730, just behind the room field. The panel stays hidden until
    // FormShow asks whether an address is being picked.
    namePanel.setBounds(left, 3, 3 * 84 + 4, 36);
    namePanel.setVisible(false);
    placeControls({
        {XiButton2, 2, 2, 80, 32, "設定"},
        {XiButton1, 86, 2, 80, 32, "清除"},
        {XiButton3, 170, 2, 80, 32, "完成"},
    });
    setHandlers(*this, {
        {XiButton1.OnClick, &TAddressListForm::XiButton1Click},
        {XiButton2.OnClick, &TAddressListForm::XiButton2Click},
        {XiButton3.OnClick, &TAddressListForm::XiButton3Click},
    });
}

// Courts on the left, then the buildings taking the width the others leave, blocks, floors and rooms.
void TAddressListForm::setUpGrids()
{
    grid0.setAlign(alLeft);
    grid0.setWidth(258);
    grid4.setAlign(alRight);
    grid4.setWidth(176);
    grid3.setAlign(alRight);
    grid3.setWidth(276);
    grid2.setAlign(alRight);
    grid2.setWidth(78);
    grid1.setAlign(alClient);
    const struct {
        TStringGrid& grid;
        std::vector<TGridColumn> columns;
    } grids[] = {
        {grid0, {{"ID", 1}, {"屋苑", 230}}},
        {grid1, {{"ID", 1}, {"大廈", 200}}},
        {grid2, {{"ID", 1}, {"座", 50}}},
        {grid3, {{"樓", 50}, {"樓", 50}, {"樓", 50}, {"樓", 50}, {"樓", 50}}},
        {grid4, {{"室", 50}, {"室", 50}, {"室", 50}}},
    };
    for (const auto& g : grids) {
        TStringGrid& grid = g.grid;
        int level = levelOf(&grid);
        grid.setColCount(int(g.columns.size()));
        grid.setRowCount(1);
        grid.setFixedCols(0);
        grid.setFixedRows(0);
        grid.setDefaultRowHeight(28);
        int options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;
        // A palette entry is a single cell, so only the list levels select whole rows.
        if (!isPalette(level)) {
            options |= goRowSelect;
            grid.setStretchCol(int(g.columns.size()) - 1);  // the names take the grid's width
        }
        grid.setOptions(options);
        setGridColumns(grid, g.columns);
        grid.setColor(level == courts ? clYellow : clWhite);
        // The handlers capture the grid itself, a member of the form, and not the local table
        // entry, which is gone when this method returns.
        grid.OnMouseDown = [this, &grid](TMouseButton, TShiftState, int, int) { gridMouseDown(grid); };
        grid.OnSelectCell = [this, &grid](int col, int row, bool&) { gridSelectCell(grid, col, row); };
        grid.OnDrawCell = [this, &grid](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState) {
            gridDrawCell(grid, canvas, col, row, rect);
        };
        // Runs on activeLevel, which the mouse press of the double click has just set to this
        // grid.
        grid.OnDblClick = [this] { updateActionExecute(); };
    }
    grid0.OnClick = [this] { grid0Click(); };
}

// The index returned is the one shared by levelTables, paletteColumns and byNameRequests; -1 means
// a grid that is none of the five.
int TAddressListForm::levelOf(const TStringGrid* grid) const
{
    const TStringGrid* levels[5] = {&grid0, &grid1, &grid2, &grid3, &grid4};
    for (int level = 0; level < 5; ++level)
        if (levels[level] == grid)
            return level;
    return -1;
}

// The reverse of levelOf; level must be from 0 to 4.
TStringGrid& TAddressListForm::levelGrid(int level)
{
    TStringGrid* levels[5] = {&grid0, &grid1, &grid2, &grid3, &grid4};
    return *levels[level];
}

void TAddressListForm::FormShow()
{
    namePanel.setVisible(picking());
    // Courts have to load first, because the request for buildings reads the court selected in
    // grid0. loadLevel works on activeLevel, so that is moved from grid to grid.
    for (int level = 0; level < 5; ++level) {
        activeLevel = &levelGrid(level);
        loadLevel();
    }
    // The court level is the one shown in yellow.
    activeLevel = &grid0;
    FormResize();
}

// The name column takes the building grid's width less 30, and never less than 0 when the form is
// very narrow.
void TAddressListForm::FormResize() { grid1.setColWidth(1, std::max(grid1.width() - 30, 0)); }

// Refills the active level's grid from the server. When the request fails or brings nothing, a
// list keeps its titles alone, courts still get their "沒指定" row, and a palette gets one row of
// empty cells.
void TAddressListForm::loadLevel()
{
    if (activeLevel == nullptr)
        return;
    TStringGrid& grid = *activeLevel;
    int level = levelOf(&grid);
    // Changing rows and selection below can raise OnSelectCell. With the flag set gridSelectCell
    // ignores it, so the texts pickAddress put into the address fields survive the loading.
    TLoading during(loading);
    connection->appendString(levelTables[level]);
    // The buildings of the court chosen; all of them for "沒指定".
    if (level == buildings)
        connection->appendInt4(courtOid(grid0.selection().top));
    // An answer is awaited only if the request went out; otherwise the count is 0 and the grid is
    // emptied.
    bool received = connection->sendCommand(listCommand) && connection->receiveMessage();
    int32_t count = received ? connection->readInt4() : 0;
    // The titles are released before the grid shrinks to one row, so the fixed row is never the
    // whole grid; they are fixed again at the end.
    grid.setFixedRows(0);
    grid.setRowCount(1);
    std::vector<std::pair<int32_t, std::string>> entries;
    for (int32_t n = 0; n < count; ++n) {
        int32_t oid = connection->readInt4();
        connection->readString();  // the code, not shown
        std::string name = connection->readString();
        // An entry cut short is dropped and reading stops; those already read whole are shown.
        if (connection->readFailed())
            break;
        entries.emplace_back(oid, name);
    }
    if (int columns = paletteColumns[level]; columns > 0) {
        // The names left to right, a row at a time; one row even without names.
        int rows = std::max(int(entries.size() + size_t(columns) - 1) / columns, 1);
        // Seven floor names at five to a row need (7 + 4) / 5 = 2 rows. Cell 6 falls into column 1
        // of row 2, and the three cells left over are written as empty, which selectedEntry takes
        // for no entry.
        grid.setRowCount(1 + rows);
        for (int cell = 0; cell < rows * columns; ++cell)
            grid.setCell(cell % columns, 1 + cell / columns,
                         size_t(cell) < entries.size() ? entries[size_t(cell)].second : "");
    } else {
        // The added entry has oid 0, so courtOid gives 0 for it and the buildings are asked for
        // without a court.
        if (level == courts)
            entries.insert(entries.begin(), {0, "沒指定"});
        grid.setRowCount(1 + int(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            grid.setCell(0, int(i) + 1, std::to_string(entries[i].first));
            grid.setCell(1, int(i) + 1, entries[i].second);
        }
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        if (grid.selection().top < 1)
            grid.setRow(1);
    }
}

// The grid pressed becomes the one the buttons work on, and its yellow tells the user which that
// is.
void TAddressListForm::gridMouseDown(TStringGrid& grid)
{
    activeLevel = &grid;
    for (int level = 0; level < 5; ++level)
        levelGrid(level).setColor(&levelGrid(level) == &grid ? clYellow : clWhite);
}

void TAddressListForm::grid0Click()
{
    if (grid0.row() < 1)
        return;
    // loadLevel refills whatever activeLevel points to, so the buildings are made active for the
    // call and the courts put back afterwards. The buttons thus keep working on the court level.
    activeLevel = &grid1;
    loadLevel();
    activeLevel = &grid0;
}

// Copies the chosen entry into the address field of its level. A list gives the name in column 1
// whichever column was chosen; a palette gives the chosen cell itself, so an empty one clears the
// field.
void TAddressListForm::gridSelectCell(TStringGrid& grid, int col, int row)
{
    // Only a data row is an entry: a level without entries shows its titles alone.
    if (loading || row < 1)
        return;
    switch (levelOf(&grid)) {
    case 0:
        court.setText(grid.cell(1, row));
        break;
    case 1:
        building.setText(grid.cell(1, row));
        break;
    case 2:
        block.setText(grid.cell(1, row));
        break;
    case 3:
        floor.setText(grid.cell(col, row));
        break;
    case 4:
        room.setText(grid.cell(col, row));
        break;
    }
}

// Paints the whole cell. Unless an address is being picked, the titles take the fixed colour and
// the chosen entry is highlighted: one cell in a palette, the full row in a list. While picking,
// the brush keeps the colour the canvas came with and no entry is marked.
void TAddressListForm::gridDrawCell(TStringGrid& grid, TCanvas& canvas, int col, int row, const TRect& rect)
{
    canvas.font.color = clBlack;
    if (!picking()) {
        TGridRect selected = grid.selection();
        bool chosen = isPalette(levelOf(&grid)) ? col == grid.col() && row == grid.row()
                                                : row >= selected.top && row <= selected.bottom;
        if (row == 0) {
            canvas.brush.color = grid.fixedColor();
        } else if (chosen) {
            canvas.brush.color = clHighlight;
            canvas.font.color = clWhite;
        } else {
            canvas.brush.color = grid.color();
        }
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    // Centres the text in height: in a cell 28 high a text 16 high starts (28 - 16) / 2 = 6 below
    // the top.
    canvas.textOut(rect.left + 1, rect.top + (rect.bottom - rect.top - canvas.textHeight(text)) / 2, text);
}

// Empties the address fields only; the grids keep their selections.
void TAddressListForm::XiButton1Click()
{
    for (TEdit* field : {&court, &building, &block, &floor, &room})
        field->setText("");
}

// pickAddress opens the form with the action panel hidden, so the first press shows it and the
// next hides it again.
void TAddressListForm::XiButton2Click() { actionPanel.setVisible(!actionPanel.visible()); }

// Closing with mrOk is what makes pickAddress hand back the fields as they stand.
void TAddressListForm::XiButton3Click() { setModalResult(mrOk); }

// Gives 0, meaning no court, for the title row, for a row outside the grid and for a cell that is
// not a number.
int32_t TAddressListForm::courtOid(int row) const
{
    if (row < 1 || row >= grid0.rowCount())
        return 0;
    try {
        return textToInt(grid0.cell(0, row));
    } catch (const EConvertError&) {
        return 0;
    }
}

// Item n of the list is row n + 1 of the grid, so item 0 is "沒指定". Callers add or take away 1 to
// go between the two, and the order must stay the same in both.
void TAddressListForm::fillCourts(TComboBox& courtList) const
{
    courtList.clearItems();
    for (int row = 1; row < grid0.rowCount(); ++row)
        courtList.addItem(grid0.cell(1, row));
}

// Only for floors and rooms, the levels with an entry in byNameRequests. The oid comes back as
// text; 0 stands for a name not found, a failed request or an answer that is not a number.
int32_t TAddressListForm::oidByName(int level, const std::string& name)
{
    connection->appendString(byNameRequests[level]);
    connection->appendString(name.c_str());
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return 0;
    std::string oid = connection->readString();
    try {
        return connection->readFailed() ? 0 : textToInt(oid);
    } catch (const EConvertError&) {
        return 0;
    }
}

// Gives the name and oid of the selection in the active level, which must not be null. A palette
// holds no oids, so oid stays 0 there and the caller asks for it with oidByName. With nothing
// selected the user is told here, and the caller only has to return.
bool TAddressListForm::selectedEntry(std::string& text, int32_t& oid)
{
    TStringGrid& grid = *activeLevel;
    int level = levelOf(&grid);
    int row = isPalette(level) ? grid.row() : grid.selection().top;
    // An empty cell of a palette holds no entry.
    if (row < 1 || (isPalette(level) && grid.cell(grid.col(), row).empty())) {
        showMessageBox("沒有選擇資料.", this);
        return false;
    }
    text = isPalette(level) ? grid.cell(grid.col(), row) : grid.cell(1, row);
    oid = 0;
    if (!isPalette(level)) {
        try {
            oid = textToInt(grid.cell(0, row));
        } catch (const EConvertError&) {
        }
    }
    return true;
}

// Stores one entry in the active level's table. Only a building carries a court; the other levels
// all travel as an AddressCourt record, told apart by the table name sent first, and ignore
// courtOfBuilding. Callers take a status below -1 as a refusal.
int32_t TAddressListForm::insertEntry(const char* name, const char* id, int32_t courtOfBuilding)
{
    int level = levelOf(activeLevel);
    connection->appendString(levelTables[level]);
    if (level == buildings) {
        AddressBuilding record{};
        record.name = name;
        record.id = id;
        record.court = dbReference<AddressCourt>(oid_t(courtOfBuilding));
        record.pack(*connection);
    } else {
        AddressCourt record{};
        record.name = name;
        record.id = id;
        record.pack(*connection);
    }
    connection->sendCommand(insertCommand);
    connection->receiveMessage();
    return connection->readInt4();
}

void TAddressListForm::insertActionExecute()
{
    if (picking() || activeLevel == nullptr)
        return;
    int level = levelOf(activeLevel);
    if (level == buildings) {
        TAddressForm dialog(this);
        fillCourts(dialog.court);
        // Proposes the court selected in the grid: row 3 is item 2. With the selection on the
        // titles, 0 - 1 is raised to 0, the "沒指定" item.
        dialog.court.setItemIndex(std::max(grid0.selection().top - 1, 0));
        // The dialog outlives a refusal, so it opens again with what was typed until the entry is
        // stored or the user cancels.
        while (dialog.showModal() == mrOk) {
            const char* name;
            const char* id;
            dialog.formToRecord(name, id);
            if (insertEntry(name, id, courtOid(dialog.court.itemIndex() + 1)) >= -1) {
                loadLevel();
                return;
            }
            showMessageBox("無法加入.", this);
        }
        return;
    }
    TSurnameForm dialog(this);
    while (dialog.showModal() == mrOk) {
        const char* name;
        const char* id;
        dialog.formToRecord(name, id);
        // Floors and rooms are found by their names: a name is taken once.
        bool taken = isPalette(level) && oidByName(level, name) != 0;
        // A taken name is not sent at all; the user gets the same message as for a refusal and can
        // type another.
        if (!taken && insertEntry(name, id, 0) >= -1) {
            loadLevel();
            return;
        }
        showMessageBox("無法加入.", this);
    }
}

// Fetches the selected entry's record, shows it and sends it back with the version it was read
// with, which lets the server answer statusOtherVersion when someone else has changed it
// meanwhile. On success only the one cell is rewritten, without loading the level again.
void TAddressListForm::updateActionExecute()
{
    // A double click calls this method directly and not through the action, so the action's
    // enabled state is tested here.
    if (picking() || !updateAction.enabled() || activeLevel == nullptr)
        return;
    TStringGrid& grid = *activeLevel;
    int level = levelOf(&grid);
    std::string text;
    int32_t oid = 0;
    if (!selectedEntry(text, oid))
        return;
    // Row and column are noted before the dialog opens, so that showStatus writes the new name
    // into the cell the entry came from.
    int row = isPalette(level) ? grid.row() : grid.selection().top;
    int col = isPalette(level) ? grid.col() : 1;
    if (isPalette(level))
        oid = oidByName(level, text);
    auto showStatus = [&](int32_t status, const std::string& name) {
        if (status == statusOtherVersion)
            showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
        else if (status == statusDone)
            grid.setCell(col, row, name);
        else
            showMessageBox("不能更改.", this);
    };

    if (level == buildings) {
        if (oid == 0 || requestRecord(*connection, levelTables[level], oid) != statusDone)
            return;
        AddressBuilding record{};
        if (!record.unpack(*connection))
            return;
        TAddressForm dialog(this);
        fillCourts(dialog.court);
        // Stays at 0, the "沒指定" item, when the building has no court or its court is not in the
        // grid.
        int entry = 0;
        for (int courtRow = 1; courtRow < grid0.rowCount(); ++courtRow)
            if (courtOid(courtRow) == int32_t(record.court.getOid()))
                entry = courtRow - 1;
        dialog.court.setItemIndex(entry);
        dialog.recordToForm(record.name, record.id);
        int8_t version = record.version;
        if (dialog.showModal() != mrOk)
            return;
        AddressBuilding changed{};
        dialog.formToRecord(changed.name, changed.id);
        changed.court = dbReference<AddressCourt>(oid_t(courtOid(dialog.court.itemIndex() + 1)));
        // changed starts out empty, so the version read with the record has to be carried over by
        // hand.
        changed.version = version;
        connection->appendString(levelTables[level]);
        connection->appendInt4(oid);
        changed.pack(*connection);
        connection->sendCommand(updateCommand);
        connection->receiveMessage();
        showStatus(connection->readInt4(), changed.name);
        return;
    }

    // Courts, blocks, floors and rooms share this path: their records are all read and written as
    // AddressCourt, and the table name tells the server which is meant.
    if (requestRecord(*connection, levelTables[level], oid) != statusDone)
        return;
    AddressCourt record{};
    if (!record.unpack(*connection))
        return;
    TSurnameForm dialog(this);
    dialog.recordToForm(record.name, record.id);
    int8_t version = record.version;
    if (dialog.showModal() != mrOk)
        return;
    AddressCourt changed{};
    dialog.formToRecord(changed.name, changed.id);
    changed.version = version;
    // A name another floor or room has would make the two one.
    if (isPalette(level)) {
        // An unchanged name finds the entry itself, so holder equals oid and the change goes on; 0
        // means that the name is free.
        int32_t holder = oidByName(level, changed.name);
        if (holder != 0 && holder != oid) {
            showMessageBox("不能更改.", this);
            return;
        }
    }
    connection->appendString(levelTables[level]);
    connection->appendInt4(oid);
    changed.pack(*connection);
    connection->sendCommand(updateCommand);
    connection->receiveMessage();
    showStatus(connection->readInt4(), changed.name);
}

// Deletes the selected entry after a question that names it. The level is loaded again only on
// statusDone, which also closes the gap a removed name leaves in a palette.
void TAddressListForm::deleteActionExecute()
{
    if (picking() || activeLevel == nullptr)
        return;
    int level = levelOf(activeLevel);
    std::string text;
    int32_t oid = 0;
    if (!selectedEntry(text, oid))
        return;
    if (!askYesNo("刪除'" + text + "'嗎?", this, false))
        return;
    // Asked for only after the user has agreed, so a declined deletion sends nothing.
    if (isPalette(level))
        oid = oidByName(level, text);
    connection->appendString(levelTables[level]);
    connection->appendInt4(oid);
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        loadLevel();
    else
        showMessageBox("無法刪除", this);
}

void TAddressListForm::importButtonClick()
{
    if (picking() || activeLevel == nullptr || !OpenDialog1.execute(this))
        return;
    std::string path = OpenDialog1.fileName;
    TKorExcel excel(path);
    // A file that cannot be read would leave an empty workbook in its place.
    if (excel.fileName.empty()) {
        showMessageBox("無法開啟檔案: " + path, this);
        return;
    }
    excel.setVisible(false);
    int level = levelOf(activeLevel);
    // All imported buildings go to the court selected when the import starts, or to none when that
    // is "沒指定".
    int32_t courtOfBuildings = level == buildings ? courtOid(grid0.selection().top) : 0;
    int stored = 0;
    bool refused = false;
    {
        // The block ends the wait cursor before the messages below are shown.
        THourGlass hourGlass;
        // Row 1 holds the titles. An empty row is skipped; an empty code is numbered by the server; a row
        // without a name is refused, as the dialog refuses it, and ends the import; a floor or room whose
        // name is taken is passed over.
        int last = excel.lastRow();
        for (int row = 2; row <= last; ++row) {
            // Column 1 of the sheet is the code and column 2 the name.
            std::string id = excel.getCell(1, row);
            std::string name = excel.getCell(2, row);
            if (id.empty() && name.empty())
                continue;
            if (name.empty()) {
                refused = true;
                break;
            }
            // The server is asked again for each row, so a name stored earlier in the same import
            // is found too and its repeat is passed over.
            if (isPalette(level) && oidByName(level, name) != 0)
                continue;
            // Each row is a request of its own: the rows stored before a refusal stay stored.
            if (insertEntry(name.c_str(), id.c_str(), courtOfBuildings) < -1) {
                refused = true;
                break;
            }
            ++stored;
        }
        excel.close();
        // Runs after a refusal as well, so that the entries stored up to then appear.
        loadLevel();
    }
    // After a refusal both messages are shown, this one and then the count. If rows 2 to 4 were
    // stored and row 5 was refused, the count is 3.
    if (refused)
        showMessageBox("無法加入.", this);
    showMessageBox(std::to_string(stored) + "資料已成功由" + path + "輸入.", this);
}

// Prints the active level only, as its grid stands, under the form's caption.
void TAddressListForm::printActionExecute()
{
    if (picking() || activeLevel == nullptr)
        return;
    TPrintPreviewForm preview(this);
    preview.setTitles("", caption(), "");
    preview.addGrid(50, 130, *activeLevel, -1);
    preview.showModal();
}

// pickAddress takes this result as no choice made.
void TAddressListForm::closeActionExecute() { setModalResult(mrCancel); }

void TAddressListForm::helpActionExecute() { openHelpPage("other.htm"); }

// Lets the user pick an address in a modal form over owner. lines fills in court, building, block
// and floor, in that order; the room is not filled in. picked gets the same four and the room
// last, and is left untouched unless the form is closed with mrOk.
bool pickAddress(TForm& owner, WWWconnection& connection, const std::array<std::string, 4>& lines,
                 std::array<std::string, 5>& picked)
{
    TAddressListForm list(&owner);
    // Has to come before showModal, whose OnShow already sends requests over this connection.
    list.connection = &connection;
    list.actionPanel.setVisible(false);
    list.court.setText(lines[0]);
    list.building.setText(lines[1]);
    list.block.setText(lines[2]);
    list.floor.setText(lines[3]);
    if (list.showModal() != mrOk)
        return false;
    picked = {list.court.text(), list.building.text(), list.block.text(), list.floor.text(), list.room.text()};
    return true;
}
