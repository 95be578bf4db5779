// The main of every test program: tests run in the chain's time zone and without a display, and each
// test leaves the print scheduler without its queues.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "tests/support/private_cups.h"

namespace {

class QueuesEndWithTheirTest : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { testsupport::PrivateCups::removeQueues(); }
};

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new QueuesEndWithTheirTest);
    return RUN_ALL_TESTS();
}
