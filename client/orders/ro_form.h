// The collection dialog "收貨資料": one collection of garments at a customer's address or a collection
// place, with its date and time, place, branch and remark. It shows and edits one `RO` record, finds
// or adds its customer and prints the collection ticket; the collection list sends the insert or the update.
#pragma once

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"
#include "tables/customers.h"

class TPOSReceiptForm;
class WWWconnection;
struct RO;

class TROForm : public TForm {
  public:
    explicit TROForm(TForm* owner);

    WWWconnection* connection = nullptr;
    dbReference<Customer> customerRef;  // null until a customer is taken
    int8_t version = 0;                 // of the record shown
    dbArray<int> categoryOids;          // the places in the order of `category`

    TLabel customerIdLabel;
    TEdit customerId;
    TLabel customerLabel;
    TEdit customer;
    TButton searchButton;
    TButton insertCustomerButton;
    TLabel addressLabel;
    TEdit address1;
    TEdit address2;
    TEdit address3;
    TEdit address4;
    TLabel descriptionLabel;
    TEdit description;
    TLabel Label7;  // "收衫日期:"
    TDateTimePicker transDate;
    TLabel Label6;  // "收衫時間:"
    TEdit transTime;
    TLabel categoryLabel;
    TComboBox category;
    TLabel branchLabel;
    TComboBox branch;
    TLabel employeeLabel;
    TEdit employee;
    TButton saveButton;
    TButton cancelButton;
    TButton printButton;
    TMonthCalendar calendar;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;
    TAction printAction;

    void FormShow();
    void recordToForm(const RO& record);
    void formToRecord(RO& record);
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();
    // Enter in branch or category moves on.
    void branchKeyPress(TWinControl& field, char& key);
    void searchButtonClick();
    void searchCustomer();
    void insertCustomerButtonClick();
    void loadCustomer(dbReference<Customer> ref);
    void Label7Click();
    void calendarClick();
    // The time on the keypad: "5" 05:00, "930" 09:30, "1415" 14:15.
    void Label6Click();
    // F10: the collection ticket on the roll receipt printer.
    void printActionExecute();
    // Draws the ticket on the roll receipt's page: the receipt's head with the collection's date and time,
    // then the place, the address lines, the customer and the remark, and the receipt's footer.
    void drawTicket(TPOSReceiptForm& receipt);

  private:
    // The collection places, once.
    void loadCategories();
    quelmBuffer textPool;
};
