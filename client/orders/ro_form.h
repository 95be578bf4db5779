// The collection dialog "收貨資料": one collection of garments at a customer's address or a collection
// place, with its date and time, place, branch and remark. It shows and edits one `RO` record and finds
// or adds its customer; the collection list sends the insert or the update.
#pragma once

#include <cstdint>

#include "array.h"
#include "customers.h"
#include "quelm_database.h"
#include "toolkit.h"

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
    TMonthCalendar calendar;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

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

  private:
    // The collection places, once.
    void loadCategories();
    quelmBuffer textPool;
};
