/*
 * Writes the database file into backup archives and puts an archive back in the database's place.
 * The daily and exit backups share ringBackup, which takes the slot and folders from the settings
 * record and updates that record in the same transaction; a backup by hand goes through backupTo.
 * Both reach writeArchive with the database lock held, so that the file is archived between
 * transactions. A restore unpacks beside the database, stops the workers, closes the database,
 * swaps the files and opens it again. Failures pass through fail, which keeps the reason and logs
 * it.
 */
#include "server/shell/database_backup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "helpers/text_trim.h"
#include "platform/big5.h"
#include "platform/file_lock.h"
#include "platform/file_paths.h"
#include "server/core/server_database.h"
#include "server/shell/server_core.h"

namespace {

// The time of day is cut off before comparing, so 14:30 today counts as today. A stamp of -1 never
// does, which leaves the daily backup due.
bool isToday(const dbDateTime& date) {
    return date.getStamp() != -1 &&
           dbDateTime(date.year(), date.month(), date.day(), 0, 0, 0).getStamp() ==
               dbDateTime::currentDate().getStamp();
}

// 2^31 - 1 bytes, the largest value of a signed 32-bit integer.
const int64_t largestVolume = 2147483647;

// An empty text passes. PATH_MAX includes the terminating zero, so a text of exactly that length
// is already too long.
bool isPathText(const std::string& text) {
    if (text.size() >= PATH_MAX) {
        return false;
    }
    // The bytes are read as unsigned because Chinese text has bytes above 0x7f; as signed
    // characters they would be negative and be refused as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

// An entry without a value means a text that cannot be a path, or no settings record; a null text
// counts as an empty one, which is a value.
std::array<std::optional<std::string>, 2> storedBackupFolders(dbCursor<BackupRecord>& records) {
    std::array<std::optional<std::string>, 2> folders;
    if (records.get() != nullptr) {
        const char* const texts[] = {records->path, records->path2};
        for (size_t i = 0; i < folders.size(); i++) {
            std::string text = texts[i] != nullptr ? texts[i] : "";
            if (isPathText(text)) {
                folders[i] = text;
            }
        }
    }
    return folders;
}

DatabaseBackup::DatabaseBackup(ServerCore& core) : core(core) {}

// For a database named shop, slot 3 gives shop3.kbf by day and shop3T.kbf on exit, so the two
// kinds do not overwrite each other.
std::string DatabaseBackup::slotArchiveName(int slot, bool onExit) {
    return serverDatabase().name + std::to_string(slot) + (onExit ? "T.kbf" : ".kbf");
}

// Runs in a transaction of its own and changes nothing when a record exists.
void DatabaseBackup::ensureSettings() {
    quelmDatabase& db = serverDatabase();
    db.lock();
    dbCursor<BackupRecord> records;
    if (records.selectAll() == 0) {
        BackupRecord settings{};
        // Dated the day before, so that a new database gets its first daily backup at once.
        dbDateTime today = dbDateTime::currentDate();
        settings.lastBackupDate = dbDateTime(today.year(), today.month(), today.day() - 1, 0, 0, 0);
        settings.everytime = false;
        settings.everyday = true;
        settings.lastBackup = 0;
        std::string name = fileNameOf(core.folder());
        // A folder whose name ends in db starts with 3 archives, another with 7: shopdb gives 3,
        // shop gives 7.
        settings.totalBackup = name.size() >= 2 && name.compare(name.size() - 2, 2, "db") == 0 ? 3 : 7;
        settings.backupPath = false;
        settings.backupPath2 = false;
        settings.everyhour = false;
        settings.hour = 1;
        settings.isEveryTime = false;
        insert(settings);
    }
    db.commit();
}

std::vector<std::string> DatabaseBackup::archiveFolders(const BackupRecord& settings) const {
    std::vector<std::string> folders;
    const struct {
        bool chosen;
        const char* path;
    } choices[] = {{settings.backupPath, settings.path}, {settings.backupPath2, settings.path2}};
    for (const auto& choice : choices) {
        // The settings hold the program's text; the file system takes its own names.
        std::string folder = big5ToUtf8(trimmedText(choice.path));
        if (choice.chosen && isFolder(folder)) {
            folders.push_back(folder);
        }
    }
    // The result is never empty: when no folder is chosen, or the chosen ones are not there, the
    // archive goes beside the database.
    if (folders.empty()) {
        folders.push_back(core.folder());
    }
    return folders;
}

void DatabaseBackup::autoBackup() { ringBackup(false); }

void DatabaseBackup::exitBackup() { ringBackup(true); }

void DatabaseBackup::ringBackup(bool onExit) {
    quelmDatabase& db = serverDatabase();
    try {
        ensureSettings();
        db.lock();
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        // ensureSettings has just made sure of a record, so the cursor has one to refer to.
        records.selectAll();
        BackupRecord& settings = *records.get();
        // A folder's text that is no path is taken as empty, and an update writes it back so.
        const char* const names[] = {"path", "path2"};
        std::array<std::string, 2> folders;
        std::array<std::optional<std::string>, 2> stored = storedBackupFolders(records);
        for (size_t i = 0; i < folders.size(); i++) {
            if (stored[i]) {
                folders[i] = *stored[i];
            } else {
                core.log().add(std::string("備份設定 ") + names[i] + " 的內容不正確, 當作空白.");
            }
        }
        // The record takes pointers into these strings, so folders has to outlive the update
        // below.
        settings.path = folders[0].c_str();
        settings.path2 = folders[1].c_str();
        // The exit backup depends on its setting alone; the daily one is also skipped when the
        // last is dated today.
        bool due = onExit ? settings.everytime : settings.everyday && !isToday(settings.lastBackupDate);
        if (due) {
            std::string name = slotArchiveName(settings.nextSlot(), onExit);
            // Neither the start, the night nor the exit waits for a disk: one volume.
            TBackupFile archiver;
            bool placed = false;
            for (const std::string& folder : archiveFolders(settings)) {
                // writeArchive stands first so that it runs for the second folder too; with placed
                // on the left, a success in the first would skip it.
                placed = writeArchive(folder + "/" + name, archiver) || placed;
            }
            // One archive written is enough to move on. With none, the record is not updated, so
            // the old date stays and the daily backup is still due at the next call.
            if (placed) {
                if (onExit) {
                    settings.afterExitBackup();
                } else {
                    settings.afterDailyBackup(dbDateTime::currentDate());
                }
                records.update();
            }
        }
        db.commit();
    } catch (const dbException& e) {
        db.rollback();
        fail("備份失敗.", engineMessage(e));
    }
}

// The first commit ends any transaction this thread still has open, so that the lock begins a new
// one; the last releases it. The archiver is the caller's, so its own setup applies.
bool DatabaseBackup::backupTo(const std::string& archivePath, TBackupFile& archiver) {
    quelmDatabase& db = serverDatabase();
    db.commit();
    db.lock();
    bool done = writeArchive(archivePath, archiver);
    db.commit();
    return done;
}

bool DatabaseBackup::writeArchive(const std::string& archivePath, TBackupFile& archiver) {
    serverDatabase().touchFile();
    if (archiver.Backup(core.databaseFile(), archivePath)) {
        return true;
    }
    fail("備份失敗.", archiver.lastError());
    return false;
}

// Until the workers are stopped, a failure leaves the running database untouched. After that, the
// failure paths open the old file again before returning false.
bool DatabaseBackup::restore(const std::string& archivePath) {
    quelmDatabase& db = serverDatabase();
    std::string file = core.databaseFile();
    std::string incoming = TBackupFile::hiddenPath(file) + ".restore";
    std::string previous = TBackupFile::hiddenPath(file) + ".previous";
    TBackupFile archiver;
    if (!archiver.Restore(archivePath, serverDatabase().name + ".kor", incoming)) {
        fail("修復失敗.", archiver.lastError());
        return false;
    }
    // The restored file is held before it takes the database's name, so that the file of that name is
    // held throughout.
    FileLock restoredLock;
    if (int code = restoredLock.take(incoming); code != 0) {
        fail("修復失敗.", incoming + ": " + strerror(code));
        unlink(incoming.c_str());
        return false;
    }

    // Nothing may use the database from here: the workers finish their commands and end, and this
    // thread holds no lock meanwhile, so that they can.
    db.commit();
    core.stopServing();
    db.close();

    // The old file stays reachable under a second name until the new one has opened.
    unlink(previous.c_str());
    // A hard link cannot replace an existing name, so a leftover from an earlier restore is
    // removed first. The database keeps its own name meanwhile.
    if (link(file.c_str(), previous.c_str()) != 0) {
        fail("修復失敗.", previous + ": " + strerror(errno));
        unlink(incoming.c_str());
        reopenDatabase();
        return false;
    }
    // The rename replaces the name in one step, so it refers to either the old file or the new
    // one; from here the old data is reachable through previous alone.
    if (rename(incoming.c_str(), file.c_str()) != 0) {
        fail("修復失敗.", file + ": " + strerror(errno));
        unlink(incoming.c_str());
        unlink(previous.c_str());
        reopenDatabase();
        return false;
    }
    if (!reopenDatabase()) {
        fail("修復失敗.", file + ": the restored database does not open");
        // The old file takes its name back, replacing the restored one, and is opened again.
        rename(previous.c_str(), file.c_str());
        reopenDatabase();
        return false;
    }
    // The core's lock is replaced only after the new file has opened, so the failure paths above
    // return with the old file's lock still in place.
    core.databaseFileLock() = std::move(restoredLock);
    unlink(previous.c_str());
    return true;
}

// Opens by name, so it gets whichever file bears the name at that moment; restore uses it both for
// the new file and for going back.
bool DatabaseBackup::reopenDatabase() {
    return serverDatabase().open(serverDatabase().name.c_str(), nullptr, dbDatabase::dbWaitLockForever, 0);
}

// The reason is expected in UTF-8 and is converted for the log; the message is added as it stands.
void DatabaseBackup::fail(const std::string& message, const std::string& why) {
    error = why;
    core.log().add(message + " " + utf8ToBig5(why));
}

// Unknown room is reported as 0, for which volumeSizeFor gives its minimum of 1.
int64_t DatabaseBackup::freeBytesOf(const std::string& folder) {
    const size_t room = dbFreeRoomAt(folder.c_str());
    return room == dbFileSystemCalls::unknownRoom ? 0 : int64_t(room);
}

// Leaves 1024 bytes of the drive unused below the limit: 1000000 free gives 998976, while 500 free
// gives 1 rather than a negative size. 3000000000 free gives 2147483647.
int64_t DatabaseBackup::volumeSizeFor(int64_t freeBytes) {
    return freeBytes > largestVolume ? largestVolume : std::max<int64_t>(freeBytes - 1024, 1);
}
