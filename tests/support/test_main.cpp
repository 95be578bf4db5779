// The main of every test program: tests run in the chain's time zone and without a display, each test
// starts with the programs' clock on the tests' day and no wait run out, and leaves the print scheduler
// without its queues; nothing of Qt's is left in the system's temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "tests/support/private_cups.h"
#include "tests/support/test_support.h"

namespace {

class EachTestOnItsOwn : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        testsupport::setClockToTheTestsDay();
        testsupport::clearWaitsRanOut();
    }
    void OnTestEnd(const testing::TestInfo&) override { testsupport::PrivateCups::removeQueues(); }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    testsupport::startTheClock();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's runtime folder, which it would otherwise make in the system's temporary folder and leave there, is
    // a folder of this process's, removed as it ends; the programs that the tests start use it too.
    const testsupport::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new EachTestOnItsOwn);
    return RUN_ALL_TESTS();
}
