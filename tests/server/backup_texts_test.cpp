// The backup settings' folder texts of a damaged file: a text that does not lie whole in its record refuses
// the backup that reads it, which writes nothing; one that is no path is taken as empty by the backups, the
// stop's among them, and the maintenance dialog.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "server/shell/backup_form.h"
#include "server/shell/database_backup.h"
#include "tables/local_settings.h"
#include "tests/server/backup_path_damage.h"
#include "tests/support/server_fixture.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Stores the folder text for a backup at every stop into a folder; the slot the next backup takes.
int chooseBackupFolder(const std::string& folder) {
    int slot = -1;
    serverDatabase().lock();
    {
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        const int found = records.selectAll();
        EXPECT_EQ(found, 1);
        if (found == 1) {
            records->everytime = true;
            records->backupPath = true;
            records->path = folder.c_str();
            records.update();
            slot = records->nextSlot();
        }
    }
    serverDatabase().commit();
    return slot;
}

TEST_F(ServerTest, ABackupFolderTextOutsideItsRecordRefusesTheBackup) {
    const std::string chosen = dir.file("backups");
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    const int slot = chooseBackupFolder(chosen);
    const struct {
        const char* what;
        std::function<void(char* row, dbVarying& text)> damage;
    } cases[] = {
        {"offset outside the record", [](char*, dbVarying& t) { t.offs = 0xfffffff0; }},
        {"length outside the record", [](char*, dbVarying& t) { t.size = 0x7fffffff; }},
        {"no NUL at its end", [](char* row, dbVarying& t) { row[t.offs + t.size - 1] = 'x'; }},
        {"no length", [](char*, dbVarying& t) { t.size = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Damaged in the backup's own transaction, which its refusal rolls back.
        serverDatabase().lock();
        damageStoredPath(c.damage);
        DatabaseBackup(*core).exitBackup();
        EXPECT_EQ(core->log().lines().back().rfind("備份失敗.", 0), 0u) << core->log().lines().back();
        const std::string archive = DatabaseBackup::slotArchiveName(slot, true);
        EXPECT_FALSE(exists(dir.file(archive)));
        EXPECT_FALSE(exists(chosen + "/" + archive));
    }
    DatabaseBackup(*core).exitBackup();
    EXPECT_TRUE(exists(chosen + "/" + DatabaseBackup::slotArchiveName(slot, true)));
}

TEST_F(ServerTest, ABackupFolderTextThatIsNoPathIsTakenAsEmptyAndPutRightByTheNextBackup) {
    const std::string chosen = dir.file("backups");
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"a control character", chosen + "\x1b[2J"},
        {"longer than a path", std::string(5000, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int slot = chooseBackupFolder(c.stored);
        {
            TBackupForm dialog(nullptr, *core);
            EXPECT_EQ(dialog.path.text(), "");
        }
        DatabaseBackup(*core).exitBackup();
        EXPECT_EQ(core->log().lines().back(), "備份設定 path 的內容不正確, 當作空白.");
        const std::string archive = DatabaseBackup::slotArchiveName(slot, true);
        EXPECT_TRUE(exists(dir.file(archive)));
        EXPECT_FALSE(exists(chosen + "/" + archive));
        withDatabase([] {
            dbCursor<BackupRecord> records;
            ASSERT_EQ(records.selectAll(), 1);
            EXPECT_EQ(storedBackupFolders(records)[0], std::optional<std::string>(""));
        });
    }

    // A whole text is used as it stands.
    withDatabase([&] {
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        ASSERT_EQ(records.selectAll(), 1);
        records->path = chosen.c_str();
        records.update();
    });
    DatabaseBackup(*core).exitBackup();
    withDatabase([&] {
        dbCursor<BackupRecord> records;
        ASSERT_EQ(records.selectAll(), 1);
        EXPECT_EQ(storedBackupFolders(records)[0], std::optional<std::string>(chosen));
        EXPECT_TRUE(exists(chosen + "/" + DatabaseBackup::slotArchiveName(records->newestSlot(), true)));
    });
}

}  // namespace
