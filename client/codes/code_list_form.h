// The simple code lists: a whole code table in a grid, one record a row, column 0 the record's oid
// (one pixel wide) and columns 1 and 2 the two fields the table shows. A list keeps its table through the
// table's edit dialog.
#pragma once

#include <memory>
#include <string>

#include "client/shell/record_list_form.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
class TCodeEditing;

// What sets one list apart from the others.
struct TCodeListKind {
    const char* table;  // the table and its requests
    const char* caption;
    const char* title1;
    int width1;
    const char* title2;
    int width2;
    const char* helpPage;        // below the program folder
    const char* deleteQuestion;  // the delete question up to the quoted text
    int quotedColumn;            // of the delete texts
    // One add or change of a record through the table's edit dialog; none for a list with its own.
    std::unique_ptr<TCodeEditing> (*edit)(TForm& owner);
};

class TCodeListForm : public TRecordListForm {
  public:
    TCodeListForm(TForm* owner, const TCodeListKind& kind);

    TButton insertButton;
    TButton updateButton;
    TButton deleteButton;
    TButton closeButton;
    TStringGrid grid;
    TActionList ActionList1;
    TAction insertAction;
    TAction updateAction;
    TAction deleteAction;
    TAction closeAction;
    TAction helpAction;

    // Fetches the whole table into the grid.
    void loadList() override;
    void helpActionExecute();

  protected:
    // Adds a record; "編號已存在." and the dialog again while the server refuses it.
    void insertRecord() override;
    // Changes the record of the row and shows the texts typed in its row.
    void updateRecord(int row) override;
    std::string deleteQuestion(int row) override;
    std::string deleteRefusal(int row) override;

    const TCodeListKind& kind;
};

// "收衫地點列表": the places where laundry is collected.
class TROCategoryListForm : public TCodeListForm {
  public:
    explicit TROCategoryListForm(TForm* owner);
};

// "進階支出類別列表": the categories of advanced expenses.
class TAExpenseCategoryListForm : public TCodeListForm {
  public:
    explicit TAExpenseCategoryListForm(TForm* owner);
};

// "付款列表": the payment methods; whether one is cash is chosen when it is added.
class TPaymentMethodListForm : public TCodeListForm {
  public:
    explicit TPaymentMethodListForm(TForm* owner);
};

// "積分使用列表": the point-use rules, fewest points first; loads itself when shown.
class TMarkUseListForm : public TCodeListForm {
  public:
    explicit TMarkUseListForm(TForm* owner);
};

// "儲值購買列表": the stored-value offers, lowest price first; loads itself when shown.
class TCouponBuyListForm : public TCodeListForm {
  public:
    explicit TCouponBuyListForm(TForm* owner);
};

// "客戶類別列表": the customer categories.
class TCustomerCategoryListForm : public TCodeListForm {
  public:
    explicit TCustomerCategoryListForm(TForm* owner);
};

// "工場列表": the laundry factories.
class TFactoryListForm : public TCodeListForm {
  public:
    explicit TFactoryListForm(TForm* owner);
};

// "支出類別列表": the expense categories; whether one is paid from the cash is chosen when it is added.
class TExpenseCategoryListForm : public TCodeListForm {
  public:
    explicit TExpenseCategoryListForm(TForm* owner);
};

// "取貨方式列表": the ways the customer takes the laundry back.
class TSOCategoryListForm : public TCodeListForm {
  public:
    explicit TSOCategoryListForm(TForm* owner);
};

// "銷售備註列表": the ready-made order remarks. With its select panel shown the rows are marked by clicks
// ("是" in a last column "選擇") and "選擇" confirms them.
class TSOStatusListForm : public TCodeListForm {
  public:
    explicit TSOStatusListForm(TForm* owner);

    TPanel selectPanel;
    TButton XiButton3;  // "選擇"
    TButton XiButton4;  // close

    void loadList() override;
    void gridClick();
    void XiButton3Click();
};
