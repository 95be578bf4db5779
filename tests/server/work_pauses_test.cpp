// The pauses of an employee whose requests keep being refused for their work, on a clock the test sets.
#include <gtest/gtest.h>

#include <chrono>

#include "server/core/work_pauses.h"

namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class WorkPausesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pauses.setClock([this] { return start + at; });
    }

    // Refused at the time after the start, having worked for the time.
    void refuse(int32_t employee, WorkPauses::Clock::duration when, WorkPauses::Clock::duration took) {
        at = when;
        pauses.noteRefusal(employee, took);
    }
    // The time after the start from which the employee's requests are served again; 0 when never paused.
    WorkPauses::Clock::duration turn(int32_t employee) {
        const WorkPauses::Clock::time_point t = pauses.turnOf(employee);
        return t == WorkPauses::Clock::time_point{} ? WorkPauses::Clock::duration{} : t - start;
    }

    WorkPauses pauses;
    const WorkPauses::Clock::time_point start = WorkPauses::Clock::now();
    WorkPauses::Clock::duration at{};
};

// From the second refusal within ten minutes, each makes the employee wait nine times its work, counted
// from the end of the pause it falls in: the refusals of several sessions add up.
TEST_F(WorkPausesTest, EachRefusalFromTheSecondOnAddsNineTimesItsWork) {
    refuse(1, seconds(0), seconds(1));
    EXPECT_EQ(turn(1), seconds(0));
    refuse(1, seconds(10), seconds(2));
    EXPECT_EQ(turn(1), seconds(10 + 18));
    // During the pause: it is lengthened, not begun again.
    refuse(1, seconds(20), seconds(3));
    EXPECT_EQ(turn(1), seconds(28 + 27));
    // After it: a new pause from the refusal.
    refuse(1, seconds(100), seconds(1));
    EXPECT_EQ(turn(1), seconds(109));
    // Another employee is not paused by them.
    EXPECT_EQ(turn(2), seconds(0));
}

TEST_F(WorkPausesTest, RefusalsMoreThanTenMinutesApartDoNotPause) {
    refuse(1, seconds(0), seconds(5));
    refuse(1, minutes(10) + seconds(1), seconds(5));
    EXPECT_EQ(turn(1), seconds(0));
    refuse(1, minutes(20), seconds(5));
    EXPECT_EQ(turn(1), minutes(20) + seconds(45));
}

}  // namespace
