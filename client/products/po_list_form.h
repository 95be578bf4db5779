// "入貨列表": the goods-in notes of the chain's branches, the unpaid ones or the paid. "加入 F2" enters a
// note in the goods-in form, "檢視 F3" (or a double-click) shows one, "注消 F4" cancels one (the server takes
// the goods out of the branch again), "付款 F6" records an unpaid note as paid today. Made and never shown,
// it enters the goods-in note of a purchase order (newGoodsIn) or shows a stored note (showRecord).
#pragma once

#include "client/products/supplier_document_list_form.h"
#include "tables/datetime.h"

class TPOListForm : public TSupplierDocumentListForm {
  public:
    explicit TPOListForm(TForm* owner);

    TCheckBox noPay;  // "未付款": the unpaid notes, else the paid ones
    TAction payAction;  // "付款 F6"

    void insertActionExecute() override;
    void updateActionExecute() override;
    void payActionExecute();
    // Enters and sends a goods-in note for the receiving branch, with the lines of the purchase order with
    // the oid (0: none).
    void newGoodsIn(int32_t purchaseOid);
    // Shows the stored goods-in note with the oid.
    void showRecord(int32_t oid);
    // Records the note of the first row selected as paid at the date.
    void setPayDate(const dbDateTime& date);

  protected:
    std::string condition() const override;
};
