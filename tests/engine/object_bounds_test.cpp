// Oids beyond the object index are refused instead of read.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/database.h"
#include "tests/support/test_support.h"

namespace {

// Opens a fresh database and asks for the first oid past the object index, one far past it and the
// largest 32-bit value. The three row accessors must throw, while getIndexEntry answers with
// dbFreeHandleMarker and does not throw.
TEST(ObjectBounds, OidsBeyondTheIndexAreRefused) {
    testsupport::TempDir dir;
    dbDatabase db;
    ASSERT_TRUE(db.open("Bounds", dir.file("bounds.kor").c_str()));
    db.lock();
    const oid_t beyond[] = {oid_t(db.getIndexSize()), oid_t(db.getIndexSize() + 12345), UINT32_MAX};
    for (oid_t oid : beyond) {
        EXPECT_THROW(db.getRow(oid), dbException) << oid;
        EXPECT_THROW(db.getObject(oid), dbException) << oid;
        EXPECT_THROW(db.getWritableRow(oid), dbException) << oid;
        EXPECT_EQ(db.getIndexEntry(oid), dbFreeHandleMarker) << oid;
    }
    db.rollback();
    db.close();
}

}  // namespace
