// The frame of the paged lists of documents and master records: a maximised window that lists one table of
// the server page by page, for a date range (all lists but the supplier list) and the list's search fields,
// and from which records are added, changed, deleted or, for documents, cancelled. The server computes
// the rows (list command); the list builds the request, shows the reply and sends the record commands.
//
// With its action panel hidden a list is a picker: a double-click on a data row closes it with OK and the
// opener reads the selected row; the record actions then do nothing.
//
// Every list fills column 0 of a row with the record's oid in decimal (a column 1 pixel wide), which is
// what the record commands send back; a dated list shows the document's date in column 1.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/list_page.h"
#include "client/shell/record_edits.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/core/array.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/ui/toolkit.h"

class TPrintPreviewForm;

// Appends the names of a code table of the server (command 9 with the table name alone; each row an int32
// oid, the code and the name) to the list, and their oids to oids when given. False when no reply came.
bool addCodeNames(WWWconnection& connection, const char* table, TComboBox& list, dbArray<int>* oids = nullptr);

class TDocumentListForm : public TForm {
  public:
    // The list of the table under the caption with its columns; dates: what the rows carry in column 1
    // (none: the list has no date range).
    TDocumentListForm(TForm* owner, const char* caption, const char* table, std::initializer_list<TGridColumn> columns,
                      TListDate dates);

    WWWconnection* connection = nullptr;  // the main window's, set by the opener
    int32_t offset = 0;                   // row of the first row asked for, from 0
    int32_t pageSize = 0;                 // the most data rows one reply has brought

    TPanel actionPanel;
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton printButton;
    TButton closeButton;
    TPanel searchPanel;
    TLabel fromLabel;
    TDateTimePicker fromDate;
    TLabel toLabel;
    TDateTimePicker toDate;
    TLabel branchLabel;
    TComboBox branch;  // "所有", then the branches in the order of branchIds
    TButton searchButton;
    TButton previousButton;
    TButton nextButton;
    TLabel totalRecord;
    TLabel displayRecord;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction printAction;
    TAction closeAction;
    TAction helpAction;

    // Fills what the list needs before its first page (beforeFirstPage), then loads it.
    void FormShow();
    // Loads the page at offset for the search fields: the request, the rows, the labels, the page buttons.
    void loadList();
    void searchButtonClick();
    void previousButtonClick();
    void nextButtonClick();
    // Enter in a search text: a search from the first row, after which the field is emptied.
    void idKeyPress(TEdit& field, char& key);
    // A data row: with the action panel the change, in a picker the choice.
    void gridDblClick(int col, int row);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);
    // The amount columns sort as the numbers they show and show their amounts again afterwards.
    void gridCanSort(int col, bool& allow);
    void gridClickSort(int col);
    void printActionExecute();
    void closeActionExecute();
    void helpActionExecute();

    virtual void insertActionExecute() {}
    virtual void updateActionExecute() {}
    virtual void deleteActionExecute() {}

  protected:
    // ---- what a list says of itself ----

    // The condition the server puts after its own date condition: it starts with "and" (or " and"), or is
    // empty. Typed texts go in through queryText.
    virtual std::string condition() const = 0;
    // False when a search field holds what the server cannot be asked for: the page then shows no row and
    // "總數: 0", and nothing is sent.
    virtual bool searchable() const { return true; }
    // What the request carries between the table name and the dates.
    virtual void appendRequestHead() {}
    // Reads what the reply carries between its total and its rows; called with 0 for a page that is not
    // asked for.
    virtual void readPageHead(int32_t /*total*/) {}
    // Reads what the reply carries after the rows; received false: no reply came.
    virtual void readPageTail(bool /*received*/) {}
    // Runs once before the first page is loaded, such as filling a code list.
    virtual void beforeFirstPage() {}
    // The title lines of the print.
    virtual std::vector<std::string> printTitles() const;

    // Columns of money, shown in one form however the server wrote them.
    std::vector<int> moneyColumns;
    // Columns from this one on hold amounts (sorted as numbers); -1: none.
    int firstAmountColumn = -1;
    // Columns from this one on are drawn right-aligned; -1: none.
    int rightAlignedFrom = -1;
    // The column is drawn right-aligned: by default from rightAlignedFrom on.
    virtual bool rightAligned(int col) const { return rightAlignedFrom >= 0 && col >= rightAlignedFrom; }
    // Columns up to this one print and export as texts; -1: all.
    int lastPrintedTextColumn = 4;
    // The page of the help folder.
    std::string helpPage;

    // ---- the flows of the record actions ----

    // The branch oid of an index of `branch` (0 for "所有").
    static int32_t branchOidAt(int index);
    // The name of the branch with the oid in the main window's branch list; empty when it has none.
    static std::string branchName(int32_t branchOid);
    // A document number as a search takes it: digits of a number up to the largest int32, or nothing.
    static bool documentNumber(std::string_view text);
    // Fills an entry dialog's branch list with the list's branches (without "所有"): the logged-in
    // employee's branch selected and the list locked when it is among them, else the list's branch, or the
    // first branch when the list shows "所有" (with followList false: always the first).
    void fillDialogBranches(TComboBox& dialogBranch, bool followList = true) const;
    // Selects the branch with the oid in an entry dialog's branch list filled so.
    static void selectDialogBranch(TComboBox& dialogBranch, int32_t branchOid);
    // The oid in column 0 of a row.
    int32_t rowOid(int row) const;
    // The selected data rows from the top.
    std::vector<int> selectedDataRows() const;
    // The data row at the top of the selection; 0 when none is selected.
    int firstSelectedRow() const;
    // The same; when none is selected 0, after the message "請先選擇資料.".
    int chosenRow();
    // The logged-in employee belongs to a branch and the branch text of the row names another one.
    bool rowOfAnotherBranch(int row, int branchColumn) const;

    // Asks the server for the record (get); false when it is not there or does not read.
    template <class Record>
    bool fetchRecord(int32_t oid, Record& record);

    // Shows the dialog until the server adds the record made of it, or the dialog is cancelled; the new
    // oid, or none. complete sets what the dialog does not (branch, employee); a dialog whose values do
    // not convert shows the conversion error and stays, nothing sent. Each refusal shows the server's reason,
    // or "無法加入." when it gives none.
    template <class Record, class Dialog>
    std::optional<int32_t> insertThrough(Dialog& dialog, const std::function<void(Record&)>& complete);

    // Shows the dialog until the server takes the record made of it as the change of the record with the
    // oid, or the dialog is cancelled or the record was changed by another user; true when changed.
    template <class Record, class Dialog>
    bool updateThrough(int32_t oid, Dialog& dialog, const std::function<void(Record&)>& complete);

    // Sends the insert of a document with its lines: the table name, then what body appends (the record and
    // its lines). The new oid comes back and the document's number the server gave it into number; after a
    // refusal the server's text is shown and none comes back.
    std::optional<int32_t> sendDocument(const std::function<void()>& body, std::string& number);

    // The deletion of master records: one question for the rows selected ("沒有選擇資料." when none is), a
    // delete of each (table name and oid), each refusal shown, one reload; one row refused is not reloaded.
    // branchColumn >= 0: when the first selected row names another branch than the logged-in employee's,
    // "沒有權限刪除." and nothing is deleted.
    struct TDeleteTexts {
        std::function<std::string(int row)> question;  // the one row's question
        std::function<std::string(int row)> refusal;   // a row's refusal
        int branchColumn = -1;
    };
    void deleteSelected(const TDeleteTexts& texts);
    // Sends the delete of the record with the oid (with the logged-in employee's oid after it when asked)
    // and answers the status.
    int32_t deleteRecord(int32_t oid, bool sendEmployee = false);

    // Cancels the document of the first selected row (table name, oid, the logged-in employee's oid): its
    // cancel column then reads "是"; a row cancelled already is left alone.
    void cancelSelected(int cancelColumn, const std::function<std::string(int row)>& question,
                        const std::function<std::string(int row)>& refusal);

    // The page again after a record was added or changed, with its totals and the server's formats; the
    // saved record's row is selected (the first row when it is not on this page).
    void showSaved(int32_t oid);

    // The fields of the search panel, each row's label as wide as the row says (placeFields).
    static constexpr TFieldLayout searchFields{.labelWidth = 0};
    // The visible buttons of the action panel from the left (placeButtonGrid).
    static constexpr TButtonGrid actionButtons{.left = 8, .top = 8, .columns = 16, .columnStep = 118, .rowStep = 0,
                                               .width = 110, .height = 36, .skipsHidden = true};

    const char* table;
    TListDate dates;

  private:
    // The record commands of the list's table, with the document lists' texts.
    TRecordEdits edits();
    // The dialog into a new record through formToRecord and complete; false after showing a value that
    // does not convert.
    template <class Record, class Dialog>
    bool readDialog(Dialog& dialog, Record& record, const std::function<void(Record&)>& complete);
};

template <class Record>
bool TDocumentListForm::fetchRecord(int32_t oid, Record& record)
{
    return edits().fetch(oid, [&] { return record.unpack(*connection); });
}

template <class Record, class Dialog>
bool TDocumentListForm::readDialog(Dialog& dialog, Record& record, const std::function<void(Record&)>& complete)
{
    record = Record{};
    try {
        dialog.formToRecord(record);
        complete(record);
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), this);
        return false;
    }
    return true;
}

template <class Record, class Dialog>
std::optional<int32_t> TDocumentListForm::insertThrough(Dialog& dialog, const std::function<void(Record&)>& complete)
{
    Record record{};
    return edits().insertThrough([&] { return dialog.showModal() == mrOk; },
                                 [&] { return readDialog(dialog, record, complete); },
                                 [&] { record.pack(*connection); });
}

template <class Record, class Dialog>
bool TDocumentListForm::updateThrough(int32_t oid, Dialog& dialog, const std::function<void(Record&)>& complete)
{
    Record record{};
    return edits().updateThrough([&] { return dialog.showModal() == mrOk; }, oid,
                                 [&] { return readDialog(dialog, record, complete); },
                                 [&] { record.pack(*connection); });
}
