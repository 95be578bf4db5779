/*
 * Shows, edits, imports and prints small tables of codes and names with one form class, driven by
 * a constant TPaletteListKind per table. Whether the action panel is visible decides between
 * keeping the table and choosing from it, so an opener must set that before showing the form.
 * FormShow then loads the records, and loadList lays them out as rows or as a palette. While the
 * grid is being filled, the loading flag stops selection events from counting as the user's
 * choice. The pick-up time and surname lists add their own ways of closing with OK.
 */
#include "client/codes/palette_list_form.h"

#include <vector>

#include "client/codes/code_help.h"
#include "client/codes/code_name_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "platform/big5.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"

namespace {

// Builds the two functions for a record type T, which needs name, id, version, pack and unpack.
// The lambdas capture nothing, so they convert to the plain function pointers of TCodeRecordCodec.
template <class T>
TCodeRecordCodec codeRecordCodec()
{
    return {
        [](WWWconnection& con, const char* name, const char* id, int8_t version) {
            // The empty braces give the fields not set below their initial values instead of
            // leftovers from the stack.
            T record{};
            record.name = name;
            record.id = id;
            record.version = version;
            record.pack(con);
        },
        [](WWWconnection& con, std::string& name, std::string& id, int8_t& version) {
            T record{};
            // When unpacking fails, the caller's name, id and version stay untouched.
            if (!record.unpack(con))
                return false;
            // The strings are copied out because the record ends with this function.
            name = record.name;
            id = record.id;
            version = record.version;
            return true;
        },
    };
}

// Gives the different dialog classes one function signature, so a kind can hold a pointer to it.
// The caller owns the dialog.
template <class Dialog>
std::unique_ptr<TCodeNameForm> createDialog(TForm* owner)
{
    return std::make_unique<Dialog>(owner);
}

// Rows of 40 pixels from 20 rows on; fewer share the grid's height less 15.
constexpr TPaletteSizing paletteSizing{20, 40, 15};

// The forms keep a reference to their kind, so these constants must live as long as the program.
// The number after the titles is the grid type under which the column widths are kept; it differs
// for each kind, so no list overwrites the widths of another.
const TPaletteListKind colorKind{"ProductColor", "顏色列表", "顏色代碼", "顏色名稱", 13,
                                 codeRecordCodec<ProductColor>(), createDialog<TProductColorForm>, true,
                                 paletteSizing};
const TPaletteListKind brandKind{"ProductBrand", "牌子列表", "牌子代碼", "牌子名稱", 14,
                                 codeRecordCodec<ProductBrand>(), createDialog<TProductBrandForm>, true,
                                 paletteSizing};
const TPaletteListKind instructionKind{"ProductInstruction", "洗衣提示列表", "洗衣提示代碼", "洗衣提示名稱", 15,
                                       codeRecordCodec<ProductInstruction>(), createDialog<TProductInstructionForm>,
                                       true, paletteSizing};
const TPaletteListKind partKind{"ProductPart", "配件列表", "配件代碼", "配件名稱", 16,
                                codeRecordCodec<ProductPart>(), createDialog<TProductPartForm>, true, paletteSizing};
const TPaletteListKind remarkKind{"ProductRemark", "貨品備註列表", "代碼", "貨品備註", 17,
                                  codeRecordCodec<ProductRemark>(), createDialog<TProductRemarkForm>, true,
                                  paletteSizing};
// With palette false, picking() is never true: this list keeps its rows even while it is a
// chooser.
const TPaletteListKind takeTimeKind{"TakeTime", "取衣時間列表", "時間代碼", "取衣時間", 19,
                                    codeRecordCodec<TakeTime>(), createDialog<TTakeTimeForm>, false, paletteSizing};
// Surnames: rows of 28 pixels from 23 rows on, fewer share the grid's height less 20.
const TPaletteListKind surnameKind{"Surname", "姓氏列表", "姓氏代碼", "姓氏名稱", 12,
                                   codeRecordCodec<Surname>(), createDialog<TSurnameForm>, true, {23, 28, 20}};

}  // namespace


// The kind is bound by reference and must outlive the form. In the initializers and the body, kind
// names the parameter, so it can be used before the member is bound.
TPaletteListForm::TPaletteListForm(TForm* owner, const TPaletteListKind& kind)
    : TRecordListForm(owner, kind.table, grid), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), importButton(actionPanel), printButton(actionPanel), helpButton(actionPanel),
      closeButton(actionPanel), namePanel(*this), Label2(namePanel), chinese(namePanel), XiButton1(namePanel),
      XiButton2(namePanel), grid(*this), ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1),
      deleteAction(ActionList1), printAction(ActionList1), helpAction(ActionList1), closeAction(ActionList1),
      kind(kind)
{
    insertRefusal = "無法加入.";
    otherVersion = "這記錄已有其他使用者更改了, 不能更改.";
    setCaption(kind.caption);
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 799, 572);
    setWindowState(wsMaximized);

    actionPanel.setHeight(65);
    // Buttons 90 wide, placed every 91 pixels, leave a gap of one: the seventh starts at 1 + 6 *
    // 91 = 547. The import button has no action, so it gets its caption here, its click handler
    // below and its enabled state in FormShow.
    placeButtonGrid({.left = 1, .top = 1, .columns = 7, .columnStep = 91, .rowStep = 64, .width = 90, .height = 63},
                    {{insertButton},
                     {updateButton},
                     {deleteButton},
                     {importButton, "匯入"},
                     {printButton},
                     {helpButton},
                     {closeButton}});
    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TPaletteListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TPaletteListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TPaletteListForm::deleteActionExecute, &deleteButton},
        {printAction, "列印 F11", vkF11, &TPaletteListForm::printActionExecute, &printButton},
        {helpAction, "說明 F1", vkF1, &TPaletteListForm::helpActionExecute, &helpButton},
        {closeAction, "關閉 Esc", vkEscape, &TPaletteListForm::closeActionExecute, &closeButton},
    });

    namePanel.setAlign(alTop);
    namePanel.setHeight(40);
    // FormShow decides whether the name box appears, once the opener has set the action panel.
    namePanel.setVisible(false);
    placeControls({
        {Label2, 10, 11, 50, 22, "名稱:"},
        {chinese, 62, 7, 240, 26},
        {XiButton1, 310, 5, 90, 30, "清除"},
        {XiButton2, 404, 5, 90, 30, "完成"},
    });
    chinese.setCharCase(ecUpperCase);
    setHandlers(*this, {
        {importButton.OnClick, &TPaletteListForm::importButtonClick},
        {XiButton1.OnClick, &TPaletteListForm::XiButton1Click},
        {XiButton2.OnClick, &TPaletteListForm::XiButton2Click},
    });

    grid.setAlign(alClient);
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(30);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goRangeSelect);
    setGridColumns(grid, {{"ID", 1}, {kind.codeHeader, 100}, {kind.nameHeader, 200}});
    grid.setStretchCol(2);  // the name takes the window's width
    // A double click does not pass through the action, which is why updateActionExecute checks for
    // itself that the action is enabled.
    grid.OnDblClick = [this] { updateActionExecute(); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    // gridSelectCell is virtual, so the pick-up time list receives this event in its own version.
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };
    // A list whose widths the counter keeps none of keeps them now.
    if (!readColumnWidths(grid, kind.gridType))
        keepColumnWidths(grid, kind.gridType);

    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";
    OpenDialog1.defaultExt = "xlsx";
    OnShow = [this] { FormShow(); };
    OnResize = [this] { FormResize(); };
}

// Reads the visibility of the action panel, so the panel must be set before the form shows. The
// size is worked out last, as it depends on the rows and columns that loadList made.
void TPaletteListForm::FormShow()
{
    if (kind.palette)
        namePanel.setVisible(!actionPanel.visible());
    // Importing adds records: it goes with the add right.
    importButton.setEnabled(insertAction.enabled());
    loadList();
    if (!picking())
        return;
    sizePalette();
    // Without row selection a click selects a single name instead of a whole row of ten.
    grid.setOptions(grid.options() & ~goRowSelect);
}

void TPaletteListForm::FormResize()
{
    // The name panel is hidden when the table is being kept and in the pick-up time list, so their
    // column widths and row heights are left alone.
    if (namePanel.visible() && !actionPanel.visible())
        sizePalette();
}

// Ten columns share the grid's width less 50: a grid 1050 wide gives columns of 100. With 7 rows,
// a height of 575 and a margin of 15, each row gets 560 / 7 = 80. The row count is never 0, as the
// constructor and loadList leave at least one row.
void TPaletteListForm::sizePalette()
{
    int width = (grid.width() - 50) / 10;
    for (int col = 0; col < grid.colCount(); ++col)
        grid.setColWidth(col, width);
    int rows = grid.rowCount();
    if (rows >= kind.sizing.fullRows)
        grid.setDefaultRowHeight(kind.sizing.fullRowHeight);
    else
        grid.setDefaultRowHeight((grid.height() - kind.sizing.margin) / rows);
}

void TPaletteListForm::loadList()
{
    // The braces set loading to true and bind flag to it; the destructor clears it on every way
    // out, including the early return of the palette. Without it, selections caused by the filling
    // could add a name to the box or close the pick-up time list.
    struct Loading {
        bool& flag;
        ~Loading() { flag = false; }
    } during{loading = true};
    grid.setFixedRows(0);
    connection->appendString(kind.table);
    bool received = connection->sendCommand(listCommand) && connection->receiveMessage();
    // A failed request counts as no records, so the grid is emptied and does not keep old rows.
    int32_t count = received ? connection->readInt4() : 0;
    if (picking()) {
        // The names ten to a row; the cells after the last name stay empty.
        std::vector<std::string> names;
        for (int32_t record = 0; record < count; ++record) {
            // The oid and the code are not shown in the palette, but they must be read to reach
            // the name that follows them.
            connection->readInt4();
            connection->readString();
            std::string name = connection->readString();
            if (connection->readFailed())
                break;
            names.push_back(name);
        }
        // 25 names give 3 rows; 20 names also give 3, the last one empty. No names still give one
        // row, which sizePalette needs for its division.
        int rows = int(names.size() / 10) + 1;
        grid.setColCount(10);
        grid.setRowCount(rows);
        for (int col = 0; col < 10; ++col)
            grid.setColWidth(col, 100);
        // Cell 13 goes to column 3 of row 1. Writing the empty cells too clears names left from an
        // earlier load.
        for (int cell = 0; cell < rows * 10; ++cell)
            grid.setCell(cell % 10, cell / 10, size_t(cell) < names.size() ? names[size_t(cell)] : "");
        // The palette has no title row, so row 0 stays unfixed and its names can be chosen.
        return;
    }
    // Only the title row is kept, and the records are added below it.
    grid.setRowCount(1);
    for (int32_t record = 0; record < count; ++record) {
        int32_t oid = connection->readInt4();
        std::string id = connection->readString();
        std::string name = connection->readString();
        if (connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, std::to_string(oid));
        grid.setCell(1, row, id);
        grid.setCell(2, row, name);
    }
    // Fixing the titles puts the selection on the first record.
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

// The first callback takes name and id from the dialog and the second packs them, so they must run
// in that order; both pointers are null until then. A new record starts with version 0.
void TPaletteListForm::insertRecord()
{
    std::unique_ptr<TCodeNameForm> dialog = kind.createDialog(this);
    const char* name = nullptr;
    const char* id = nullptr;
    insertThrough({*dialog,
                   [&] {
                       dialog->formToRecord(name, id);
                       return true;
                   },
                   [&] { kind.codec.pack(*connection, name, id, 0); }});
}

void TPaletteListForm::updateActionExecute()
{
    if (updateAction.enabled())
        TRecordListForm::updateActionExecute();
}

// Reads the record afresh from the server, so the dialog shows its present state and not the text
// in the grid. The version read here goes back unchanged with the new name and code.
void TPaletteListForm::updateRecord(int row)
{
    int32_t oid = rowOid(row);
    std::string name, id;
    int8_t version = 0;
    // The reply is unpacked only after the request has succeeded; if either step fails, no dialog
    // opens.
    if (requestRecord(*connection, kind.table, oid) != statusDone || !kind.codec.unpack(*connection, name, id, version))
        return;
    std::unique_ptr<TCodeNameForm> dialog = kind.createDialog(this);
    dialog->recordToForm(name.c_str(), id.c_str());
    if (dialog->showModal() != mrOk)
        return;
    const char* newName;
    const char* newId;
    dialog->formToRecord(newName, newId);
    // The list is loaded again only after success; otherwise the grid keeps the rows it had.
    if (sendUpdate(oid, [&] { kind.codec.pack(*connection, newName, newId, version); }) == statusDone)
        loadList();
}

std::string TPaletteListForm::deleteQuestion(int row) { return "刪除'" + grid.cell(1, row) + "'嗎?"; }

std::string TPaletteListForm::deleteRefusal(int) { return "無法刪除"; }

void TPaletteListForm::printActionExecute()
{
    // While choosing, the grid may hold a palette and not records with their codes, so nothing is
    // printed.
    if (!actionPanel.visible())
        return;
    TPrintPreviewForm preview(this);
    preview.setTitles("", caption(), "");
    preview.addGrid(50, 130, grid, -1);
    preview.showModal();
}

void TPaletteListForm::helpActionExecute() { openProgramPage("client_help/other.htm"); }

void TPaletteListForm::closeActionExecute()
{
    // In the palette the widths come from sizePalette; keeping them would replace the ones the
    // user set for the list.
    if (actionPanel.visible())
        keepColumnWidths(grid, kind.gridType);
    setModalResult(mrCancel);
}

// The file dialog is the last condition, so it opens only when the table is being kept and adding
// is allowed.
void TPaletteListForm::importButtonClick()
{
    if (!actionPanel.visible() || !insertAction.enabled() || !OpenDialog1.execute(this))
        return;
    std::string path = OpenDialog1.fileName;
    TKorExcel excel(path);
    // A file that cannot be read would leave an empty workbook in its place.
    if (excel.fileName.empty()) {
        showMessageBox("無法開啟檔案: " + path, this);
        return;
    }
    excel.setVisible(false);
    int stored = 0;
    bool refused = false;
    {
        // The inner block ends before the closing messages, so hourGlass is gone by the time they
        // show.
        THourGlass hourGlass;
        // Row 1 holds the titles. An empty row is skipped; an empty code is numbered by the server; a row
        // without a name is refused, as the dialog refuses it, and ends the import.
        int last = excel.lastRow();
        // The first refused row ends the loop, and rows stored before it are not taken back. If
        // rows 2 to 4 are stored and row 5 has a code but no name, stored is 3 and refused is
        // true.
        for (int row = 2; row <= last && !refused; ++row) {
            std::string id = excel.getCell(1, row);
            std::string name = excel.getCell(2, row);
            if (id.empty() && name.empty())
                continue;
            if (name.empty()) {
                refused = true;
                break;
            }
            // Each row is a request of its own: table name, record with version 0, then the insert
            // command. Its reply is read before the next row is sent.
            connection->appendString(kind.table);
            kind.codec.pack(*connection, name.c_str(), id.c_str(), 0);
            connection->sendCommand(insertCommand);
            connection->receiveMessage();
            // A reply below -1 means a refusal and ends the import.
            if (connection->readInt4() < -1)
                refused = true;
            else
                ++stored;
        }
        excel.close();
        // The list is loaded after a refusal too, so the rows stored before it appear.
        loadList();
    }
    if (refused)
        showMessageBox("無法加入.", this);
    // This count is shown after a refusal as well, and tells how many rows went in before it.
    showMessageBox(std::to_string(stored) + "資料已成功由" + path + "輸入.", this);
}

// While the table is being kept, the title row, the selected rows and the rest get their own
// colours. In a chooser the brush keeps the colour the canvas came with.
void TPaletteListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    canvas.font.color = clBlack;
    TGridRect selected = grid.selection();
    if (actionPanel.visible()) {
        // The title test comes first, so row 0 keeps its colour even if the selection covers it.
        // The selection is tested as a range because goRangeSelect lets it span several rows.
        if (row == 0) {
            canvas.brush.color = grid.fixedColor();
        } else if (row >= selected.top && row <= selected.bottom) {
            canvas.brush.color = clHighlight;
            canvas.font.color = clWhite;
        } else {
            canvas.brush.color = clWindow;
        }
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    // The text is centred in height: a row 30 high with text 16 high leaves 7 pixels above it.
    canvas.textOut(rect.left + 1, rect.top + (rect.bottom - rect.top - canvas.textHeight(text)) / 2, text);
}

void TPaletteListForm::gridSelectCell(int col, int row, bool&)
{
    // Nothing is added while the grid is being filled or when there is no name box to add to.
    if (loading || !namePanel.visible())
        return;
    std::string cell = grid.cell(col, row);
    if (cell.empty())
        return;
    // The name box keeps its leading run of two-byte characters: a surname stays, Latin letters and
    // digits typed after it go.
    std::string text(trimmedText(chinese.text()));
    // kept counts bytes. With "陳A" in the box it moves from 0 to 2 and stops at the one-byte "A";
    // the text is cut to "陳", and choosing "小" makes it "陳小".
    size_t kept = 0;
    while (kept < text.size() && big5CharLength(text, kept) == 2)
        kept += 2;
    text.resize(kept);
    chinese.setText(text + cell);
}

void TPaletteListForm::XiButton1Click() { chinese.setText(""); }

void TPaletteListForm::XiButton2Click() { setModalResult(mrOk); }

// These classes only bind a kind; the behaviour is that of the base form.
TProductColorListForm::TProductColorListForm(TForm* owner) : TPaletteListForm(owner, colorKind) {}
TProductBrandListForm::TProductBrandListForm(TForm* owner) : TPaletteListForm(owner, brandKind) {}
TProductInstructionListForm::TProductInstructionListForm(TForm* owner) : TPaletteListForm(owner, instructionKind) {}
TProductPartListForm::TProductPartListForm(TForm* owner) : TPaletteListForm(owner, partKind) {}
TProductRemarkListForm::TProductRemarkListForm(TForm* owner) : TPaletteListForm(owner, remarkKind) {}

TTakeTimeListForm::TTakeTimeListForm(TForm* owner) : TPaletteListForm(owner, takeTimeKind)
{
    // Replaces the base form's row height of 30. This list never uses sizePalette, so the height
    // stays in force while choosing too.
    grid.setDefaultRowHeight(40);
    grid.setFontHeight(21);
}

void TTakeTimeListForm::gridSelectCell(int col, int row, bool&)
{
    // The loading test is essential: loadList itself moves the selection to row 1, which must not
    // count as a choice and close the list at once. The opener can read the chosen row after OK.
    if (!actionPanel.visible() && !loading && !grid.cell(col, row).empty())
        setModalResult(mrOk);
}

TSurnameListForm::TSurnameListForm(TForm* owner)
    : TPaletteListForm(owner, surnameKind), XiButton3(namePanel), XiButton4(namePanel), XiButton5(namePanel)
{
    setBounds(0, 0, 1024, 768);
    setWindowState(wsMaximized);
    // This height serves the list with its action panel; in the palette sizePalette replaces it.
    grid.setDefaultRowHeight(20);
    // The title buttons continue the row of the name panel: XiButton2 ends at 404 + 90 = 494, and
    // these start at 498, 592 and 686.
    placeButtonGrid({.left = 498, .top = 5, .columns = 3, .columnStep = 94, .rowStep = 0, .width = 90, .height = 30},
                    {{XiButton3, "先生"}, {XiButton4, "小姐"}, {XiButton5, "太太"}});
    // One handler serves all three; each lambda holds a pointer to its own button, a member that
    // lives as long as the form.
    for (TButton* button : {&XiButton3, &XiButton4, &XiButton5})
        button->OnClick = [this, button] { XiButton3Click(*button); };
}

// The button's caption is itself the text added, so changing a caption changes the names composed:
// "陳" with "先生" becomes "陳先生". The box is filled before the result closes the form, ready for the
// opener to read.
void TSurnameListForm::XiButton3Click(TButton& title)
{
    chinese.setText(chinese.text() + title.caption());
    setModalResult(mrOk);
}
