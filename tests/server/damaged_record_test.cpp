// A record damaged after the open, where the open's proof of the file cannot see it: the request that
// reads it is refused, and the server serves the other requests as before.
#include <cstring>
#include <memory>
#include <string>

#include "tables/customers.h"
#include "tests/server/record_test_support.h"

namespace {

class DamagedRecord : public RecordCommandTest {
  protected:
    Bytes listCustomers(const char* condition) { return ask(listCommand, text("Customer") + text(condition) + le32(0)); }

    // Writes the offset of the customer's remark far beyond its record, into the file where it lies.
    void sendRemarkAway(int32_t oid) {
        const dbFieldDescriptor* remark = dbTableOf<Customer>()->fieldListHead;
        while (strcmp(remark->name, "remark") != 0) {
            remark = remark->nextInTable;
        }
        withDatabase([&] {
            const uint32_t far = 0x7FFFFF00;
            memcpy(serverDatabase().getObject(oid_t(oid)) + remark->storedOffset + sizeof(uint32_t), &far, sizeof far);
        });
    }
};

TEST_F(DamagedRecord, ARequestOverItIsRefusedAndTheServerServesOn) {
    Customer damaged;
    damaged.id = "0912";
    damaged.remark = "常客";
    const int32_t oid = store(damaged);
    Customer whole;
    whole.id = "0933";
    store(whole);
    const Bytes beforeDamage = listCustomers("id = '0933'");
    ASSERT_GT(beforeDamage.size(), 4u);
    sendRemarkAway(oid);

    client->send(listCommand, text("Customer") + text("") + le32(0));
    EXPECT_TRUE(client->closedWithoutReply());

    client = std::make_unique<ProtocolClient>(port);
    ASSERT_EQ(loginAdmin(*client), admin);
    EXPECT_EQ(listCustomers("id = '0933'"), beforeDamage);
}

}  // namespace
