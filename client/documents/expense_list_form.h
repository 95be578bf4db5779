// "支出列表": the expenses of a date range, searched by branch and remark. Expenses are added, changed and
// deleted through the expense dialog; a new expense stands at the top of the page until the next load.
#pragma once

#include "client/documents/expense_form.h"
#include "client/documents/office_entry_list.h"

class TExpenseListForm : public TOfficeEntryList<Expense, TExpenseForm> {
  public:
    explicit TExpenseListForm(TForm* owner);

    TLabel descriptionLabel;
    TEdit description;

  protected:
    std::string condition() const override;
};
