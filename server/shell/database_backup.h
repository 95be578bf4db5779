// Backups of the server's database: the ring of daily and exit archives in the backup folders (or the
// program folder), single archives made by hand, and restoring an archive over the database.
//
// GUI thread only. Every archive is written under the exclusive database lock with nothing uncommitted,
// so it holds the last committed state. A failed archive is logged ("備份失敗." with the path and the
// system's error) and leaves the file it would have replaced as it was; the ring's settings move on only
// once a copy is in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "platform/backup_file.h"
#include "tables/local_settings.h"

class ServerCore;

// The texts of the two backup folders of the settings the cursor stands on (the fetch has proven them
// whole in the stored record): none for a text that is no path (a control character in it, or longer than a
// path may be).
std::array<std::optional<std::string>, 2> storedBackupFolders(dbCursor<BackupRecord>& records);

class DatabaseBackup {
  public:
    explicit DatabaseBackup(ServerCore& core);

    // Inserts the backup settings with their first values when there are none, and commits: the daily
    // backup is due, 7 slots (3 when the program folder's name ends in "db"), no backup folders.
    void ensureSettings();

    // The daily backup into the next slot of the ring, at most once a calendar day.
    void autoBackup();
    // The exit backup into the next slot, under the slot's "T" name, when the settings ask for one.
    void exitBackup();
    // One archive of the database at the path, with the archiver's volume size and callbacks. False when
    // it failed (logged).
    bool backupTo(const std::string& archivePath, TBackupFile& archiver);

    // Replaces the database by the copy in the archive. The archive is checked whole first (one member
    // holding the database file, CRC-32 and length right, nothing after it); then the server stops serving,
    // the database is closed, the files are swapped and the new one is opened to check it; the lock on the
    // database file goes with the swap. On failure the database file is as it was, and open again. Serving
    // does not resume either way.
    bool restore(const std::string& archivePath);

    // Why the last backup or restore failed.
    const std::string& lastError() const { return error; }

    // The archive name of a ring slot: "SudoraNet3.kbf", for an exit backup "SudoraNet3T.kbf".
    static std::string slotArchiveName(int slot, bool onExit);
    // The folders that receive the ring's archives: each backup folder that is chosen, named and exists,
    // else the program folder.
    std::vector<std::string> archiveFolders(const BackupRecord& settings) const;

    // Free bytes for files in the folder; 0 when it cannot be told.
    static int64_t freeBytesOf(const std::string& folder);
    // The volume size of a manual backup on a drive with that many free bytes: all but 1,024 of them, or
    // 2,147,483,647 when more are free; at least 1.
    static int64_t volumeSizeFor(int64_t freeBytes);

  private:
    void ringBackup(bool onExit);
    // Writes one archive; the caller holds the exclusive lock.
    bool writeArchive(const std::string& archivePath, TBackupFile& archiver);
    bool reopenDatabase();
    void fail(const std::string& message, const std::string& why);

    ServerCore& core;
    std::string error;
};
