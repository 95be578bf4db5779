// A new database's first receipt layout "收據" and its label sheet are stored byte for byte as the databases
// of earlier builds hold them: the records' rows, header included, against the fixture that the build before
// the server stopped making them with the editor forms wrote.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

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
        const struct {
            const char* table;
            std::string row;
        } stored[] = {{"ReceiptSetup", storedRow(receipts.currentReference().getOid())},
                      {"BarcodeSetup", storedRow(sheets.currentReference().getOid())}};
        for (const auto& s : stored) {
            EXPECT_EQ(s.row, expected[s.table])
                << s.table << " differs from byte " << firstDifference(s.row, expected[s.table]);
        }
    });
}

}  // namespace
