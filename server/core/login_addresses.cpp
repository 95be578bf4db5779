/*
 * Records per login id the addresses it logged in from, each with the time of its mark.
 * noteLoginAddress() goes through the id's records once, looking for the address and for the
 * oldest mark together, so a new address can take the oldest one's place without a second search.
 */
#include "server/core/login_addresses.h"

#include <chrono>

#include "engine/query/typed_cursor.h"

dbFieldDescriptor* LoginAddress::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(LoginAddress, id, dbHashed), DECLARE_FIELD(LoginAddress, address),
                       DECLARE_FIELD(LoginAddress, at));
}
DECLARE_TABLE(LoginAddress, dbServerProgram);

namespace {

// A known address is marked again when its mark is older than this.
constexpr int64_t markedAgainAfter = int64_t(24) * 60 * 60 * 1000000;

int64_t now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool hasLoggedInFrom(const char* id, const std::string& address) {
    dbQuery query;
    query.assign("id=").appendString(id).appendString(" and address=").appendString(address.c_str());
    dbCursor<LoginAddress> known;
    return known.select(query) > 0;
}

void noteLoginAddress(const char* id, const std::string& address) {
    dbQuery query;
    query.assign("id=").appendString(id);
    dbCursor<LoginAddress> known(dbCursorForUpdate);
    const int64_t at = now();
    size_t count = 0;
    if (known.select(query) > 0) {
        dbReference<LoginAddress> oldest;
        int64_t oldestAt = 0;
        do {
            if (address == known->address) {
                // Saves a write on repeated logins: 23 hours after the mark nothing changes, from
                // 24 hours on it is renewed.
                if (at - known->at >= markedAgainAfter) {
                    known->at = at;
                    known.update();
                }
                return;
            }
            // The first record sets the oldest mark to compare with, as the starting 0 is no real
            // time.
            if (count++ == 0 || known->at < oldestAt) {
                oldest = known.currentReference();
                oldestAt = known->at;
            }
        } while (known.next() != nullptr);
        // With 16 addresses kept, a new one first removes the oldest, so the id stays at 16.
        if (count >= keptLoginAddresses) {
            known.at(oldest);
            known.removeCurrent();
        }
    }
    insert(LoginAddress{id, address.c_str(), at});
}
