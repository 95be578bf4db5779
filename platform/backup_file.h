// Backup archives of one file.
//
// An archive is one gzip member (RFC 1952) holding the file: deflate at level 1, FNAME the file's bare
// name, FCOMMENT the backup title, MTIME the file's modification time, then the CRC-32 and the length
// (ISIZE) of its bytes; `gzip -dc` recovers the file by hand. With a volume size the member is cut into
// volumes of at most that many bytes: volume 1 is the archive path itself, volume n >= 2 is the volume
// base (the archive path up to and including the first "." of its file name) followed by n as three
// digits: "bk/SudoraNet.kbf", "bk/SudoraNet.002", "bk/SudoraNet.003". The volumes joined are the member.
//
// Each volume is written under a hidden name (a "." before its file name) in its folder, flushed to the
// disk, read back and checked (length and CRC-32 of its bytes), then renamed over its path: a failure
// leaves the file at that path as it was. Restoring inflates the volumes in turn into an output file and
// keeps it only when the archive held exactly the file it was asked for, whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TBackupFile {
  public:
    std::string BackupTitle = "Backup Quelm";
    // Bytes per volume; 0 or less: one volume, however large.
    int64_t MaxSize = 0;
    // Before volume n >= 2 is written, with its path: false stops the backup (it fails). It may change
    // MaxSize for the volumes that follow.
    std::function<bool(int disk, const std::string& volumePath)> OnNeedDisk;
    // The part of the work done, 0 to 100.
    std::function<void(const std::string& fileName, int percent)> OnProgress;

    // Archives the file into the archive path (and its volumes). True when every volume is in place.
    bool Backup(const std::string& file, const std::string& archivePath);
    // Inflates the archive (and its volumes) into the output file. True only when the archive is one
    // member named `expectedName` whose CRC-32 and length match, with nothing after it; on failure the
    // output file is removed.
    bool Restore(const std::string& archivePath, const std::string& expectedName, const std::string& output);

    // Why the last Backup or Restore failed: the path concerned and what went wrong, in UTF-8.
    const std::string& lastError() const { return error; }

    // The archive path up to and including the first "." of its file name (the path and a "." when the
    // name has none).
    static std::string volumeBase(const std::string& archivePath);
    // The path of volume n of the archive (n = 1: the archive path itself).
    static std::string volumePath(const std::string& archivePath, int disk);
    // The hidden name beside the path: a "." before its file name.
    static std::string hiddenPath(const std::string& path);

  private:
    friend class VolumeWriter;
    std::string error;
};
