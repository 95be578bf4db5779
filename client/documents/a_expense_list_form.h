// "支出列表" of the settings menu: the advanced expenses of a date range, searched by branch, category and
// remark. They are added, changed and deleted through the advanced-expense dialog; a new one stands at the
// top of the page until the next load.
#pragma once

#include "client/documents/a_expense_form.h"
#include "client/documents/office_entry_list.h"

class TAExpenseListForm : public TOfficeEntryList<AExpense, TAExpenseForm> {
  public:
    explicit TAExpenseListForm(TForm* owner);

    TLabel categoryLabel;
    TComboBox category;  // "所有", then the advanced-expense categories
    dbArray<int> categoryOids;  // entry i belongs to category item i + 1
    TLabel descriptionLabel;
    TEdit description;

  protected:
    std::string condition() const override;
    // The categories.
    void beforeFirstPage() override;
    // The dialog's categories are the list's, without "所有"; the first is chosen for a new entry and the
    // entry's own for one shown.
    void prepareNew(TAExpenseForm& dialog) override;
    void prepareShown(TAExpenseForm& dialog, const AExpense& record) override;
    // With the category chosen in the dialog.
    void completeRecord(AExpense& record, const TAExpenseForm& dialog) const override;

  private:
    void fillDialogCategories(TAExpenseForm& dialog) const;
};
