/*
 * Builds the small dialogs that edit one code record each: a name with a code, at times with a
 * check box, or a pair of amounts. TCodeForm gives them the buttons, the keys and the closing
 * rule, and TCodeTextForm adds the name and code fields that most of them share. A derived
 * constructor places its own fields and then calls finishLayout, which sets the height and the tab
 * order. The opener fills the dialog with recordToForm and reads it with formToRecord; the version
 * taken in by the first is handed back by the second. Saving closes the dialog only when accepted
 * agrees.
 */
#include "client/codes/code_form.h"

#include "client/codes/code_help.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"

namespace {

constexpr int labelLeft = 16;
constexpr int labelWidth = 130;
// Labels end at 16 + 130 = 146, which leaves a gap of 4 pixels before the controls.
constexpr int controlLeft = 150;
constexpr int rowTop = 16;
constexpr int rowHeight = 40;
constexpr int dialogWidth = 420;
// A label and its field on a row of the dialog.
constexpr TFieldLayout rowLayout{labelWidth, controlLeft - labelLeft - labelWidth};

// Rows count from 0: row 2 starts at 16 + 2 * 40 = 96.
constexpr int rowAt(int row) { return rowTop + row * rowHeight; }

const char* const settingHelp = "client_help/setting.htm";
const char* const oldSettingHelp = "help/setting.htm";

// Each kind holds the texts of one dialog: the window's caption, the captions of the name and the
// code, and the help page.
const TCodeTextKind soStatusKind{"銷售備註資料", "銷售備註:", "編號:", oldSettingHelp};
const TCodeTextKind roCategoryKind{"收衫地點資料", "收衫地點:", "收衫地點編號:", settingHelp};
const TCodeTextKind aExpenseCategoryKind{"進階支出類別資料", "支出類別:", "支出類別編號:", settingHelp};
const TCodeTextKind paymentMethodKind{"付款資料", "付款方式:", "付款編號:", settingHelp};
const TCodeTextKind customerCategoryKind{"客戶類別資料", "客戶類別名稱:", "客戶類別編號:", oldSettingHelp};
const TCodeTextKind factoryKind{"工場資料", "名稱:", "編號:", oldSettingHelp};
const TCodeTextKind expenseCategoryKind{"支出類別資料", "支出類別:", "支出類別編號:", settingHelp};
const TCodeTextKind soCategoryKind{"取貨方式資料", "名稱:", "編號:", oldSettingHelp};

}  // namespace

// Only the width is set here. The height depends on the rows of the derived form, so its
// constructor has to end with finishLayout, which also gives the buttons their places.
TCodeForm::TCodeForm(TForm* owner, const char* caption, const char* helpPage)
    : TForm(owner), saveButton(*this), cancelButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), helpAction(ActionList1), helpPage(helpPage)
{
    askBeforeClosing(*this);
    setCaption(caption);
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontName("細明體");
    setFontHeight(16);
    setClientWidth(dialogWidth);

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TCodeForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TCodeForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TCodeForm::helpActionExecute},
    });
    saveButton.setHint("儲存資料");
}

// The buttons go below the given number of rows, which may differ from the number of fields. For 2
// rows top is 16 + 80 + 8 = 104 and the height 104 + 38 + 16 = 158. The tab order follows the
// list, then save, then cancel: with two fields they get 2 and 3.
void TCodeForm::finishLayout(int rows, std::initializer_list<TWinControl*> fields)
{
    int top = rowAt(rows) + 8;
    placeControls({
        {saveButton, controlLeft, top, 120, 38},
        {cancelButton, controlLeft + 130, top, 120, 38},
    });
    setClientHeight(top + 38 + 16);
    int order = 0;
    for (TWinControl* field : fields)
        field->setTabOrder(order++);
    saveButton.setTabOrder(order++);
    cancelButton.setTabOrder(order);
}

// Checks the fields in the order given and stops at the first one refused, which gets the focus
// after the message, so the user sees one complaint at a time. Zero passes.
bool TCodeForm::amountsAccepted(std::initializer_list<TEdit*> amounts)
{
    for (TEdit* amount : amounts) {
        std::string refusal;
        try {
            if (textToReal4(amount->text()) < 0)
                refusal = "不能輸入少於0.";
        } catch (const EConvertError& error) {
            // Text that is no number is refused with the converter's own message.
            refusal = error.what();
        }
        if (!refusal.empty()) {
            showMessageBox(refusal, this);
            amount->setFocus();
            return false;
        }
    }
    return true;
}

// While the derived form's accepted says no, the modal result stays unset and the dialog stays
// open with its input.
void TCodeForm::saveActionExecute()
{
    if (accepted())
        setModalResult(mrOk);
}

void TCodeForm::cancelActionExecute() { setModalResult(mrCancel); }

void TCodeForm::helpActionExecute() { openProgramPage(helpPage); }

// Takes rows 0 and 1, so a derived form's further controls start at row 2.
TCodeTextForm::TCodeTextForm(TForm* owner, const TCodeTextKind& kind)
    : TCodeForm(owner, kind.caption, kind.helpPage), nameLabel(*this), name(*this), idLabel(*this), id(*this)
{
    id.setCharCase(ecUpperCase);
    placeFields(rowLayout, {
        {nameLabel, kind.nameCaption, name, labelLeft, rowAt(0), 250},
        {idLabel, kind.idCaption, id, labelLeft, rowAt(1), 160},
    });
}

// Only the name is required; an empty code passes. The trimming serves this test alone: a name of
// spaces is refused, but " A " passes and writeTexts stores it with its spaces.
bool TCodeTextForm::accepted()
{
    if (!trimmedText(name.text()).empty())
        return true;
    showMessageBox("請輸入名稱", this);
    name.setFocus();
    return false;
}

// Works for any record with a name, a code and a version. The version is not shown, only kept for
// writeTexts.
template <class Record>
void TCodeTextForm::showTexts(const Record& record)
{
    name.setText(record.name);
    id.setText(record.id);
    version = record.version;
}

template <class Record>
void TCodeTextForm::writeTexts(Record& record)
{
    // The record's texts belong to this form's pool. The reset gives up the copies of the call
    // before, so a record written earlier must not be used after this, nor any record once the
    // form is gone.
    pool.reset();
    record.name = pool.copyString(name.text().c_str());
    record.id = pool.copyString(id.text().c_str());
    record.version = version;
}

TSOStatusForm::TSOStatusForm(TForm* owner)
    : TCodeTextForm(owner, soStatusKind)
{
    // The code is hidden but still filled and read, so a stored code goes back with the record
    // although the user never sees it.
    idLabel.setVisible(false);
    id.setVisible(false);
    // One row, since the hidden code needs no room: the buttons start at 16 + 40 + 8 = 64, over
    // its place.
    finishLayout(1, {&name, &id});
}

void TSOStatusForm::recordToForm(const SOStatus& record) { showTexts(record); }
void TSOStatusForm::formToRecord(SOStatus& record) { writeTexts(record); }

TROCategoryForm::TROCategoryForm(TForm* owner)
    : TCodeTextForm(owner, roCategoryKind)
{
    finishLayout(2, {&name, &id});
}

void TROCategoryForm::recordToForm(const ROCategory& record) { showTexts(record); }
void TROCategoryForm::formToRecord(ROCategory& record) { writeTexts(record); }

TAExpenseCategoryForm::TAExpenseCategoryForm(TForm* owner)
    : TCodeTextForm(owner, aExpenseCategoryKind)
{
    finishLayout(2, {&name, &id});
}

void TAExpenseCategoryForm::recordToForm(const AExpenseCategory& record) { showTexts(record); }
void TAExpenseCategoryForm::formToRecord(AExpenseCategory& record) { writeTexts(record); }

TPaymentMethodForm::TPaymentMethodForm(TForm* owner)
    : TCodeTextForm(owner, paymentMethodKind), cash(*this)
{
    placeControls({{cash, controlLeft, rowAt(2), 200, 26, "現金"}});
    // The start value for a new record; recordToForm replaces it with the stored one.
    cash.setChecked(true);
    finishLayout(3, {&name, &id, &cash});
}

void TPaymentMethodForm::recordToForm(const PaymentMethod& record)
{
    showTexts(record);
    cash.setChecked(record.cash);
}

void TPaymentMethodForm::formToRecord(PaymentMethod& record)
{
    writeTexts(record);
    record.cash = cash.checked();
}

TCustomerCategoryForm::TCustomerCategoryForm(TForm* owner)
    : TCodeTextForm(owner, customerCategoryKind), vip(*this)
{
    placeControls({{vip, controlLeft, rowAt(2), 200, 26, "使用VIP價"}});
    finishLayout(3, {&name, &id, &vip});
}

void TCustomerCategoryForm::recordToForm(const CustomerCategory& record)
{
    showTexts(record);
    vip.setChecked(record.vip);
}

void TCustomerCategoryForm::formToRecord(CustomerCategory& record)
{
    writeTexts(record);
    record.vip = vip.checked();
}

TFactoryForm::TFactoryForm(TForm* owner) : TCodeTextForm(owner, factoryKind)
{
    finishLayout(2, {&name, &id});
}

void TFactoryForm::recordToForm(const Factory& record) { showTexts(record); }
void TFactoryForm::formToRecord(Factory& record) { writeTexts(record); }

TExpenseCategoryForm::TExpenseCategoryForm(TForm* owner)
    : TCodeTextForm(owner, expenseCategoryKind), cash(*this)
{
    placeControls({{cash, controlLeft, rowAt(2), 200, 26, "現金支付"}});
    // Ticked for a new record, until recordToForm puts the stored choice in its place.
    cash.setChecked(true);
    finishLayout(3, {&name, &id, &cash});
}

void TExpenseCategoryForm::recordToForm(const ExpenseCategory& record)
{
    showTexts(record);
    cash.setChecked(record.cash);
}

void TExpenseCategoryForm::formToRecord(ExpenseCategory& record)
{
    writeTexts(record);
    record.cash = cash.checked();
}

TSOCategoryForm::TSOCategoryForm(TForm* owner)
    : TCodeTextForm(owner, soCategoryKind)
{
    finishLayout(2, {&name, &id});
}

void TSOCategoryForm::recordToForm(const SOCategory& record) { showTexts(record); }
void TSOCategoryForm::formToRecord(SOCategory& record) { writeTexts(record); }

// Has no name or code, so it builds on TCodeForm directly and keeps the version itself.
TCouponBuyForm::TCouponBuyForm(TForm* owner)
    : TCodeForm(owner, "儲值購買", settingHelp), priceLabel(*this), price(*this), valueLabel(*this),
      value(*this), Label1(*this)
{
    value.setCharCase(ecUpperCase);
    placeFields(rowLayout, {
        {priceLabel, "金額:", price, labelLeft, rowAt(0), 160},
        {valueLabel, "儲值:", value, labelLeft, rowAt(1), 160},
    });
    // Zeros make both fields valid numbers from the start, so an untouched dialog passes accepted.
    price.setText("0");
    value.setText("0");
    placeControls({{Label1, labelLeft, rowAt(2) + 3, dialogWidth - 2 * labelLeft, 22, "例如金額$100購買110儲值"}});
    // Three rows for two fields: the example text fills the third, and the buttons start at 16 +
    // 120 + 8 = 144.
    finishLayout(3, {&price, &value});
}

void TCouponBuyForm::recordToForm(const CouponBuy& record)
{
    price.setText(formatNumber(record.price));
    value.setText(formatNumber(record.value));
    version = record.version;
}

// The amounts come back from the texts as shown. textToReal4 throws on text that is no number;
// accepted has already converted the same texts before a save closes the dialog.
void TCouponBuyForm::formToRecord(CouponBuy& record)
{
    record.price = textToReal4(price.text());
    record.value = textToReal4(value.text());
    record.version = version;
}

bool TCouponBuyForm::accepted() { return amountsAccepted({&price, &value}); }

TMarkUseForm::TMarkUseForm(TForm* owner)
    : TCodeForm(owner, "積分使用", settingHelp), markLabel(*this), mark(*this), discountLabel(*this),
      discount(*this)
{
    discount.setCharCase(ecUpperCase);
    placeFields(rowLayout, {
        {markLabel, "積分:", mark, labelLeft, rowAt(0), 160},
        {discountLabel, "積分折扣:", discount, labelLeft, rowAt(1), 160},
    });
    finishLayout(2, {&mark, &discount});
}

// The numbers pass through text here, so formToRecord reads back what formatNumber showed and not
// the stored value itself.
void TMarkUseForm::recordToForm(const MarkUse& record)
{
    mark.setText(formatNumber(record.mark));
    discount.setText(formatNumber(record.discount));
    version = record.version;
}

void TMarkUseForm::formToRecord(MarkUse& record)
{
    record.mark = textToReal4(mark.text());
    record.discount = textToReal4(discount.text());
    record.version = version;
}

// Points and discount are both checked, the points first; neither may be negative.
bool TMarkUseForm::accepted() { return amountsAccepted({&mark, &discount}); }
