/*
 * Runs client tests against a server whose database each test seeds itself. Opening a test
 * prepares that database, starts the server, installs the code, discount, document and product
 * windows and only then logs in, so the main window finds them in place. Modal forms reach one
 * handler, which offers them to the scripts in order until one accepts. A second client can log in
 * as E9 to update a record behind the first one's back.
 */
#include "tests/client/chain_setup_fixture.h"

#include <cstdlib>

#include "client/codes/code_windows.h"
#include "client/customers/discount_windows.h"
#include "client/documents/document_windows.h"
#include "client/products/product_list_form.h"
#include "client/products/product_windows.h"
#include "client/shell/main_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/setting_form.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/setup.h"

int32_t storeEmployee(const char* id, const char* name, int32_t permission, int32_t otherMasks, int32_t branch)
{
    Employee employee;
    employee.id = id;
    employee.name = name;
    employee.password = "PW";
    // Bit 0 is set whatever mask the caller passes: 6 is stored as 7, and 0 as 1.
    employee.permission = permission | 1;
    employee.insertPermission = employee.updatePermission = employee.deletePermission = otherMasks;
    employee.branch = dbReference<Branch>(oid_t(branch));
    employee.hdsn = 0;
    employee.productCost = false;
    employee.version = 0;
    return store(employee);
}

void ChainSetupTest::SetUp()
{
    setenv("TZ", "Asia/Hong_Kong", 1);
    tzset();
    CounterTest::SetUp();
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void ChainSetupTest::TearDown()
{
    freeProductList();
    documentWindows() = TDocumentWindows();
    CounterTest::TearDown();
}

void ChainSetupTest::open(const std::function<void()>& seed, const std::string& id, const std::string& password)
{
    prepareServer([&] {
        // Another counter may log in beside this one.
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->maxClient = 5;
        setups.update();
        // 131071 is 2^17 - 1, so the 17 low bits are set in each of the masks.
        storeEmployee("E9", "第二櫃台", 131071, 131071, 0);
        if (seed)
            seed();
    });
    startServer();
    installRecordingOpeners();
    installCodeWindows();
    installDiscountWindows();
    installDocumentWindows();
    installProductWindows();
    logIn(id, password);
    mainForm->Timer1.setEnabled(false);
}

void ChainSetupTest::fromSettingsMenu(const std::function<void(TSettingForm&)>& click)
{
    // The script goes to the front so that it wins over a test's own script for the same menu, and
    // the erase below takes off that same first entry. A click must not add scripts, because the
    // handler is walking the vector while it runs.
    scripts.insert(scripts.begin(), [click](TForm& form) {
        auto* menu = dynamic_cast<TSettingForm*>(&form);
        if (menu == nullptr)
            return false;
        click(*menu);
        sendKey(form, vkEscape);
        return true;
    });
    mainForm->settingAction.execute();
    scripts.erase(scripts.begin());
}

void ChainSetupTest::changeElsewhere(const char* table, int32_t oid, const Bytes& lines)
{
    ProtocolClient other(port);
    other.send(loginCommand, loginBody(clientVersion, 0, "E9", "PW"));
    ASSERT_GE(other.reply().size(), 4u);
    other.send(getCommand, text(table) + le32(oid));
    Bytes stored = other.reply();
    ASSERT_GE(stored.size(), 4u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), le32(statusDone));
    // The reply is a 4-byte status followed by the record, so the bytes from the fifth on go back
    // unchanged.
    other.send(updateCommand, text(table) + le32(oid) + Bytes(stored.begin() + 4, stored.end()) + lines);
    EXPECT_EQ(other.reply(), le32(statusDone));
}

std::vector<std::string> column(const TStringGrid& grid, int col)
{
    std::vector<std::string> cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}

std::vector<std::string> items(const TComboBox& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.itemCount(); ++i)
        names.push_back(list.item(i));
    return names;
}
