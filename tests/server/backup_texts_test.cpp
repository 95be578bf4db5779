// The backup settings' folder texts of a damaged file: the backups, the stop's among them, and the
// maintenance dialog read them only once proven, and take a damaged one as empty.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "server/shell/backup_form.h"
#include "server/shell/database_backup.h"
#include "server/shell/stored_text.h"
#include "tables/local_settings.h"
#include "tests/support/server_fixture.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Changes the stored text of the backup settings' first folder in place, as a damaged file holds it.
// The caller holds the lock.
void damageStoredPath(const std::function<void(char* row, dbVarying& text)>& damage) {
    dbCursor<BackupRecord> records;
    ASSERT_EQ(records.selectAll(), 1);
    const BackupRecord probe{};
    const dbFieldDescriptor* field = storedFieldAt(
        *records.table, size_t(reinterpret_cast<const char*>(&probe.path) - reinterpret_cast<const char*>(&probe)));
    ASSERT_NE(field, nullptr);
    char* row = serverDatabase().getWritableRow(records.currentReference().getOid());
    dbVarying text;
    memcpy(&text, row + field->storedOffset, sizeof text);
    damage(row, text);
    memcpy(row + field->storedOffset, &text, sizeof text);
}

TEST_F(ServerTest, DamagedBackupFolderTextIsTakenAsEmptyAndPutRightByTheNextBackup) {
    const std::string chosen = dir.file("backups");
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::string stored;  // the folder text before the damage
        std::function<void(char* row, dbVarying& text)> damage;
    } cases[] = {
        {"offset outside the record", chosen, [](char*, dbVarying& t) { t.offs = 0xfffffff0; }},
        {"length outside the record", chosen, [](char*, dbVarying& t) { t.size = 0x7fffffff; }},
        {"no NUL at its end", chosen, [](char* row, dbVarying& t) { row[t.offs + t.size - 1] = 'x'; }},
        {"no length", chosen, [](char*, dbVarying& t) { t.size = 0; }},
        {"a control character", chosen + "\x1b[2J", [](char*, dbVarying&) {}},
        {"longer than a path", std::string(5000, 'a'), [](char*, dbVarying&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int slot = 0;
        withDatabase([&] {
            dbCursor<BackupRecord> records(dbCursorForUpdate);
            ASSERT_EQ(records.selectAll(), 1);
            records->everytime = true;
            records->backupPath = true;
            records->path = c.stored.c_str();
            records.update();
            slot = records->nextSlot();
        });
        withDatabase([&] { damageStoredPath(c.damage); });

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
