// "調貨列表": the transfers of goods between branches, from three days back to today, into or out of a
// branch, searched by number; the cancelled ones or the others. "加入 F2" enters a transfer from the
// employee's branch (the source is fixed) in the transfer form, "檢視 F3" (or a double-click) shows one,
// "注消 F4" cancels one (the server moves the goods back). Made and never shown, it enters the transfer that
// a new order short of stock offers (insertWithBarcode) or shows a stored transfer (showRecord).
#pragma once

#include <cstdint>
#include <string>

#include "client/documents/document_list_form.h"

class TShiftForm;

class TShiftListForm : public TDocumentListForm {
  public:
    explicit TShiftListForm(TForm* owner);

    TLabel idLabel;
    TEdit id;  // the number, digits alone
    TCheckBox cancel;  // "未注銷": the transfers not cancelled, else the cancelled ones

    void insertActionExecute() override;
    void updateActionExecute() override;
    void deleteActionExecute() override;
    // Enters a transfer from the source to the destination branch whose first line is the product with
    // the barcode; it is sent when the user saves it, and the form is not shown again.
    void insertWithBarcode(int32_t source, int32_t destination, const std::string& barcode);
    // Shows the stored transfer with the oid.
    void showRecord(int32_t oid);

  protected:
    std::string condition() const override;
    bool searchable() const override;

  private:
    // The form's branch lists hold the list's branches (without "所有").
    void fillBranches(TShiftForm& form) const;
    // Sends the transfer of the form; the number text of a stored one, or none after showing the
    // server's refusal.
    bool sendTransfer(TShiftForm& form, int32_t& oid, std::string& number);
};
