// A file held by one holder: by whatever name it is reached, until it is let go.
#include <gtest/gtest.h>
#include <errno.h>
#include <unistd.h>

#include <utility>

#include "platform/file_lock.h"
#include "tests/support/test_support.h"

namespace {

TEST(FileLock, HeldAgainstEveryNameOfTheFileUntilLetGo) {
    testsupport::TempDir dir;
    const std::string file = dir.file("held.kor");
    const std::string linked = dir.file("linked.kor");
    const std::string symlinked = dir.file("symlinked.kor");
    FileLock first;
    ASSERT_EQ(first.take(file), 0);  // created when missing
    ASSERT_EQ(link(file.c_str(), linked.c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), symlinked.c_str()), 0);
    for (const std::string& name : {file, linked, symlinked}) {
        SCOPED_TRACE(name);
        FileLock second;
        EXPECT_EQ(second.take(name), EAGAIN);
        EXPECT_FALSE(second.held());
    }

    // Moved, it is still held; let go, another takes it.
    FileLock moved = std::move(first);
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(moved.held());
    FileLock second;
    EXPECT_EQ(second.take(linked), EAGAIN);
    moved.release();
    EXPECT_EQ(second.take(linked), 0);

    // A file that cannot be opened for writing is not held: the system's error says why.
    FileLock none;
    EXPECT_EQ(none.take(dir.file("missing/held.kor")), ENOENT);
    EXPECT_FALSE(none.held());
}

}  // namespace
