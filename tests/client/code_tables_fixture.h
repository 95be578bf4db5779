// A counter logged in as ADMIN to the server program, for the code lists: the lists and their dialogs
// are opened over the main window on its connection, and a second logged-in client changes records in
// between as another counter would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/setup.h"
#include "tests/client/counter_fixture.h"
#include "tests/support/reply_reader.h"
#include "tests/support/server_fixture.h"

using Texts = std::vector<std::string>;

// A record's bytes as its codec packs it.
template <class Record>
Bytes packed(const Record& record)
{
    WWWconnection scratch;
    record.pack(scratch);
    const auto* bytes = reinterpret_cast<const unsigned char*>(scratch.getReplyBuffer());
    return Bytes(bytes, bytes + scratch.getReplyLength());
}

inline int32_t statusOf(const Bytes& reply)
{
    int32_t status = 0;
    if (reply.size() >= 4)
        memcpy(&status, reply.data(), 4);
    return status;
}

class CodeTablesTest : public CounterTest {
  protected:
    // Prepares the server with the seed, starts it and logs in; the poll stays off.
    TMainForm& open(const std::function<void()>& seed = {})
    {
        prepareServer([&] {
            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->maxClient = 5;  // room for a second client
            setups.update();
            if (seed)
                seed();
        });
        startServer();
        TMainForm& form = logIn("ADMIN", "PAVOK");
        form.Timer1.setEnabled(false);
        return form;
    }

    WWWconnection& connection() { return mainForm->connection; }

    // Another counter, logged in as ADMIN.
    std::unique_ptr<ProtocolClient> otherCounter()
    {
        auto other = std::make_unique<ProtocolClient>(port);
        other->send(1, loginBody(170, 1, "ADMIN", "PAVOK"));
        EXPECT_GT(statusOf(other->reply()), 0);
        return other;
    }

    // Columns 1 and 2 of the grid's rows from row 1, joined by "|".
    static Texts shownRows(const TStringGrid& grid)
    {
        Texts rows;
        for (int row = 1; row < grid.rowCount(); ++row)
            rows.push_back(grid.cell(1, row) + "|" + grid.cell(2, row));
        return rows;
    }

    // The next modal run: the script, then the run ends as it left it.
    static void nextRun(std::function<void(TForm&)> script) { queueModalScript(std::move(script)); }
};
