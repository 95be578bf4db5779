// Commands 0 and 2: files written straight to the socket after their size and name.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "server/shell/download_commands.h"
#include "tables/local_settings.h"
#include "tests/support/server_fixture.h"

namespace {

Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; i++) {
        bytes[i] = (unsigned char)(i * 7 + 3);
    }
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class DownloadTest : public ServerTest {
  protected:
    // The start-up made the record; the ring position and folder change.
    void storeBackupRecord(int8_t lastBackup, int8_t totalBackup, const char* path) {
        withDatabase([&] {
            dbCursor<BackupRecord> records(dbCursorForUpdate);
            ASSERT_EQ(records.selectAll(), 1);
            records->lastBackup = lastBackup;
            records->totalBackup = totalBackup;
            records->path = path;
            records.update();
        });
    }

    // Sends the command and reads what a file of that name and length would take, then checks that
    // nothing more follows.
    Bytes download(ProtocolClient& client, int32_t code, size_t expected) {
        client.send(code);
        Bytes got = client.read(expected);
        EXPECT_TRUE(client.sentNothingMore());
        return got;
    }
};

TEST_F(DownloadTest, ClientProgramIsServedWithoutLoginAsSizeNameAndBytes) {
    ProtocolClient client(port);
    EXPECT_EQ(download(client, 0, 4), le32(0));

    writeFile(dir.file(clientProgramFileName), Bytes());
    EXPECT_EQ(download(client, 0, 4 + 17), le32(0) + text("SudoraClient.exe"));

    Bytes content = pattern(20000);
    writeFile(dir.file(clientProgramFileName), content);
    EXPECT_EQ(download(client, 0, 4 + 17 + content.size()), le32(20000) + text("SudoraClient.exe") + content);
}

TEST_F(DownloadTest, NewestBackupIsTheSlotBeforeTheNextOne) {
    testsupport::TempDir backups;
    storeBackupRecord(0, 7, "");
    ProtocolClient client(port);
    loginAdmin(client);
    EXPECT_EQ(download(client, 2, 4), le32(0));

    Bytes content = pattern(70000);
    writeFile(dir.file("SudoraNet6.kbf"), content);
    EXPECT_EQ(download(client, 2, 4 + 15 + content.size()), le32(70000) + text("SudoraNet6.kbf") + content);

    // A backup folder that is set is where the file is looked for.
    withDatabase([&backups] {
        dbCursor<BackupRecord> records(dbCursorForUpdate);
        records.selectAll();
        records->lastBackup = 3;
        records->path = backups.path().c_str();
        records.update();
    });
    writeFile(backups.file("SudoraNet2.kbf"), Bytes({1, 2, 3}));
    EXPECT_EQ(download(client, 2, 4 + 15 + 3), le32(3) + text("SudoraNet2.kbf") + Bytes({1, 2, 3}));
}

// Strangers that ask for the program and never read it hold no slot: with the one login allowed, ADMIN logs
// in while they wait, and a client that reads the program slowly gets it whole. A write that waited for its
// reader would wait for ever here.
TEST_F(DownloadTest, StrangersThatDoNotReadTheProgramKeepNoLoginWaiting) {
    const SecondLength noTimeOuts(600000);
    const Bytes content = pattern(size_t(16) << 20);
    writeFile(dir.file(clientProgramFileName), content);
    const Bytes whole = le32(int32_t(content.size())) + text("SudoraClient.exe") + content;
    std::vector<std::unique_ptr<ProtocolClient>> strangers;
    for (int i = 0; i < 6; i++) {
        strangers.push_back(std::make_unique<ProtocolClient>(port));
        strangers.back()->send(0);
    }
    ProtocolClient counter(port);
    EXPECT_EQ(loginAdmin(counter), adminOid());
    ProtocolClient slow(port);
    slow.send(0);
    Bytes got;
    while (got.size() < whole.size()) {
        const Bytes piece = slow.read(std::min<size_t>(256 << 10, whole.size() - got.size()));
        if (piece.empty()) {
            break;
        }
        got.insert(got.end(), piece.begin(), piece.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(got == whole);
    EXPECT_TRUE(slow.sentNothingMore());
    EXPECT_TRUE(counter.sentNothingMore());
}

}  // namespace
