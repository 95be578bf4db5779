// "貨品類別列表": the chain's product categories. A category travels with its point tiers, and on an add
// with its type names, in one request; a change sends the tiers alone, since the dialog stores the type
// changes of a stored category at once.
#pragma once

#include <utility>
#include <vector>

#include "client/codes/code_list_form.h"

class TProductCategoryForm;

class TProductCategoryListForm : public TCodeListForm {
  public:
    explicit TProductCategoryListForm(TForm* owner);

  protected:
    void insertRecord() override;
    void updateRecord(int row) override;

  private:
    using Tiers = std::vector<std::pair<float, float>>;
    // The dialog's tiers, amount and points; false after the conversion message for one that is not a
    // number, so that nothing of the request is built.
    bool readTiers(const TProductCategoryForm& dialog, Tiers& tiers);
    void appendTiers(const Tiers& tiers);
};
