// The main of every test program: tests run in the chain's time zone and without a display.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
