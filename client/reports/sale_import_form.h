// "銷售匯入表格": sales kept in a sheet become orders. The first worksheet holds one row per product sold
// (branch code, product code, day as eight digits, quantity; titles in row 1). The window reads the rows
// into its grid ordered by branch, day and product, checks each against the server (the branch, the date,
// the product on sale at the branch, the branch's stock) and uploads the rows that pass as one order for
// every branch and day. The rows that failed stay with their reasons, to be printed or exported into a
// sheet that, once corrected, is imported again. One opening allows one upload.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"

class WWWconnection;

class TSaleImportForm : public TForm {
  public:
    explicit TSaleImportForm(TForm* owner);

    // The session's connection, set by the opener.
    WWWconnection* connection = nullptr;
    // Columns 0 to this one print as texts: all of them.
    int32_t lastTextColumn = 6;
    // The oid of every branch, index-aligned with the codes in `branch`.
    dbArray<int> branchOids;

    TPanel Panel1;
    TButton importButton;
    TButton uploadButton;
    TButton exportButton;
    TButton printButton;
    TButton closeButton;
    // 0 branch code, 1 product code, 2 day, 3 quantity, 4 status, 5 product oid, 6 unit price (hidden).
    TStringGrid grid;
    TProgressBar ProgressBar1;
    // Hidden: the code of every branch in the order of the server's branch list.
    TComboBox branch;
    // Hidden: the rows that failed, while the grid is filled again.
    TStringGrid tmp;
    TOpenDialog OpenDialog1;
    TSaveDialog SaveDialog2;
    TActionList ActionList1;
    TAction exportAction;
    TAction printAction;
    TAction helpAction;
    TAction closeAction;

    void FormShow();
    void importButtonClick();
    void uploadButtonClick();
    void exportActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void closeActionExecute();
    // Orders the data rows by branch code, then day, then product code, comparing the texts byte by byte.
    void sortRows();

  private:
    // Sends the rows from the first up to the one before `end` that passed every check as one order of
    // the branch and day; a refusal writes the server's text into each of them.
    void sendOrder(int first, int end, int32_t branchOid, int32_t day);
};

// Opens the import over the owner (the order list) on the connection until it is closed.
void showSaleImport(TForm& owner, WWWconnection& connection);
