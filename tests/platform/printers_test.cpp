// The system's printers and raw jobs, against a scheduler of the test's own.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/big5.h"
#include "platform/printers.h"
#include "tests/support/private_cups.h"

namespace {

using testsupport::PrivateCups;

// The queues are added in another order than the one expected: the list comes back sorted without
// regard to case, and the queue added with true is the current one, at index 1. An index past
// either end gives an empty name.
TEST(Printers, ListInTheSchedulersOrderWithTheCurrentOne) {
    PrivateCups& cups = PrivateCups::instance();
    cups.addCaptureQueue("Zeta");
    cups.addCaptureQueue("Receipt", true);
    cups.addCaptureQueue("alpha");
    EXPECT_EQ(systemPrinters(), (std::vector<std::string>{"alpha", "Receipt", "Zeta"}));
    EXPECT_EQ(currentPrinterIndex(), 1);
    EXPECT_EQ(printerAt(2), "Zeta");
    EXPECT_EQ(printerAt(3), "");
    EXPECT_EQ(printerAt(-1), "");
}

TEST(Printers, RawJobReachesTheDeviceUnchanged) {
    PrivateCups& cups = PrivateCups::instance();
    cups.addCaptureQueue("Drawer");
    // The length is passed because the bytes contain NULs; without it the string would end after
    // two bytes.
    const std::string kick("\x1b\x70\x00\x19\xfa\x00", 6);
    ASSERT_TRUE(rawPrint("Drawer", kick.data(), kick.size(), "收銀機"));
    EXPECT_EQ(cups.capturedJobs("Drawer"), std::vector<std::string>{kick});

    cups_job_t* jobs = nullptr;
    // Finished jobs are asked for as well, since the job may already be done by now.
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Drawer", 0, CUPS_WHICHJOBS_ALL);
    ASSERT_EQ(count, 1);
    // Named by what it is, in the scheduler's UTF-8.
    EXPECT_EQ(utf8ToBig5(jobs[0].title), "收銀機");
    cupsFreeJobs(count, jobs);
}

TEST(Printers, RefusedJobIsAFailure) {
    PrivateCups& cups = PrivateCups::instance();
    EXPECT_FALSE(rawPrint("NoSuchPrinter", "x", 1, "x"));
    cups.addCaptureQueue("Closed");
    cups.rejectJobs("Closed");
    // This queue exists but takes no jobs, unlike the unknown name above; both must report
    // failure.
    EXPECT_FALSE(rawPrint("Closed", "x", 1, "x"));
    EXPECT_TRUE(cups.capturedJobs("Closed", 1, 500).empty());
}

}  // namespace
