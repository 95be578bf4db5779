#include "server/shell/download_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/core/employee_rights.h"
#include "server/core/server_database.h"
#include "server/shell/database_backup.h"
#include "tables/local_settings.h"
#include "tables/office.h"

const char* const clientProgramFileName = "SudoraClient.exe";

namespace {

const size_t filePieceSize = 8192;

// Sends the file; false when it ended before the size it had when opened (the connection must go, as
// the client waits for the rest).
bool sendFile(WWWconnection& con, const std::string& path, const std::string& name) {
    FILE* f = fopen(path.c_str(), "rb");
    long size = -1;
    if (f != nullptr && fseek(f, 0, SEEK_END) == 0) {
        size = ftell(f);
    }
    if (size < 0 || size > INT32_MAX || fseek(f, 0, SEEK_SET) != 0) {
        if (f != nullptr) {
            fclose(f);
        }
        int32_t none = 0;
        con.sendRaw(&none, sizeof none);
        return true;
    }
    int32_t length = int32_t(size);
    bool whole = true;
    try {
        con.sendRaw(&length, sizeof length);
        con.sendRaw(name.c_str(), name.size() + 1);
        char piece[filePieceSize];
        for (int32_t sent = 0; sent < length;) {
            size_t n = fread(piece, 1, std::min(filePieceSize, size_t(length - sent)), f);
            if (n == 0) {
                whole = false;
                break;
            }
            con.sendRaw(piece, n);
            sent += int32_t(n);
        }
    } catch (...) {
        fclose(f);
        throw;
    }
    fclose(f);
    return whole;
}

}  // namespace

bool sendClientProgramCommand(WWWconnection& con) {
    return sendFile(con, serverDatabase().rootPath + "/" + clientProgramFileName, clientProgramFileName);
}

// The archive holds the whole database: it goes only to an employee holding every function right;
// anybody else is answered as if there were no file.
bool sendLatestBackupCommand(WWWconnection& con) {
    quelmDatabase& db = serverDatabase();
    db.lock();
    Employee employee;
    if (!readLoggedInEmployee(con, employee) || !holdsEveryFunctionRight(employee)) {
        db.commit();
        int32_t none = 0;
        con.sendRaw(&none, sizeof none);
        return true;
    }
    dbCursor<BackupRecord> backups;
    backups.selectAll();
    std::string name = db.name + std::to_string(backups->newestSlot()) + ".kbf";
    std::optional<std::string> stored = storedBackupFolders(backups)[0];
    std::string folder = stored && !stored->empty() ? *stored : db.rootPath;
    db.commit();
    if (folder.back() != '/') {
        folder += '/';
    }
    return sendFile(con, folder + name, name);
}
