/*
 * Turns a workbook of sales into orders on the server. Import reads the rows into the grid and
 * sorts them by branch, day and product; upload then walks the sorted rows once, checks them
 * against the branch list and the server, and sends neighbouring accepted rows of one branch and
 * day as one order. The status column is the state shared by these steps: during an upload an
 * empty text marks a row as accepted, and other text says why it failed. Rows that went through
 * leave the grid, so the rest can be exported, corrected and imported again.
 */
#include "client/reports/sale_import_form.h"
#include "client/shell/list_cell.h"

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_page.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/desktop/shell_open.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/datetime.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

// The first four follow the workbook's columns 1 to 4, and the export stops at statusColumn; the
// last two carry the look-up's result to sendOrder in columns of zero width.
enum : int { branchColumn, productColumn, dateColumn, quantityColumn, statusColumn, oidColumn, priceColumn,
             columnCount };

// A print whose columns are wider than this many pixels goes on a landscape page.

const char* const notUploaded = "未上傳";

// The day of eight digits (year, month, day) at 00:00:00 local time; false for any other text and for a
// date that the calendar does not have.
bool readDay(const std::string& text, dbDateTime& day)
{
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
    dbDateTime read(y, m, d, 0, 0, 0);
    // Reading the parts back catches a text such as 20230230, since no stamp reads back as day 30
    // of February.
    if (read.getStamp() < 0 || read.year() != y || read.month() != m || read.day() != d)
        return false;
    day = read;
    return true;
}

// The product a branch sells under a code, as the server looked it up for the rows that follow.
struct ProductLookupKept {
    // False makes the next row ask the server. True with found false is kept too, so following
    // rows with the same unknown code fail without another request.
    bool made = false;
    int32_t branch = 0;
    std::string code;
    bool found = false;
    int32_t product = 0;
    std::string price;  // the unit price as the row shows it
    int16_t stock = 0;  // what the rows checked so far leave of the branch's stock
};

}  // namespace

TSaleImportForm::TSaleImportForm(TForm* owner)
    : TForm(owner), Panel1(*this), importButton(Panel1), uploadButton(Panel1), exportButton(Panel1),
      printButton(Panel1), closeButton(Panel1), grid(*this), ProgressBar1(*this), branch(*this), tmp(*this),
      ActionList1(*this), exportAction(ActionList1), printAction(ActionList1), helpAction(ActionList1),
      closeAction(ActionList1)
{
    setCaption("銷售匯入表格");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    Panel1.setAlign(alTop);
    Panel1.setHeight(44);
    placeControls({
        {importButton, 8, 6, 110, 32, "匯入Excel檔"},
        {uploadButton, 124, 6, 100, 32, "開始上傳", psDisabled},
        {exportButton, 230, 6, 110, 32},
        {printButton, 346, 6, 80, 32},
        {closeButton, 432, 6, 100, 32},
    });
    setActions(*this, {
        {exportAction, "匯出Excel檔", 0, &TSaleImportForm::exportActionExecute, &exportButton},
        {printAction, "列印", 0, &TSaleImportForm::printActionExecute, &printButton},
        {helpAction, "", vkF1, &TSaleImportForm::helpActionExecute},
        {closeAction, "離開 Esc", vkEscape, &TSaleImportForm::closeActionExecute, &closeButton},
    });
    setHandlers(*this, {
        {importButton.OnClick, &TSaleImportForm::importButtonClick},
        {uploadButton.OnClick, &TSaleImportForm::uploadButtonClick},
    });
    exportButton.setHint("輸出資料");
    printButton.setHint("列印輸出");
    exportAction.setEnabled(false);

    ProgressBar1.setAlign(alBottom);
    ProgressBar1.setHeight(20);
    ProgressBar1.setRange(0, 100);
    ProgressBar1.setVisible(false);

    grid.setAlign(alClient);
    grid.setColCount(columnCount);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(20);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goRowSelect);
    setGridColumns(grid, {{"分店編號", 100},
                          {"貨品編號", 100},
                          {"日期", 100},
                          {"數量", 100},
                          {"狀況", 300},
                          {"Product", 0},
                          {"Price", 0}});
    stretchWidestColumn(grid);
    // The titles look like titles also while no data row makes them a fixed row.
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        if (row == 0)
            canvas.brush.color = grid.fixedColor();
        canvas.brush.style = bsSolid;
        canvas.fillRect(rect);
        if (row == 0 || !(state & gdSelected))
            canvas.font.color = clBlack;
        std::string text = grid.cell(col, row);
        canvas.textOut(rect.left + 2, rect.top + (rect.height() - canvas.textHeight(text)) / 2, text);
    };

    branch.setVisible(false);
    tmp.setVisible(false);

    OpenDialog1.defaultExt = "xlsx";
    OpenDialog1.filter = "Excel File|*.xlsx;*.xls";
    OpenDialog1.fileMustExist = true;
    SaveDialog2.defaultExt = "xlsx";
    SaveDialog2.filter = "Excel File|*.xlsx";

    OnShow = [this] { FormShow(); };
}

void TSaleImportForm::FormShow()
{
    if (connection == nullptr)
        return;
    connection->appendString("Branch");
    if (!requestListPage(*connection))
        return;
    int32_t count = connection->readInt4();
    for (int32_t row = 0; row < count; ++row) {
        int32_t oid = connection->readInt4();
        std::string code = connection->readString();
        connection->readString();  // the name
        connection->readString();  // the cash
        // A reply that breaks off inside an entry ends the list before that entry is added, so
        // branchOids and the items of branch keep the same length and order; uploadButtonClick
        // finds the oid by the item's index.
        if (connection->readFailed())
            break;
        branchOids.append(oid);
        branch.addItem(code);
    }
}

void TSaleImportForm::importButtonClick()
{
    if (!OpenDialog1.execute(this))
        return;
    std::string fileName = OpenDialog1.fileName;
    int rows = 0;
    {
        TKorExcel excel(fileName);
        // A file that cannot be read leaves a new, empty workbook in its place: nothing is imported.
        if (excel.fileName.empty()) {
            showMessageBox("無法開啟檔案: " + fileName, this);
            return;
        }
        excel.setVisible(false);
        THourGlass hourGlass;
        // Row 1 of the sheet is taken as titles, and the first empty cell in column 1 ends the
        // data: with rows 2 to 4 filled and row 5 empty, rows becomes 3, and anything below the
        // gap is left out.
        while (!excel.getCell(1, rows + 2).empty())
            ++rows;
        ProgressBar1.setPosition(0);
        ProgressBar1.setVisible(true);
        // The fixed title row is lifted before the row count changes, as the count may drop to 1
        // and a grid must have more rows than fixed ones.
        grid.setFixedRows(0);
        grid.setRowCount(rows + 1);
        for (int j = 1; j <= rows; ++j) {
            for (int col = branchColumn; col <= quantityColumn; ++col)
                grid.setCell(col, j, excel.getCell(col + 1, j + 1));
            grid.setCell(statusColumn, j, notUploaded);
            grid.setCell(oidColumn, j, "");
            grid.setCell(priceColumn, j, "");
            ProgressBar1.setPosition(int(int64_t(j) * 100 / rows));
        }
        ProgressBar1.setVisible(false);
        if (grid.rowCount() > 1)
            grid.setFixedRows(1);
        sortRows();
        excel.close();
    }
    uploadButton.setEnabled(true);
    showMessageBox(std::to_string(rows) + "資料已成功由" + fileName + "輸入.", this);
}

void TSaleImportForm::sortRows()
{
    // Every row i is exchanged with each later row j that comes before it, so that rows with the same
    // branch, day and product keep the order that this exchange gives them.
    std::vector<std::array<std::string, columnCount>> rows;
    for (int row = 1; row < grid.rowCount(); ++row) {
        std::array<std::string, columnCount> cells;
        for (int col = 0; col < columnCount; ++col)
            cells[size_t(col)] = grid.cell(col, row);
        rows.push_back(std::move(cells));
    }
    // Days of eight digits compare as texts in calendar order. Codes compare as texts too, so "10"
    // comes before "9".
    auto after = [](const std::array<std::string, columnCount>& a, const std::array<std::string, columnCount>& b) {
        // std::string compares its bytes as unsigned values.
        if (int c = a[branchColumn].compare(b[branchColumn]); c != 0)
            return c > 0;
        if (int c = a[dateColumn].compare(b[dateColumn]); c != 0)
            return c > 0;
        return a[productColumn].compare(b[productColumn]) > 0;
    };
    // The exchange is not stable: with keys 2a, 2b, 1, where 2a and 2b tie, the first pass swaps
    // 2a with 1 and leaves 1, 2b, 2a. The result decides which of two equal rows draws on the
    // stock first, so another sort could change which one fails.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (after(rows[i], rows[j]))
                std::swap(rows[i], rows[j]);
    for (size_t i = 0; i < rows.size(); ++i)
        for (int col = 0; col < columnCount; ++col)
            grid.setCell(col, int(i) + 1, rows[i][size_t(col)]);
}

// Keeps at most one order open, known by its first row, branch and day, and relies on sortRows
// having made the rows of an order neighbours. A failing row gets its reason and is passed over
// without closing the open order. An order is sent when an accepted row brings another branch or
// day, and the last one after the loop.
void TSaleImportForm::uploadButtonClick()
{
    importButton.setEnabled(false);
    ProductLookupKept lookup;
    bool orderOpen = false;
    int orderFirst = 0;
    int32_t orderBranch = 0, orderDay = 0;
    int last = grid.rowCount() - 1;
    for (int row = 1; row <= last; ++row) {
        // Clearing the status first makes the row count as accepted unless a check below or a
        // refusal in sendOrder writes a text.
        grid.setCell(statusColumn, row, "");
        auto fail = [&](const std::string& why) { grid.setCell(statusColumn, row, why); };

        int branchIndex = -1;
        for (int i = 0; i < branch.itemCount() && branchIndex < 0; ++i)
            if (branch.item(i) == grid.cell(branchColumn, row))
                branchIndex = i;
        if (branchIndex < 0 || size_t(branchIndex) >= branchOids.length()) {
            fail("分店錯誤");
            continue;
        }
        int32_t branchOid = *branchOids.at(size_t(branchIndex));

        dbDateTime day;
        if (!readDay(grid.cell(dateColumn, row), day)) {
            fail("日期錯誤");
            continue;
        }

        // The look-up belongs to a branch and a code: another branch asks again.
        std::string code = grid.cell(productColumn, row);
        if (!lookup.made || lookup.code != code || lookup.branch != branchOid) {
            lookup = ProductLookupKept();
            connection->appendString("BS");
            connection->appendInt4(branchOid);
            connection->appendString(code.c_str());
            connection->appendInt1(0);
            connection->sendCommand(getCommand);
            if (!connection->receiveMessage()) {
                // No answer: the row says what happened, and the next row asks again.
                connection->readInt4();
                fail(connection->readString());
                continue;
            }
            lookup.made = true;
            lookup.branch = branchOid;
            lookup.code = code;
            ProductLookup found;
            if (connection->readInt4() > 0 && found.unpack(*connection)) {
                lookup.found = true;
                lookup.product = found.oid;
                lookup.price = formatNumber(found.price);
                lookup.stock = found.quantity;
            }
        }
        if (!lookup.found) {
            fail("貨品錯誤");
            continue;
        }
        // sendOrder takes the product and the unit price from these cells rather than from lookup,
        // which by then may describe a later row.
        grid.setCell(oidColumn, row, std::to_string(lookup.product));
        grid.setCell(priceColumn, row, lookup.price);

        int quantity = 0;
        try {
            quantity = textToInt(grid.cell(quantityColumn, row));
        } catch (const EConvertError&) {
            fail("數量錯誤");
            continue;
        }
        // Past this point quantity is at least 1, so taking it off the stock can only lower the
        // stock.
        if (quantity <= 0) {
            fail("數量錯誤");
            continue;
        }
        // The stock is what earlier rows left: with 10 in stock, a row of 6 leaves 4, and a
        // following row of 5 for the same product fails while one of 4 would pass.
        if (quantity > lookup.stock) {
            fail("數量不足");
            continue;
        }
        lookup.stock = int16_t(lookup.stock - quantity);

        // Only rows that passed the checks get here. The finished order ends before this row,
        // which then opens its own.
        if (orderOpen && (branchOid != orderBranch || day.getStamp() != orderDay)) {
            sendOrder(orderFirst, row, orderBranch, orderDay);
            orderOpen = false;
        }
        if (!orderOpen) {
            orderOpen = true;
            orderFirst = row;
            orderBranch = branchOid;
            orderDay = day.getStamp();
        }
    }
    if (orderOpen)
        sendOrder(orderFirst, last + 1, orderBranch, orderDay);

    uploadButton.setEnabled(false);
    int uploaded = 0;
    // Row 0 of tmp stays unused so that its row numbers match the grid's: of 5 data rows with 2
    // failed, tmp ends with 3 rows, and the messages report 3 and 2.
    tmp.setColCount(grid.colCount());
    tmp.setRowCount(1);
    for (int row = 1; row <= last; ++row) {
        if (grid.cell(statusColumn, row).empty()) {
            ++uploaded;
            continue;
        }
        int at = tmp.rowCount();
        tmp.setRowCount(at + 1);
        for (int col = 0; col < grid.colCount(); ++col)
            tmp.setCell(col, at, grid.cell(col, row));
    }
    grid.setFixedRows(0);
    grid.setRowCount(tmp.rowCount());
    for (int row = 1; row < tmp.rowCount(); ++row)
        for (int col = 0; col < grid.colCount(); ++col)
            grid.setCell(col, row, tmp.cell(col, row));
    if (grid.rowCount() > 1)
        grid.setFixedRows(1);
    showMessageBox(std::to_string(uploaded) + "個資料成功上傳.", this);
    showMessageBox(std::to_string(grid.rowCount() - 1) + "個資料上傳失敗, 可以匯出修改後再匯入.", this);
    exportAction.setEnabled(true);
}

// Sends the accepted rows from first up to, but not including, end as one order: its head, the
// number of lines, then the lines. Rows in that range that failed a check are skipped by their
// status. The caller opens an order only at an accepted row, so there is at least one line.
void TSaleImportForm::sendOrder(int first, int end, int32_t branchOid, int32_t day)
{
    std::vector<int> rows;
    for (int row = first; row < end; ++row)
        if (grid.cell(statusColumn, row).empty())
            rows.push_back(row);

    SO order{};
    order.transDate = dbDateTime(time_t(day));
    order.branch = dbReference<Branch>(oid_t(branchOid));
    order.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    order.remark = "";
    connection->appendString("SO");
    order.pack(*connection);
    connection->appendInt4(int32_t(rows.size()));
    for (int row : rows) {
        // A line holds the charge of its whole quantity.
        float quantity = float(textToInt(grid.cell(quantityColumn, row)));
        SItem line;
        line.product = dbReference<Product>(oid_t(textToInt(grid.cell(oidColumn, row))));
        line.quantity = quantity;
        // With a unit price of 12.5 and a quantity of 4 the line carries 50.
        line.price = float(textToFloat(grid.cell(priceColumn, row)) * quantity);
        line.oPrice = line.price;
        line.cost = 0;
        line.pack(*connection);
    }
    connection->sendCommand(insertCommand);
    connection->receiveMessage();
    // One answer covers the whole order, so its text goes to each row sent; uploadButtonClick then
    // counts those rows as failed and keeps them in the grid.
    if (connection->readInt4() <= statusRefused) {
        std::string why = connection->readString();
        for (int row : rows)
            grid.setCell(statusColumn, row, why);
    }
}

// The title row is written too and the first four columns keep their places, so the workbook has
// the layout that importButtonClick reads: titles in row 1 and data from row 2, with the status in
// column 5 ignored.
void TSaleImportForm::exportActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("沒有資料.", this);
        return;
    }
    if (!SaveDialog2.execute(this))
        return;
    std::string fileName = SaveDialog2.fileName;
    if (fileExists(fileName)) {
        if (!askYesNo("檔案存在, 取代它嗎?", this))
            return;
        // TKorExcel opens a file that exists, and empty grid cells are not written below, so old
        // contents could show through if the file stayed.
        std::remove(fileName.c_str());
    }
    {
        THourGlass hourGlass;
        TKorExcel excel(fileName);
        excel.setVisible(false);
        // Every value a text cell, so that codes such as "0012" stay as they are.
        for (int row = 0; row < grid.rowCount(); ++row)
            for (int col = branchColumn; col <= statusColumn; ++col)
                if (std::string text = grid.cell(col, row); !text.empty())
                    excel.setCell(col + 1, row + 1, text);
        excel.save(fileName);
        excel.close();
    }
    if (askYesNo(std::to_string(grid.rowCount() - 1) + "資料已成功輸出到" + fileName + ", 開啟嗎?", this))
        shellOpen(fileName);
}

void TSaleImportForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    preview.gridLines = true;
    preview.GmPreview1.setOrientation(printOrientation(grid));
    preview.setTitles(companyName, caption(), "");
    preview.addGrid(50, 150, grid, lastTextColumn);
    preview.showModal();
}

void TSaleImportForm::helpActionExecute() { openHelpPage("saleImport.htm"); }

void TSaleImportForm::closeActionExecute() { close(); }

// The form lives only for this call. Its connection has to be set before showModal, because
// FormShow asks for the branch list as the window opens.
void showSaleImport(TForm& owner, WWWconnection& connection)
{
    TSaleImportForm form(&owner);
    form.connection = &connection;
    form.showModal();
}
