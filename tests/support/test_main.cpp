// The main of every test program: tests run in the chain's time zone and without a display, each test
// starts with the programs' clock on the tests' day and no wait run out, and leaves the print scheduler
// without its queues.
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
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new EachTestOnItsOwn);
    return RUN_ALL_TESTS();
}
