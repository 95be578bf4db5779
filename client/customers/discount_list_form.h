// The discount list "優惠列表": the chain's discount schemes, found by their name, by the name of a product
// they offer, or by whether they are stopped. With its action panel shown it adds, views and changes,
// copies, deletes and prints schemes, entered in the discount dialog; hidden, it is a chooser. The order
// form keeps one, never shown, as its list of the active schemes.
#pragma once

#include <cstdint>

#include "client/shell/record_list_form.h"
#include "platform/ui/toolkit.h"

class TDiscountForm;

class TDiscountListForm : public TRecordListForm {
  public:
    explicit TDiscountListForm(TForm* owner);

    TButton insertButton;
    TButton updateButton;  // not shown
    TButton deleteButton;
    TButton printButton;
    TButton copyButton;
    TButton closeButton;
    TPanel searchPanel;
    TLabel idLabel;
    TEdit name;
    TLabel Label1;
    TEdit productName;
    TLabel Label2;
    TComboBox status;  // "所有", "可用", "停用"
    TButton searchButton;
    TLabel totalRecord;
    // The number of schemes found by the last search and added since.
    int32_t listedTotal = 0;
    // Column 0 the scheme's oid, 1 its name, 2 its category's name, 3 the amount, 4 the quantity and 5 the
    // category's oid.
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction printAction;
    TAction closeAction;
    TAction helpAction;

    // The schemes of the search fields, by name from the last.
    void loadList() override;
    void FormShow();
    void searchButtonClick();
    // Enter in a search field: the schemes found, and the field emptied.
    void nameKeyPress(TEdit& field, char& key);
    // A new scheme from the one of the selected row.
    void copyButtonClick();
    void printActionExecute();
    void helpActionExecute();
    // Views the scheme in managing mode; picks the selected row in choosing mode.
    void gridDblClick();
    void gridKeyPress(char& key);
    void gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState state);

  protected:
    // The top row of the selection; 0 after "請先選擇資料." when no data row is selected.
    int selectedRow() override;
    // A new scheme; "無法加入." and the dialog again while the server refuses it.
    void insertRecord() override;
    // The scheme of the row, changed when the dialog is saved.
    void updateRecord(int row) override;
    std::string deleteQuestion(int row) override;
    std::string deleteRefusal(int row) override;

  private:
    // The dialog with the scheme of the row shown in it: its record, its lines and its oid; false after
    // "無法更改." when the server did not give it.
    bool showScheme(TDiscountForm& dialog, int row, int32_t& oid);
    // Sends the dialog's scheme as a new one; its new oid, or the refusal's status.
    int32_t insertScheme(TDiscountForm& dialog);
    // The dialog's texts into columns 1 to 4 of the row.
    void showTexts(const TDiscountForm& dialog, int row);
    // A new first row for the scheme the dialog added.
    void insertTopRow(const TDiscountForm& dialog, int32_t oid);
};
