// The master and code lists: one table's records in a grid, column 0 each record's oid. With its action
// panel shown a list keeps its table: records are added, changed and deleted through the list's edit
// dialog, and the list sends the requests itself. With the panel hidden a list is a chooser: a double-click
// on a record closes it with OK and the opener reads that row; adding, changing and deleting then do
// nothing. What sets one list apart is its row, its dialog and its delete texts.
#pragma once

#include <functional>
#include <string>

#include "client/shell/form_layout.h"
#include "platform/ui/toolkit.h"

class TRecordEdits;
class WWWconnection;

class TRecordListForm : public TForm {
  public:
    WWWconnection* connection = nullptr;

    TPanel actionPanel;

    // Fetches the list into the grid.
    virtual void loadList() = 0;
    // Adds a record through the dialog.
    void insertActionExecute();
    // Changes the record of the selected row through the dialog.
    void updateActionExecute();
    // Deletes the record of the selected row after a question; the list again when the server did.
    void deleteActionExecute();
    // Changes the record in managing mode; picks the row in choosing mode.
    void gridDblClick();
    void closeActionExecute();

  protected:
    // `grid` is the derived list's own, constructed after the base.
    TRecordListForm(TForm* owner, const char* table, TStringGrid& grid);

    // The buttons of the action panel side by side from its left, 90 by 39 (placeButtonGrid).
    static constexpr TButtonGrid panelButtons{.left = 1, .top = 1, .columns = 8, .columnStep = 91, .rowStep = 40,
                                              .width = 90, .height = 39};

    // The selected data row; 0 after "沒有選擇資料." when there is none.
    virtual int selectedRow();
    // The add and the change through the list's dialog.
    virtual void insertRecord() = 0;
    virtual void updateRecord(int row) = 0;
    // The delete question of the row's record, and the message when the server refuses the delete.
    virtual std::string deleteQuestion(int row) = 0;
    virtual std::string deleteRefusal(int row) = 0;

    // One add or change through a dialog shown until it is cancelled or the server takes the request.
    struct TRecordEdit {
        TForm& dialog;
        // The dialog into the record; false after telling the user: the dialog again, nothing sent.
        std::function<bool()> read;
        // The record and what travels with it, after the table's name (and the oid of a change).
        std::function<void()> append;
    };
    // The add; `insertRefusal` while the server refuses it, the list again when it takes it.
    void insertThrough(const TRecordEdit& edit);
    // Asks for the record of the oid and reads it with `unpack`; false after "不能更改." when it did not come.
    bool fetchRecord(int32_t oid, const std::function<bool()>& unpack);
    // The change of the record of the oid; "不能更改." and the dialog again while the server refuses it,
    // `otherVersion` when another user changed it first; `changed` shows it once the server took it.
    void updateThrough(const TRecordEdit& edit, int32_t oid, const std::function<void()>& changed);
    // Sends the change of the record of the oid, `append` giving the record; the reply's status, after
    // `otherVersion` or "不能更改." when the server refused it.
    int32_t sendUpdate(int32_t oid, const std::function<void()>& append);
    // The oid in column 0 of the row.
    int32_t rowOid(int row) const;
    // The record commands of the list's table, with the list's texts.
    TRecordEdits edits();

    const char* const table;
    TStringGrid& listGrid;
    // The messages of a refused add and of a change another user made first.
    const char* insertRefusal = "編號已存在.";
    const char* otherVersion = "版本錯誤, 這資料已被其他用戶更改了.";
};
