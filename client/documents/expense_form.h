// The expense entry dialog "支出資料": a branch's expense under an expense category; an expense whose
// category is paid from the till lowers the branch's cash (the server keeps it).
#pragma once

#include "client/documents/office_entry_form.h"
#include "engine/core/array.h"

class TExpenseForm : public TOfficeEntryForm {
  public:
    explicit TExpenseForm(TForm* owner);

    TLabel categoryLabel;
    TComboBox category;
    dbArray<int> categoryOids;  // in the order of category

    // The expense categories, when the list is still empty; the first one chosen.
    void FormShow();
    // The date, the remark, the amount, the category and the version; the list sets the branch and the
    // employee.
    void formToRecord(Expense& record);
    // Also loads the categories and chooses the record's (none when it is not among them).
    void recordToForm(const Expense& record);

  protected:
    bool fieldsChecked() override;

  private:
    void loadCategories();
};
