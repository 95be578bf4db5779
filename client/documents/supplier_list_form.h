// "供應商列表": the chain's suppliers page by page, searched by code and name. From the main window it keeps
// them: added and changed through the supplier's edit form of the purchasing part, deleted from the list.
// With its action panel hidden it is the supplier picker of the product, purchasing, goods-in and supplier
// report forms: the opener reads the oid in column 0 and the name in column 2 of the selected row.
#pragma once

#include "client/documents/document_list_form.h"

class TSupplierListForm : public TDocumentListForm {
  public:
    explicit TSupplierListForm(TForm* owner);

    TLabel idLabel;
    TEdit id;
    TLabel nameLabel;
    TEdit name;

    // Enter in the code or the name: a search from the first row; the texts stay.
    void searchKeyPress(char& key);
    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;

  protected:
    std::string condition() const override;
};
