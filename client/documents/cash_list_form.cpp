/*
 * Turns the branch and remark fields into the request for a page of cash entries and shows the
 * sums that follow the rows. The base list's loadList drives it: the branch oid goes out before
 * the dates, the condition after them, and the two sums are read last. Values are written and read
 * by position, so this order must match the server's.
 */
#include "client/documents/cash_list_form.h"

#include "client/shell/query_text.h"
#include "helpers/text_trim.h"

TCashListForm::TCashListForm(TForm* owner)
    : TOfficeEntryList(owner, "現金列表", "Cash",
                        {{"ID", 1},
                         {"日期", 80},
                         {"分店", 50},
                         {"備註", 270},
                         {"員工", 100},
                         {"現金收入", 100},
                         {"現金收取", 100}},
                        TListDate::date),
      descriptionLabel(searchPanel), description(searchPanel), totalOutLabel(searchPanel), totalOut(searchPanel),
      balanceLabel(searchPanel), balance(searchPanel), totalInLabel(searchPanel), totalIn(searchPanel)
{
    firstAmountColumn = 6;
    moneyColumns = {5, 6};
    rightAlignedFrom = 5;
    helpPage = "cash.htm";
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});

    placeFields(searchFields, {
        {branchLabel, "分店:", branch, 370, 8, 150, 0, 44},
        {descriptionLabel, "備註:", description, 580, 8, 200, 0, 44},
    });
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
    searchPanel.setHeight(108);
    placeControls({
        {totalOutLabel, 8, 78, 100, 22, "總現金收取: "},
        {totalOut, 108, 78, 150, 22},
        {balanceLabel, 280, 78, 100, 22, "分店現結餘: "},
        {balance, 380, 78, 150, 22},
        {totalInLabel, 552, 78, 100, 22, "總現金收入: "},
        {totalIn, 652, 78, 150, 22},
    });
}

std::string TCashListForm::condition() const
{
    std::string c;
    // Index 0 is "所有" and adds no clause; a branch with oid 3 gives "and branch=3".
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and " + likeText("description", text);
    return c;
}

// Sends 0 when "所有" is chosen, because branchOidAt answers 0 for index 0.
void TCashListForm::appendRequestHead() { connection->appendInt4(branchOidAt(branch.itemIndex())); }

void TCashListForm::readPageTail(bool received)
{
    // Without a reply the old sums are cleared, so they do not stand beside a page they do not
    // belong to.
    if (!received) {
        for (TLabel* value : {&totalOut, &balance, &totalIn})
            value->setCaption("");
        return;
    }
    double entries = connection->readReal8();
    double cash = connection->readReal8();
    totalOut.setCaption(formatAmount(entries));
    balance.setCaption(formatAmount(cash));
    // With entries of 300 and a balance of 1000 this shows 700.
    totalIn.setCaption(formatAmount(cash - entries));
}

void TCashListForm::prepareNew(TCashForm& dialog) { dialog.transDate.setEnabled(updateAction.enabled()); }
