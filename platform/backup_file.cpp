/*
 * Packs one file into a gzip archive that may be cut into volumes, and unpacks it again. Backup
 * reads the file in 64 KiB pieces through zlib and hands the output to a VolumeWriter, which opens
 * volumes on demand and puts each in place once it is closed and verified. Restore feeds the
 * volumes through one inflate state, as if they were one stream, and opens the output file only
 * after the name in the gzip header matched. A failure ends in an error text and a false return.
 */
#include "platform/backup_file.h"

#include "platform/file_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const size_t bufferSize = 64 * 1024;
const int unixSystem = 3;  // the OS byte of the gzip header

// The texts of lastError() are UTF-8, as the file system's names in them are.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string systemError(const std::string& path, int err) {
    switch (err) {
        case ENOENT: return path + utf8(u8": 找不到檔案或資料夾");
        case ENOSPC: return path + utf8(u8": 磁碟空間不足");
        case EFBIG: return path + utf8(u8": 檔案太大");
        case EACCES:
        case EPERM: return path + utf8(u8": 沒有存取權限");
        default: return path + utf8(u8": 系統錯誤 ") + std::to_string(err);
    }
}

// write may take fewer bytes than asked, so the loop moves on by what was taken; a call
// interrupted by a signal is repeated. On false, errno still holds the cause for systemError.
bool writeAll(int fd, const unsigned char* data, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, data, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += done;
        n -= size_t(done);
    }
    return true;
}

// Reads up to n bytes; -1 on an error.
ssize_t readSome(int fd, unsigned char* data, size_t n) {
    for (;;) {
        ssize_t got = read(fd, data, n);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Makes a rename in the folder of the path last across a crash.
void syncFolderOf(const std::string& path) {
    int fd = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A total of 0, as for an empty file, counts as done and avoids a division by zero; otherwise the
// result is rounded down, so 3 of 8 bytes give 37.
int percentOf(int64_t done, int64_t total) { return total <= 0 ? 100 : int(done * 100 / total); }

}  // namespace

// The search for the dot starts after the last slash, so a dot in a folder name does not count:
// "/srv/a.b/data" gives "/srv/a.b/data." and "bk/x.tar.gz" gives "bk/x.".
std::string TBackupFile::volumeBase(const std::string& archivePath) {
    size_t slash = archivePath.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = archivePath.find('.', nameStart);
    return dot == std::string::npos ? archivePath + "." : archivePath.substr(0, dot + 1);
}

std::string TBackupFile::volumePath(const std::string& archivePath, int disk) {
    if (disk <= 1) {
        return archivePath;
    }
    char number[16];
    snprintf(number, sizeof number, "%03d", disk);
    return volumeBase(archivePath) + number;
}

std::string TBackupFile::hiddenPath(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart);
}

// The volumes of one archive being written: each under its hidden name first, then checked and renamed.
class VolumeWriter {
  public:
    VolumeWriter(TBackupFile& owner, const std::string& archivePath) : owner(owner), archivePath(archivePath) {}
    // A writer that goes out of scope before finish succeeded removes the volume under way;
    // volumes already renamed stay.
    ~VolumeWriter() { discard(); }
    VolumeWriter(const VolumeWriter&) = delete;
    VolumeWriter& operator=(const VolumeWriter&) = delete;

    bool write(const unsigned char* data, size_t n) {
        while (n > 0) {
            // A volume is opened only when there are bytes for it, so no empty one follows a full
            // one: with MaxSize 100, 250 bytes become volumes of 100, 100 and 50.
            if (fd < 0 || (owner.MaxSize > 0 && written >= owner.MaxSize)) {
                if ((fd >= 0 && !closeVolume()) || !openVolume()) {
                    return false;
                }
            }
            // Worked out after openVolume, because OnNeedDisk may have changed MaxSize for the
            // volume just opened.
            size_t piece = owner.MaxSize > 0 ? size_t(std::min<int64_t>(int64_t(n), owner.MaxSize - written)) : n;
            if (!writeAll(fd, data, piece)) {
                return fail(hidden, errno);
            }
            crc = crc32(crc, data, uInt(piece));
            written += int64_t(piece);
            data += piece;
            n -= piece;
        }
        return true;
    }

    // Puts the last volume in place.
    bool finish() { return fd < 0 || closeVolume(); }

  private:
    bool openVolume() {
        disk++;
        target = TBackupFile::volumePath(archivePath, disk);
        if (disk >= 2 && owner.OnNeedDisk && !owner.OnNeedDisk(disk, target)) {
            owner.error = target + utf8(u8": 備份在這一冊之前已停止");
            return false;
        }
        hidden = TBackupFile::hiddenPath(target);
        fd = open(hidden.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return fail(hidden, errno);
        }
        written = 0;
        crc = crc32(0, nullptr, 0);
        return true;
    }

    // Flushes the volume to the disk, reads it back and renames it over its path.
    bool closeVolume() {
        // errno is kept at once because close may overwrite it. The order matters: the bytes are
        // flushed, then compared, and only then renamed, so this volume reaches its path only
        // after the check.
        int synced = fsync(fd);
        int err = errno;
        int closed = close(fd);
        // Marked closed before any return, so that discard does not close the descriptor a second
        // time.
        fd = -1;
        if (synced != 0 || closed != 0) {
            return fail(hidden, synced != 0 ? err : errno);
        }
        if (!readBackMatches()) {
            return false;
        }
        if (rename(hidden.c_str(), target.c_str()) != 0) {
            return fail(target, errno);
        }
        hidden.clear();
        syncFolderOf(target);
        return true;
    }

    // Compares the length and CRC-32 with those counted in write, 64 KiB at a time, so a volume of
    // any size needs one small buffer.
    bool readBackMatches() {
        int in = open(hidden.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            return fail(hidden, errno);
        }
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[bufferSize]);
        uLong check = crc32(0, nullptr, 0);
        int64_t length = 0;
        ssize_t got;
        while ((got = readSome(in, buffer.get(), bufferSize)) > 0) {
            check = crc32(check, buffer.get(), uInt(got));
            length += got;
        }
        int err = errno;
        close(in);
        if (got < 0) {
            return fail(hidden, err);
        }
        if (length != written || check != crc) {
            owner.error = hidden + utf8(u8": 讀回的內容與寫入的不同");
            return false;
        }
        return true;
    }

    bool fail(const std::string& path, int err) {
        owner.error = systemError(path, err);
        return false;
    }

    // An unfinished volume goes.
    void discard() {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        if (!hidden.empty()) {
            unlink(hidden.c_str());
            hidden.clear();
        }
    }

    TBackupFile& owner;
    std::string archivePath;
    int disk = 0;
    int fd = -1;
    std::string target;
    std::string hidden;  // the volume being written, until it is renamed
    int64_t written = 0;
    uLong crc = 0;
};

bool TBackupFile::Backup(const std::string& file, const std::string& archivePath) {
    error.clear();
    int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        error = systemError(file, errno);
        if (in >= 0) {
            close(in);
        }
        return false;
    }
    size_t slash = file.rfind('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);

    z_stream zs{};
    // 15 + 16 asks zlib for the largest window and a gzip wrapper instead of the zlib one.
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        close(in);
        error = file + utf8(u8": 無法開始壓縮");
        return false;
    }
    gz_header header{};
    header.time = uLong(st.st_mtime);
    header.os = unixSystem;
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.comment = reinterpret_cast<Bytef*>(BackupTitle.data());
    // zlib keeps the pointer and reads the header during the first deflate calls, so header, name
    // and BackupTitle must stay in place until then.
    deflateSetHeader(&zs, &header);

    std::vector<unsigned char> input(bufferSize);
    std::vector<unsigned char> output(bufferSize);
    VolumeWriter volumes(*this, archivePath);
    int64_t done = 0;
    bool ok = true;
    int flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        ssize_t got = readSome(in, input.data(), input.size());
        if (got < 0) {
            error = systemError(file, errno);
            ok = false;
            break;
        }
        // The end is where read returns 0, not the size fstat gave; that last round has no input
        // and only lets deflate write the rest and the trailer.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = input.data();
        zs.avail_in = uInt(got);
        int status;
        // Repeats while the output buffer came back full, as deflate may hold back more, and at
        // the end until Z_STREAM_END. An extra call that yields nothing passes zero bytes to
        // write, which then opens no volume.
        do {
            zs.next_out = output.data();
            zs.avail_out = uInt(output.size());
            status = deflate(&zs, flush);
            ok = volumes.write(output.data(), output.size() - zs.avail_out);
        } while (ok && (zs.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END)));
        done += got;
        if (ok && OnProgress) {
            OnProgress(name, percentOf(done, st.st_size));
        }
    }
    deflateEnd(&zs);
    close(in);
    // finish is skipped after a failure, so a partial last volume is not renamed but removed by
    // the destructor of volumes.
    return ok && volumes.finish();
}

bool TBackupFile::Restore(const std::string& archivePath, const std::string& expectedName,
                          const std::string& output) {
    error.clear();
    z_stream zs{};
    // With 15 + 16 inflate takes gzip data alone and checks its CRC-32 and length before it
    // returns Z_STREAM_END.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) {
        error = archivePath + utf8(u8": 無法開始解壓");
        return false;
    }
    char name[256];
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name);
    header.name_max = sizeof name;
    inflateGetHeader(&zs, &header);

    std::vector<unsigned char> input(bufferSize);
    std::vector<unsigned char> produced(bufferSize);
    int disk = 1;
    std::string volume = archivePath;
    int in = open(volume.c_str(), O_RDONLY | O_CLOEXEC);
    int out = -1;
    struct stat st {};
    int64_t volumeRead = 0;
    bool ended = false;
    bool needInput = true;
    bool ok = in >= 0 && fstat(in, &st) == 0;
    if (!ok) {
        error = systemError(volume, errno);
    }
    while (ok && !ended) {
        if (zs.avail_in == 0 && needInput) {
            ssize_t got = readSome(in, input.data(), input.size());
            if (got < 0) {
                error = systemError(volume, errno);
                ok = false;
                break;
            }
            if (got == 0) {
                // The member goes on in the next volume.
                close(in);
                // A cut archive ends up here too: the file ran out before Z_STREAM_END, so the
                // next volume is looked for and its absence is reported as an incomplete backup.
                std::string next = volumePath(archivePath, ++disk);
                in = open(next.c_str(), O_RDONLY | O_CLOEXEC);
                if (in < 0 || fstat(in, &st) != 0) {
                    error = archivePath + utf8(u8": 備份檔案不完整 (") + systemError(next, errno) + ")";
                    ok = false;
                    break;
                }
                volume = next;
                volumeRead = 0;
                continue;
            }
            volumeRead += got;
            zs.next_in = input.data();
            zs.avail_in = uInt(got);
            // Counted per volume: with two volumes the percentage runs up to 100 twice.
            if (OnProgress) {
                OnProgress(expectedName, percentOf(volumeRead, st.st_size));
            }
        }
        zs.next_out = produced.data();
        zs.avail_out = uInt(produced.size());
        int status = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that this call could make no progress, as when the previous one
        // had filled the output buffer exactly; the loop then reads more input.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            error = archivePath + utf8(u8": 不是備份檔案或已損壞");
            ok = false;
            break;
        }
        size_t n = produced.size() - zs.avail_out;
        // Output cannot appear before the header is complete, so the file is open by the time
        // there are bytes to write. A name without its terminating zero within 256 bytes was cut
        // short and counts as a mismatch.
        if (header.done == 1 && out < 0) {
            // Only the file asked for is ever written.
            if (header.name == Z_NULL || strnlen(name, sizeof name) == sizeof name || expectedName != name) {
                error = archivePath + utf8(u8": 備份檔案不包含 ") + expectedName;
                ok = false;
                break;
            }
            out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0) {
                error = systemError(output, errno);
                ok = false;
                break;
            }
        }
        if (n > 0 && !writeAll(out, produced.data(), n)) {
            error = systemError(output, errno);
            ok = false;
            break;
        }
        ended = status == Z_STREAM_END;
        // A full output buffer may hold back more output before more input is wanted.
        needInput = zs.avail_out != 0;
    }
    if (ok) {
        // Nothing may follow the member.
        unsigned char byte;
        // Looks at the input left over and, if there is none, tries one more byte of the volume in
        // which the member ended.
        ssize_t more = zs.avail_in > 0 ? 1 : readSome(in, &byte, 1);
        if (more != 0) {
            error = more < 0 ? systemError(volume, errno) : volume + utf8(u8": 備份結束之後還有資料");
            ok = false;
        }
    }
    inflateEnd(&zs);
    if (in >= 0) {
        close(in);
    }
    if (ok && (out < 0 || fsync(out) != 0)) {
        error = systemError(output, out < 0 ? ENOENT : errno);
        ok = false;
    }
    // close runs after a failure too; testing ok last keeps the first error text.
    if (out >= 0 && close(out) != 0 && ok) {
        error = systemError(output, errno);
        ok = false;
    }
    // out still tells that this call opened the output; when it failed earlier, a file already at
    // that path is left alone.
    if (!ok && out >= 0) {
        unlink(output.c_str());
    }
    return ok;
}
