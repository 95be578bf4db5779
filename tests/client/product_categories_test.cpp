// The product category list and dialog against the server program: a category with its point tiers and
// types, the tiers kept in ascending order, the types of a stored category stored at once.
#include <filesystem>
#include <fstream>

#include "client/codes/product_category_form.h"
#include "client/codes/product_category_list_form.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/products.h"
#include "tests/client/code_tables_fixture.h"

namespace {

// Every prompt and dialog here is modal, so its script has to be queued before the call that opens
// it. What the dialogs did is checked through a second client connection, which tells what the
// server holds apart from what the grids show.
class ProductCategoriesTest : public CodeTablesTest {
  protected:
    // The next prompt is answered with the text.
    static void answerInput(const std::string& text)
    {
        // The text is captured by value because the script runs after this function has returned.
        // One call answers one prompt, and the reference cast throws if a form other than an input
        // prompt comes up.
        queueModalScript([text](TForm& form) {
            dynamic_cast<TInputForm&>(form).inputText.setText(text);
            sendKey(form, vkF4);
        });
    }

    // The category as the server keeps it: its tiers ("amount:points") and its type names.
    struct Stored {
        Texts tiers;
        Texts types;
        // Vectors compare element by element, so the tests check the order of tiers and types as
        // well as their content.
        bool operator==(const Stored&) const = default;
    };
    // Fetches the record anew over the other connection on each call, so it can be used while the
    // dialog is still open to see what has already reached the server.
    Stored stored(ProtocolClient& other, int32_t oid)
    {
        other.send(5, text("ProductCategory") + le32(oid));
        testsupport::ReplyReader reply(other.reply());
        Stored category;
        // The reply has no field names: the two texts and the two numbers after the status are
        // read only to bring the reader to the tier count. Leaving one out would shift all that
        // follows.
        EXPECT_EQ(reply.int4(), -1);
        reply.text();
        reply.text();
        reply.int4();
        reply.int1();
        // A failed read ends the loop, so a wrong count cannot keep it running on a reply that is
        // too short.
        for (int32_t n = reply.int4(); n > 0 && !reply.hasFailed(); --n) {
            float price = reply.real4();
            float coupon = reply.real4();
            // No decimals are kept: amount 300 with 4 points becomes "300:4".
            category.tiers.push_back(formatNumber(price, 0) + ":" + formatNumber(coupon, 0));
        }
        for (int32_t n = reply.int4(); n > 0 && !reply.hasFailed(); --n) {
            category.types.push_back(reply.text());
            reply.int4();
        }
        return category;
    }

    // Row 0 holds the headings and is skipped, so a grid with a row count of 1 gives an empty
    // list.
    static Texts column(const TStringGrid& grid, int col)
    {
        Texts cells;
        for (int row = 1; row < grid.rowCount(); ++row)
            cells.push_back(grid.cell(col, row));
        return cells;
    }
};

TEST_F(ProductCategoriesTest, ACategoryTravelsWithItsTiersAndItsTypes)
{
    open();
    std::unique_ptr<ProtocolClient> other = otherCounter();
    TProductCategoryListForm list(mainForm.get());
    list.connection = &connection();
    list.loadList();
    EXPECT_EQ(list.grid.rowCount(), 1);

    // Tiers added as 500, 100 and 300 stand in ascending order; what is not a number changes nothing.
    queueModalScript([&](TForm& form) {
        auto& dialog = dynamic_cast<TProductCategoryForm&>(form);
        EXPECT_FALSE(dialog.id.enabled());
        dialog.name.setText("乾洗");
        // Each insert asks twice, first for the amount and then for the points, so two answers are
        // queued before the click.
        for (auto [amount, points] : {std::pair{"500", "6"}, {"100", "1"}, {"300", "4"}}) {
            answerInput(amount);
            answerInput(points);
            dialog.insertButtonClick();
        }
        // The second character is the letter O. A refused amount ends the insert before the points
        // are asked for, so this one and -5 queue a single answer; a second would be left over for
        // the next prompt.
        answerInput("1O0");
        dialog.insertButtonClick();
        answerInput("-5");
        dialog.insertButtonClick();
        // Here the amount is good and the points fail: 1e39 is beyond the float range of about
        // 3.4e38. The amount 200 must not appear in the grid either.
        answerInput("200");
        answerInput("1e39");
        dialog.insertButtonClick();
        EXPECT_EQ(column(dialog.grid, 0), (Texts{"100.00", "300.00", "500.00"}));
        EXPECT_EQ(column(dialog.grid, 1), (Texts{"1.00", "4.00", "6.00"}));
        for (const char* type : {"西裝", "大衣"}) {
            answerInput(type);
            dialog.XiButton1Click();
        }
        // Column 0 stays empty for the types of a category that is not stored yet, while their
        // names stand in column 1.
        EXPECT_EQ(column(dialog.type, 0), (Texts{"", ""}));
        sendKey(form, vkF2);
    });
    list.insertActionExecute();
    EXPECT_EQ(messages, (Texts{"'1O0' 不是有效的數字.", "不能輸入少於0.",
                               "'1e39' 不是有效的數字."}));
    ASSERT_EQ(shownRows(list.grid), Texts{"101|乾洗"});
    int32_t oid = textToInt(list.grid.cell(0, 1));
    // The types keep the order of entry while the tiers were sorted by amount, 500, 100, 300
    // becoming 100, 300, 500.
    EXPECT_EQ(stored(*other, oid), (Stored{{"100:1", "300:4", "500:6"}, {"西裝", "大衣"}}));

    // The same name again: refused, and the dialog comes back with its tiers and types.
    messages.clear();
    queueModalScript([&](TForm& form) {
        auto& dialog = dynamic_cast<TProductCategoryForm&>(form);
        dialog.name.setText("乾洗");
        answerInput("200");
        answerInput("2");
        dialog.insertButtonClick();
        answerInput("襯衫");
        dialog.XiButton1Click();
        queueBox();
        // Queued before F2, because the refusal shows the dialog once more. It must be the same
        // form object, still holding the unsaved tier and type.
        queueModalScript([&](TForm& again) {
            EXPECT_EQ(&again, &form);
            EXPECT_EQ(column(dialog.grid, 0), Texts{"200.00"});
            EXPECT_EQ(column(dialog.type, 1), Texts{"襯衫"});
            sendKey(again, vkEscape);
        });
        sendKey(form, vkF2);
    });
    list.insertActionExecute();
    EXPECT_EQ(messages, Texts{"編號已存在."});
    list.loadList();
    EXPECT_EQ(list.grid.rowCount(), 2);

    // A change: the types are stored as they are edited, the tiers with the category.
    list.grid.setRow(1);
    answerYes = true;
    queueModalScript([&](TForm& form) {
        auto& dialog = dynamic_cast<TProductCategoryForm&>(form);
        EXPECT_EQ(dialog.id.text(), "101");
        EXPECT_EQ(column(dialog.grid, 0), (Texts{"100.00", "300.00", "500.00"}));
        // Both grids come with their first row selected.
        dialog.deleteButtonClick();
        // Deleting the first tier took 100 away, so row 1 is now 300. The update asks for the
        // points alone, and one answer turns 300:4 into 300:5.
        dialog.grid.setRow(1);
        answerInput("5");
        dialog.updateButtonClick();
        answerInput("西服");
        dialog.XiButton3Click();
        // Checked before F2: the renamed type is already on the server, but the deleted and the
        // changed tier are not.
        EXPECT_EQ(stored(*other, oid).types, (Texts{"西服", "大衣"}));
        EXPECT_EQ(stored(*other, oid).tiers, (Texts{"100:1", "300:4", "500:6"}));
        dialog.name.setText("乾洗 ");
        sendKey(form, vkF2);
    });
    list.updateActionExecute();
    EXPECT_EQ(shownRows(list.grid), Texts{"101|乾洗 "});
    EXPECT_EQ(stored(*other, oid), (Stored{{"300:5", "500:6"}, {"西服", "大衣"}}));

    // Type edits of a stored category stay when the dialog is cancelled.
    queueModalScript([&](TForm& form) {
        auto& dialog = dynamic_cast<TProductCategoryForm&>(form);
        // Row 2 is renamed from 大衣 to 外套, 褲 is added as row 3, and then row 1, 西服, is deleted.
        // That leaves 外套 and 褲 although Escape follows.
        dialog.type.setRow(2);
        answerInput("外套");
        dialog.XiButton3Click();
        answerInput("褲");
        dialog.XiButton1Click();
        // Unlike in a new category, the added type has its column 0 filled at once, before the
        // dialog is closed.
        EXPECT_NE(dialog.type.cell(0, 3), "");
        dialog.type.setRow(1);
        dialog.XiButton2Click();
        sendKey(form, vkEscape);
    });
    list.updateActionExecute();
    EXPECT_EQ(stored(*other, oid), (Stored{{"300:5", "500:6"}, {"外套", "褲"}}));
}

TEST_F(ProductCategoriesTest, WhatAProductUsesIsNotDeleted)
{
    // The records are inserted in the order of their references: the category needs the type, and
    // the product needs both.
    open([] {
        ProductType suit{};
        suit.name = "西裝";
        dbReference<ProductType> suitType = insert(suit);
        ProductCategory dry{};
        dry.id = "101";
        dry.name = "乾洗";
        dry.types.append(suitType);
        dbReference<ProductCategory> category = insertWithOid(dry);
        Product product;
        product.id = "1";
        product.name = "西裝";
        product.category = category;
        product.type = suitType;
        insertWithOid(product);
    });
    TProductCategoryListForm list(mainForm.get());
    list.connection = &connection();
    list.loadList();
    answerYes = true;
    queueModalScript([&](TForm& form) {
        auto& dialog = dynamic_cast<TProductCategoryForm&>(form);
        dialog.type.setRow(1);
        dialog.XiButton2Click();
        EXPECT_EQ(column(dialog.type, 1), Texts{"西裝"});
        sendKey(form, vkEscape);
    });
    list.updateActionExecute();
    list.deleteActionExecute();
    // Questions and refusals are gathered in one list, so this also checks that each refusal
    // follows its own question, first for the type and then for the category.
    EXPECT_EQ(messages, (Texts{"刪除類型名稱 '西裝' 嗎?", "無法刪除.", "刪除資料 '乾洗' 嗎?", "無法刪除 '乾洗"}));
    EXPECT_EQ(shownRows(list.grid), Texts{"101|乾洗"});

    // F1 opens the settings page of the program folder.
    EXPECT_EQ(list.helpAction.caption(), "說明 F1");
    std::filesystem::create_directories(clientFolder + "/client_help");
    std::ofstream(clientFolder + "/client_help/setting.htm") << "<html></html>";
    sendKey(list, vkF1);
    EXPECT_EQ(opened, Texts{clientFolder + "/client_help/setting.htm"});
}

}  // namespace
