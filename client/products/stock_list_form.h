// "庫存調整列表": the stock adjustments of the last year, of a branch, searched by product number; the
// cancelled ones or the others. "加入 F2" corrects a product's stock at the employee's branch (else the
// list's) in the adjustment dialog, "檢視 F3" (or a double-click) shows one, "注消 F4" cancels one (the
// server takes the quantity back). Made and never shown, it shows a stored adjustment (showRecord).
#pragma once

#include <cstdint>
#include <string>

#include "client/documents/document_list_form.h"

class TStockListForm : public TDocumentListForm {
  public:
    explicit TStockListForm(TForm* owner);

    TLabel productIdLabel;
    TEdit productId;
    TCheckBox cancel;  // "未注銷": the adjustments not cancelled, else the cancelled ones

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;
    // Shows the stored adjustment with the oid.
    void showRecord(int32_t oid);

  protected:
    std::string condition() const override;
    std::vector<std::string> printTitles() const override;
    // Only the cancelled flag lies at the right of its column.
    bool rightAligned(int col) const override;
};
