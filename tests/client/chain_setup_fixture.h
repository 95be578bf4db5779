// A new chain set up from the settings menu, against the SudoraServer program: the branch, employee and
// discount lists installed as SudoraClient installs them, the windows of other parts recorded, the modal
// runs of each kind of form scripted, and another counter on the server for what it changes meanwhile.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/toolkit.h"
#include "tests/client/counter_fixture.h"
#include "tests/support/server_fixture.h"

class TSettingForm;

// Stores a record in the server's database (inside its transaction) with its oid written in.
template <class T>
int32_t store(T record)
{
    dbReference<T> ref = insert(record);
    int32_t oid = int32_t(ref.getOid());
    if constexpr (requires { record.oid; }) {
        dbCursor<T> cursor(dbCursorForUpdate);
        cursor.at(ref)->oid = oid;
        cursor.update();
    }
    return oid;
}

// An employee with the masks (the function mask with the login right), of the branch (0: all), password
// "PW".
int32_t storeEmployee(const char* id, const char* name, int32_t permission, int32_t otherMasks, int32_t branch);

class ChainSetupTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes what seed stores into the server's database, starts the server and logs the employee in.
    void open(const std::function<void()>& seed, const std::string& id = "ADMIN",
              const std::string& password = "PAVOK");
    // Scripts the modal runs of one kind of form; the first script that takes a form runs it.
    template <class Form>
    void script(std::function<void(Form&)> body)
    {
        scripts.push_back([body](TForm& form) {
            auto* shown = dynamic_cast<Form*>(&form);
            if (shown != nullptr)
                body(*shown);
            return shown != nullptr;
        });
    }
    // The settings menu opened from the main window, the button clicked in it, the menu closed after.
    void fromSettingsMenu(const std::function<void(TSettingForm&)>& click);
    // Another counter, logged in as E9 (every right), sends the stored record back as it is, followed by
    // the lines that the table's update carries after it: the record's version moves on.
    void changeElsewhere(const char* table, int32_t oid, const Bytes& lines = {});

    std::vector<std::function<bool(TForm&)>> scripts;
};

// The data rows' texts of a column.
std::vector<std::string> column(const TStringGrid& grid, int col);
// The items of a list.
std::vector<std::string> items(const TComboBox& list);
