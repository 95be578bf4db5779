// A new database's first receipt layout "收據" and its label sheet are stored byte for byte as the databases
// of earlier builds hold them: the records' rows, header included, against the fixture that the build before
// the server stopped making them with the editor forms wrote.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/class.h"
#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "tables/print_layout.h"
#include "tests/support/server_fixture.h"

namespace {

// The stored row of the record, as hexadecimal digits.
std::string storedRow(oid_t oid) {
    const char* row = serverDatabase().getRow(oid);
    uint32_t size = reinterpret_cast<const dbRecord*>(row)->size;
    std::string hex;
    char digits[3];
    for (uint32_t i = 0; i < size; i++) {
        snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(row[i]));
        hex += digits;
    }
    return hex;
}

// The fixture's rows by table name: a line with the name, then lines of hexadecimal digits; lines that
// begin with "#" are comments.
std::map<std::string, std::string> fixtureRows() {
    std::ifstream in(SUDORA_SERVER_FIXTURES "/default_layouts.hex");
    std::map<std::string, std::string> rows;
    std::string line;
    std::string* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.find_first_not_of("0123456789abcdef") != std::string::npos) {
            current = &rows[line];
        } else if (current != nullptr) {
            *current += line;
        }
    }
    return rows;
}

// The fixture's row with the record's own oid in its `oid` field: a new database numbers its first records
// after the objects that its tables and their indexes took, so the number follows the declarations.
std::string withOwnOid(std::string row, const dbTableDescriptor& table, oid_t oid) {
    for (const dbFieldDescriptor* fd = table.fieldListHead; fd != nullptr; fd = fd->nextInTable) {
        if (strcmp(fd->name, "oid") == 0 && row.size() >= 2 * size_t(fd->storedOffset + 4)) {
            char digits[9];
            snprintf(digits, sizeof digits, "%02x%02x%02x%02x", oid & 0xFF, (oid >> 8) & 0xFF, (oid >> 16) & 0xFF,
                     (oid >> 24) & 0xFF);
            row.replace(2 * size_t(fd->storedOffset), 8, digits);
        }
    }
    return row;
}

// Where two digit strings part, in bytes; the shorter length when one is the start of the other.
size_t firstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        i++;
    }
    return i / 2;
}

using DefaultLayoutsTest = ServerTest;

TEST_F(DefaultLayoutsTest, NewDatabaseStoresTheLayoutsOfEarlierBuilds) {
    std::map<std::string, std::string> expected = fixtureRows();
    ASSERT_EQ(expected.size(), 2u);
    withDatabase([&expected] {
        dbCursor<ReceiptSetup> receipts;
        ASSERT_EQ(receipts.selectAll(), 1);
        EXPECT_STREQ(receipts->name, "收據");
        dbCursor<BarcodeSetup> sheets;
        ASSERT_EQ(sheets.selectAll(), 1);
        const oid_t receipt = receipts.currentReference().getOid();
        const oid_t sheet = sheets.currentReference().getOid();
        const struct {
            const char* table;
            std::string row;
            std::string fixture;
        } stored[] = {
            {"ReceiptSetup", storedRow(receipt), withOwnOid(expected["ReceiptSetup"], ReceiptSetup::dbDescriptor, receipt)},
            {"BarcodeSetup", storedRow(sheet), withOwnOid(expected["BarcodeSetup"], BarcodeSetup::dbDescriptor, sheet)}};
        for (const auto& s : stored) {
            EXPECT_EQ(s.row, s.fixture) << s.table << " differs from byte " << firstDifference(s.row, s.fixture);
        }
    });
}

}  // namespace
