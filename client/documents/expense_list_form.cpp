/*
 * Sets up the grid and search fields of the expense list and turns those fields into the filter of
 * its query. Branch and remark each add a test only when they are filled in, so an untouched
 * search adds no restriction.
 */
#include "client/documents/expense_list_form.h"

#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

TExpenseListForm::TExpenseListForm(TForm* owner)
    : TOfficeEntryList(owner, "支出列表", "Expense",
                        {{"ID", 1},
                         {"日期", 80},
                         {"分店", 50},
                         {"類別", 190},
                         {"備註", 200},
                         {"員工", 100},
                         {"金額", 80}},
                        TListDate::date),
      descriptionLabel(searchPanel), description(searchPanel)
{
    firstAmountColumn = 6;
    // Columns count from 0 in the order given above, so 6 is "金額"; the number has to follow when a
    // column is added or moved.
    moneyColumns = {6};
    rightAlignedFrom = 5;
    helpPage = "expense.htm";
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});

    placeFields(searchFields, {
        {branchLabel, "分行", branch, 370, 8, 150, 0, 44},
        {descriptionLabel, "備註:", description, 580, 8, 200, 0, 44},
    });
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

std::string TExpenseListForm::condition() const
{
    std::string c;
    // Item 0 and an empty choice (-1) both mean no branch test. For a branch with oid 3 and a
    // remark the result starts "and branch=3 and ", each test bringing its own "and".
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and " + likeText("description", text);
    return c;
}
