// A disk that is full while the server runs: the request that needs room is refused, the server goes on,
// its log says why, and the database file keeps every record it acknowledged.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/server/record_test_support.h"
#include "tests/support/faulty_disk.h"

namespace {

class FullDiskTest : public RecordCommandTest {
  protected:
    // Fills the room the file has, with messages stored one by one, smaller and smaller, until none fits.
    // The number stored.
    int fillTheFile() {
        int stored = 0;
        for (size_t size : {65536, 4096, 256, 1}) {
            const std::string text(size, 'x');
            for (bool room = true; room;) {
                try {
                    withDatabase([&text] {
                        EmpMsg filler{};
                        filler.message = text.c_str();
                        insert(filler);
                    });
                    stored++;
                } catch (const dbException& e) {
                    EXPECT_EQ(e.getErrCode(), dbDatabase::FileError);
                    serverDatabase().rollback();
                    room = false;
                }
            }
        }
        return stored;
    }

    Bytes messageInsert(const char* text) {
        EmpMsg message{};
        message.message = text;
        return packed(message);
    }

    bool logHas(const std::string& line) {
        for (const std::string& l : core->log().lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    // The size the file's header names, and the file's own.
    std::pair<uint32_t, size_t> sizes() {
        std::string file = dir.file("SudoraNet.kor");
        dbFileHeader header{};
        int fd = ::open(file.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, &header, sizeof header, 0), ssize_t(sizeof header));
        struct stat st {};
        fstat(fd, &st);
        ::close(fd);
        return {header.size, size_t(st.st_size)};
    }
};

TEST_F(FullDiskTest, RequestThatNeedsRoomIsRefusedAndTheServerGoesOn) {
    testsupport::FaultyDisk disk;
    disk.failReservePartway(ENOSPC);
    int stored = fillTheFile();

    // Messages go in while the file has room; the first that needs the file to grow is refused, as a
    // request that fails is: the connection closes without a reply.
    bool refused = false;
    for (int i = 0; i < 20 && !refused; i++) {
        client->send(insertCommand, text("EmpMsg") + messageInsert("磁碟"));
        Bytes reply = client->reply();
        refused = reply.empty();
        stored += refused ? 0 : 1;
    }
    ASSERT_TRUE(refused);
    EXPECT_TRUE(logHas("Failed to extend file: No space left on device"));
    EXPECT_TRUE(logHas("磁碟已滿, 資料未能儲存, 請清出磁碟空間."));
    auto [headerSize, fileSize] = sizes();
    EXPECT_EQ(headerSize, fileSize);

    // The server answers the next requests; once the disk has room again, it takes the change.
    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);
    Bytes list = ask(listCommand, text("Customer") + text("") + le32(0));
    EXPECT_FALSE(list.empty());
    disk.heal();
    EXPECT_GT(status(insertCommand, text("EmpMsg") + messageInsert("有空間了")), 0);
    stored++;

    // Every record acknowledged is there at the next start.
    client.reset();
    restart();
    EXPECT_EQ(storedCount<EmpMsg>(), stored);
}

}  // namespace
