// "採購列表": the purchase orders placed with suppliers. "加入 F2" writes one in the purchase order form,
// "檢視 F3" (or a double-click) shows one, "注消 F4" cancels one, "轉為入貨 F6" turns one into a goods-in
// note, which the goods-in list enters from its lines.
#pragma once

#include "client/products/supplier_document_list_form.h"

class TPurchaseListForm : public TSupplierDocumentListForm {
  public:
    explicit TPurchaseListForm(TForm* owner);

    TAction poAction;  // "轉為入貨 F6", by the goods-in insert right

    void insertActionExecute() override;
    void updateActionExecute() override;
    void poActionExecute();

  protected:
    std::string condition() const override;
};
