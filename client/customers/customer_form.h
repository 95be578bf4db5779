// The customer dialog "客戶表格": shows and edits one customer record. It only converts between its
// fields and the record; the customer list sends the insert.
#pragma once

#include <cstdint>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
struct Customer;

class TCustomerForm : public TForm {
  public:
    explicit TCustomerForm(TForm* owner);

    WWWconnection* connection = nullptr;
    int32_t customerOid = 0;
    int8_t version = 0;

    TLabel categoryLabel;
    TComboBox category;
    TLabel nameLabel;
    TEdit name;
    TLabel idLabel;
    TEdit id;
    TLabel cardNoLabel;
    TEdit cardNo;
    TLabel addressLabel;
    TEdit address1;
    TEdit address2;
    TEdit address3;
    TEdit address4;
    TLabel personLabel;
    TEdit person;
    TLabel telephoneLabel;
    TEdit telephone;
    TLabel faxLabel;
    TEdit fax;
    TLabel emailLabel;
    TEdit email;
    TLabel remarkLabel;
    TMemo remark;
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;

    // Fills the record from the fields; its category is the index of the chosen entry, which the opener
    // turns into the category's oid. The texts live in the dialog's pool.
    void formToRecord(Customer& record);
    void saveActionExecute();
    void cancelActionExecute();

  private:
    quelmBuffer pool;
};
