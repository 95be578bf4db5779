// What the room that sends the rest of replies remembers of an address: how many of its readers it closed
// lately, for how long, and for how many addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "engine/net/internal/reply_room.h"

namespace {

typedef std::chrono::steady_clock Clock;
const std::chrono::milliseconds second(1000);
const std::chrono::seconds remembered(addressPast::rememberedSeconds);

// A close for the reader's own pace counts and starts the address's remembered time anew; a close of a newcomer
// beyond the room counts, but starts it only for an address with no past: what the past caused never prolongs it.
TEST(AddressPastTest, ClosesCountAndOnlyAReadersOwnPaceProlongsThem) {
    const Clock::time_point t0 = Clock::now();
    const uint64_t address = 42;
    const struct {
        const char* what;
        bool firstByItsPace;
        bool thenByItsPace;
        std::chrono::seconds forgottenAfter;  // from t0: the second close comes at t0 + 100 s
    } cases[] = {{"a newcomer closed, then a reader for its pace", false, true, std::chrono::seconds(100) + remembered},
                 {"a reader for its pace, then a newcomer", true, false, remembered},
                 {"two newcomers", false, false, remembered},
                 {"two readers for their pace", true, true, std::chrono::seconds(100) + remembered}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        addressPast past;
        EXPECT_EQ(past.closes(address, t0, second), 0u);
        past.closed(address, c.firstByItsPace, t0, t0, second);
        EXPECT_EQ(past.closes(address, t0, second), 1u);
        const Clock::time_point later = t0 + std::chrono::seconds(100);
        past.closed(address, c.thenByItsPace, later, later, second);
        EXPECT_EQ(past.closes(address, t0 + c.forgottenAfter, second), 2u);
        EXPECT_EQ(past.closes(address, t0 + c.forgottenAfter + std::chrono::seconds(1), second), 0u);
        // Forgotten, it starts again from one.
        const Clock::time_point again = t0 + c.forgottenAfter + std::chrono::seconds(1);
        past.closed(address, false, again, again, second);
        EXPECT_EQ(past.closes(address, again, second), 1u);
    }
    // The time is the network's: a shorter second forgets sooner.
    addressPast past;
    past.closed(address, true, t0, t0, second / 10);
    EXPECT_EQ(past.closes(address, t0 + remembered / 10, second / 10), 1u);
    EXPECT_EQ(past.closes(address, t0 + remembered / 10 + std::chrono::seconds(1), second / 10), 0u);
    // An address whose reader took its reply whole has no past; nor has a client without an address.
    past.closed(address, true, t0, t0, second);
    past.forget(address);
    EXPECT_EQ(past.closes(address, t0, second), 0u);
    past.closed(0, true, t0, t0, second);
    EXPECT_EQ(past.closes(0, t0, second), 0u);
    EXPECT_EQ(past.size(), 0u);
}

// The clients of an address that were there at once count once, whatever closed them and however many went: a
// shop's counters behind one router, some closed beyond the room, leave the others as they were. One that came
// after the address's last close that counted (a stranger connecting again once closed) counts again; a close for
// its pace starts the remembered time anew even when it does not count.
TEST(AddressPastTest, ClientsOfAnAddressThatWereThereAtOnceCountOnce) {
    const Clock::time_point t0 = Clock::now();
    const uint64_t address = 7;
    addressPast past;
    const std::chrono::milliseconds ms(1);
    for (int i = 0; i < 4; i++) {
        past.closed(address, false, t0, t0 + (i + 1) * ms, second);  // four that came at t0
    }
    EXPECT_EQ(past.closes(address, t0 + 5 * ms, second), 1u);
    past.closed(address, false, t0 + std::chrono::microseconds(500), t0 + 6 * ms, second);  // came before it
    EXPECT_EQ(past.closes(address, t0 + 6 * ms, second), 1u);
    past.closed(address, false, t0 + 7 * ms, t0 + 8 * ms, second);  // came again after it
    EXPECT_EQ(past.closes(address, t0 + 8 * ms, second), 2u);
    past.closed(address, false, t0 + 9 * ms, t0 + 10 * ms, second);
    EXPECT_EQ(past.closes(address, t0 + 10 * ms, second), 3u);
    // One that was there before, closed for its pace later: no count, but its time begins again.
    const Clock::time_point late = t0 + std::chrono::seconds(200);
    past.closed(address, true, t0, late, second);
    EXPECT_EQ(past.closes(address, t0 + remembered + std::chrono::seconds(1), second), 3u);
    EXPECT_EQ(past.closes(address, late + remembered + std::chrono::seconds(1), second), 0u);
}

// However many addresses lose readers, the memory keeps the latest: those whose time began longest ago go first,
// an address whose time began again since keeping its place by the latest.
TEST(AddressPastTest, TheAddressesClosedLongestAgoAreForgottenFirst) {
    const Clock::time_point t0 = Clock::now();
    const uint64_t most = addressPast::mostAddresses;
    addressPast past;
    const uint64_t kept = 1;
    const uint64_t first = 2;
    for (uint64_t a = 1; a <= most; a++) {
        past.closed(a, true, t0, t0, second);
    }
    EXPECT_EQ(past.size(), most);
    const Clock::time_point t1 = t0 + std::chrono::seconds(1);
    past.closed(kept, true, t1, t1, second);  // it came again, and its time begins again: the latest
    past.closed(most + 1, true, t1, t1, second);
    EXPECT_EQ(past.size(), most);
    EXPECT_EQ(past.closes(first, t0, second), 0u);
    EXPECT_EQ(past.closes(kept, t0, second), 2u);
    EXPECT_EQ(past.closes(most + 1, t0, second), 1u);
    // A newcomer's close of an address with a past counts, but leaves its place as it was.
    past.closed(3, false, t1, t1, second);
    EXPECT_EQ(past.closes(3, t0, second), 2u);
    past.closed(most + 2, true, t1, t1, second);
    EXPECT_EQ(past.closes(3, t0, second), 0u);
    for (uint64_t a = most + 3; a < 4 * most; a++) {
        past.closed(a, a % 2 == 0, t1, t1, second);
        ASSERT_LE(past.size(), most);
    }
    EXPECT_EQ(past.closes(kept, t0, second), 0u);
    EXPECT_EQ(past.closes(4 * most - 1, t0, second), 1u);
}

}  // namespace
