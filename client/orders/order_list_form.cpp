/*
 * Builds the window that searches stored orders and shows them a page at a time. The search fields
 * become a condition text, load sends it with the dates and the offset, and the reply refills the
 * grid, the counts and the page buttons. Search and page buttons set the offset and then call
 * load, so the rows, their time stamps and the sort state are renewed in one place. With its
 * action panel hidden the same form serves as a picker. Sorting and printing work on the page
 * already in the grid. The connection must be set before the form is shown.
 */
#include "client/orders/order_list_form.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "client/orders/order_services.h"
#include "client/products/product_list_form.h"
#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_page.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/query_text.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"
#include "tables/orders.h"

namespace {

// Column 2's header is the caption of idLabel.
// Each column as wide as its title and the texts it shows: a date with its time, an employee's name.
const TGridColumn orderColumns[] = {
    {"ID", 1},       {"時間", 132},   {"", 70},        {"客戶", 100},    {"注銷", 40},     {"員工", 100},
    {"付款方式", 68}, {"取貨方式", 68}, {"銷售狀況", 100}, {"備註", 100},    {"數量", 50},     {"總金額", 80},
    {"未完", 38},     {"已完", 38},     {"貨品類別", 80}, {"工場", 80},     {"欠款", 80},     {"己取日期", 88},
};
// The number of entries in orderColumns. load reads columns 2 to 17 from the reply in that
// sequence, so a new column needs this count, the table and the server's rows changed together.
constexpr int orderColumnCount = 18;
const TGridColumn deliveryColumns[] = {{"洗衣單", 100}, {"客戶", 200}, {"地址", 400}, {"電話", 200}, {"尚欠", 100}};

constexpr int timeColumn = 1;
constexpr int owingColumn = 16;
constexpr int amountColumn = 11;
constexpr int lastTextColumn = 9;
// A total of -2 in a list reply: a text follows it but no rows are read.
constexpr int disconnected = -2;
constexpr TColor owesColor = rgbColor(255, 215, 255);
constexpr TColor creditColor = rgbColor(255, 255, 0);

// The columns sorted by value. 14, 15 and 17 are sorted as texts, though they are drawn to the
// right edge like the numbers.
bool numberColumn(int col) { return (col >= 10 && col <= 13) || col == owingColumn; }

// The order number of a text of digits within int32.
std::optional<std::string> orderNumberText(std::string_view text)
{
    // from_chars stops at the first character it cannot use, so end tells 12a from 12, and a
    // number past int32 comes back as an error. A minus sign would be accepted, so it is refused
    // separately. 007 is returned as 7, which puts a plain number into the condition.
    int32_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-')
        return std::nullopt;
    return std::to_string(number);
}

}  // namespace

TSOListForm::TSOListForm(TForm* owner)
    : TForm(owner), searchPanel(*this), fromLabel(searchPanel), fromDate(searchPanel), toLabel(searchPanel),
      toDate(searchPanel), branchLabel(searchPanel), branch(searchPanel), idLabel(searchPanel), id(searchPanel),
      customerIdLabel(searchPanel), customerId(searchPanel), customerLabel(searchPanel), customer(searchPanel),
      productNameLabel(searchPanel), productName(searchPanel), barcodeLabel(searchPanel), barcode(searchPanel),
      remarkLabel(searchPanel), remark(searchPanel), categoryLabel(searchPanel), category(searchPanel),
      paymentLabel(searchPanel), payment(searchPanel), soCategoryLabel(searchPanel), soCategory(searchPanel),
      factoryLabel(searchPanel), factory(searchPanel), statusLabel(searchPanel), status(searchPanel),
      statusChangeLabel(searchPanel), statusChange(searchPanel), cancel(searchPanel), isOwe(searchPanel),
      searchButton(searchPanel), previousButton(searchPanel), nextButton(searchPanel), totalRecord(searchPanel),
      displayRecord(searchPanel), totalText(searchPanel), exitButton(searchPanel), actionPanel(*this),
      deleteButton(actionPanel), printButton(actionPanel), printDeliveryButton(actionPanel), ImportButton(actionPanel),
      closeButton(actionPanel), Label4(actionPanel), grid(*this), tmp(*this), ActionList1(*this),
      printAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1), deleteAction(ActionList1)
{
    setCaption("送貨列表");
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1024, 740);
    setWindowState(wsMaximized);
    // The search panel comes before the grid, because setUpGrid copies the caption of idLabel into
    // the title of column 2.
    placeSearchPanel();
    placeActionPanel();
    setUpGrid();
    fromDate.setDateTime(toTDateTime(dbDateTime::currentDate()));
    dbDateTime endOfDay = dbDateTime::currentDate();
    setTimeOfDay(endOfDay, "23:59");
    toDate.setDateTime(toTDateTime(endOfDay));
    // The choice lists and the first load wait until the form is shown: they need connection,
    // which the constructor does not set.
    OnShow = [this] { FormShow(); };
}

// Four rows of fields to search by, then the counts.
void TSOListForm::placeSearchPanel()
{
    searchPanel.setAlign(alTop);
    searchPanel.setHeight(176);
    placeFields({.labelWidth = 70}, {
        {idLabel, "銷售編號", id, 520, 6, 100},
        {customerIdLabel, "客戶編號", customerId, 694, 6, 110},
        {productNameLabel, "貨品名稱", productName, 8, 38, 130},
        {barcodeLabel, "貨品條碼", barcode, 212, 38, 120},
        {customerLabel, "客戶名稱", customer, 796, 70, 120},
    });
    placeFields({.labelWidth = 76}, {
        {categoryLabel, "貨品類別:", category, 614, 38, 130},
        {paymentLabel, "付款方式:", payment, 8, 70, 120},
        {soCategoryLabel, "取貨方式:", soCategory, 208, 70, 120},
        {statusLabel, "銷售狀況:", status, 576, 70, 130},
        {statusChangeLabel, "更改狀況:", statusChange, 8, 102, 140},
    });
    placeFields({.labelWidth = 44}, {
        {branchLabel, "分店:", branch, 352, 6, 120},
        {remarkLabel, "備註:", remark, 406, 38, 160},
        {factoryLabel, "工場:", factory, 408, 70, 120},
    });
    placeControls({
        {fromLabel, 8, 9, 52, 22, "日期由"},
        {fromDate, 60, 6, 130, 26},
        {toLabel, 194, 9, 24, 22, "至"},
        {toDate, 218, 6, 130, 26},
        {cancel, 240, 104, 80, 22, "未注銷"},
        {isOwe, 326, 104, 70, 22, "欠款"},
        {searchButton, 410, 100, 80, 30, "尋找"},
        {previousButton, 500, 100, 80, 30, "上頁", psDisabled},
        {nextButton, 590, 100, 80, 30, "下頁", psDisabled},
        {exitButton, 680, 100, 110, 30, nullptr, psHidden},
        {totalRecord, 8, 142, 130, 22},
        {displayRecord, 140, 142, 170, 22},
        {totalText, 320, 142, 680, 22},
    });
    fromDate.setKind(dtkDate);
    toDate.setKind(dtkDate);
    for (TEdit* upper : {&id, &productName, &barcode})
        upper->setCharCase(ecUpperCase);
    for (TEdit* field : {&id, &customerId, &customer, &productName, &barcode, &remark})
        field->OnKeyPress = [this, field](char& key) { idKeyPress(*field, key); };
    statusChange.OnKeyPress = [this](char& key) { statusChangeKeyPress(key); };
    for (TComboBox* combo : {&branch, &category, &payment, &soCategory, &factory, &status})
        combo->setStyle(csDropDownList);
    // Item 0 means no restriction in these boxes, so item i belongs to entry i - 1 of the box's
    // oid list or, for status, of orderStatusNames.
    branch.addItem("所有");
    branch.setItemIndex(0);
    for (TComboBox* combo : {&payment, &soCategory, &factory})
        combo->addItem("所有");
    status.addItem("所有");
    for (const char* name : orderStatusNames)
        status.addItem(name);
    status.setItemIndex(0);
    // Ticked finds the orders not cancelled, unticked the cancelled ones alone. A search by order
    // number leaves this box out of account.
    cancel.setChecked(true);
    searchButton.OnClick = [this] { searchButtonClick(); };
    previousButton.OnClick = [this] { previousButtonClick(); };
    nextButton.OnClick = [this] { nextButtonClick(); };
    exitButton.setAction(&closeAction);
}

void TSOListForm::placeActionPanel()
{
    actionPanel.setAlign(alBottom);
    actionPanel.setHeight(52);
    // The actions carry the captions and keys. The buttons placed without a text below take theirs
    // from the action set on them, and exitButton shares closeAction.
    setActions(*this, {
        {printAction, "列印 F10", vkF10, &TSOListForm::printActionExecute},
        {closeAction, "關閉 Esc", vkEscape, &TSOListForm::closeActionExecute},
        {helpAction, "說明 F1", vkF1, &TSOListForm::helpActionExecute},
        {deleteAction, "注消 F4", vkF4, &TSOListForm::deleteActionExecute},
    });
    placeControls({
        {deleteButton, 8, 8, 110, 36},
        {printButton, 126, 8, 110, 36},
        {printDeliveryButton, 244, 8, 130, 36, "列印送貨列表"},
        {ImportButton, 382, 8, 110, 36, "匯入銷售"},
        {closeButton, 500, 8, 110, 36},
        {Label4, 630, 16, 380, 22, "說明: 銷售編號尋找請輸入最後數字"},
    });
    deleteButton.setAction(&deleteAction);
    printButton.setAction(&printAction);
    printDeliveryButton.OnClick = [this] { printDeliveryButtonClick(); };
    ImportButton.OnClick = [this] { ImportButtonClick(); };
    closeButton.setAction(&closeAction);
}

// The orders, with the column widths this counter stored, and the delivery list that prints them.
void TSOListForm::setUpGrid()
{
    grid.setAlign(alClient);
    // The list opens on its rows: the arrow keys move through them and turn no date or choice.
    setActiveControl(&grid);
    grid.setColCount(orderColumnCount);
    // The title row can be fixed only while there is a row beneath it, hence two rows for a
    // moment; load fixes it again once it has filled the grid.
    grid.setRowCount(2);
    grid.setFixedRows(1);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setDefaultRowHeight(32);
    grid.setFontName("新細明體");
    grid.setFontHeight(16);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goRangeSelect |
                    goMultiRowSelect | goColSizing | goTitleSort);
    setGridColumns(grid, orderColumns);
    grid.setCell(2, 0, idLabel.caption());
    grid.setStretchCol(lastTextColumn);
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, col, row, rect, state);
    };
    grid.OnCanSort = [this](int col, bool& allow) {
        allow = false;
        gridClickSort(col);
    };
    grid.OnDblClickCell = [this](int col, int row) { gridDblClick(col, row); };
    grid.OnClick = [this] { gridClick(); };
    // tmp stays hidden and gathers the delivery rows of several pages for printing; its row 0
    // holds the titles.
    tmp.setVisible(false);
    tmp.setColCount(5);
    tmp.setRowCount(1);
    setGridColumns(tmp, deliveryColumns);
    readColumnWidths(grid, orderListGridType);
}

// Stored under the same grid type that setUpGrid reads, so widths changed by dragging come back
// with the next list.
TSOListForm::~TSOListForm() { keepColumnWidths(grid, orderListGridType); }

// Clears and fills the choice lists each time the form is shown, so a second show does not double
// their entries, then runs the first search. The first request goes out here, over a connection
// set beforehand.
void TSOListForm::FormShow()
{
    const struct {
        const char* table;
        dbArray<int>& oids;
        TComboBox& combo;
    } lists[] = {{"PaymentMethod", paymentOids, payment}, {"SOCategory", soCategoryOids, soCategory},
                 {"Factory", factoryOids, factory}};
    for (const auto& list : lists) {
        list.oids.clear();
        list.combo.clearItems();
        list.combo.addItem("所有");
        connection->appendString(list.table);
        connection->sendCommand(listCommand);
        connection->receiveMessage();
        int32_t rows = connection->readInt4();
        for (int32_t row = 0; row < rows; ++row) {
            int32_t oid = connection->readInt4();
            // The second value of a row is not used but has to be read, or it would be taken for
            // the name that follows it.
            connection->readString();
            std::string name = connection->readString();
            if (connection->readFailed())
                break;
            list.oids.append(oid);
            list.combo.addItem(name);
        }
        list.combo.setItemIndex(0);
    }
    exitButton.setVisible(!actionPanel.visible());

    category.clearItems();
    TProductListForm& products = sharedProductList(MainForm ? static_cast<TForm&>(*MainForm) : *this, *connection);
    for (int i = 0; i < products.category.itemCount(); ++i)
        category.addItem(products.category.item(i));
    category.setItemIndex(0);

    printDeliveryButton.setEnabled(bool(orderServices().printDeliveryNotes));
    ImportButton.setEnabled(bool(orderServices().saleImport));

    // From here on a change of a choice searches again.
    for (TComboBox* combo : {&branch, &category, &payment, &soCategory, &factory, &status})
        combo->OnChange = [this] { searchButtonClick(); };
    for (TCheckBox* box : {&cancel, &isOwe})
        box->OnClick = [this] { searchButtonClick(); };
    load();
}

// Joins one term per filled field; empty fields and item 0 of a box add nothing. Typed text enters
// through likeText or queryText alone, and a new field must keep to that because the text becomes
// part of the query. With no text, the boxes at 0, cancel ticked and isOwe not, the result is "
// and cancel=false".
std::string TSOListForm::condition() const
{
    std::string c;
    int index = branch.itemIndex();
    if (index > 0 && size_t(index - 1) < branchIds.length())
        c = "and branch=" + std::to_string(*branchIds.at(index - 1));
    auto filled = [](const TEdit& field) { return std::string(trimmedText(field.text())); };
    // customer!=null stands first, so that the name is not asked of an order without a customer;
    // length(items)>0 guards items[0] below in the same way.
    if (std::string text = filled(customer); !text.empty())
        c += " and customer!=null and " + likeText("customer.name", text);
    if (std::string text = filled(customerId); !text.empty())
        c += " and customer!=null and customer.id='" + queryText(text) + "'";
    if (std::string text = filled(remark); !text.empty())
        c += " and " + likeText("remark", text);
    if (std::string text = filled(productName); !text.empty())
        c += " and exists i:(" + likeText("items[i].product.name", text) + ")";
    if (std::string text = filled(barcode); !text.empty())
        c += " and exists i:(" + likeText("items[i].product.barcode", text) + ")";
    if (category.itemIndex() > 0)
        c += " and length(items)>0 and items[0].product.category.name='" +
             queryText(trimmedText(category.item(category.itemIndex()))) + "'";
    const struct {
        const TComboBox& combo;
        const dbArray<int>& oids;
        const char* field;
    } codes[] = {{payment, paymentOids, " and payment="},
                 {soCategory, soCategoryOids, " and soCategory="},
                 {factory, factoryOids, " and factory="}};
    for (const auto& code : codes) {
        int chosen = code.combo.itemIndex();
        if (chosen > 0 && size_t(chosen - 1) < code.oids.length())
            c += code.field + std::to_string(*code.oids.at(chosen - 1));
    }
    if (int chosen = status.itemIndex(); chosen > 0)
        c += (chosen > 3 ? " and status>=" : " and status<=") + std::to_string(chosen - 1);
    c += cancel.checked() ? " and cancel=false" : " and cancel=true";
    // Both directions count, money owed and credit. An ar of 0.005 passes as settled, so
    // remainders of rounding do not bring an order into the list.
    if (isOwe.checked())
        c += " and (ar>0.01 or ar<-0.01)";
    return c;
}

// Asks for one page from offset on and renews what depends on it: counts, grid, stamps, sort
// state, page buttons and selection. The reply is read in a fixed sequence: the total, in some
// cases a text, then the rows until an empty oid or a failed read ends them.
void TSOListForm::load()
{
    // An order number replaces every other condition and the dates; within the chosen branch, since the
    // branches number their orders apart. A number that is not one finds nothing and is not sent.
    std::string number(trimmedText(id.text()));
    std::optional<std::string> request;
    if (number.empty()) {
        request = condition();
    } else if (auto digits = orderNumberText(number)) {
        request = "id=" + *digits;
        int index = branch.itemIndex();
        if (index > 0 && size_t(index - 1) < branchIds.length())
            *request += " and branch=" + std::to_string(*branchIds.at(index - 1));
    }

    int32_t total = 0;
    if (request) {
        connection->appendString("SO");
        connection->appendInt4(makeDbDateTime(fromDate.dateTime()).getStamp());
        connection->appendInt4(makeDbDateTime(toDate.dateTime()).getStamp());
        connection->appendString(request->c_str());
        connection->appendInt4(offset);
        connection->sendCommand(listCommand);
        connection->receiveMessage();
        total = connection->readInt4();
    }
    totalRecord.setCaption("總數: " + std::to_string(total));
    // The text after the total is read when orders stand beyond offset, or when the total is -2;
    // otherwise the caption keeps what it had.
    if (request && (total == disconnected || offset < total))
        totalText.setCaption(connection->readString());

    grid.setRowCount(1);
    // The stamps belong to the old rows, and the new rows come in the server's order, so the next
    // click on a title sorts ascending.
    stamps.clear();
    sortedColumn = -1;
    if (request && total != disconnected) {
        for (;;) {
            std::string oid = connection->readString();
            if (oid.empty() || connection->readFailed())
                break;
            int32_t stamp = connection->readInt4();
            int row = grid.rowCount();
            grid.setRowCount(row + 1);
            grid.setCell(0, row, oid);
            dbDateTime date{time_t(stamp)};
            grid.setCell(timeColumn, row, formatDate(date) + " " + formatTimeHHMM(date));
            // Kept by oid beside the text, since the cell shows the time only to the minute and
            // gridClickSort compares the full value.
            stamps[oid] = stamp;
            for (int col = 2; col < orderColumnCount; ++col)
                grid.setCell(col, row, connection->readString());
            // The order's amount and what it owes in one form: two decimals, 0.00 as well.
            for (int col : {amountColumn, owingColumn})
                grid.setCell(col, row, moneyText(grid.cell(col, row)));
        }
    }

    int32_t rows = grid.rowCount() - 1;
    // With offset 50, 50 rows and a total of 120, more is true and the caption ends in 51-100. The
    // next page has 20 rows, so more is false and it ends in 101-120.
    bool more = offset + rows < total;
    displayRecord.setCaption("顯示: " + std::to_string(offset + 1) + "-" +
                             std::to_string(more ? offset + rows : total));
    nextButton.setEnabled(more);
    previousButton.setEnabled(offset != 0);
    grid.clearRowSelect();
    // The page size is learned from the fullest page so far. A shorter last page must not lower
    // it, or previousButtonClick would step back too little.
    if (rows > pageSize)
        pageSize = rows;
    if (rows > 0) {
        // The first order is selected, so that the keys act on it at once.
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

void TSOListForm::searchButtonClick()
{
    offset = 0;
    load();
}

void TSOListForm::previousButtonClick()
{
    offset = std::max(offset - pageSize, 0);
    load();
}

void TSOListForm::nextButtonClick()
{
    offset += pageSize;
    load();
}

// Enter searches from the first page, and key is set to 0 so that the field does not handle it as
// well. load reads the fields, so this one is emptied only afterwards.
void TSOListForm::idKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    offset = 0;
    load();
    field.setText("");
}

void TSOListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state)
{
    canvas.font.color = clBlack;
    if (row == 0) {
        canvas.brush.color = grid.fixedColor();
    } else if (state & gdSelected) {
        canvas.brush.color = clHighlight;
        canvas.font.color = clWhite;
    } else {
        canvas.brush.color = grid.color();
        // A selected row keeps the highlight and does not show its debt. In the others a positive
        // amount gives owesColor and a negative one creditColor, while a text that is not a number
        // leaves the grid's own colour.
        try {
            double owing = textToFloat(grid.cell(owingColumn, row));
            if (!sameAmount(owing, 0))
                canvas.brush.color = owing >= 0 ? owesColor : creditColor;
        } catch (const EConvertError&) {
        }
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    int y = rect.top + (rect.height() - int(canvas.textHeight(text))) / 2;
    if (col <= lastTextColumn)
        canvas.textOut(rect.left + 1, y, text);
    else
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
}

// Sorts the rows of this page in memory and writes them back with their selection; a second click
// on the same title turns the order round. Cells move as whole rows, so the oid in column 0 stays
// with its order.
void TSOListForm::gridClickSort(int col)
{
    bool ascending = col == sortedColumn ? !sortedAscending : true;
    struct Row {
        std::vector<std::string> cells;
        bool selected;
        std::optional<double> number;
    };
    std::vector<Row> rows;
    for (int row = 1; row < grid.rowCount(); ++row) {
        Row r{{}, grid.rowSelected(row), std::nullopt};
        for (int c = 0; c < grid.colCount(); ++c)
            r.cells.push_back(grid.cell(c, row));
        if (col == timeColumn) {
            auto stamp = stamps.find(r.cells[0]);
            if (stamp != stamps.end())
                r.number = stamp->second;
        } else if (numberColumn(col)) {
            try {
                r.number = textToFloat(r.cells[col]);
            } catch (const EConvertError&) {
            }
        }
        rows.push_back(std::move(r));
    }
    // Numbers by value before texts by their bytes.
    auto before = [col](const Row& a, const Row& b) {
        // Quantities 9 and 10 and an unreadable text come out in that order when ascending, where
        // a comparison of texts would put 10 before 9. Descending puts the unreadable text first.
        if (a.number && b.number)
            return *a.number < *b.number;
        if (a.number || b.number)
            return bool(a.number);
        return a.cells[col] < b.cells[col];
    };
    // Descending swaps the arguments rather than reversing the result, so equal rows keep their
    // present sequence both ways.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return ascending ? before(a, b) : before(b, a); });
    for (size_t i = 0; i < rows.size(); ++i) {
        int row = int(i) + 1;
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, row, rows[i].cells[c]);
        grid.setRowSelected(row, rows[i].selected);
    }
    sortedColumn = col;
    sortedAscending = ascending;
    grid.repaint();
}

// Prints the page in the grid as it is sorted now, with the text of totalText among the titles. A
// row count of 1 is the title row alone.
void TSOListForm::printActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("No record.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    preview.GmPreview1.setOrientation(printOrientation(grid));
    preview.setTitles(caption(), totalText.caption(), "");
    preview.addGrid(50, 130, grid, lastTextColumn);
    preview.showModal();
}

void TSOListForm::closeActionExecute() { close(); }

void TSOListForm::helpActionExecute() { openHelpPage("so.htm"); }
