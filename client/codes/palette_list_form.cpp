#include "palette_list_form.h"

#include "code_help.h"
#include "code_name_form.h"
#include "connection.h"
#include "dialogs.h"
#include "garment_codes.h"
#include "local_database.h"
#include "local_settings.h"
#include "number_text.h"
#include "server_connection.h"
#include "typed_cursor.h"

namespace {

template <class T>
TCodeRecordCodec codeRecordCodec()
{
    return {
        [](WWWconnection& con, const char* name, const char* id, int8_t version) {
            T record{};
            record.name = name;
            record.id = id;
            record.version = version;
            record.pack(con);
        },
        [](WWWconnection& con, std::string& name, std::string& id, int8_t& version) {
            T record{};
            if (!record.unpack(con))
                return false;
            name = record.name;
            id = record.id;
            version = record.version;
            return true;
        },
    };
}

template <class Dialog>
std::unique_ptr<TCodeNameForm> createDialog(TForm* owner)
{
    return std::make_unique<Dialog>(owner);
}

const TPaletteListKind colorKind{"ProductColor", "顏色列表", "顏色代碼", "顏色名稱", 13,
                                 codeRecordCodec<ProductColor>(), createDialog<TProductColorForm>};
const TPaletteListKind brandKind{"ProductBrand", "牌子列表", "牌子代碼", "牌子名稱", 14,
                                 codeRecordCodec<ProductBrand>(), createDialog<TProductBrandForm>};
const TPaletteListKind instructionKind{"ProductInstruction", "洗衣提示列表", "洗衣提示代碼", "洗衣提示名稱", 15,
                                       codeRecordCodec<ProductInstruction>(), createDialog<TProductInstructionForm>};
const TPaletteListKind partKind{"ProductPart", "配件列表", "配件代碼", "配件名稱", 16,
                                codeRecordCodec<ProductPart>(), createDialog<TProductPartForm>};
const TPaletteListKind remarkKind{"ProductRemark", "貨品備註列表", "代碼", "貨品備註", 17,
                                  codeRecordCodec<ProductRemark>(), createDialog<TProductRemarkForm>};
const TPaletteListKind takeTimeKind{"TakeTime", "取衣時間列表", "時間代碼", "取衣時間", 19,
                                    codeRecordCodec<TakeTime>(), createDialog<TTakeTimeForm>};

// The column widths the counter keeps for a grid type; a type without rows gets them now.
void applyColumnWidths(TStringGrid& grid, int8_t type)
{
    if (!localDatabase.isOpen())
        return;
    localDatabase.lock();
    {
        dbCursor<ColWidth> widths;
        std::string condition = "type=" + std::to_string(type);
        if (widths.selectByCondition(condition.c_str()) != 0) {
            do {
                if (widths->col >= 0 && widths->col < grid.colCount())
                    grid.setColWidth(widths->col, widths->width);
            } while (widths.next() != nullptr);
        } else {
            for (int col = 0; col < grid.colCount(); ++col) {
                ColWidth width{};
                width.type = type;
                width.col = int8_t(col);
                width.width = int16_t(grid.colWidth(col));
                insert(width);
            }
        }
    }
    localDatabase.commit();
}

void storeColumnWidths(const TStringGrid& grid, int8_t type)
{
    if (!localDatabase.isOpen())
        return;
    localDatabase.lock();
    {
        dbCursor<ColWidth> widths(dbCursorForUpdate);
        std::string condition = "type=" + std::to_string(type);
        if (widths.selectByCondition(condition.c_str()) != 0) {
            do {
                if (widths->col >= 0 && widths->col < grid.colCount()) {
                    widths->width = int16_t(grid.colWidth(widths->col));
                    widths.update();
                }
            } while (widths.next() != nullptr);
        }
    }
    localDatabase.commit();
}

}  // namespace

TPaletteListForm::TPaletteListForm(TForm* owner, const TPaletteListKind& kind)
    : TForm(owner), actionPanel(*this), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), helpButton(actionPanel), closeButton(actionPanel), grid(*this), ActionList1(*this),
      insertAction(ActionList1), updateAction(ActionList1), deleteAction(ActionList1), helpAction(ActionList1),
      closeAction(ActionList1), kind(kind)
{
    setCaption(kind.caption);
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 799, 572);
    setWindowState(wsMaximized);

    actionPanel.setAlign(alTop);
    actionPanel.setHeight(65);
    const struct {
        TAction& action;
        TButton& button;
        const char* caption;
        int key;
        void (TPaletteListForm::*handler)();
    } actions[] = {
        {insertAction, insertButton, "加入 F2", vkF2, &TPaletteListForm::insertActionExecute},
        {updateAction, updateButton, "更改 F3", vkF3, &TPaletteListForm::updateActionExecute},
        {deleteAction, deleteButton, "刪除 F4", vkF4, &TPaletteListForm::deleteActionExecute},
        {helpAction, helpButton, "說明 F1", vkF1, &TPaletteListForm::helpActionExecute},
        {closeAction, closeButton, "關閉 Esc", vkEscape, &TPaletteListForm::closeActionExecute},
    };
    int left = 1;
    for (const auto& a : actions) {
        a.action.setCaption(a.caption);
        a.action.setShortCut(shortCut(a.key));
        a.action.OnExecute = [this, handler = a.handler] { (this->*handler)(); };
        a.button.setBounds(left, 1, 90, 63);
        a.button.setAction(&a.action);
        left += 91;
    }

    grid.setAlign(alClient);
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(30);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goRangeSelect);
    const struct {
        const char* header;
        int width;
    } columns[] = {{"ID", 1}, {kind.codeHeader, 100}, {kind.nameHeader, 200}};
    for (int col = 0; col < 3; ++col) {
        grid.setCell(col, 0, columns[col].header);
        grid.setColWidth(col, columns[col].width);
    }
    grid.OnDblClick = [this] { updateActionExecute(); };
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    applyColumnWidths(grid, kind.gridType);
    OnShow = [this] { FormShow(); };
}

void TPaletteListForm::FormShow() { loadList(); }

void TPaletteListForm::loadList()
{
    struct Loading {
        bool& flag;
        ~Loading() { flag = false; }
    } during{loading = true};
    grid.setFixedRows(0);
    grid.setRowCount(1);
    connection->appendString(kind.table);
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t count = connection->readInt4();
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
    if (grid.rowCount() > 1)
        grid.setFixedRows(1);
}

void TPaletteListForm::insertActionExecute()
{
    if (!actionPanel.visible())
        return;
    std::unique_ptr<TCodeNameForm> dialog = kind.createDialog(this);
    while (dialog->showModal() == mrOk) {
        const char* name;
        const char* id;
        dialog->formToRecord(name, id);
        connection->appendString(kind.table);
        kind.codec.pack(*connection, name, id, 0);
        connection->sendCommand(insertCommand);
        connection->receiveMessage();
        if (connection->readInt4() >= -1) {
            loadList();
            return;
        }
        showMessageBox("無法加入.", this);
    }
}

void TPaletteListForm::updateActionExecute()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = grid.selection().top;
    if (row < 1) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    int32_t oid = textToInt(grid.cell(0, row));
    if (requestRecord(*connection, kind.table, oid) != statusDone)
        return;
    std::string name, id;
    int8_t version = 0;
    if (!kind.codec.unpack(*connection, name, id, version))
        return;
    std::unique_ptr<TCodeNameForm> dialog = kind.createDialog(this);
    dialog->recordToForm(name.c_str(), id.c_str());
    if (dialog->showModal() != mrOk)
        return;
    const char* newName;
    const char* newId;
    dialog->formToRecord(newName, newId);
    connection->appendString(kind.table);
    connection->appendInt4(oid);
    kind.codec.pack(*connection, newName, newId, version);
    connection->sendCommand(updateCommand);
    connection->receiveMessage();
    int32_t status = connection->readInt4();
    if (status == statusOtherVersion)
        showMessageBox("這記錄已有其他使用者更改了, 不能更改.", this);
    else if (status == statusDone)
        loadList();
    else
        showMessageBox("不能更改.", this);
}

void TPaletteListForm::deleteActionExecute()
{
    if (!actionPanel.visible())
        return;
    int row = grid.selection().top;
    if (row < 1) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    if (!askYesNo("刪除'" + grid.cell(1, row) + "'嗎?", this, false))
        return;
    connection->appendString(kind.table);
    connection->appendInt4(textToInt(grid.cell(0, row)));
    connection->sendCommand(deleteCommand);
    connection->receiveMessage();
    if (connection->readInt4() == statusDone)
        loadList();
    else
        showMessageBox("無法刪除", this);
}

void TPaletteListForm::helpActionExecute() { openProgramPage("client_help/other.htm"); }

void TPaletteListForm::closeActionExecute()
{
    if (actionPanel.visible())
        storeColumnWidths(grid, kind.gridType);
    setModalResult(mrCancel);
}

void TPaletteListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    canvas.font.color = clBlack;
    TGridRect selected = grid.selection();
    if (actionPanel.visible()) {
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
    canvas.textOut(rect.left + 1, rect.top + (rect.bottom - rect.top - canvas.textHeight(text)) / 2, text);
}

TProductColorListForm::TProductColorListForm(TForm* owner) : TPaletteListForm(owner, colorKind) {}
TProductBrandListForm::TProductBrandListForm(TForm* owner) : TPaletteListForm(owner, brandKind) {}
TProductInstructionListForm::TProductInstructionListForm(TForm* owner) : TPaletteListForm(owner, instructionKind) {}
TProductPartListForm::TProductPartListForm(TForm* owner) : TPaletteListForm(owner, partKind) {}
TProductRemarkListForm::TProductRemarkListForm(TForm* owner) : TPaletteListForm(owner, remarkKind) {}

TTakeTimeListForm::TTakeTimeListForm(TForm* owner) : TPaletteListForm(owner, takeTimeKind)
{
    grid.setDefaultRowHeight(40);
    grid.setFontHeight(21);
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };
}

void TTakeTimeListForm::gridSelectCell(int col, int row, bool&)
{
    if (!actionPanel.visible() && !loading && !grid.cell(col, row).empty())
        setModalResult(mrOk);
}
