#include "server/shell/download_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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

// Sends the file; false when it ended before the size it had when opened (the connection must go, as
// the client waits for the rest).
bool sendFile(WWWconnection& con, const std::string& path, const std::string& name) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
        if (fd >= 0) {
            ::close(fd);
        }
        int32_t none = 0;
        con.sendRaw(&none, sizeof none);
        return true;
    }
    const int32_t length = int32_t(st.st_size);
    bool whole = false;
    try {
        con.sendRaw(&length, sizeof length);
        con.sendRaw(name.c_str(), name.size() + 1);
        whole = con.sendFile(fd, 0, length);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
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
