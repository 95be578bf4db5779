// The edit dialogs of the simple code lists, saved with F2: one record of a code table. A dialog only
// converts between its controls and the record; the list that opened it sends the insert, or the get and
// the update, and decides whether the dialog is shown again. Each keeps the version of the record it last
// showed and writes it back, so a change that the server refused goes out again with the version read
// at the start.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

struct AExpenseCategory;
struct CouponBuy;
struct CustomerCategory;
struct ExpenseCategory;
struct Factory;
struct MarkUse;
struct PaymentMethod;
struct ROCategory;
struct SOCategory;
struct SOStatus;

class TCodeForm : public TForm {
  public:
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    // Closes with OK when what was typed passes the dialog's check.
    void saveActionExecute();
    void cancelActionExecute();
    void helpActionExecute();

  protected:
    TCodeForm(TForm* owner, const char* caption, const char* helpPage);

    // The dialog's check of what was typed; false after its message.
    virtual bool accepted() = 0;
    // The buttons under the given number of rows, the window's height after them, and the tab order: the
    // controls as listed, then save and cancel.
    void finishLayout(int rows, std::initializer_list<TWinControl*> fields);
    // The amounts of the two dialogs of amounts must be numbers that a real4 holds, none below 0 (the order
    // form subtracts a point discount and adds a bought value as they stand); false after the message,
    // with the focus on the edit.
    bool amountsAccepted(std::initializer_list<TEdit*> amounts);

    // Owns the texts that formToRecord puts into a record; rewound by every formToRecord.
    quelmBuffer pool;
    // Of the record last shown; 0 before any.
    int8_t version = 0;

  private:
    const char* helpPage;
};

// What sets one dialog of a name and a code apart from the others.
struct TCodeTextKind {
    const char* caption;
    const char* nameCaption;
    const char* idCaption;
    const char* helpPage;  // below the program folder
};

// A code table of a name and a code.
class TCodeTextForm : public TCodeForm {
  public:
    TLabel nameLabel;
    TEdit name;
    TLabel idLabel;
    TEdit id;  // upper case

  protected:
    TCodeTextForm(TForm* owner, const TCodeTextKind& kind);

    // The name must hold more than blanks.
    bool accepted() override;
    template <class Record>
    void showTexts(const Record& record);
    // The texts as typed, copied into the pool.
    template <class Record>
    void writeTexts(Record& record);
};

// "銷售備註資料": an order remark; its code is kept but never shown.
class TSOStatusForm : public TCodeTextForm {
  public:
    explicit TSOStatusForm(TForm* owner);
    void recordToForm(const SOStatus& record);
    void formToRecord(SOStatus& record);
};

// "收衫地點資料": a collection place.
class TROCategoryForm : public TCodeTextForm {
  public:
    explicit TROCategoryForm(TForm* owner);
    void recordToForm(const ROCategory& record);
    void formToRecord(ROCategory& record);
};

// "進階支出類別資料": a category of advanced expenses.
class TAExpenseCategoryForm : public TCodeTextForm {
  public:
    explicit TAExpenseCategoryForm(TForm* owner);
    void recordToForm(const AExpenseCategory& record);
    void formToRecord(AExpenseCategory& record);
};

// "付款資料": a payment method and whether it is paid in cash.
class TPaymentMethodForm : public TCodeTextForm {
  public:
    explicit TPaymentMethodForm(TForm* owner);
    TCheckBox cash;
    void recordToForm(const PaymentMethod& record);
    void formToRecord(PaymentMethod& record);
};

// "客戶類別資料": a customer category and whether its customers pay the VIP prices.
class TCustomerCategoryForm : public TCodeTextForm {
  public:
    explicit TCustomerCategoryForm(TForm* owner);
    TCheckBox vip;
    void recordToForm(const CustomerCategory& record);
    void formToRecord(CustomerCategory& record);
};

// "工場資料": a laundry factory.
class TFactoryForm : public TCodeTextForm {
  public:
    explicit TFactoryForm(TForm* owner);
    void recordToForm(const Factory& record);
    void formToRecord(Factory& record);
};

// "支出類別資料": an expense category and whether its expenses are paid from the cash.
class TExpenseCategoryForm : public TCodeTextForm {
  public:
    explicit TExpenseCategoryForm(TForm* owner);
    TCheckBox cash;
    void recordToForm(const ExpenseCategory& record);
    void formToRecord(ExpenseCategory& record);
};

// "取貨方式資料": a way the customer takes the laundry back.
class TSOCategoryForm : public TCodeTextForm {
  public:
    explicit TSOCategoryForm(TForm* owner);
    void recordToForm(const SOCategory& record);
    void formToRecord(SOCategory& record);
};

// "儲值購買": paying `price` credits `value` of stored value.
class TCouponBuyForm : public TCodeForm {
  public:
    explicit TCouponBuyForm(TForm* owner);
    TLabel priceLabel;
    TEdit price;
    TLabel valueLabel;
    TEdit value;  // upper case
    TLabel Label1;  // the example
    void recordToForm(const CouponBuy& record);
    // Raises EConvertError for an amount that is not a number.
    void formToRecord(CouponBuy& record);

  protected:
    bool accepted() override;
};

// "積分使用": `mark` points buy a `discount`.
class TMarkUseForm : public TCodeForm {
  public:
    explicit TMarkUseForm(TForm* owner);
    TLabel markLabel;
    TEdit mark;
    TLabel discountLabel;
    TEdit discount;  // upper case
    void recordToForm(const MarkUse& record);
    // Raises EConvertError for an amount that is not a number.
    void formToRecord(MarkUse& record);

  protected:
    bool accepted() override;
};
