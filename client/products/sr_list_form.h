// "退貨列表": the sales returns of a period (today at first), by the branch that sold the order, searched
// by return number, customer, order number, remark and product; the totals of all returns found above
// the rows. "加入 F2" enters a return in the return form (and prints it when saved with F3), a
// double-click shows one, "刪除 F4" deletes one (the server puts the goods and the refund back). Made and
// never shown, it shows a stored return (showRecord).
#pragma once

#include <cstdint>
#include <string>

#include "client/documents/document_list_form.h"

class TSRListForm : public TDocumentListForm {
  public:
    explicit TSRListForm(TForm* owner);

    TLabel idLabel;
    TEdit id;  // the return number, digits alone
    TLabel customerLabel;
    TEdit customer;
    TLabel customerIdLabel;
    TEdit customerId;
    TLabel soIdLabel;
    TEdit soId;  // the order number, digits alone
    TLabel remarkLabel;
    TEdit remark;
    TLabel productNameLabel;
    TEdit productName;
    TLabel totalText;  // the totals of the returns found
    TLabel noteLabel;

    void insertActionExecute() override;
    void deleteActionExecute() override;
    // A double-click on a data row shows the return.
    void gridDblClick(int col, int row);
    // Shows the stored return with the oid.
    void showRecord(int32_t oid);

  protected:
    std::string condition() const override;
    bool searchable() const override;
    void readPageHead(int32_t total) override;
    void readPageTail(bool received) override;
    std::vector<std::string> printTitles() const override;
};
