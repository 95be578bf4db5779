/*
 * Adds a category and a remark to the search of the advanced-expense list and carries the chosen
 * category between list, dialog and record. Three numberings have to stay in step: item i + 1 of
 * the search list, entry i of categoryOids and item i of the dialog name the same category.
 */
#include "client/documents/a_expense_list_form.h"

#include "client/shell/query_text.h"
#include "helpers/text_trim.h"
#include "tables/datetime.h"

TAExpenseListForm::TAExpenseListForm(TForm* owner)
    : TOfficeEntryList(owner, "支出列表", "AExpense",
                       {{"ID", 1}, {"日期", 80}, {"類別", 190}, {"備註", 300}, {"分店", 50}, {"金額", 80}},
                       TListDate::date, {.branchColumn = -1, .dialogBranchFollowsList = false}),
      categoryLabel(searchPanel), category(searchPanel), descriptionLabel(searchPanel), description(searchPanel)
{
    firstAmountColumn = 5;
    moneyColumns = {5};
    rightAlignedFrom = 4;
    helpPage = "setting.htm";
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {printButton}, {closeButton}});

    placeFields(searchFields, {
        {branchLabel, "分行", branch, 366, 8, 110, 0, 44},
        {categoryLabel, "類別:", category, 530, 8, 130, 0, 44},
        {descriptionLabel, "備註:", description, 714, 8, 180, 0, 44},
    });
    category.setStyle(csDropDownList);
    category.addItem("所有");
    category.setItemIndex(0);
    category.OnChange = [this] { searchButtonClick(); };
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

void TAExpenseListForm::beforeFirstPage()
{
    category.clearItems();
    // Emptied together with the items, and "所有" is added before the names, so that the first oid
    // belongs to item 1.
    categoryOids.clear();
    category.addItem("所有");
    addCodeNames(*connection, "AExpenseCategory", category, &categoryOids);
    category.setItemIndex(0);
}

// Each part begins with " and ", because the text continues a condition begun elsewhere; with
// nothing chosen it is empty.
std::string TAExpenseListForm::condition() const
{
    std::string c;
    if (branch.itemIndex() > 0)
        c = " and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    int index = category.itemIndex();
    // Item 0 means no restriction. Item 3, for example, reads entry 2 of the oids.
    if (index > 0 && size_t(index) <= categoryOids.length())
        c += " and category=" + std::to_string(*categoryOids.at(index - 1));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and " + likeText("description", text);
    return c;
}

// Starts at item 1 to leave out "所有", since an expense needs a real category.
void TAExpenseListForm::fillDialogCategories(TAExpenseForm& dialog) const
{
    for (int i = 1; i < category.itemCount(); ++i)
        dialog.category.addItem(category.item(i));
    if (dialog.category.itemCount() > 0)
        dialog.category.setItemIndex(0);
}

void TAExpenseListForm::prepareNew(TAExpenseForm& dialog) { fillDialogCategories(dialog); }

void TAExpenseListForm::prepareShown(TAExpenseForm& dialog, const AExpense& record)
{
    int32_t recordCategory = int32_t(record.category.getOid());
    fillDialogCategories(dialog);
    // Undoes the default choice, so a record whose category is no longer listed shows none instead
    // of the first one.
    dialog.category.setItemIndex(-1);
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (*categoryOids.at(i) == recordCategory)
            dialog.category.setItemIndex(int(i));
}

void TAExpenseListForm::completeRecord(AExpense& record, const TAExpenseForm& dialog) const
{
    TOfficeEntryList::completeRecord(record, dialog);
    // The dialog has no "所有", so its index is used without an offset; with nothing chosen the
    // record gets oid 0.
    int index = dialog.category.itemIndex();
    record.category = dbReference<AExpenseCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
}
