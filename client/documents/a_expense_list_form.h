// "支出列表" of the settings menu: the advanced expenses of a date range, searched by branch, category and
// remark. They are added, changed and deleted through the advanced-expense dialog; a new one stands at the
// top of the page until the next load.
#pragma once

#include "client/documents/document_list_form.h"

class TAExpenseForm;

class TAExpenseListForm : public TDocumentListForm {
  public:
    explicit TAExpenseListForm(TForm* owner);

    TLabel categoryLabel;
    TComboBox category;  // "所有", then the advanced-expense categories
    dbArray<int> categoryOids;  // entry i belongs to category item i + 1
    TLabel descriptionLabel;
    TEdit description;

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;

  protected:
    std::string condition() const override;
    // The categories.
    void beforeFirstPage() override;

  private:
    // The dialog's categories are the list's, without "所有".
    void fillDialogCategories(TAExpenseForm& dialog) const;
    void completeRecord(AExpense& record, const TAExpenseForm& dialog) const;
};
