// The customer list "客戶列表": searches the chain's customers on the server one page at a time, by
// category, telephone or card number, name and address lines. With its action panel shown it keeps the
// customers: adds them through the customer dialog (and writes a new customer's card number onto a member
// card), changes and deletes them, and imports them from a workbook. With the panel hidden it is the
// customer picker of the order and collection forms.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"

class TRewriteForm;
class WWWconnection;

class TCustomerListForm : public TForm {
  public:
    explicit TCustomerListForm(TForm* owner);

    WWWconnection* connection = nullptr;
    int32_t offset = 0;
    int32_t pageSize = 0;
    dbArray<int> categoryOids;  // entry i belongs to category item i + 1
    int32_t newCustomerOid = 0;  // the customer the last insert added; 0 when none
    // The card writer a new customer's number is written with: one the caller holds open (and keeps),
    // or null, when the list opens one for the write.
    TRewriteForm* cardWriter = nullptr;
    std::string presetId;  // the id proposed to the customer dialog of an insert

    TPanel searchPanel;
    TLabel categoryLabel;
    TComboBox category;
    TLabel idLabel;
    TEdit id;
    TLabel nameLabel;
    TEdit name;
    TLabel addressLabel;
    TEdit address1;
    TEdit address2;
    TEdit address3;
    TEdit address4;
    TButton searchButton;
    TButton addButton;  // "地址表"
    TLabel totalRecord;
    TLabel displayRecord;
    TButton previousButton;
    TButton nextButton;
    TButton closeButton;
    TPanel actionPanel;
    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton ImportButton;  // "匯入"
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction closeAction;
    TAction helpAction;
    TOpenDialog OpenDialog1;

    // The categories, then the first page.
    void FormShow();
    void loadList();
    void searchButtonClick();
    void searchKeyPress(char& key);
    void previousButtonClick();
    void nextButtonClick();
    void gridDblClick();
    // Adds customers through the dialog until one is stored or the dialog is cancelled; offers to write
    // the new customer's card number onto a card.
    void insertActionExecute();
    // The customer of the selected row, changed through the dialog.
    void updateActionExecute();
    // The customers of the selected rows.
    void deleteActionExecute();
    void closeActionExecute();
    void helpActionExecute();
    // The address picker fills the four address fields, and the list is searched again.
    void addButtonClick();
    // Adds the customers of a workbook's first sheet (from row 2: category, id, name, four address lines,
    // contact person, telephone, fax, e-mail, remark).
    void ImportButtonClick();

  private:
    std::string condition() const;
    // Copies the categories after "所有" into the dialog and chooses the one the record (or the list) has.
    void fillCategories(TComboBox& categories) const;
    // The oid of the dialog's category entry; 0 when none is chosen.
    int32_t categoryOid(int entry) const;
    // Writes the card number onto a member card, when the counter has a card writer and the user wants.
    void offerCardWrite(const std::string& number);
    // Deletes the customer of the row; false after "無法刪除 '…" when the server refused.
    bool deleteRow(int row);
};
