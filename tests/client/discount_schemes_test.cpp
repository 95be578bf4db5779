// The discount schemes against the server program: the dialog's lines by barcode and from the product
// list, its checks and the numbers it sends; the list's searches, add, view, change, copy, delete and
// print, and its refusals. The order form's offers are in the order discount tests.
#include <gtest/gtest.h>

#include <deque>

#include "client/customers/discount_form.h"
#include "client/customers/discount_list_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/setting_form.h"
#include "client/shell/shell_windows.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tests/client/chain_setup_fixture.h"
#include "tests/client/discount_records.h"

namespace {

using Texts = std::vector<std::string>;

// The names of the dialog as its upper-case entry keeps them.
std::string upperCase(std::string text)
{
    // Only the bytes of 'a' to 'z' change. The bytes of a Chinese character in UTF-8 are all 0x80
    // or above, so they pass through whole: "no category" becomes "NO CATEGORY" and "洗衣" stays as
    // it is.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The raw bytes of a number as a record's codec writes it.
template <class Number>
Bytes raw(Number value)
{
    // The bytes are taken in the order they lie in memory, so the result has the width of the type
    // handed in: 4 bytes for 10.0f, 2 for int16_t(1). The caller must therefore cast a literal to
    // the width of the field.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return Bytes(bytes, bytes + sizeof value);
}

// A scheme as the server keeps it: its list row's amount and quantity, and its lines as
// "code x quantity @ price".
struct StoredScheme {
    // A default StoredScheme stands for "not on the server". The cases whose save is refused
    // expect exactly that, with empty texts and no lines.
    bool found = false;
    std::string category, amount, quantity;
    Texts lines;
};

// Each test starts from the same two schemes and three products on the server. A test queues one
// body in dialogs for each discount dialog it is about to cause, then drives the list. The dialog
// script takes the bodies from the front, so they must be queued in the order the dialogs open.
class DiscountSchemesTest : public ChainSetupTest {
  protected:
    void SetUp() override
    {
        ChainSetupTest::SetUp();
        // The order follows the references: branches and categories come first because the
        // products need their oids, and the schemes last because their lines need the products'
        // oids.
        open([this] {
            branch = store(coded<Branch>("總店", "101"));
            int32_t other = store(coded<Branch>("分店", "102"));
            washing = store(coded<ProductCategory>("洗衣", "01"));
            goods = store(coded<ProductCategory>("貨品", "02"));
            // The stock of both branches adds up to 7 + 5 = 12, the figure the dialog shows once
            // the shirt is scanned.
            shirt = product("S1", "4711", "恤衫", washing, 30, {{branch, 7}, {other, 5}});
            // The quote in the name is there for the product search, which has to find it as
            // ordinary text.
            obrien = product("S2", "5001", "O'BRIEN 襯衫", washing, 45, {{branch, 2}});
            soap = product("G1", "6001", "洗衣液", goods, 20, {{branch, 9}});
            // The two schemes differ in each respect the list can show or filter: one runs and
            // asks for an amount of 500, the other is stopped and asks for 3 pieces. Each leaves
            // its other condition at 0.
            summer = scheme("夏季優惠", washing, false, 500, 0, {{shirt, 10, 1}});
            winter = scheme("冬季優惠", goods, true, 0, 3, {{obrien, 20, 2}, {shirt, 15, 1}});
        });
        // This one script serves every discount dialog of a test. A dialog that nobody queued a
        // body for fails at the assertion instead of hanging on an empty queue.
        script<TDiscountForm>([this](TDiscountForm& dialog) {
            ASSERT_FALSE(dialogs.empty());
            // The body is moved out and removed before it runs, so a dialog opened while it runs
            // would get the next body and not this one again.
            auto next = std::move(dialogs.front());
            dialogs.pop_front();
            next(dialog);
            // A dialog that refused its save is left, what was put into it thrown away.
            if (dialog.modalResult() == mrNone) {
                // With the mark cleared, Esc closes the dialog without its question. Otherwise
                // that question would join the messages a test compares.
                dialog.setTypedChanges(false);
                sendKey(dialog, vkEscape);
            }
        });
    }

    template <class Record>
    static Record coded(const char* name, const char* id)
    {
        // The braces zero every plain field, so only the name and the code differ from an empty
        // record.
        Record record{};
        record.name = name;
        record.id = id;
        return record;
    }

    int32_t product(const char* id, const char* barcode, const char* name, int32_t category, float price,
                    std::vector<std::pair<int32_t, int16_t>> stock)
    {
        Product record;
        record.id = id;
        record.barcode = barcode;
        record.name = name;
        record.category = dbReference<ProductCategory>(oid_t(category));
        record.purchaseCost = price;
        record.commission = record.lowestCost = 0;
        record.averageCost = 0;
        record.quantity = record.miniOrder = 0;
        record.printBarcode = record.noStock = false;
        record.version = 0;
        // Each branch's stock becomes a record of its own, stored before the product that refers
        // to it, while the product keeps the running total. For the shirt that total goes 0, 7,
        // 12.
        for (auto [at, quantity] : stock) {
            BranchInfo line{};
            line.branch = dbReference<Branch>(oid_t(at));
            line.quantity = quantity;
            line.price = line.vip = price;
            record.branchInfos.append(insert(line));
            // Adding two int16_t values gives an int, hence the cast back.
            record.quantity = int16_t(record.quantity + quantity);
        }
        return store(record);
    }

    int32_t scheme(const char* name, int32_t category, bool stopped, float amount, int16_t quantity,
                   const std::vector<SchemeLine>& lines)
    {
        // discountScheme has already stored the lines but not the scheme, so the employee can
        // still be set here before the one store.
        Discount record = discountScheme(name, category, stopped, amount, quantity, lines);
        record.employee = dbReference<Employee>(oid_t(storedAdmin()));
        return store(record);
    }

    static int32_t storedAdmin()
    {
        dbCursor<Employee> employees;
        dbQuery query;
        query.assign("id=").appendString("ADMIN");
        // An oid of 0 means no such employee was found. The cursor is only read after select has
        // reported at least one row.
        return employees.select(query) > 0 ? employees->oid : 0;
    }

    // The scheme of that name on the server.
    StoredScheme stored(const std::string& name)
    {
        // This asks the server directly and not through the list's grid, so a test sees what was
        // really kept. It shares the main form's connection, so each reply has to be read to its
        // end before the next request goes out.
        WWWconnection& con = mainForm->connection;
        StoredScheme found;
        con.appendString("Discount");
        con.appendString(("name='" + name + "'").c_str());
        con.sendCommand(listCommand);
        con.receiveMessage();
        // The reply starts with the number of rows. Anything but exactly one row counts as not
        // found.
        if (con.readInt4() != 1)
            return found;
        found.found = true;
        // The fields come in a fixed order, so the string after the oid has to be read even though
        // it is not used; without that read the category would receive it.
        int32_t oid = std::stoi(con.readString());
        con.readString();
        found.category = con.readString();
        found.amount = con.readString();
        found.quantity = con.readString();
        // The lines need a second request, made with the oid from the first reply.
        con.appendString("DiscountItem");
        con.appendInt4(oid);
        con.sendCommand(listCommand);
        con.receiveMessage();
        // No count is sent for the lines: an empty string in the product's place ends them. Each
        // line carries five strings, of which the product and the third are not kept, giving for
        // example "S1 x 2 @ 30".
        for (std::string product = con.readString(); !product.empty(); product = con.readString()) {
            std::string code = con.readString();
            con.readString();
            std::string quantity = con.readString();
            std::string price = con.readString();
            found.lines.push_back(code + " x " + quantity + " @ " + price);
        }
        return found;
    }

    // The discount list from "優惠設定", run by the script.
    void withList(const std::function<void(TDiscountListForm&)>& body)
    {
        // The checks of a test sit inside the body, so a list that never opened would let the test
        // pass without checking anything. This flag turns that into a failure.
        bool shown = false;
        script<TDiscountListForm>([&](TDiscountListForm& list) {
            shown = true;
            body(list);
            sendKey(list, vkEscape);
        });
        fromSettingsMenu([](TSettingForm& menu) {
            ASSERT_TRUE(menu.discountButton.enabled());
            menu.discountButton.click();
        });
        // The script holds shown and body by reference, so it has to be removed before this
        // function returns.
        scripts.pop_back();
        EXPECT_TRUE(shown);
    }

    static void selectRow(TStringGrid& grid, const std::string& name)
    {
        // Rows selected earlier, such as the first one after a load, would otherwise stay selected
        // beside the wanted one.
        grid.clearRowSelect();
        for (int row = 1; row < grid.rowCount(); ++row)
            if (grid.cell(1, row) == name)
                grid.setRowSelected(row, true);
        // A missing name gives 0 and a repeated one 2, and both fail. The assertion leaves only
        // this helper, so the test itself goes on.
        ASSERT_EQ(grid.selectedRowCount(), 1);
    }

    static void enter(TEdit& field, const std::string& text)
    {
        field.setText(text);
        char key = '\r';
        field.OnKeyPress(key);
    }

    // Types into a line's cell and presses Enter there.
    static void enterCell(TDiscountForm& dialog, int col, int row, const std::string& text)
    {
        dialog.grid.setCol(col);
        dialog.grid.setRow(row);
        dialog.grid.setCell(col, row, text);
        int key = vkReturn;
        dialog.grid.OnKeyDown(key, 0);
    }

    Texts line(const TDiscountForm& dialog, int row) const
    {
        // The six cells are the product's oid, code, name, quantity, price and the line's total,
        // so 2 pieces at 20 end in "40".
        Texts cells;
        for (int col = 0; col < 6; ++col)
            cells.push_back(dialog.grid.cell(col, row));
        return cells;
    }

    // These are the oids of the stored records, filled in by SetUp. Tests use them to compare the
    // first cell of a line or to address a record on the server.
    int32_t branch = 0, washing = 0, goods = 0;
    int32_t shirt = 0, obrien = 0, soap = 0;
    int32_t summer = 0, winter = 0;
    // The scripts of the dialogs to come, in order.
    std::deque<std::function<void(TDiscountForm&)>> dialogs;
};

TEST_F(DiscountSchemesTest, TheDialogTakesItsLinesAndChecksItsNumbers)
{
    // The name of a case is also the name of the scheme it saves. It has to differ from the other
    // names even in upper case, since the server refuses a name that is taken.
    const struct {
        const char* name;
        std::function<void(TDiscountForm&)> fill;
        Texts messages;
        StoredScheme stored;
    } cases[] = {
        {"scanned twice",
         [](TDiscountForm& dialog) {
             // The spaces around the second scan are dropped, and the same product at the same
             // price raises the line it already has: 1 becomes 2 and the total 2 x 30 = 60.
             enter(dialog.barcode, "4711");
             enter(dialog.barcode, " 4711 ");
             EXPECT_EQ(dialog.grid.cell(3, 1), "2");
             EXPECT_EQ(dialog.grid.cell(5, 1), "60");
             EXPECT_EQ(dialog.stockLeft.caption(), "貨品庫存量: 12");
             EXPECT_EQ(dialog.barcode.text(), "");
             dialog.amount.setText("500");
         },
         {},
         {true, "洗衣", "500", "0", {"S1 x 2 @ 30"}}},
        {"a price typed over",
         [](TDiscountForm& dialog) {
             // A scan only joins a line at the product's own price. The first line now stands at
             // 25 and the product sells at 30, so the second scan starts a new line.
             enter(dialog.barcode, "4711");
             dialog.grid.setCell(4, 1, "25");
             enter(dialog.barcode, "4711");
             dialog.amount.setText("500");
         },
         {},
         {true, "洗衣", "500", "0", {"S1 x 1 @ 25", "S1 x 1 @ 30"}}},
        {"unknown barcode",
         [](TDiscountForm& dialog) {
             // Two messages are expected: one from the scan, and one from the save that follows,
             // because the scan left no line behind.
             enter(dialog.barcode, "9999");
             EXPECT_EQ(dialog.barcode.text(), "");
         },
         {"找不到條碼.", "請先輸入貨品."},
         {}},
        {"a line of 0",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.grid.setCell(3, 1, "0");
             dialog.amount.setText("500");
         },
         {"第 1 行的數量不能少於0."},
         {}},
        {"amount and quantity",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.amount.setText("500");
             dialog.quantity.setText("3");
         },
         {"金額和數量其中一個必須等於零."},
         {}},
        {"neither",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.amount.setText("0");
         },
         {"金額和數量不能等於零."},
         {}},
        {"separators and fractions",
         [](TDiscountForm& dialog) {
             // The fraction of a line's quantity is cut off, not rounded up, so 2.5 is kept as 2.
             // The thousands separator is accepted on entry and comes back in the list's text.
             enter(dialog.barcode, "4711");
             dialog.grid.setCell(3, 1, "2.5");
             dialog.quantity.setText("1,000");
         },
         {},
         {true, "洗衣", "0", "1,000", {"S1 x 2 @ 30"}}},
        {"a quantity the scheme cannot hold",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.quantity.setText("40000");
         },
         {"銷售數量不能大於32767."},
         {}},
        {"a line the scheme cannot hold",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.grid.setCell(3, 1, "40000");
             dialog.amount.setText("500");
         },
         {"第 1 行的數量不能大於32767."},
         {}},
        {"a price that is no number",
         [](TDiscountForm& dialog) {
             // 1e39 is a well-formed number but lies beyond the largest real4, about 3.4e38, so it
             // is refused with the text as it was typed.
             enter(dialog.barcode, "4711");
             dialog.grid.setCell(4, 1, "1e39");
             dialog.amount.setText("500");
         },
         {"'1e39' 不是有效的數字."},
         {}},
        {"lines after an empty line",
         [this](TDiscountForm& dialog) {
             // Row 2 stays empty and row 3 gets the soap. The save stops at the first empty row,
             // so only the shirt reaches the server.
             enter(dialog.barcode, "4711");
             for (int col = 0; col < 5; ++col)
                 dialog.grid.setCell(col, 3, col == 0 ? std::to_string(soap) : "1");
             dialog.amount.setText("500");
         },
         {},
         {true, "洗衣", "500", "0", {"S1 x 1 @ 30"}}},
        {"no category",
         [](TDiscountForm& dialog) {
             enter(dialog.barcode, "4711");
             dialog.amount.setText("500");
             // The dialog starts with the first category chosen, so having none has to be forced
             // with -1.
             dialog.category.setItemIndex(-1);
         },
         {"請選擇類別."},
         {}},
        {"Ctrl+A in a figure selects it",
         [](TDiscountForm& dialog) {
             // Elsewhere in the dialog Ctrl+A opens the product list. If it did so here, the
             // script below would pick the soap and the first line would no longer be empty.
             dialog.amount.setText("500");
             dialog.amount.setFocus();
             sendKey(dialog, 'A', ssCtrl);
             EXPECT_EQ(dialog.grid.cell(0, 1), "");
             EXPECT_EQ(dialog.activeControl(), &dialog.amount);
             enter(dialog.barcode, "4711");
         },
         {},
         {true, "洗衣", "500", "0", {"S1 x 1 @ 30"}}},
        {"picked from the product list",
         [this](TDiscountForm& dialog) {
             // The picked product becomes a line of one piece, and the cursor lands in column 3,
             // the quantity, ready to be typed over.
             sendKey(dialog, 'A', ssCtrl);
             EXPECT_EQ(line(dialog, 1), (Texts{std::to_string(soap), "G1", "洗衣液", "1", "20", "20"}));
             EXPECT_EQ(dialog.stockLeft.caption(), "貨品庫存量: 9");
             EXPECT_EQ(dialog.grid.col(), 3);
             dialog.category.setItemIndex(1);
             dialog.quantity.setText("2");
         },
         {},
         {true, "貨品", "0", "2", {"G1 x 1 @ 20"}}},
    };
    // The product list offers every product; the soap is picked.
    script<TProductListForm>([](TProductListForm& list) {
        // The four rows are the titles and the three products of SetUp. The soap is looked up by
        // name, so the test does not depend on the order of the list.
        EXPECT_EQ(list.grid.rowCount(), 4);
        for (int row = 1; row < list.grid.rowCount(); ++row)
            if (list.grid.cell(3, row) == "洗衣液")
                list.grid.setRow(row);
        list.setModalResult(mrOk);
    });
    withList([&](TDiscountListForm& list) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            messages.clear();
            // The body refers to c and is used up by the F2 below within the same round, so the
            // reference stays valid.
            dialogs.push_back([&](TDiscountForm& dialog) {
                EXPECT_EQ(dialog.employee.text(), "Adminstrator");
                EXPECT_EQ(items(dialog.category), (Texts{"洗衣", "貨品"}));
                EXPECT_EQ(dialog.category.itemIndex(), 0);
                dialog.name.setText(c.name);
                EXPECT_EQ(dialog.name.text(), upperCase(c.name));
                c.fill(dialog);
                // F2 is only sent while the dialog is still open; a fill that had closed it leaves
                // nothing to save.
                if (dialog.modalResult() == mrNone)
                    sendKey(dialog, vkF2);
            });
            int rows = list.grid.rowCount();
            // The key returns only when the dialog has closed again, so the messages and the
            // server's record can be compared straight after it.
            sendKey(list, vkF2);
            EXPECT_EQ(messages, c.messages);
            StoredScheme kept = stored(upperCase(c.name));
            EXPECT_EQ(kept.found, c.stored.found);
            EXPECT_EQ(kept.category, c.stored.category);
            EXPECT_EQ(kept.amount, c.stored.amount);
            EXPECT_EQ(kept.quantity, c.stored.quantity);
            EXPECT_EQ(kept.lines, c.stored.lines);
            // A new scheme is the first row at once.
            EXPECT_EQ(list.grid.rowCount(), rows + (c.stored.found ? 1 : 0));
            if (c.stored.found) {
                EXPECT_EQ(list.grid.cell(1, 1), upperCase(c.name));
            }
        }
    });
    // A body left in the queue would mean that a dialog a test counted on never opened.
    EXPECT_TRUE(dialogs.empty());
}

// Lines scanned or picked are the clerk's work as much as typed ones: Esc asks before they are dropped.
// A stored scheme just loaded into the dialog has nothing to lose.
TEST_F(DiscountSchemesTest, ScannedOrPickedLinesAreNotDroppedWithoutAQuestion)
{
    script<TProductListForm>([](TProductListForm& list) {
        list.grid.setRow(1);
        list.setModalResult(mrOk);
    });
    // Both ways put a line in the grid without any typing in a field, which is the case the
    // question must also cover.
    const std::function<void(TDiscountForm&)> takes[] = {
        [](TDiscountForm& dialog) { enter(dialog.barcode, "4711"); },
        [](TDiscountForm& dialog) { sendKey(dialog, 'A', ssCtrl); },
    };
    withList([&](TDiscountListForm& list) {
        for (const auto& take : takes) {
            dialogs.push_back([&](TDiscountForm& dialog) {
                take(dialog);
                EXPECT_NE(dialog.grid.cell(0, 1), "");
                escAsksBeforeLeaving(dialog);
            });
            sendKey(list, vkF2);
        }
        // The questions of the rounds above are dropped here, so that the check after F3 speaks
        // only for the dialog just loaded.
        messages.clear();
        dialogs.push_back([](TDiscountForm& dialog) {
            EXPECT_EQ(dialog.grid.cell(1, 1), "S2");
            sendKey(dialog, vkEscape);
            EXPECT_EQ(dialog.modalResult(), mrCancel);
        });
        selectRow(list.grid, "冬季優惠");
        sendKey(list, vkF3);
        EXPECT_TRUE(messages.empty());

        // A line removed from it is a change like any other.
        dialogs.push_back([this](TDiscountForm& dialog) {
            answerYes = true;
            // The click makes the first line the current one. The scheme has two, S2 and S1, so
            // after the removal row 1 no longer shows S2.
            clickCell(dialog.grid, 1, 1);
            dialog.removeLineClick();
            EXPECT_NE(dialog.grid.cell(1, 1), "S2");
            escAsksBeforeLeaving(dialog);
        });
        sendKey(list, vkF3);
    });
    EXPECT_TRUE(dialogs.empty());
}

// The steps build on each other: each relies on the rows the one before left, and the messages are
// never cleared, so the list at the end is the full sequence.
TEST_F(DiscountSchemesTest, TheListAddsViewsChangesCopiesAndDeletes)
{
    withList([&](TDiscountListForm& list) {
        EXPECT_EQ(list.caption(), "優惠列表");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 2");
        EXPECT_EQ(column(list.grid, 1), (Texts{"夏季優惠", "冬季優惠"}));
        EXPECT_EQ(column(list.grid, 2), (Texts{"洗衣", "貨品"}));
        EXPECT_EQ(column(list.grid, 3), (Texts{"500", "0"}));
        EXPECT_EQ(column(list.grid, 4), (Texts{"0", "3"}));
        // The first scheme is selected after a load.
        EXPECT_TRUE(list.grid.rowSelected(1));

        // A taken name, then a new one.
        dialogs.push_back([](TDiscountForm& dialog) {
            // The server refuses this name and the list shows the dialog again, which is why two
            // bodies are queued for a single F2.
            dialog.name.setText("冬季優惠");
            enter(dialog.barcode, "5001");
            dialog.quantity.setText("1");
            sendKey(dialog, vkF2);
        });
        dialogs.push_back([](TDiscountForm& dialog) {
            // The refused entry is still in the dialog. Only the name is replaced, so the scanned
            // line and the quantity of 1 have to have survived for this save to succeed.
            EXPECT_EQ(dialog.name.text(), "冬季優惠");
            dialog.name.setText("春季優惠");
            sendKey(dialog, vkF2);
        });
        sendKey(list, vkF2);
        EXPECT_EQ(column(list.grid, 1), (Texts{"春季優惠", "夏季優惠", "冬季優惠"}));
        // The new scheme is counted and is the one chosen.
        EXPECT_EQ(list.totalRecord.caption(), "總數: 3");
        EXPECT_EQ(list.grid.selectedRowCount(), 1);
        EXPECT_TRUE(list.grid.rowSelected(1));

        // The stored scheme in the dialog; its amount changes.
        dialogs.push_back([&](TDiscountForm& dialog) {
            EXPECT_EQ(dialog.name.text(), "冬季優惠");
            EXPECT_TRUE(dialog.stop.checked());
            EXPECT_EQ(dialog.employee.text(), "Adminstrator");
            EXPECT_EQ(dialog.category.text(), "貨品");
            EXPECT_EQ(dialog.quantity.text(), "3");
            EXPECT_EQ(dialog.amount.text(), "0");
            EXPECT_EQ(line(dialog, 1), (Texts{std::to_string(obrien), "S2", "O'BRIEN 襯衫", "2", "20", "40"}));
            EXPECT_EQ(line(dialog, 2), (Texts{std::to_string(shirt), "S1", "恤衫", "1", "15", "15"}));
            // The quantity goes from 3 to 4 while the amount stays at 0, since only one of the two
            // conditions may be set.
            dialog.quantity.setText("4");
            sendKey(dialog, vkF2);
        });
        selectRow(list.grid, "冬季優惠");
        sendKey(list, vkF3);
        // The changed scheme keeps its place: the new one is row 1, the summer one row 2 and this
        // one row 3.
        EXPECT_EQ(list.grid.cell(4, 3), "4");

        // Changed meanwhile by another counter: refused, and the dialog is not shown again.
        dialogs.push_back([&](TDiscountForm& dialog) {
            // The bytes carry the line the scheme already has, the shirt at 10 for 1 piece. The
            // stored content therefore reads the same afterwards, yet the save below is refused.
            changeElsewhere("Discount", summer, le32(1) + le32(shirt) + raw(10.0f) + raw(int16_t(1)));
            dialog.amount.setText("800");
            sendKey(dialog, vkF2);
        });
        selectRow(list.grid, "夏季優惠");
        // The dialog opens from the click on row 2 this time, not from F3. The row still shows 500
        // afterwards, so the refused 800 reached neither the grid nor, as the end of the test
        // checks, the server.
        clickCell(list.grid, 1, 2, 0, true);
        EXPECT_EQ(list.grid.cell(3, 2), "500");

        // A copy keeping the name, then under a name of its own.
        dialogs.push_back([](TDiscountForm& dialog) { sendKey(dialog, vkF2); });
        dialogs.push_back([](TDiscountForm& dialog) {
            dialog.name.setText("夏季優惠二");
            sendKey(dialog, vkF2);
        });
        selectRow(list.grid, "夏季優惠");
        list.copyButton.click();
        EXPECT_EQ(list.grid.cell(1, 1), "夏季優惠二");
        EXPECT_EQ(list.totalRecord.caption(), "總數: 4");
        EXPECT_TRUE(list.grid.rowSelected(1));
        EXPECT_FALSE(list.grid.rowSelected(2));

        // The deletion asks first, and this answers the question with yes.
        answerYes = true;
        selectRow(list.grid, "春季優惠");
        sendKey(list, vkF4);
        EXPECT_EQ(column(list.grid, 1), (Texts{"夏季優惠二", "夏季優惠", "冬季優惠"}));
        EXPECT_EQ(list.totalRecord.caption(), "總數: 3");
    });
    EXPECT_TRUE(dialogs.empty());
    // In order: the taken name, the change made elsewhere, the copy under its old name, and the
    // question before the deletion.
    EXPECT_EQ(messages, (Texts{"無法加入.", "無法更改.", "無法加入, 名稱不能相同.", "刪除優惠名稱'春季優惠'?"}));
    EXPECT_EQ(stored("冬季優惠").quantity, "4");
    StoredScheme kept = stored("夏季優惠");
    EXPECT_EQ(kept.amount, "500");
    EXPECT_EQ(kept.lines, Texts{"S1 x 1 @ 10"});
    // The copy has the same line as the scheme it was made from, which is itself unchanged.
    EXPECT_EQ(stored("夏季優惠二").lines, Texts{"S1 x 1 @ 10"});
    EXPECT_FALSE(stored("春季優惠").found);
}

TEST_F(DiscountSchemesTest, TheListSearchesByNameProductAndState)
{
    withList([&](TDiscountListForm& list) {
        // A title sorts the rows: amounts and quantities by their numbers, their texts as they were.
        clickCell(list.grid, 3, 0);
        EXPECT_EQ(column(list.grid, 3), (Texts{"0", "500"}));
        EXPECT_EQ(column(list.grid, 1), (Texts{"冬季優惠", "夏季優惠"}));
        // Choice 2 shows the stopped schemes and choice 1 the running ones. The test raises
        // OnChange itself after setting the choice.
        list.status.setItemIndex(2);
        list.status.OnChange();
        EXPECT_EQ(column(list.grid, 1), Texts{"冬季優惠"});
        list.status.setItemIndex(1);
        list.status.OnChange();
        EXPECT_EQ(column(list.grid, 1), Texts{"夏季優惠"});
        // A product's name finds its schemes, whatever the state; the search is typed in upper case, and a
        // quote is a letter like any other.
        enter(list.productName, "O'Brien 襯衫");
        EXPECT_EQ(column(list.grid, 1), Texts{"冬季優惠"});
        EXPECT_EQ(list.productName.text(), "");
        // One character is enough, since the search matches any part of the name.
        enter(list.name, "季");
        EXPECT_EQ(column(list.grid, 1), (Texts{"夏季優惠", "冬季優惠"}));
        EXPECT_EQ(list.name.text(), "");
        // No scheme has this in its name, so only the title row is left. The empty messages at the
        // end show that the quote caused no error.
        enter(list.name, "O'");
        EXPECT_EQ(list.grid.rowCount(), 1);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 0");
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(DiscountSchemesTest, ThePrintAsksForATitleThatTheServerDoesNotKeep)
{
    std::vector<std::pair<TPrinterOrientation, std::string>> printed;
    script<TPrintPreviewForm>([&](TPrintPreviewForm& preview) {
        printed.emplace_back(preview.GmPreview1.orientation(), preview.titleText(0));
        sendKey(preview, vkEscape);
    });
    // An empty entry stands for leaving the prompt with Esc.
    std::deque<std::string> titles = {"優惠一覽", ""};
    script<TInputForm>([&](TInputForm& input) {
        EXPECT_EQ(input.msg.caption(), "請輸入標題:");
        // The field is empty both times, so the title given first is not offered again.
        EXPECT_EQ(input.inputText.text(), "");
        std::string title = titles.front();
        titles.pop_front();
        if (title.empty()) {
            sendKey(input, vkEscape);
            return;
        }
        input.inputText.setText(title);
        input.YesButton.click();
    });
    withList([&](TDiscountListForm& list) {
        sendKey(list, vkF10);
        // Widening the column is what turns the second print to landscape. That print still
        // reaches the preview, only without a title.
        list.grid.setColWidth(1, 301);
        sendKey(list, vkF10);
        // The request after the title that got no answer is answered at once.
        list.loadList();
        EXPECT_EQ(list.grid.rowCount(), 3);
        EXPECT_EQ(list.totalRecord.caption(), "總數: 2");
    });
    EXPECT_EQ(printed, (std::vector<std::pair<TPrinterOrientation, std::string>>{{poPortrait, "優惠一覽"},
                                                                                 {poLandscape, ""}}));
}

TEST_F(DiscountSchemesTest, AsAChooserTheListOnlyPicks)
{
    // The list is made directly and not from the settings menu, so its connection has to be set by
    // hand. Hiding the action panel is what puts it into the mode for choosing.
    TDiscountListForm list(mainForm.get());
    list.connection = &mainForm->connection;
    list.actionPanel.setVisible(false);
    queueModalScript([&](TForm&) {
        EXPECT_EQ(list.grid.rowCount(), 3);
        list.grid.setRowSelected(1, true);
        // No body is queued for a discount dialog here, so a key that opened one would fail in the
        // script of SetUp.
        for (int key : {vkF2, vkF3, vkF4})
            sendKey(list, key);
        list.copyButton.click();
        EXPECT_EQ(list.modalResult(), mrNone);
        char enterKey = '\r';
        // Enter on the selected row closes the list with OK, and the caller then reads the choice
        // from the selection.
        list.grid.OnKeyPress(enterKey);
    });
    EXPECT_EQ(list.showModal(), mrOk);
    EXPECT_EQ(list.grid.cell(1, list.grid.selectedRow(0)), "夏季優惠");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
