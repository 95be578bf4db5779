// "支出列表": the expenses of a date range, searched by branch and remark. Expenses are added, changed and
// deleted through the expense dialog; a new expense stands at the top of the page until the next load.
#pragma once

#include "client/documents/document_list_form.h"

class TExpenseForm;

class TExpenseListForm : public TDocumentListForm {
  public:
    explicit TExpenseListForm(TForm* owner);

    TLabel descriptionLabel;
    TEdit description;

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;

  protected:
    std::string condition() const override;

  private:
    void completeRecord(Expense& record, const TComboBox& dialogBranch) const;
};
