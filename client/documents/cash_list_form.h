// "現金列表": the cash entries of a date range, searched by branch and remark, with the branch's cash
// income of each entry's day, the sum of the entries found, the branches' cash balance and their
// difference. Entries are added, changed and deleted through the cash dialog; the server keeps the
// branch's cash balance in step.
#pragma once

#include "client/documents/cash_form.h"
#include "client/documents/office_entry_list.h"

class TCashListForm : public TOfficeEntryList<Cash, TCashForm> {
  public:
    explicit TCashListForm(TForm* owner);

    TLabel descriptionLabel;
    TEdit description;
    TLabel totalOutLabel;
    TLabel totalOut;  // the sum of the amounts of every entry found, not only of the page
    TLabel balanceLabel;
    TLabel balance;  // the cash of the chosen branch, or of every branch
    TLabel totalInLabel;
    TLabel totalIn;  // the balance less the entries' sum

  protected:
    std::string condition() const override;
    void appendRequestHead() override;
    void readPageTail(bool received) override;
    // Without the right to change entries an entry takes the time it is made.
    void prepareNew(TCashForm& dialog) override;
};
