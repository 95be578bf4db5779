// "收貨列表": the collection requests of a date range, searched by branch, collection place and remark, each
// with its customer's address, name and telephone. Requests are added and changed in the collection dialog
// and deleted from the list; "轉銷售單" starts a new order for the customer of the selected request.
#pragma once

#include "client/documents/office_entry_list.h"
#include "client/orders/ro_form.h"
#include "tables/returns.h"

class TROListForm : public TOfficeEntryList<RO, TROForm> {
  public:
    explicit TROListForm(TForm* owner);

    TLabel categoryLabel;
    TComboBox category;  // "所有", then the collection places by name
    TLabel descriptionLabel;
    TEdit description;
    TButton uSave;

    // "轉銷售單": the main window's new order for the request's customer; the request stays as it is.
    void uSaveClick();

  protected:
    std::string condition() const override;
    // The collection places.
    void beforeFirstPage() override;
    // The whole list again.
    void showEntry(int32_t oid) override;
};

// Installs the main window's "收貨管理 F6".
void installCollectionWindows();
