// The customer dialog "客戶表格": shows and edits one customer record. It only converts between its
// fields and the record; the customer list sends the insert, or the get and the update. Beside the fields
// it picks surnames and addresses, writes the card number onto a member card, prints itself, and shows
// the customer's statements of points, stored value and what is owed; the order form uses the
// statements on a dialog it never shows.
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
    int32_t customerOid = 0;  // of the customer shown; 0 for a new one
    int8_t version = 0;

    TLabel categoryLabel;
    TComboBox category;
    TLabel nameLabel;
    TEdit name;
    TButton nameButton;  // "姓氏表"
    TLabel idLabel;
    TEdit id;
    TLabel cardNoLabel;
    TEdit cardNo;
    TButton cardButton;  // "寫入"
    TLabel addressLabel;
    TEdit address1;
    TEdit address2;
    TEdit address3;
    TEdit address4;
    TButton addButton;  // "地址表"
    TLabel personLabel;
    TEdit person;
    TButton XiButton1;  // "姓氏表" of the contact person
    TLabel telephoneLabel;
    TEdit telephone;
    TLabel faxLabel;
    TEdit fax;
    TLabel emailLabel;
    TEdit email;
    TLabel employeeLabel;
    TEdit employee;  // the name of who saved the customer last
    TLabel lastUpdateLabel;
    TDateTimePicker lastUpdate;
    TLabel remarkLabel;
    TMemo remark;
    TLabel markLeftLabel;
    TEdit markLeft;
    TButton markLeftButton;  // "詳表"
    TLabel couponLeftLabel;
    TEdit couponLeft;
    TButton couponLeftButton;
    TLabel balanceLabel;  // hidden with its field and button
    TEdit balance;
    TButton balanceButton;
    TButton printButton;
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;

    // Shows the record and the name of the employee who saved it last; the opener chooses the category.
    void recordToForm(const Customer& record);
    // Fills the record from the fields; its category is the index of the chosen entry, which the opener
    // turns into the category's oid. The texts live in the dialog's pool.
    void formToRecord(Customer& record);
    void saveActionExecute();
    void cancelActionExecute();
    // The dialog as it shows, on a page of the print preview.
    void printActionExecute();
    void helpActionExecute();
    void categoryKeyPress(char& key);

    // The surname list: the name, or the contact person, becomes the name composed there.
    void nameButtonClick();
    void XiButton1Click();
    // The address lists: the four lines from the address picked there.
    void addButtonClick();
    // Writes the card number onto the member card in the counter's card writer.
    void cardButtonClick();

    // The customer's statements, from the amount its field shows: nothing opens when the customer has
    // no such orders.
    void markLeftButtonClick();
    void couponLeftButtonClick();
    void balanceButtonClick();

  private:
    quelmBuffer pool;
};
