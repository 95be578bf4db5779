// The palette code lists against the server program: the palette of the choosers and the name composed
// on it, the column widths the counter keeps, and the import from a workbook.
#include <filesystem>
#include <fstream>
#include <map>

#include "client/codes/code_name_form.h"
#include "client/codes/palette_list_form.h"
#include "client/shell/local_database.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/local_settings.h"
#include "tests/client/code_tables_fixture.h"

namespace {

class PaletteListsTest : public CodeTablesTest {};

// Stores n records of the table named name0, name1, … in that order of their codes.
template <class Record>
void storeNames(int n, const char* prefix)
{
    static quelmBuffer texts;
    for (int i = 0; i < n; ++i) {
        Record record{};
        char id[12];
        snprintf(id, sizeof id, "%03d", i);
        record.id = texts.copyString(id);
        record.name = texts.copyString((prefix + std::to_string(i)).c_str());
        insert(record);
    }
}

// The counter's column widths of a grid type: column → width.
std::map<int, int> storedWidths(int type)
{
    std::map<int, int> widths;
    localDatabase.lock();
    {
        dbCursor<ColWidth> rows;
        if (rows.selectByCondition(("type=" + std::to_string(type)).c_str()) != 0) {
            do
                widths[rows->col] = rows->width;
            while (rows.next() != nullptr);
        }
    }
    localDatabase.commit();
    return widths;
}

TEST_F(PaletteListsTest, AChooserLaysTheNamesOutTenToARowThatFillTheGrid)
{
    open([] {
        storeNames<ProductBrand>(9, "牌");
        storeNames<ProductInstruction>(10, "洗");
        storeNames<ProductPart>(190, "件");
    });
    const struct {
        std::unique_ptr<TPaletteListForm> list;
        const char* prefix;
        int names;
        int rows;
    } cases[] = {
        {std::make_unique<TProductColorListForm>(mainForm.get()), "", 0, 1},
        {std::make_unique<TProductBrandListForm>(mainForm.get()), "牌", 9, 1},
        {std::make_unique<TProductInstructionListForm>(mainForm.get()), "洗", 10, 2},
        {std::make_unique<TProductPartListForm>(mainForm.get()), "件", 190, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        TPaletteListForm& list = *c.list;
        list.connection = &connection();
        list.actionPanel.setVisible(false);
        queueModalScript([&](TForm&) {
            processEvents();
            TStringGrid& grid = list.grid;
            EXPECT_TRUE(list.namePanel.visible());
            ASSERT_EQ(grid.colCount(), 10);
            ASSERT_EQ(grid.rowCount(), c.rows);
            EXPECT_EQ(grid.fixedRows(), 0);
            EXPECT_EQ(grid.colWidth(3), (grid.width() - 50) / 10);
            EXPECT_EQ(grid.rowHeight(0), c.rows >= 20 ? 40 : (grid.height() - 15) / c.rows);
            for (int k = 0; k < c.rows * 10; ++k) {
                std::string expected = k < c.names ? c.prefix + std::to_string(k) : "";
                EXPECT_EQ(grid.cell(k % 10, k / 10), expected) << k;
            }
            // An empty cell adds nothing.
            if (c.names % 10 != 0) {
                list.chinese.setText("甲");
                clickCell(grid, 9, c.rows - 1);
                EXPECT_EQ(list.chinese.text(), "甲");
            }
            sendKey(list, vkEscape);
        });
        EXPECT_EQ(list.showModal(), mrCancel);
    }
}

TEST_F(PaletteListsTest, ClickedNamesJoinTheSurnameInTheNameBox)
{
    open([] {
        for (auto [id, name] : {std::pair{"1", "李"}, {"2", "陳"}}) {
            Surname surname{};
            surname.id = id;
            surname.name = name;
            insert(surname);
        }
        for (auto [id, time] : {std::pair{"1", "10:00"}, {"2", "18:00"}}) {
            TakeTime pickUp{};
            pickUp.id = id;
            pickUp.name = time;
            insert(pickUp);
        }
    });
    TSurnameListForm surnames(mainForm.get());
    surnames.connection = &connection();
    surnames.actionPanel.setVisible(false);
    queueModalScript([&](TForm&) {
        ASSERT_EQ(surnames.grid.cell(0, 0), "李");
        // The box keeps its leading two-byte characters (許 ends in the byte of "\"), blanks around it go.
        const struct {
            const char* before;
            const char* after;
        } joins[] = {{"陳ABC", "陳李"}, {"許AB", "許李"}, {"A陳", "李"}, {" 陳 ", "陳李"}, {"", "李"}};
        for (const auto& join : joins) {
            surnames.chinese.setText(join.before);
            clickCell(surnames.grid, 0, 0);
            EXPECT_EQ(surnames.chinese.text(), join.after) << join.before;
        }
        clickCell(surnames.grid, 1, 0);
        EXPECT_EQ(surnames.chinese.text(), "李陳");
        surnames.XiButton1.click();
        EXPECT_EQ(surnames.chinese.text(), "");
        surnames.chinese.setText("陳");
        surnames.XiButton4.click();
    });
    EXPECT_EQ(surnames.showModal(), mrOk);
    EXPECT_EQ(surnames.chinese.text(), "陳小姐");

    // A pick-up time is taken as soon as the clerk moves to it.
    TTakeTimeListForm times(mainForm.get());
    times.connection = &connection();
    times.actionPanel.setVisible(false);
    queueModalScript([&](TForm&) {
        EXPECT_FALSE(times.namePanel.visible());
        clickCell(times.grid, 2, 2);
    });
    EXPECT_EQ(times.showModal(), mrOk);
    EXPECT_EQ(times.grid.cell(2, times.grid.selection().top), "18:00");
}

TEST_F(PaletteListsTest, AKeptListAddsChangesAndDeletesThroughItsDialog)
{
    open();
    std::unique_ptr<ProtocolClient> other = otherCounter();
    TTakeTimeListForm times(mainForm.get());
    times.connection = &connection();
    times.loadList();
    messages.clear();
    times.updateActionExecute();
    times.deleteActionExecute();
    EXPECT_EQ(messages, (Texts{"沒有選擇資料.", "沒有選擇資料."}));

    // The dialog's own checks: a pick-up time is a time of day as HH:MM once trimmed, a name more than
    // blanks; Enter moves on to the code, and from there to saving, without saving. The code left empty is
    // numbered by the server.
    messages.clear();
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TTakeTimeForm&>(form);
        EXPECT_EQ(dialog.caption(), "取衣時間表格");
        dialog.name.setFocus();
        dialog.name.setText("9:30");
        sendKey(form, '\r');
        EXPECT_EQ(form.activeControl(), &dialog.id);
        sendKey(form, '\r');
        EXPECT_EQ(form.activeControl(), &dialog.saveButton);
        EXPECT_EQ(form.modalResult(), mrNone);
        for (const char* refused : {"9:30", "25:99", "09:60", "ab:cd"}) {
            dialog.name.setText(refused);
            sendKey(form, vkF4);
            EXPECT_EQ(form.modalResult(), mrNone) << refused;
        }
        dialog.name.setText(" 09:30 ");
        sendKey(form, vkF4);
    });
    times.insertActionExecute();
    EXPECT_EQ(messages, Texts(4, "時間請輸入HH:MM"));
    EXPECT_EQ(shownRows(times.grid), Texts{"1001| 09:30 "});

    TProductColorListForm colours(mainForm.get());
    colours.connection = &connection();
    colours.loadList();
    messages.clear();
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TProductColorForm&>(form);
        dialog.name.setText("  ");
        sendKey(form, vkF4);
        EXPECT_EQ(form.modalResult(), mrNone);
        dialog.name.setText("紅");
        dialog.id.setText("r1");
        sendKey(form, vkF4);
    });
    colours.insertActionExecute();
    EXPECT_EQ(messages, Texts{"請輸名稱."});
    ASSERT_EQ(shownRows(colours.grid), Texts{"R1|紅"});

    // A change reloads the list; a record another counter changed meanwhile is refused once. Each reload
    // leaves the first row selected.
    queueModalScript([](TForm& form) {
        dynamic_cast<TProductColorForm&>(form).name.setText("大紅");
        sendKey(form, vkF4);
    });
    colours.updateActionExecute();
    EXPECT_EQ(shownRows(colours.grid), Texts{"R1|大紅"});
    int32_t oid = textToInt(colours.grid.cell(0, 1));
    messages.clear();
    queueModalScript([&](TForm& form) {
        ProductColor record{};
        record.name = "朱";
        record.id = "R1";
        record.version = 1;  // as the first change left it
        other->send(7, text("ProductColor") + le32(oid) + packed(record));
        EXPECT_EQ(statusOf(other->reply()), -1);
        dynamic_cast<TProductColorForm&>(form).name.setText("深紅");
        sendKey(form, vkF4);
    });
    colours.updateActionExecute();
    EXPECT_EQ(messages, Texts{"這記錄已有其他使用者更改了, 不能更改."});
    EXPECT_EQ(shownRows(colours.grid), Texts{"R1|大紅"});

    // Deleting asks with the code.
    messages.clear();
    answerYes = true;
    colours.deleteActionExecute();
    EXPECT_EQ(messages, Texts{"刪除'R1'嗎?"});
    EXPECT_EQ(colours.grid.rowCount(), 1);
    opened.clear();
    std::filesystem::create_directories(clientFolder + "/client_help");
    std::ofstream(clientFolder + "/client_help/other.htm") << "<html></html>";
    sendKey(colours, vkF1);
    EXPECT_EQ(opened, Texts{clientFolder + "/client_help/other.htm"});
}

TEST_F(PaletteListsTest, TheCounterKeepsTheColumnWidthsOfAKeptList)
{
    open();
    { TProductBrandListForm first(mainForm.get()); }
    EXPECT_EQ(storedWidths(14), (std::map<int, int>{{0, 1}, {1, 100}, {2, 200}}));
    {
        TProductBrandListForm kept(mainForm.get());
        kept.connection = &connection();
        queueModalScript([&](TForm& form) {
            kept.grid.setColWidth(2, 260);
            sendKey(form, vkEscape);
        });
        kept.showModal();
    }
    // A width kept for a column the grid does not have is passed over.
    localDatabase.lock();
    ColWidth beyond{};
    beyond.type = 14;
    beyond.col = 3;
    beyond.width = 99;
    insert(beyond);
    localDatabase.commit();
    TProductBrandListForm again(mainForm.get());
    EXPECT_EQ(again.grid.colCount(), 3);
    EXPECT_EQ(again.grid.colWidth(2), 260);
    EXPECT_EQ(again.grid.colWidth(1), 100);
    // A chooser leaves the widths as they are.
    again.connection = &connection();
    again.actionPanel.setVisible(false);
    queueModalScript([](TForm& form) { sendKey(form, vkEscape); });
    again.showModal();
    EXPECT_EQ(storedWidths(14)[2], 260);
}

TEST_F(PaletteListsTest, ImportedRowsAreStoredUntilTheFirstRefusedOne)
{
    open();
    TProductColorListForm colours(mainForm.get());
    colours.connection = &connection();
    colours.loadList();
    auto importFile = [&](const std::string& path) {
        queueDialogScript([path](TCommonDialog& dialog) {
            dynamic_cast<TOpenDialog&>(dialog).fileName = path;
            return true;
        });
        messages.clear();
        colours.importButtonClick();
    };
    auto workbook = [&](const std::string& name, std::initializer_list<std::pair<const char*, const char*>> rows) {
        std::string path = top.file(name);
        TKorExcel excel("");
        int row = 1;
        for (auto [code, colour] : rows) {
            excel.setCell(1, row, code);
            excel.setCell(2, row, colour);
            ++row;
        }
        excel.save(path);
        return path;
    };

    // An empty row is passed over; an empty code is numbered by the server.
    std::string path = workbook("colours.xlsx", {{"代碼", "名稱"}, {"C1", "紅"}, {"", ""}, {"", "藍"}, {"C9", "綠"}});
    importFile(path);
    EXPECT_EQ(messages, Texts{"3資料已成功由" + path + "輸入."});
    EXPECT_EQ(shownRows(colours.grid), (Texts{"1|藍", "C1|紅", "C9|綠"}));

    // A row without a name ends the import; what came before it stays.
    path = workbook("more.xlsx", {{"代碼", "名稱"}, {"C4", "黃"}, {"C5", ""}, {"C6", "白"}});
    importFile(path);
    EXPECT_EQ(messages, (Texts{"無法加入.", "1資料已成功由" + path + "輸入."}));
    EXPECT_EQ(shownRows(colours.grid), (Texts{"1|藍", "C1|紅", "C4|黃", "C9|綠"}));

    // A file that is not a workbook is named and nothing is sent.
    path = top.file("notes.xlsx");
    std::ofstream(path) << "代碼,名稱\nC7,灰\n";
    importFile(path);
    EXPECT_EQ(messages, Texts{"無法開啟檔案: " + path});
    colours.loadList();
    EXPECT_EQ(colours.grid.rowCount(), 5);
}

}  // namespace
