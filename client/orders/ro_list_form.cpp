/*
 * Gives the shared office-entry list what collections need: the constructor passes its columns and
 * places the search fields and an extra button, and the overrides supply the choices and the query
 * text of those fields. installCollectionWindows registers the function that opens the window; it
 * builds a new list for each opening, so no search text carries over from the last one.
 */
#include "client/orders/ro_list_form.h"

#include "client/shell/main_form.h"
#include "client/shell/query_text.h"
#include "client/shell/shell_windows.h"
#include "helpers/text_trim.h"

TROListForm::TROListForm(TForm* owner)
    : TOfficeEntryList(owner, "收貨列表", "RO",
                        {{"ID", 1},
                         {"日期時間", 130},
                         {"分店", 70},
                         {"收衫地點", 100},
                         {"客戶地址一", 100},
                         {"客戶地址二", 100},
                         {"客戶地址三", 100},
                         {"客戶地址四", 100},
                         {"客戶名稱", 200},
                         {"電話", 100}},
                        TListDate::dateAndTime, {.questionColumn = 1, .questionEnd = "' 收貨嗎?"}),
      categoryLabel(searchPanel), category(searchPanel), descriptionLabel(searchPanel), description(searchPanel),
      uSave(actionPanel)
{
    helpPage = "expense.htm";
    lastPrintedTextColumn = -1;
    uSave.setCaption("轉銷售單");
    uSave.OnClick = [this] { uSaveClick(); };
    placeButtonGrid(actionButtons, {{insertButton}, {updateButton}, {deleteButton}, {uSave}, {printButton}, {closeButton}});

    placeFields(searchFields, {
        {branchLabel, "分店:", branch, 366, 8, 110, 0, 44},
        {categoryLabel, "收衫地點:", category, 530, 8, 120, 0, 76},
        {descriptionLabel, "備註:", description, 736, 8, 160, 0, 44},
    });
    category.setStyle(csDropDownList);
    category.addItem("所有");
    category.setItemIndex(0);
    category.OnChange = [this] { searchButtonClick(); };
    description.setCharCase(ecUpperCase);
    description.OnKeyPress = [this](char& key) { idKeyPress(description, key); };
}

void TROListForm::beforeFirstPage()
{
    // Cleared first so that a second call adds no doubles. "所有" has to stay at index 0, which
    // condition() takes as no filter.
    category.clearItems();
    category.addItem("所有");
    addCodeNames(*connection, "ROCategory", category);
    category.setItemIndex(0);
}

std::string TROListForm::condition() const
{
    // Each part brings its own "and". Branch oid 3 and a place X with an empty remark give "and
    // branch=3 and category.name='X'"; with nothing chosen the text stays empty.
    std::string c;
    if (branch.itemIndex() > 0)
        c = "and branch=" + std::to_string(branchOidAt(branch.itemIndex()));
    std::string text(trimmedText(description.text()));
    if (!text.empty())
        c += " and " + likeText("description", text);
    if (category.itemIndex() > 0)
        c += " and category.name='" + queryText(category.text()) + "'";
    return c;
}

void TROListForm::showEntry(int32_t) { loadList(); }

void TROListForm::uSaveClick()
{
    if (!actionPanel.visible() || !updateAction.enabled())
        return;
    int row = chosenRow();
    if (row == 0)
        return;
    // The record is fetched because the row shows the customer's name but not the oid that
    // newOrder takes.
    RO record;
    if (!fetchRecord(rowOid(row), record))
        return;
    MainForm->newOrder(int32_t(record.customer.getOid()), "");
}

void installCollectionWindows()
{
    shellWindows().roList = [](TForm& owner, WWWconnection& connection) {
        TROListForm list(&owner);
        prepareBranchList(list.branch);
        // Has to be set before showModal, since beforeFirstPage dereferences it.
        list.connection = &connection;
        list.showModal();
    };
}
