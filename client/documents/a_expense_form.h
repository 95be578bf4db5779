// The advanced-expense entry dialog "進階支出資料": an expense under an advanced-expense category, kept from
// the settings menu; it changes no branch's cash.
#pragma once

#include "client/documents/office_entry_form.h"

class TAExpenseForm : public TOfficeEntryForm {
  public:
    explicit TAExpenseForm(TForm* owner);

    TLabel categoryLabel;
    TComboBox category;  // the list's categories, whose oids the list keeps

    // The date, the remark, the amount (thousands separators allowed) and the version; the list sets the
    // category, the branch and the employee.
    void formToRecord(AExpense& record);
    void recordToForm(const AExpense& record);

  protected:
    bool fieldsChecked() override;
};
