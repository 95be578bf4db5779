// The address lists against the server program: the five levels and their palettes, entries added,
// changed and deleted on the level pressed last (floors and rooms by their names), the picker, and the
// import of a level from a workbook.
#include "client/shell/shell_windows.h"
#include "tests/client/customers_fixture.h"

namespace {

class AddressListsTest : public CustomersTest {
  protected:
    // Courts, buildings (two with a court, one without), blocks, seven floors and two rooms.
    void openAddresses()
    {
        openChain([this] {
            taikoo = putCode<AddressCourt>("1", "太古城");
            southHorizons = putCode<AddressCourt>("2", "海怡");
            for (auto [id, name, court] : {std::tuple{"1", "金星閣", taikoo}, {"2", "海怡一座", southHorizons},
                                           {"3", "獨立大廈", 0}}) {
                AddressBuilding building{};
                building.id = id;
                building.name = name;
                building.court = dbReference<AddressCourt>(oid_t(court));
                put(building);
            }
            putCode<AddressBlock>("1", "A座");
            putCode<AddressBlock>("2", "B座");
            for (int floor = 1; floor <= 7; ++floor) {
                std::string text = std::to_string(floor);
                putCode<AddressFloor>(text.c_str(), text.c_str());
            }
            putCode<AddressRoom>("1", "A");
            putCode<AddressRoom>("2", "B");
        });
    }

    // The list in managing mode with its five levels loaded.
    std::unique_ptr<TAddressListForm> managingList()
    {
        auto list = std::make_unique<TAddressListForm>(mainForm.get());
        list->connection = &connection();
        list->FormShow();
        return list;
    }

    // The cells of the grid's rows from row 1 (from column 1 for the lists of oid and name), joined by
    // "|" a row.
    static Texts rows(const TStringGrid& grid, int fromCol)
    {
        Texts shown;
        for (int row = 1; row < grid.rowCount(); ++row) {
            std::string cells;
            for (int col = fromCol; col < grid.colCount(); ++col)
                cells += (col > fromCol ? "|" : "") + grid.cell(col, row);
            shown.push_back(cells);
        }
        return shown;
    }

    // The next name-and-code dialog gets the name typed and is saved (F4).
    static void nextName(const std::string& name)
    {
        queueModalScript([name](TForm& form) {
            dynamic_cast<TCodeNameForm&>(form).name.setText(name);
            sendKey(form, vkF4);
        });
    }

    int32_t taikoo = 0;
    int32_t southHorizons = 0;
};

TEST_F(AddressListsTest, TheLevelsShowTheirEntriesAndACourtItsBuildings)
{
    openAddresses();
    std::unique_ptr<TAddressListForm> list = managingList();
    EXPECT_EQ(list->activeLevel, &list->grid0);
    EXPECT_FALSE(list->namePanel.visible());
    EXPECT_EQ(rows(list->grid0, 0), (Texts{"0|沒指定", std::to_string(taikoo) + "|太古城", std::to_string(southHorizons) + "|海怡"}));
    EXPECT_EQ(rows(list->grid1, 1), (Texts{"金星閣", "海怡一座", "獨立大廈"}));
    EXPECT_EQ(rows(list->grid2, 1), (Texts{"A座", "B座"}));
    // Seven floors: five, then two.
    EXPECT_EQ(rows(list->grid3, 0), (Texts{"1|2|3|4|5", "6|7|||"}));
    EXPECT_EQ(rows(list->grid4, 0), (Texts{"A|B|"}));
    for (TStringGrid* grid : {&list->grid0, &list->grid1, &list->grid2, &list->grid3, &list->grid4})
        EXPECT_EQ(grid->fixedRows(), 1);

    // A court pressed lists its buildings and becomes the level the actions work on.
    queueModalScript([&](TForm& form) {
        clickCell(list->grid2, 1, 2);
        EXPECT_EQ(list->activeLevel, &list->grid2);
        EXPECT_EQ(list->grid2.color(), clYellow);
        EXPECT_EQ(list->grid0.color(), clWhite);
        clickCell(list->grid0, 1, 2);
        EXPECT_EQ(list->activeLevel, &list->grid0);
        EXPECT_EQ(rows(list->grid1, 1), Texts{"金星閣"});
        EXPECT_EQ((Texts{list->court.text(), list->block.text()}), (Texts{"太古城", "B座"}));
        clickCell(list->grid0, 1, 1);
        EXPECT_EQ(rows(list->grid1, 1).size(), 3u);
        sendKey(form, vkEscape);
    });
    EXPECT_EQ(list->showModal(), mrCancel);
}

TEST_F(AddressListsTest, EntriesAreAddedChangedAndDeletedOnTheLevelPressed)
{
    openAddresses();
    std::unique_ptr<TAddressListForm> list = managingList();

    // A building added while "沒指定" is chosen has no court.
    list->gridMouseDown(list->grid1);
    queueModalScript([](TForm& form) {
        auto& dialog = dynamic_cast<TAddressForm&>(form);
        EXPECT_EQ(dialog.court.itemIndex(), 0);
        EXPECT_EQ(dialog.court.text(), "沒指定");
        EXPECT_EQ(dialog.court.itemCount(), 3);
        dialog.name.setText("新大廈");
        sendKey(form, vkF4);
    });
    list->insertActionExecute();
    ASSERT_EQ(rows(list->grid1, 1).size(), 4u);
    int32_t added = textToInt(list->grid1.cell(0, 4));
    ASSERT_EQ(requestRecord(connection(), "AddressBuilding", added), -1);
    AddressBuilding building{};
    ASSERT_TRUE(building.unpack(connection()));
    EXPECT_EQ(std::string(building.name), "新大廈");
    EXPECT_EQ(building.court.getOid(), 0u);

    // A floor's name is taken once: the dialog comes again.
    list->gridMouseDown(list->grid3);
    nextName("3");
    queueBox();
    nextName("8");
    list->insertActionExecute();
    EXPECT_EQ(messages, Texts{"無法加入."});
    EXPECT_EQ(rows(list->grid3, 0), (Texts{"1|2|3|4|5", "6|7|8||"}));

    // A room is found by its name; the cell shows the new one. A name another room has is refused.
    messages.clear();
    list->gridMouseDown(list->grid4);
    list->grid4.setCol(1);
    list->grid4.setRow(1);
    nextName("B1");
    list->updateActionExecute();
    EXPECT_EQ(rows(list->grid4, 0), Texts{"A|B1|"});
    list->grid4.setCol(0);
    nextName("B1");
    list->updateActionExecute();
    EXPECT_EQ(messages, Texts{"不能更改."});
    list->loadLevel();
    EXPECT_EQ(rows(list->grid4, 0), Texts{"A|B1|"});

    // A change of a court that another counter changed first.
    messages.clear();
    std::unique_ptr<ProtocolClient> other = otherCounter();
    list->gridMouseDown(list->grid0);
    list->grid0.setRow(2);
    queueModalScript([&](TForm& form) {
        AddressCourt court{};
        court.name = "太古城二";
        court.id = "1";
        other->send(7, text("AddressCourt") + le32(taikoo) + packed(court));
        EXPECT_EQ(statusOf(other->reply()), -1);
        dynamic_cast<TCodeNameForm&>(form).name.setText("太古");
        sendKey(form, vkF4);
    });
    list->updateActionExecute();
    EXPECT_EQ(messages, Texts{"這記錄已有其他使用者更改了, 不能更改."});

    // Deleting asks first.
    messages.clear();
    answerYes = true;
    list->gridMouseDown(list->grid2);
    list->grid2.setRow(2);
    list->deleteActionExecute();
    EXPECT_EQ(messages, Texts{"刪除'B座'嗎?"});
    EXPECT_EQ(rows(list->grid2, 1), Texts{"A座"});
    messages.clear();
    list->gridMouseDown(list->grid4);
    list->grid4.setCol(2);
    list->deleteActionExecute();
    EXPECT_EQ(messages, Texts{"沒有選擇資料."});
}

TEST_F(AddressListsTest, ThePickerReturnsTheFieldsAsChosen)
{
    openAddresses();
    const std::array<std::string, 4> lines{"太古城", "金星閣", "A座", "3"};

    // Closed at once, the preset lines come back with no room.
    std::array<std::string, 5> picked;
    queueModalScript([](TForm& form) {
        auto& list = dynamic_cast<TAddressListForm&>(form);
        EXPECT_TRUE(list.namePanel.visible());
        EXPECT_FALSE(list.actionPanel.visible());
        list.XiButton3.click();
    });
    ASSERT_TRUE(shellWindows().pickAddress);
    EXPECT_TRUE(shellWindows().pickAddress(*mainForm, connection(), lines, picked));
    EXPECT_EQ(picked, (std::array<std::string, 5>{"太古城", "金星閣", "A座", "3", ""}));

    // Cells clicked fill their fields; a double-click changes nothing; "清除" empties them all; "設定"
    // shows the actions.
    queueModalScript([&](TForm& form) {
        auto& list = dynamic_cast<TAddressListForm&>(form);
        list.XiButton1.click();
        clickCell(list.grid0, 1, 3);
        EXPECT_EQ(rows(list.grid1, 1), Texts{"海怡一座"});
        clickCell(list.grid1, 1, 1, 0, true);
        clickCell(list.grid3, 1, 2);
        clickCell(list.grid4, 1, 1);
        list.XiButton2.click();
        EXPECT_TRUE(list.actionPanel.visible());
        list.XiButton2.click();
        list.XiButton3.click();
    });
    EXPECT_TRUE(pickAddress(*mainForm, connection(), lines, picked));
    EXPECT_EQ(picked, (std::array<std::string, 5>{"海怡", "海怡一座", "", "7", "B"}));
    EXPECT_EQ(messages, Texts{});

    queueModalScript([](TForm& form) { sendKey(form, vkEscape); });
    EXPECT_FALSE(pickAddress(*mainForm, connection(), lines, picked));
}

TEST_F(AddressListsTest, AWorkbookAddsToThePressedLevelUntilARowIsRefused)
{
    openAddresses();
    std::unique_ptr<TAddressListForm> list = managingList();
    list->gridMouseDown(list->grid3);
    // A floor whose name is there is passed over; an empty code is numbered; a row without a name ends it.
    std::string path = workbook("floors.xlsx",
                                {{"代碼", "名稱"}, {"", "8"}, {"F3", "3"}, {}, {"F9", "9"}, {"F10", ""}, {"F11", "11"}});
    chooseFile(path);
    list->importButtonClick();
    EXPECT_EQ(messages, (Texts{"無法加入.", "2資料已成功由" + path + "輸入."}));
    EXPECT_EQ(rows(list->grid3, 0), (Texts{"1|2|3|4|5", "6|7|8|9|"}));

    // Buildings go to the court chosen.
    messages.clear();
    list->grid0.setRow(2);
    list->gridMouseDown(list->grid1);
    path = workbook("buildings.xlsx", {{"代碼", "名稱"}, {"", "金月閣"}});
    chooseFile(path);
    list->importButtonClick();
    EXPECT_EQ(messages, Texts{"1資料已成功由" + path + "輸入."});
    list->gridMouseDown(list->grid0);
    list->grid0Click();
    EXPECT_EQ(rows(list->grid1, 1), (Texts{"金星閣", "金月閣"}));
}

}  // namespace
