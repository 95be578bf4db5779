/*
 * Runs the paged list: it builds the request from the search fields, fills the grid from the reply
 * and carries out the record actions on the selected rows. Showing the window loads the first
 * page, and searching or paging only moves offset and calls loadList again. Derived lists supply
 * the condition and their extra request and reply values through virtual methods, which loadList
 * calls in the order the data travels. The branch fields rely on branchIds running parallel to the
 * branch names, one place behind this list's own box because of its leading "所有".
 */
#include "client/documents/document_list_form.h"

#include <algorithm>

#include "client/shell/column_widths.h"
#include "client/shell/form_actions.h"
#include "client/shell/grid_columns.h"
#include "client/shell/help_pages.h"
#include "client/shell/list_cell.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "tables/datetime.h"

// Sends the table name and adds a name for each row of the reply. A reply that breaks off keeps
// the rows read completely before it and still answers true.
bool addCodeNames(WWWconnection& connection, const char* codeTable, TComboBox& list, dbArray<int>* oids)
{
    connection.appendString(codeTable);
    if (!requestListPage(connection))
        return false;
    int32_t rows = connection.readInt4();
    for (int32_t row = 0; row < rows; ++row) {
        int32_t oid = connection.readInt4();
        // The code is not wanted, but it must be read to reach the name behind it.
        connection.readString();
        std::string name = connection.readString();
        // Tested before anything is added, so a half-read row enters neither list and the oids
        // stay in step with the names.
        if (connection.readFailed())
            break;
        if (oids != nullptr)
            oids->append(oid);
        list.addItem(name);
    }
    return true;
}

// Only builds the window and asks the server for nothing: connection is still null here, and the
// opener sets it before the window is shown.
TDocumentListForm::TDocumentListForm(TForm* owner, const char* caption, const char* tableName,
                                     std::initializer_list<TGridColumn> columns, TListDate dateKind)
    : TForm(owner), actionPanel(*this), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), printButton(actionPanel), closeButton(actionPanel), searchPanel(*this),
      fromLabel(searchPanel), fromDate(searchPanel), toLabel(searchPanel), toDate(searchPanel),
      branchLabel(searchPanel), branch(searchPanel), searchButton(searchPanel), previousButton(searchPanel),
      nextButton(searchPanel), totalRecord(searchPanel), displayRecord(searchPanel), grid(*this),
      ActionList1(*this), insertAction(ActionList1), updateAction(ActionList1), deleteAction(ActionList1),
      printAction(ActionList1), closeAction(ActionList1), helpAction(ActionList1), table(tableName), dates(dateKind)
{
    setCaption(caption);
    setPosition(poOwnerFormCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 1000, 700);
    setWindowState(wsMaximized);

    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TDocumentListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TDocumentListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TDocumentListForm::deleteActionExecute, &deleteButton},
        {printAction, "列印 F10", vkF10, &TDocumentListForm::printActionExecute, &printButton},
        {closeAction, "關閉 Esc", vkEscape, &TDocumentListForm::closeActionExecute, &closeButton},
        {helpAction, "說明 F1", vkF1, &TDocumentListForm::helpActionExecute},
    });
    actionPanel.setAlign(alTop);
    actionPanel.setHeight(52);
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});

    searchPanel.setAlign(alTop);
    searchPanel.setHeight(78);
    placeFields(searchFields, {
        {fromLabel, "日期由", fromDate, 8, 8, 130, 0, 52},
        {toLabel, "至", toDate, 200, 8, 130, 0, 24},
    });
    fromDate.setKind(dtkDate);
    toDate.setKind(dtkDate);
    // The range runs from 00:00 of the first day of this month to 23:59:59 of today; the times stay when
    // other days are picked.
    dbDateTime endOfToday = dbDateTime::currentDate();
    setTimeOfDay(endOfToday, "23:59");
    toDate.setDateTime(toTDateTime(endOfToday));
    // On the 17th of a month the range therefore starts at 00:00 on the 1st of that month.
    fromDate.setDateTime(toTDateTime(dbDateTime(endOfToday.year(), endOfToday.month(), 1, 0, 0, 0)));
    branchLabel.setCaption("分店:");
    branch.setStyle(csDropDownList);
    // Must stay the first item: branchOidAt takes index 0 as no particular branch and index 1 as
    // the first entry of branchIds.
    branch.addItem("所有");
    branch.setItemIndex(0);
    placeControls({
        {searchButton, 8, 42, 80, 28, "尋找"},
        {previousButton, 96, 42, 80, 28, "上頁", psDisabled},
        {nextButton, 184, 42, 80, 28, "下頁", psDisabled},
        {totalRecord, 280, 46, 150, 22},
        {displayRecord, 440, 46, 180, 22},
    });
    setHandlers(*this, {
        {branch.OnChange, &TDocumentListForm::searchButtonClick},
        {searchButton.OnClick, &TDocumentListForm::searchButtonClick},
        {previousButton.OnClick, &TDocumentListForm::previousButtonClick},
        {nextButton.OnClick, &TDocumentListForm::nextButtonClick},
    });
    // The hidden pickers keep their values, but loadList leaves the dates out of the request by
    // the same test.
    if (dates == TListDate::none) {
        for (TControl* control : {static_cast<TControl*>(&fromLabel), static_cast<TControl*>(&fromDate),
                                  static_cast<TControl*>(&toLabel), static_cast<TControl*>(&toDate)})
            control->setVisible(false);
    }

    grid.setAlign(alClient);
    grid.setColCount(int(columns.size()));
    grid.setRowCount(1);
    grid.setDefaultRowHeight(21);
    // The columns are as narrow as the dates they show.
    grid.setFontHeight(14);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect | goRangeSelect |
                    goMultiRowSelect | goColSizing | goTitleSort);
    setGridColumns(grid, columns);
    stretchWidestColumn(grid);
    grid.OnDrawCell = [this](TCanvas& canvas, int c, int row, const TRect& rect, TGridDrawState state) {
        gridDrawCell(canvas, c, row, rect, state);
    };
    grid.OnCanSort = [this](int c, bool& allow) { gridCanSort(c, allow); };
    grid.OnClickSort = [this](int c) { gridClickSort(c); };
    grid.OnDblClickCell = [this](int c, int row) { gridDblClick(c, row); };

    OnShow = [this] { FormShow(); };
}

// beforeFirstPage comes first because the search fields it may fill are read by loadList.
void TDocumentListForm::FormShow()
{
    beforeFirstPage();
    loadList();
    grid.setFocus();
}

// The request is table name, the list's own head, the two dates if the list has them, condition
// and offset. The reply is read in its own fixed order, ending with readPageTail, so a value added
// or dropped on one side shifts all that follow it.
void TDocumentListForm::loadList()
{
    // An unsearchable field still clears the page: only the title row is kept, readPageHead gets 0
    // to reset what it shows, and both page buttons go off. At offset 0 the label reads "1-0".
    if (!searchable()) {
        grid.setRowCount(1);
        readPageHead(0);
        totalRecord.setCaption("總數: 0");
        displayRecord.setCaption("顯示: " + std::to_string(offset + 1) + "-0");
        nextButton.setEnabled(false);
        previousButton.setEnabled(false);
        grid.repaint();
        return;
    }
    connection->appendString(table);
    appendRequestHead();
    if (dates != TListDate::none) {
        connection->appendInt4(makeDbDateTime(fromDate.dateTime()).getStamp());
        connection->appendInt4(makeDbDateTime(toDate.dateTime()).getStamp());
    }
    connection->appendString(condition().c_str());
    connection->appendInt4(offset);
    TListPage page = readListPage(*connection, requestListPage(*connection), grid, offset, pageSize, totalRecord,
                                  displayRecord, dates, [this](int32_t total) { readPageHead(total); });
    readPageTail(page.received);
    // Runs after the rows are in the grid and starts at row 1, since row 0 holds the titles.
    for (int col : moneyColumns)
        for (int row = 1; row < grid.rowCount(); ++row)
            grid.setCell(col, row, moneyText(grid.cell(col, row)));
    nextButton.setEnabled(page.more);
    // After a failed request the user cannot page back from here, but can still search again.
    previousButton.setEnabled(page.received && offset != 0);
    grid.repaint();
}

void TDocumentListForm::searchButtonClick()
{
    offset = 0;
    loadList();
}

void TDocumentListForm::previousButtonClick()
{
    // Held at 0, so going back from offset 30 with a page size of 50 asks for the first page and
    // not for row -20.
    offset = std::max(offset - pageSize, 0);
    loadList();
}

// Has no upper limit of its own; it relies on loadList disabling the button when the reply says
// there are no more rows.
void TDocumentListForm::nextButtonClick()
{
    offset += pageSize;
    loadList();
}

void TDocumentListForm::idKeyPress(TEdit& field, char& key)
{
    if (key != '\r')
        return;
    // Clearing the key keeps Enter from being handled further by the field. The field is emptied
    // only after loadList, because the condition is built from its text during the load.
    key = 0;
    offset = 0;
    loadList();
    field.setText("");
}

void TDocumentListForm::gridDblClick(int col, int row)
{
    // Double-clicks on the title row or outside the cells are ignored. Past this test the clicked
    // position no longer matters: both branches work on the selected rows.
    if (row < 1 || row >= grid.rowCount() || col < 0 || col >= grid.colCount())
        return;
    if (actionPanel.visible()) {
        updateActionExecute();
        return;
    }
    if (firstSelectedRow() > 0)
        setModalResult(mrOk);
}

void TDocumentListForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    canvas.font.color = clBlack;
    // The title row is tested first, so it keeps its fixed colour even if the grid counts it as
    // selected.
    if (row == 0) {
        canvas.brush.color = grid.fixedColor();
    } else if (grid.rowSelected(row)) {
        canvas.brush.color = clHighlight;
        canvas.font.color = clWhite;
    } else {
        canvas.brush.color = clWhite;
    }
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    std::string text = grid.cell(col, row);
    // Centres the text vertically: a text 15 high in a row of 21 starts 3 below the top.
    double y = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
    if (rightAligned(col))
        canvas.textOut(rect.right - 5 - canvas.textWidth(text), y, text);
    else
        canvas.textOut(rect.left + 1, y, text);
}

// Rewrites the column's amounts as plain numbers before the sort; gridClickSort puts the display
// format back. A cell that does not convert keeps its text, and the others are still rewritten.
void TDocumentListForm::gridCanSort(int col, bool&)
{
    // The test for a negative value is needed because -1 means no amount columns, while a
    // comparison with -1 alone would let every column through.
    if (firstAmountColumn < 0 || col < firstAmountColumn)
        return;
    for (int row = 1; row < grid.rowCount(); ++row) {
        try {
            grid.setCell(col, row, formatNumber(textToFloat(grid.cell(col, row))));
        } catch (const EConvertError&) {
        }
    }
}

void TDocumentListForm::gridClickSort(int col)
{
    if (firstAmountColumn < 0 || col < firstAmountColumn)
        return;
    // Money columns go back through moneyText, as loadList formatted them; the other amount
    // columns get formatAmount.
    bool money = std::find(moneyColumns.begin(), moneyColumns.end(), col) != moneyColumns.end();
    for (int row = 1; row < grid.rowCount(); ++row) {
        try {
            std::string text = grid.cell(col, row);
            grid.setCell(col, row, money ? moneyText(text) : formatAmount(textToFloat(text)));
        } catch (const EConvertError&) {
        }
    }
}

std::vector<std::string> TDocumentListForm::printTitles() const { return {caption(), "", ""}; }

void TDocumentListForm::printActionExecute()
{
    if (grid.rowCount() <= 1) {
        showMessageBox("No record.", this);
        return;
    }
    TPrintPreviewForm preview(this);
    preview.GmPreview1.setOrientation(printOrientation(grid));
    std::vector<std::string> titles = printTitles();
    // An override of printTitles may return fewer than three lines; the missing ones become empty,
    // so the three indexes below stay in range.
    titles.resize(3);
    preview.setTitles(titles[0], titles[1], titles[2]);
    preview.addGrid(50, 130, grid, lastPrintedTextColumn);
    preview.showModal();
}

void TDocumentListForm::closeActionExecute() { setModalResult(mrCancel); }

void TDocumentListForm::helpActionExecute() { openHelpPage(helpPage); }

int32_t TDocumentListForm::branchOidAt(int index)
{
    // Index 1 gives the first oid. Index 0, -1 for no selection and anything past the end give 0;
    // testing index > 0 first keeps a negative index out of the unsigned cast.
    return index > 0 && size_t(index) <= branchIds.length() ? *branchIds.at(index - 1) : 0;
}

std::string TDocumentListForm::branchName(int32_t branchOid)
{
    // The main window's branch list has no "所有", so here both lists share the same index. The item
    // count is checked as well, in case the names are fewer than the oids.
    for (size_t i = 0; i < branchIds.length(); ++i)
        if (*branchIds.at(i) == branchOid && MainForm != nullptr && int(i) < MainForm->branch.itemCount())
            return MainForm->branch.item(int(i));
    return "";
}

bool TDocumentListForm::documentNumber(std::string_view text)
{
    // Ten digits are enough for the largest int32 and keep value far from overflowing. 2147483647
    // is accepted, 2147483648 is refused by the last test, and an empty text passes as 0.
    if (text.size() > 10)
        return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= INT32_MAX;
}

void TDocumentListForm::fillDialogBranches(TComboBox& dialogBranch, bool followList) const
{
    dialogBranch.clearItems();
    int own = -1;
    // Starts behind "所有", so item i here becomes item i - 1 in the dialog: the third item of this
    // list is the second there.
    for (int i = 1; i < branch.itemCount(); ++i) {
        dialogBranch.addItem(branch.item(i));
        // An employee whose branch oid is 0 belongs to no branch and keeps a free choice. Without
        // this test an oid of 0 from branchOidAt would count as a match.
        if (loginEmployee.branch.getOid() != 0 && oid_t(branchOidAt(i)) == loginEmployee.branch.getOid())
            own = i - 1;
    }
    if (own >= 0) {
        dialogBranch.setItemIndex(own);
        dialogBranch.setEnabled(false);
    } else if (followList && branch.itemIndex() > 0) {
        dialogBranch.setItemIndex(branch.itemIndex() - 1);
    } else if (dialogBranch.itemCount() > 0) {
        dialogBranch.setItemIndex(0);
    }
}

// Leaves the selection as it was when no branch has the oid.
void TDocumentListForm::selectDialogBranch(TComboBox& dialogBranch, int32_t branchOid)
{
    for (size_t i = 0; i < branchIds.length() && int(i) < dialogBranch.itemCount(); ++i)
        if (*branchIds.at(i) == branchOid)
            dialogBranch.setItemIndex(int(i));
}

int32_t TDocumentListForm::rowOid(int row) const
{
    try {
        return textToInt(grid.cell(0, row));
    } catch (const EConvertError&) {
        // A cell without a readable number gives 0 instead of an exception.
        return 0;
    }
}

std::vector<int> TDocumentListForm::selectedDataRows() const
{
    std::vector<int> rows;
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.rowSelected(row))
            rows.push_back(row);
    return rows;
}

// Row 0 is the title row and is never among the data rows, so 0 can stand for no selection.
int TDocumentListForm::firstSelectedRow() const
{
    std::vector<int> rows = selectedDataRows();
    return rows.empty() ? 0 : rows.front();
}

int TDocumentListForm::chosenRow()
{
    int row = firstSelectedRow();
    if (row == 0)
        showMessageBox("請先選擇資料.", this);
    return row;
}

// The row carries only the branch's name, so the name is looked up in the branch box and its oid
// compared with the employee's. A name not found there counts as another branch, which refuses the
// action.
bool TDocumentListForm::rowOfAnotherBranch(int row, int branchColumn) const
{
    if (loginEmployee.branch.getOid() == 0)
        return false;
    std::string name = grid.cell(branchColumn, row);
    for (int i = 1; i < branch.itemCount(); ++i)
        if (branch.item(i) == name)
            return oid_t(branchOidAt(i)) != loginEmployee.branch.getOid();
    return true;
}

TRecordEdits TDocumentListForm::edits()
{
    return TRecordEdits(*this, *connection, table, {"無法加入.", "這記錄已有其他使用者更改了, 不能更改."});
}

// The table name and body are queued first and go out with the insert command. On success the
// status itself is the new oid; number is left untouched on a refusal.
std::optional<int32_t> TDocumentListForm::sendDocument(const std::function<void()>& body, std::string& number)
{
    connection->appendString(table);
    body();
    bool sent = connection->sendCommand(insertCommand);
    // receiveMessage stands first, so it is called even when sending failed; sent then still
    // decides whether the reply counts.
    bool received = connection->receiveMessage() && sent;
    int32_t status = connection->readInt4();
    std::string text = connection->readString();
    if (received && status >= statusDone && !connection->readFailed()) {
        number = text;
        return status;
    }
    showMessageBox(text, this);
    return std::nullopt;
}

int32_t TDocumentListForm::deleteRecord(int32_t oid, bool sendEmployee)
{
    if (!sendEmployee)
        return edits().remove(oid);
    return edits().remove(oid, [this] { connection->appendInt4(loginEmployee.oid); });
}

void TDocumentListForm::deleteSelected(const TDeleteTexts& texts)
{
    std::vector<int> rows = selectedDataRows();
    if (rows.empty()) {
        showMessageBox("沒有選擇資料.", this);
        return;
    }
    // Checked before any question is asked, so a refused user is not made to confirm first.
    if (texts.branchColumn >= 0 && rowOfAnotherBranch(rows.front(), texts.branchColumn)) {
        showMessageBox("沒有權限刪除.", this);
        return;
    }
    if (rows.size() > 1) {
        if (!askYesNo("刪除 " + std::to_string(rows.size()) + " 個資料嗎?", this, false))
            return;
        // A refused row does not stop the others. The reload waits until the loop is done, because
        // rows holds grid positions that a reload could give to other records.
        for (int row : rows)
            if (deleteRecord(rowOid(row)) != statusDone)
                showMessageBox(texts.refusal(row), this);
        loadList();
        return;
    }
    int row = rows.front();
    if (!askYesNo(texts.question(row), this, false))
        return;
    if (deleteRecord(rowOid(row)) == statusDone)
        loadList();
    else
        showMessageBox(texts.refusal(row), this);
}

void TDocumentListForm::cancelSelected(int cancelColumn, const std::function<std::string(int row)>& question,
                                       const std::function<std::string(int row)>& refusal)
{
    int row = chosenRow();
    if (row == 0)
        return;
    // A row already reading "是" ends here without a question or a request.
    if (grid.cell(cancelColumn, row) == "是" || !askYesNo(question(row), this, false))
        return;
    if (deleteRecord(rowOid(row), true) == statusDone)
        grid.setCell(cancelColumn, row, "是");
    else
        showMessageBox(refusal(row), this);
}

void TDocumentListForm::showSaved(int32_t oid)
{
    // Loads at the current offset, so the user stays on the same page.
    loadList();
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(0, row) == std::to_string(oid)) {
            // The grid allows several selected rows; the old selection is cleared first so that
            // only the saved record is left selected for the next action.
            grid.clearRowSelect();
            grid.setRow(row);
        }
}

