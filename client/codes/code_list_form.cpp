/*
 * Shows one code table in a grid and supplies the table-specific steps of adding, changing and
 * deleting its records. A constant TCodeListKind holds what differs between the lists, and its
 * edit function builds a TCodeEditing that ties a dialog class to a record class, so TCodeListForm
 * itself names neither. For a change the record is fetched and shown first, then read back from
 * the dialog and packed, and the grid row is rewritten from the typed texts. The remark list can
 * also be used for choosing, and then its visible panels decide what a click does.
 */
#include "client/codes/code_list_form.h"

#include "client/codes/code_form.h"
#include "client/codes/code_help.h"
#include "client/shell/list_cell.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"

// One add or change of a record through its table's edit dialog: the dialog and the record it fills.
class TCodeEditing {
  public:
    // Virtual because kind.edit hands the object out as a unique_ptr to this base, which deletes
    // the dialog and record through it.
    virtual ~TCodeEditing() = default;

    virtual TForm& dialog() = 0;
    // Before an add: the code edit disabled, so that the server numbers the new record.
    virtual void prepareInsert() = 0;
    // Before a change: the cash box disabled, since the flag is chosen when a record is added.
    virtual void prepareChange() = 0;
    // Reads the record of a get reply and shows it; false when the reply holds less than a record.
    virtual bool unpack(WWWconnection& con) = 0;
    // The dialog's fields into the record; raises EConvertError for an amount that is not a number.
    virtual void formToRecord() = 0;
    virtual void pack(WWWconnection& con) const = 0;
    // The texts of the dialog's two fields that the list shows, as typed.
    virtual std::string firstText() const = 0;
    virtual std::string secondText() const = 0;
};

namespace {

// Serves all the dialogs without a common interface among them: each requires test asks at compile
// time whether the dialog has a member of that name. Renaming a field such as id, cash or price in
// a dialog therefore can switch a branch off without a compile error.
template <class Dialog, class Record>
class TCodeEditingOf final : public TCodeEditing {
  public:
    explicit TCodeEditingOf(TForm& owner) : form(&owner) {}

    TForm& dialog() override { return form; }
    void prepareInsert() override
    {
        // The dialogs of amounts have no id, so for them this does nothing.
        if constexpr (requires { form.id; })
            form.id.setEnabled(false);
    }
    void prepareChange() override
    {
        // Matches the payment method and expense category dialogs. The vip box of a customer
        // category has another name and stays open to change.
        if constexpr (requires { form.cash; })
            form.cash.setEnabled(false);
    }
    bool unpack(WWWconnection& con) override
    {
        // A short reply leaves the dialog untouched. On success the same record is later filled by
        // formToRecord and packed, so a field that the dialog does not write goes back as it was
        // fetched.
        if (!record.unpack(con))
            return false;
        form.recordToForm(record);
        return true;
    }
    void formToRecord() override { form.formToRecord(record); }
    void pack(WWWconnection& con) const override { record.pack(con); }
    std::string firstText() const override
    {
        // The tests run from id to price to mark: a code dialog gives its code, TCouponBuyForm its
        // price and TMarkUseForm its points. The result must match the field that the list shows
        // in column 1.
        if constexpr (requires { form.id; })
            return form.id.text();
        else if constexpr (requires { form.price; })
            return form.price.text();
        else
            return form.mark.text();
    }
    std::string secondText() const override
    {
        // The counterpart for column 2: the name, the stored value or the discount.
        if constexpr (requires { form.name; })
            return form.name.text();
        else if constexpr (requires { form.value; })
            return form.value.text();
        else
            return form.discount.text();
    }

  private:
    Dialog form;
    // Value-initialised because an add fills and packs it without any unpack before.
    Record record{};
};

// The dialog's record; false after the conversion message for an amount that is not a number.
bool readDialog(TCodeEditing& editing, TForm& list)
{
    // Only a conversion error is turned into a message and false; any other exception passes on to
    // the caller.
    try {
        editing.formToRecord();
        return true;
    } catch (const EConvertError& error) {
        showMessageBox(error.what(), &list);
        return false;
    }
}

// Each instance is a plain function that fits the edit pointer of TCodeListKind, so an entry below
// chooses its dialog and record just by naming the two types. Every call makes a new dialog, so
// nothing typed earlier carries over.
template <class Dialog, class Record>
std::unique_ptr<TCodeEditing> editWith(TForm& owner)
{
    return std::make_unique<TCodeEditingOf<Dialog, Record>>(owner);
}

const char* const settingHelp = "client_help/setting.htm";
const char* const oldSettingHelp = "help/setting.htm";
const char* const fundQuestion = "刪除資金 '";
const char* const dataQuestion = "刪除資料 '";

// The forms keep a reference to their entry, so these must be objects that outlive every form.
// Here the code column has width 0: the code is still loaded into column 1 but not seen, and the
// delete texts quote the remark in column 2.
const TCodeListKind soStatusKind{"SOStatus", "銷售備註列表", "編號", 0, "備註", 300, oldSettingHelp, fundQuestion, 2,
                                 editWith<TSOStatusForm, SOStatus>};
const TCodeListKind roCategoryKind{"ROCategory", "收衫地點列表", "編號", 100, "名稱", 300, settingHelp, dataQuestion, 2,
                                   editWith<TROCategoryForm, ROCategory>};
const TCodeListKind aExpenseCategoryKind{"AExpenseCategory", "進階支出類別列表", "編號", 100, "名稱", 300, settingHelp,
                                         dataQuestion, 2, editWith<TAExpenseCategoryForm, AExpenseCategory>};
// Has no name to quote, so quotedColumn 1 puts the price into the delete texts.
const TCodeListKind couponBuyKind{"CouponBuy", "儲值購買列表", "金額", 100, "所值", 100, settingHelp, dataQuestion, 1,
                                  editWith<TCouponBuyForm, CouponBuy>};
const TCodeListKind paymentMethodKind{"PaymentMethod", "付款列表", "編號", 100, "名稱", 300, settingHelp, dataQuestion, 2,
                                      editWith<TPaymentMethodForm, PaymentMethod>};
const TCodeListKind markUseKind{"MarkUse", "積分使用列表", "積分", 100, "積分折扣", 100, settingHelp, dataQuestion, 1,
                                editWith<TMarkUseForm, MarkUse>};
const TCodeListKind customerCategoryKind{"CustomerCategory", "客戶類別列表", "編號", 100, "名稱", 300, oldSettingHelp,
                                         fundQuestion, 2, editWith<TCustomerCategoryForm, CustomerCategory>};
const TCodeListKind factoryKind{"Factory", "工場列表", "編號", 100, "名稱", 300, oldSettingHelp, fundQuestion, 2,
                                editWith<TFactoryForm, Factory>};
const TCodeListKind expenseCategoryKind{"ExpenseCategory", "支出類別列表", "編號", 100, "名稱", 300, settingHelp,
                                        dataQuestion, 2, editWith<TExpenseCategoryForm, ExpenseCategory>};
const TCodeListKind soCategoryKind{"SOCategory", "取貨方式列表", "編號", 100, "名稱", 300, oldSettingHelp, fundQuestion, 2,
                                   editWith<TSOCategoryForm, SOCategory>};

}  // namespace

// The base is constructed before the member grid, so the reference it receives must not be used
// until grid itself has been built.
TCodeListForm::TCodeListForm(TForm* owner, const TCodeListKind& kind)
    : TRecordListForm(owner, kind.table, grid), insertButton(actionPanel), updateButton(actionPanel),
      deleteButton(actionPanel), closeButton(actionPanel), grid(*this), ActionList1(*this),
      insertAction(ActionList1), updateAction(ActionList1), deleteAction(ActionList1), closeAction(ActionList1),
      helpAction(ActionList1), kind(kind)
{
    setCaption(kind.caption);
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);

    setActions(*this, {
        {insertAction, "加入 F2", vkF2, &TCodeListForm::insertActionExecute, &insertButton},
        {updateAction, "更改 F3", vkF3, &TCodeListForm::updateActionExecute, &updateButton},
        {deleteAction, "刪除 F4", vkF4, &TCodeListForm::deleteActionExecute, &deleteButton},
        {closeAction, "關閉 Esc", vkEscape, &TCodeListForm::closeActionExecute, &closeButton},
        {helpAction, "", vkF1, &TCodeListForm::helpActionExecute},
    });
    placeButtonGrid(panelButtons, {{insertButton}, {updateButton}, {deleteButton}, {closeButton}});
    insertButton.setHint("加入資料");
    updateButton.setHint("更改資料");
    deleteButton.setHint("刪除資料");

    grid.setAlign(alClient);
    grid.setColCount(3);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setDefaultRowHeight(20);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    setGridColumns(grid, {{"ID", 1}, {kind.title1, kind.width1}, {kind.title2, kind.width2}});
    stretchWidestColumn(grid);
    grid.OnDblClick = [this] { gridDblClick(); };
    // The rows are lower than a line of the font: the text stands in the middle of its row.
    grid.OnDrawCell = [this](TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState) {
        canvas.fillRect(rect);
        std::string text = grid.cell(col, row);
        // In a cell 20 pixels high a text of 22 gets (20 - 22) / 2 = -1 and starts one pixel above
        // the cell, so the overhang is shared between top and bottom.
        canvas.textOut(rect.left + 2, rect.top + (rect.bottom - rect.top - canvas.textHeight(text)) / 2, text);
    };
}

void TCodeListForm::loadList()
{
    // The title row is unfixed before the grid shrinks to one row, so the fixed rows never take up
    // the whole grid. If the request then fails, just the title row is left.
    grid.setFixedRows(0);
    grid.setRowCount(1);
    connection->appendString(kind.table);
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return;
    int32_t count = connection->readInt4();
    for (int32_t row = 1; row <= count; ++row) {
        int32_t oid = connection->readInt4();
        std::string first = connection->readString();
        std::string second = connection->readString();
        // Tested after all three fields, so a record cut off in the middle is never shown. With a
        // count of 3 and a reply that ends inside the third record, the two complete rows stay.
        if (connection->readFailed())
            break;
        // Grows with each record read rather than by the count, so a short reply leaves no blank
        // rows.
        grid.setRowCount(row + 1);
        grid.setCell(0, row, std::to_string(oid));
        grid.setCell(1, row, first);
        grid.setCell(2, row, second);
    }
    // An empty table keeps its title row unfixed, because there is no row below it to select.
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setRow(1);
    }
}

void TCodeListForm::insertRecord()
{
    std::unique_ptr<TCodeEditing> editing = kind.edit(*this);
    editing->prepareInsert();
    // The lambdas hold editing by reference and are valid only during this call; the dialog and
    // its record are destroyed when the method returns.
    insertThrough({editing->dialog(), [&] { return readDialog(*editing, *this); }, [&] { editing->pack(*connection); }});
}

void TCodeListForm::updateRecord(int row)
{
    std::unique_ptr<TCodeEditing> editing = kind.edit(*this);
    editing->prepareChange();
    int32_t oid = rowOid(row);
    // The fetch has to come first: unpack fills the dialog and gives it the version that is
    // written back. If it fails, no update is attempted.
    if (!fetchRecord(oid, [&] { return editing->unpack(*connection); }))
        return;
    updateThrough({editing->dialog(), [&] { return readDialog(*editing, *this); }, [&] { editing->pack(*connection); }}, oid,
                  [&] {
                      // The row is patched instead of reloaded, so it keeps its place even when a
                      // changed price would sort elsewhere, and it shows an amount exactly as
                      // typed until the next loadList.
                      grid.setCell(1, row, editing->firstText());
                      grid.setCell(2, row, editing->secondText());
                  });
}

std::string TCodeListForm::deleteQuestion(int row)
{
    // For a factory whose name is A this gives "刪除資金 'A' 嗎?".
    return kind.deleteQuestion + grid.cell(kind.quotedColumn, row) + "' 嗎?";
}

std::string TCodeListForm::deleteRefusal(int row) { return "無法刪除 '" + grid.cell(kind.quotedColumn, row); }

void TCodeListForm::helpActionExecute() { openProgramPage(kind.helpPage); }

TROCategoryListForm::TROCategoryListForm(TForm* owner) : TCodeListForm(owner, roCategoryKind) {}

// With a step of 98 and a width of 90 the buttons start at 8, 106, 204 and 302, which leaves gaps
// of 8. This replaces the places given by the base constructor.
TAExpenseCategoryListForm::TAExpenseCategoryListForm(TForm* owner) : TCodeListForm(owner, aExpenseCategoryKind)
{
    // Its buttons stand at places of their own rather than packed.
    placeButtonGrid({.left = 8, .top = 8, .columns = 4, .columnStep = 98, .rowStep = 0, .width = 90, .height = 25},
                    {{insertButton}, {updateButton}, {deleteButton}, {closeButton}});
}

TPaymentMethodListForm::TPaymentMethodListForm(TForm* owner) : TCodeListForm(owner, paymentMethodKind) {}

TMarkUseListForm::TMarkUseListForm(TForm* owner) : TCodeListForm(owner, markUseKind)
{
    OnShow = [this] { loadList(); };
}

TCouponBuyListForm::TCouponBuyListForm(TForm* owner) : TCodeListForm(owner, couponBuyKind)
{
    OnShow = [this] { loadList(); };
}

TCustomerCategoryListForm::TCustomerCategoryListForm(TForm* owner) : TCodeListForm(owner, customerCategoryKind) {}

TFactoryListForm::TFactoryListForm(TForm* owner) : TCodeListForm(owner, factoryKind) {}

TExpenseCategoryListForm::TExpenseCategoryListForm(TForm* owner) : TCodeListForm(owner, expenseCategoryKind) {}

TSOCategoryListForm::TSOCategoryListForm(TForm* owner) : TCodeListForm(owner, soCategoryKind) {}

TSOStatusListForm::TSOStatusListForm(TForm* owner)
    : TCodeListForm(owner, soStatusKind), selectPanel(*this), XiButton3(selectPanel), XiButton4(selectPanel)
{
    selectPanel.setAlign(alTop);
    selectPanel.setHeight(41);
    selectPanel.setTop(41);
    // Hidden by default. To have rows marked, the panel must be shown before loadList runs,
    // because that is where the marking column is added.
    selectPanel.setVisible(false);
    placeControls({
        {XiButton3, 1, 1, 90, 39, "選擇"},
        {XiButton4, 92, 1, 90, 39},
    });
    XiButton4.setAction(&closeAction);
    setHandlers(*this, {{XiButton3.OnClick, &TSOStatusListForm::XiButton3Click}});
    grid.setDefaultRowHeight(28);
    grid.OnClick = [this] { gridClick(); };
}

void TSOStatusListForm::loadList()
{
    // Drops the marking column of an earlier load, so the grid is back to the three columns that
    // the base fills.
    grid.setColCount(3);
    TCodeListForm::loadList();
    if (grid.rowCount() < 2 || !selectPanel.visible())
        return;
    grid.setColCount(4);
    grid.setCell(3, 0, "選擇");
    // Every row starts unmarked, so a reload also clears the marks made before it.
    for (int row = 1; row < grid.rowCount(); ++row)
        grid.setCell(3, row, "否");
}

// Has three outcomes: with the action panel visible the list is being maintained and a click does
// nothing, with only the select panel visible it marks the row, and with neither it chooses the
// row and closes the form. The title row is ignored.
void TSOStatusListForm::gridClick()
{
    int row = grid.selection().top;
    if (actionPanel.visible() || row < 1)
        return;
    // The last column is the marking column only after loadList has added it; with three columns
    // this would overwrite the remark.
    if (selectPanel.visible())
        grid.setCell(grid.colCount() - 1, row, "是");
    else
        setModalResult(mrOk);
}

// The marks stay in the grid after the form closes with OK.
void TSOStatusListForm::XiButton3Click() { setModalResult(mrOk); }
