// The customer list "客戶列表": searches the chain's customers on the server one page at a time. With its
// action panel hidden it is the customer picker of the order form; shown, it adds customers through the
// customer dialog.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/array.h"
#include "platform/ui/toolkit.h"

class WWWconnection;

class TCustomerListForm : public TForm {
  public:
    explicit TCustomerListForm(TForm* owner);

    WWWconnection* connection = nullptr;
    int32_t offset = 0;
    int32_t pageSize = 0;
    dbArray<int> categoryOids;  // entry i belongs to category item i + 1
    int32_t newCustomerOid = 0;  // the customer the last insert added; 0 when none
    std::string presetId;        // the id proposed to the customer dialog of an insert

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
    TLabel totalRecord;
    TLabel displayRecord;
    TButton previousButton;
    TButton nextButton;
    TButton closeButton;
    TPanel actionPanel;
    TButton insertButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction closeAction;

    // The categories, then the first page.
    void FormShow();
    void loadList();
    void searchButtonClick();
    void searchKeyPress(char& key);
    void previousButtonClick();
    void nextButtonClick();
    void gridDblClick();
    // Adds customers through the dialog until one is stored or the dialog is cancelled.
    void insertActionExecute();
    void closeActionExecute();

  private:
    std::string condition() const;
};
