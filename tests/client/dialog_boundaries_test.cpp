// The numbers the dialogs check before they close, each at its boundary: the value on it, just below and just
// above it, 0, and the limit of the type the number is kept in. A case answers the message the dialog shows,
// or "" when it takes the number.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "client/codes/code_form.h"
#include "client/codes/product_category_form.h"
#include "client/customers/discount_form.h"
#include "client/documents/a_expense_form.h"
#include "client/documents/branch_form.h"
#include "client/documents/cash_form.h"
#include "client/documents/employee_form.h"
#include "client/documents/expense_form.h"
#include "client/documents/system_option_form.h"
#include "client/orders/product_insert_form.h"
#include "client/orders/si_form.h"
#include "client/products/document_lines.h"
#include "client/products/supplier_form.h"
#include "helpers/dialogs.h"
#include "tests/client/counter_fixture.h"

namespace {

const std::string accepted;
// The largest number a real4 holds, near enough, and one beyond it, written out so that they read the same in
// upper case.
const std::string largestReal4 = "340000000000000000000000000000000000000";
const std::string beyondReal4 = "350000000000000000000000000000000000000";
const std::string notAReal4 = "'" + beyondReal4 + "' 不是有效的數字.";

struct Case {
    std::string typed;
    std::string shown;  // the message, or "" when the number is taken
};

class DialogBoundaries : public CounterTest {
  protected:
    void SetUp() override
    {
        CounterTest::SetUp();
        onForm = [this](TForm& form) {
            auto* prompt = dynamic_cast<TInputForm*>(&form);
            if (prompt == nullptr || answers.empty())
                return false;
            prompt->inputText.setText(answers.front());
            answers.erase(answers.begin());
            prompt->YesActionExecute();
            return true;
        };
    }

    // The message of each case's run, "" when none came.
    void check(const std::vector<Case>& cases, const std::function<void(const std::string&)>& run)
    {
        for (const Case& c : cases) {
            messages.clear();
            answers.clear();
            run(c.typed);
            EXPECT_EQ(messages.empty() ? accepted : messages.back(), c.shown) << "typed " << c.typed;
        }
    }

    // Runs the save of the dialog, which closes with OK exactly when it shows no message.
    void closes(TForm& dialog, const std::function<void()>& save)
    {
        dialog.setModalResult(mrNone);
        save();
        EXPECT_EQ(dialog.modalResult() == mrOk, messages.empty());
    }

    // Saves the dialog with the text typed into the field.
    template <class Dialog>
    void saveWith(Dialog& dialog, TEdit& field, const std::string& typed)
    {
        closes(dialog, [&] {
            field.setText(typed);
            dialog.saveActionExecute();
        });
    }

    // The answers to the prompts of a case, in turn.
    std::vector<std::string> answers;
};

// A tier of 0 or less is refused.
TEST_F(DialogBoundaries, PointTierAmounts)
{
    TProductCategoryForm dialog(nullptr);
    check({{"0", "不能輸入少於0."},
           {"-0.01", "不能輸入少於0."},
           {"0.01", accepted},
           {"-" + largestReal4, "不能輸入少於0."},
           {largestReal4, accepted},
           {beyondReal4, notAReal4}},
          [&](const std::string& amount) {
              int tiers = dialog.grid.rowCount();
              answers = {amount, "1"};
              dialog.insertButtonClick();
              EXPECT_EQ(dialog.grid.rowCount() > tiers, messages.empty()) << amount;
          });
}

// A voucher's price and value and a points rule's points and discount: 0 is taken, below it refused.
TEST_F(DialogBoundaries, VoucherAndPointsRuleAmounts)
{
    const std::vector<Case> cases = {{"0", accepted},
                                     {"-0.01", "不能輸入少於0."},
                                     {"0.01", accepted},
                                     {largestReal4, accepted},
                                     {beyondReal4, notAReal4}};
    TCouponBuyForm voucher(nullptr);
    TMarkUseForm rule(nullptr);
    for (auto [dialog, field, other] : {std::tuple<TCodeForm*, TEdit*, TEdit*>{&voucher, &voucher.price, &voucher.value},
                                        {&voucher, &voucher.value, &voucher.price},
                                        {&rule, &rule.mark, &rule.discount},
                                        {&rule, &rule.discount, &rule.mark}})
        check(cases, [&](const std::string& typed) {
            other->setText("1");
            saveWith(*dialog, *field, typed);
        });
}

// A scheme's condition is a sales quantity up to 32767 or an amount that a real4 holds, not both 0; each
// line offers 1 to 32767 pieces.
TEST_F(DialogBoundaries, DiscountSchemeQuantitiesAndAmounts)
{
    TDiscountForm dialog(nullptr);
    dialog.category.addItem("洗衣");
    auto save = [&](const std::string& quantity, const std::string& amount, const std::string& pieces) {
        closes(dialog, [&] {
            dialog.name.setText("八折");
            dialog.category.setItemIndex(0);
            dialog.quantity.setText(quantity);
            dialog.amount.setText(amount);
            dialog.grid.setRowCount(std::max(dialog.grid.rowCount(), 2));
            const char* line[] = {"1", "P001", "恤衫", pieces.c_str(), "10"};
            for (int col = 0; col < 5; ++col)
                dialog.grid.setCell(col, 1, line[col]);
            dialog.saveActionExecute();
        });
    };
    check({{"0", "金額和數量不能等於零."}, {"1", accepted}, {"32767", accepted}, {"32768", "銷售數量不能大於32767."}},
          [&](const std::string& typed) { save(typed, "0", "1"); });
    check({{"0", "金額和數量不能等於零."},
           {"0.01", accepted},
           {largestReal4, accepted},
           {beyondReal4, notAReal4}},
          [&](const std::string& typed) { save("0", typed, "1"); });
    check({{"0", "第 1 行的數量不能少於0."},
           {"-1", "第 1 行的數量不能少於0."},
           {"1", accepted},
           {"32767", accepted},
           {"32768", "第 1 行的數量不能大於32767."}},
          [&](const std::string& typed) { save("1", "0", typed); });
}

// The quick product entry takes 0 to 32767 pieces bought.
TEST_F(DialogBoundaries, QuickProductQuantities)
{
    TProductInsertForm dialog(nullptr);
    check({{"-1", "數量錯誤"}, {"0", accepted}, {"1", accepted}, {"32767", accepted}, {"32768", "數量錯誤"}},
          [&](const std::string& typed) {
              closes(dialog, [&] {
                  dialog.purchaseCost.setText("10");
                  dialog.price.setText("20");
                  dialog.quantity.setText(typed);
                  dialog.saveActionExecute();
              });
          });
}

// An order line's quantity may be 0, not below; quantity and price are what a real4 holds.
TEST_F(DialogBoundaries, OrderLineQuantitiesAndPrices)
{
    TSIForm dialog(nullptr);
    dialog.productRef = dbReference<Product>(1);
    auto confirm = [&](const std::string& quantity, const std::string& price) {
        closes(dialog, [&] {
            dialog.quantity.setText(quantity);
            dialog.price.setText(price);
            dialog.YesActionExecute();
        });
    };
    check({{"-0.01", "數量必須是正數."},
           {"0", accepted},
           {"0.01", accepted},
           {largestReal4, accepted},
           {beyondReal4, "數量錯誤"}},
          [&](const std::string& typed) { confirm(typed, "10"); });
    check({{"0", accepted}, {largestReal4, accepted}, {beyondReal4, "單價錯誤"}},
          [&](const std::string& typed) { confirm("1", typed); });
}

// A supplier's payment days are kept in a signed byte.
TEST_F(DialogBoundaries, SupplierPaymentDays)
{
    TSupplierForm dialog(nullptr);
    check({{"-129", "數值錯誤."},
           {"-128", accepted},
           {"-1", accepted},
           {"0", accepted},
           {"127", accepted},
           {"128", "數值錯誤."}},
          [&](const std::string& typed) { saveWith(dialog, dialog.payDay, typed); });
}

// A branch's days to pick-up are 0 to 127, its document counters and an employee's terminal 0 to 2^31 - 1.
TEST_F(DialogBoundaries, BranchDaysCountersAndTerminals)
{
    TBranchForm branch(nullptr);
    TEmployeeForm employee(nullptr);
    employee.id.setText("E1");
    employee.name.setText("員工一");
    auto save = [&](TSettingDialogForm& dialog, TEdit& field, const std::string& typed) {
        closes(dialog, [&] {
            branch.name.setText("總店");
            for (TEdit* number : {&branch.soId, &branch.dryId, &branch.poId, &branch.shiftId, &branch.srId,
                                  &branch.day, &branch.weightDay, &employee.hdsn})
                number->setText("1");
            field.setText(typed);
            dialog.saveActionExecute();
        });
    };
    const std::vector<Case> days = {{"-1", "數值錯誤."}, {"0", accepted}, {"127", accepted}, {"128", "數值錯誤."}};
    const std::vector<Case> counters = {
        {"-1", "數值錯誤."}, {"0", accepted}, {"2147483647", accepted}, {"2147483648", "數值錯誤."}};
    for (TEdit* day : {&branch.day, &branch.weightDay})
        check(days, [&](const std::string& typed) { save(branch, *day, typed); });
    for (TEdit* counter : {&branch.soId, &branch.dryId, &branch.poId, &branch.shiftId, &branch.srId})
        check(counters, [&](const std::string& typed) { save(branch, *counter, typed); });
    check(counters, [&](const std::string& typed) { save(employee, employee.hdsn, typed); });
}

// The urgent surcharge is any rate a real4 holds.
TEST_F(DialogBoundaries, UrgentRates)
{
    TSystemOptionForm dialog(nullptr);
    check({{"0", accepted}, {"-0.01", accepted}, {"0.01", accepted}, {largestReal4, accepted},
           {beyondReal4, notAReal4}},
          [&](const std::string& typed) { saveWith(dialog, dialog.urgentRate, typed); });
}

// A cash entry is any amount but 0; an expense and an advanced expense above 0; each what a real4 holds.
TEST_F(DialogBoundaries, CashAndExpenseAmounts)
{
    TCashForm cash(nullptr);
    TExpenseForm expense(nullptr);
    TAExpenseForm advanced(nullptr);
    for (TComboBox* list : {&cash.branch, &expense.branch, &expense.category, &advanced.category}) {
        list->addItem("一");
        list->setItemIndex(0);
    }
    auto save = [&](TOfficeEntryForm& dialog, const std::string& typed) { saveWith(dialog, dialog.amount, typed); };
    check({{"0", "金額錯誤."},
           {"-0.01", accepted},
           {"0.01", accepted},
           {"-" + largestReal4, accepted},
           {largestReal4, accepted},
           {beyondReal4, "金額錯誤."}},
          [&](const std::string& typed) { save(cash, typed); });
    for (TOfficeEntryForm* dialog : std::initializer_list<TOfficeEntryForm*>{&expense, &advanced})
        check({{"0", "金額錯誤."},
               {"-0.01", "金額錯誤."},
               {"0.01", accepted},
               {largestReal4, accepted},
               {beyondReal4, "金額錯誤."}},
              [&](const std::string& typed) { save(*dialog, typed); });
}

// A line of a purchase order, goods-in note, transfer or adjustment carries 1 to 32767 whole pieces.
TEST_F(DialogBoundaries, DocumentLineQuantities)
{
    TForm form(nullptr);
    TStringGrid grid(form);
    grid.setColCount(2);
    grid.setRowCount(2);
    TDocumentLines lines(grid, TDocumentLineLayout{1, {}, {}, {}});
    check({{"0", "第 1 行的數量不能少於0."},
           {"0.9", "第 1 行的數量不能少於0."},
           {"-1", "第 1 行的數量不能少於0."},
           {"1", accepted},
           {"32767", accepted},
           {"32768", "第 1 行的數量錯誤."},
           {"三十", "第 1 行的數量錯誤."}},
          [&](const std::string& typed) {
              grid.setCell(0, 1, "1");
              grid.setCell(1, 1, typed);
              bool taken = lines.checkedQuantity(1, &form).has_value();
              EXPECT_EQ(taken, messages.empty());
          });
}

}  // namespace
