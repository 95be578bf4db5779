// The start-up upgrades: a new database gets every default once; an older one gets exactly the steps
// above its version; a start at the current version changes nothing.
#include <cstring>
#include <filesystem>
#include <functional>

#include "engine/query/typed_cursor.h"
#include "server/shell/data_upgrades.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/setup.h"
#include "tests/support/server_fixture.h"

namespace {

// A Windows system colour: the high bit marks an index instead of an RGB value, and 8 is the
// window text. The cast keeps the bits for the signed colour fields, so the number is negative.
const int32_t windowText = int32_t(0x80000008);

// The font record a layout stores for a face, a character height and a weight.
std::vector<signed char> font(const char* face, int height, int weight) {
    // The layout is that of the Windows LOGFONTA structure: 28 bytes of numbers and flags, then 32
    // bytes for the face name. Fields not set below stay zero, as a fresh record has them.
    std::vector<signed char> bytes(60, 0);
    // A negative height asks for the height of the characters, a positive one for that of the
    // whole cell; 27 is stored as -27.
    int32_t lfHeight = -height;
    memcpy(bytes.data(), &lfHeight, 4);
    memcpy(bytes.data() + 16, &weight, 4);
    // Byte 23 is the character set, and 136 is Chinese Big5.
    bytes[23] = static_cast<signed char>(136);
    // The end of the name is not copied; the zeros already there close it, so a face may have at
    // most 31 bytes.
    memcpy(bytes.data() + 28, face, strlen(face));
    return bytes;
}

// Copies the array into a vector, so that EXPECT_EQ can compare length and content in one step.
std::vector<signed char> bytesOf(const dbArray<signed char>& array) {
    return std::vector<signed char>(array.data(), array.data() + array.length());
}

// Counts the records by selecting them all. It opens no access to the database itself, so call it
// inside withDatabase.
template <class T>
int countOf() {
    dbCursor<T> records;
    return records.selectAll();
}

class UpgradeTest : public ServerTest {
  protected:
    // Reads the version from the database itself, so after a restart it shows what the upgrade has
    // stored.
    int16_t version() {
        int16_t v = 0;
        withDatabase([&v] { v = storedDataVersion(); });
        return v;
    }
};

TEST_F(UpgradeTest, NewDatabaseGetsEveryDefault) {
    // The same number as the last step in StepMarks::checks(): a new database starts at the
    // current version and has no step left to run.
    EXPECT_EQ(version(), 126);
    withDatabase([] {
        dbCursor<ReceiptSetup> receipts;
        // Exactly one record: a default inserted twice would fail here as much as a missing one.
        ASSERT_EQ(receipts.selectAll(), 1);
        // Refers to the record the cursor stands on, so the cursor must not move while r is in
        // use.
        const ReceiptSetup& r = *receipts.get();
        EXPECT_STREQ(r.name, "收據");
        EXPECT_STREQ(r.id, "");
        EXPECT_EQ(r.version, 0);
        // The record carries its own id as a field, which has to match the reference the database
        // gave it.
        EXPECT_EQ(uint32_t(r.oid), receipts.currentReference().getOid());
        EXPECT_STREQ(r.chinese, "貴公司名稱");
        EXPECT_STREQ(r.english, "Your Company Name");
        EXPECT_STREQ(r.address,
                     "TST 分店:  地址:                    Tel: \r\n"
                     "CWB 分店:  地址:                    Tel: \r\n"
                     "MK 分店:   地址:                    Tel: ");
        EXPECT_STREQ(r.foot,
                     "顧客注意事項:\r\n"
                     "(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n"
                     "(2) 所有貨品概不退回現金, 只能換同等價值貨品\r\n"
                     "(3) 本公司保留拒絕退換個別貨品之權利");
        EXPECT_STREQ(r.title, "發票");
        EXPECT_EQ(r.pageWidth, 210);
        EXPECT_EQ(r.pageHeight, 145);
        const struct {
            const char* element;
            int16_t left, top;
            int32_t color;
            // A reference into the receipt record; the bytes are copied only when they are
            // compared.
            const dbArray<signed char>& stored;
            std::vector<signed char> expected;
        } elements[] = {
            {"chinese", r.chineseLeft, r.chineseTop, r.chineseColor, r.chineseFont, font("細明體", 27, 700)},
            {"english", r.englishLeft, r.englishTop, r.englishColor, r.englishFont, font("新細明體", 24, 700)},
            {"address", r.addressLeft, r.addressTop, r.addressColor, r.addressFont, font("細明體", 11, 400)},
            {"foot", r.footLeft, r.footTop, r.footColor, r.footFont, font("細明體", 11, 400)},
            {"title", r.titleLeft, r.titleTop, r.titleColor, r.titleFont, font("細明體", 32, 700)},
            {"remark", r.remarkLeft, r.remarkTop, r.remarkColor, r.remarkFont, font("細明體", 16, 400)},
            {"table", r.tableLeft, r.tableTop, r.tableColor, r.tableFont, font("Arial", 13, 400)},
        };
        // Left, then top, in the same order as the elements above: the fourth pair, {10, 120},
        // belongs to the foot. A new element needs its pair at the same place.
        const int16_t positions[][2] = {{20, 10}, {20, 20}, {90, 10}, {10, 120}, {90, 35}, {10, 115}, {10, 50}};
        for (size_t i = 0; i < std::size(elements); i++) {
            const auto& e = elements[i];
            SCOPED_TRACE(e.element);
            EXPECT_EQ(e.left, positions[i][0]);
            EXPECT_EQ(e.top, positions[i][1]);
            EXPECT_EQ(e.color, windowText);
            EXPECT_EQ(bytesOf(e.stored), e.expected);
        }
        EXPECT_EQ(r.row, 10);
        EXPECT_EQ(r.tableHeight, 20);
        // Compared as one list, so a failure prints all five columns together.
        EXPECT_EQ(std::vector<int>({r.col0, r.col1, r.col2, r.col3, r.col4}), std::vector<int>({80, 400, 50, 80, 80}));
        EXPECT_EQ(r.image.length(), 0u);
        EXPECT_EQ(r.imageLeft, 10);
        EXPECT_EQ(r.imageTop, 5);
        EXPECT_TRUE(r.printMethod);
        EXPECT_TRUE(r.printEmployee);
        EXPECT_TRUE(r.background);

        dbCursor<BarcodeSetup> sheets;
        ASSERT_EQ(sheets.selectAll(), 1);
        const BarcodeSetup& b = *sheets.get();
        EXPECT_EQ(uint32_t(b.oid), sheets.currentReference().getOid());
        EXPECT_EQ(b.version, 0);
        EXPECT_STREQ(b.barcode, "QUELM-");
        EXPECT_STREQ(b.string1, "貨品:");
        EXPECT_STREQ(b.string2, "條碼:");
        EXPECT_STREQ(b.string3, "HK$");
        EXPECT_EQ(bytesOf(b.barcodeFont), font("Arial", 11, 400));
        EXPECT_EQ(bytesOf(b.string1Font), font("細明體", 11, 700));
        EXPECT_EQ(bytesOf(b.string2Font), font("細明體", 11, 400));
        EXPECT_EQ(bytesOf(b.string3Font), font("細明體", 11, 400));
        for (int32_t color : {b.barcodeColor, b.string1Color, b.string2Color, b.string3Color}) {
            EXPECT_EQ(color, windowText);
        }
        EXPECT_EQ(b.height, 10);
        EXPECT_EQ(b.code, 0);
        EXPECT_TRUE(b.display);
        // The barcode comes first, then the three strings, each as horizontal and vertical. All
        // start at 5, and the strings at 0, 4 and 8 stand above the barcode at 12.
        EXPECT_EQ(std::vector<double>({b.horizontal, b.vertical, b.string1H, b.string1V, b.string2H, b.string2V,
                                       b.string3H, b.string3V}),
                  std::vector<double>({5, 12, 5, 0, 5, 4, 5, 8}));
        EXPECT_EQ(b.pageSize, 1);
        EXPECT_EQ(b.pageHeight, 297);
        EXPECT_EQ(b.pageWidth, 210);
        EXPECT_EQ(b.pageNo, 1);
        // Doubles compared exactly, which holds because the same literals are stored. Across the
        // page, 3 columns of 63.33 and the margins of 10 and 10 make 209.99 of the page width of
        // 210.
        EXPECT_EQ(std::vector<double>({b.top, b.left, b.right, b.bottom, b.cellHeight, b.cellWidth}),
                  std::vector<double>({15.15, 10, 10, 15.15, 26.70, 63.33}));
        EXPECT_EQ(b.col, 3);
        EXPECT_EQ(b.row, 10);
        EXPECT_TRUE(b.printBarcode);
        EXPECT_TRUE(b.printString);
        EXPECT_FALSE(b.printPrice);

        dbCursor<SystemOption> options;
        ASSERT_EQ(options.selectAll(), 1);
        EXPECT_EQ(options->urgentRate, 0);
        for (bool flag : {options->sameBarcode, options->sameProductId, options->barcodeInsert, options->updatePrice,
                          options->allowNegative, options->updatePurchaseCost, options->quickShow,
                          options->needInputEmployee, options->hideMark}) {
            EXPECT_FALSE(flag);
        }
        dbCursor<SOCategory> categories;
        ASSERT_EQ(categories.selectAll(), 1);
        EXPECT_STREQ(categories->name, "預設");
        EXPECT_STREQ(categories->id, "101");
        EXPECT_EQ(uint32_t(categories->oid), categories.currentReference().getOid());
        dbCursor<Factory> factories;
        ASSERT_EQ(factories.selectAll(), 1);
        EXPECT_STREQ(factories->name, "預設");
        EXPECT_STREQ(factories->id, "101");
        EXPECT_EQ(uint32_t(factories->oid), factories.currentReference().getOid());
    });
}

// Records that show which steps ran, in a database that says it is at a given version.
struct StepMarks {
    // The references are set when the records are inserted and are used again after the restart,
    // which opens the same database. A fresh folder needs new ones.
    dbReference<Product> product;
    dbReference<Employee> employee;
    dbReference<SO> order;

    // What each step does leaves a mark; each test says whether the mark is there.
    static std::vector<std::pair<int, std::function<bool(const StepMarks&)>>> checks();
};

// Pairs a step's version with a test that is true once the step has run. The seeded value must
// differ from what the step writes, or the mark would show without it. The tests open cursors, so
// call them inside withDatabase. A new step needs its line here and, where the defaults would hide
// it, a seeded value in the test below.
std::vector<std::pair<int, std::function<bool(const StepMarks&)>>> StepMarks::checks() {
    return {
        {2, [](const StepMarks&) { return countOf<ReceiptSetup>() == 2 && countOf<BarcodeSetup>() == 2; }},
        {101, [](const StepMarks&) {
             // Reads the first record of the selection, which is the one purchase the test
             // inserts, with ratio 0.5.
             dbCursor<PO> orders;
             orders.selectAll();
             return orders->ratio == 1.0;
         }},
        {102, [](const StepMarks&) { return countOf<Stock>() == 0; }},
        {104, [](const StepMarks& m) { return dbCursor<Product>().at(m.product)->canSale; }},
        {105, [](const StepMarks&) {
             dbCursor<ServerSetup> setups;
             setups.selectAll();
             return setups->remainDay == 30;
         }},
        {109, [](const StepMarks&) { return countOf<SystemOption>() == 1; }},
        {112, [](const StepMarks& m) { return dbCursor<Employee>().at(m.employee)->permission == (512 | 2048 | 4096); }},
        {114, [](const StepMarks&) {
             // The test stores colour 5 and an empty font, so both the foot's colour and the 60
             // bytes of a font record can only come from the step.
             dbCursor<ReceiptSetup> layouts;
             layouts.selectAll();
             return layouts->remarkColor == layouts->footColor && layouts->remarkFont.length() == 60;
         }},
        {117, [](const StepMarks& m) { return dbCursor<Employee>().at(m.employee)->productCost; }},
        {119, [](const StepMarks&) {
             dbCursor<BranchInfo> lines;
             lines.selectAll();
             return lines->monthSale == 0;
         }},
        {120, [](const StepMarks& m) {
             // Two categories: the default made with the new database and the one this step adds.
             // The order was inserted without a category, so a nonzero reference comes from the
             // step.
             return countOf<SOCategory>() == 2 && dbCursor<SO>().at(m.order)->soCategory.getOid() != 0;
         }},
        {121, [](const StepMarks& m) { return dbCursor<Product>().at(m.product)->printCount == 1; }},
        {122, [](const StepMarks& m) {
             // As with the categories: a second factory beside the first default, and the order
             // now refers to one.
             return countOf<Factory>() == 2 && dbCursor<SO>().at(m.order)->factory.getOid() != 0;
         }},
        {123, [](const StepMarks& m) { return dbCursor<SO>().at(m.order)->payDate.getStamp() == 1000; }},
        {124, [](const StepMarks& m) { return !dbCursor<SO>().at(m.order)->isDry; }},
        {126, [](const StepMarks& m) { return dbCursor<SO>().at(m.order)->pickDate.getStamp() == 2000; }},
    };
}

TEST_F(UpgradeTest, OlderDatabaseGetsExactlyTheStepsAboveItsVersion) {
    // Version 101 leaves 14 of the 16 listed steps to run, 111 leaves 10 and 119 leaves 6. Steps 2
    // and 101 run in no round: 101 > 101 is false, so a database at a step's own version does not
    // get it again.
    for (int16_t at : {101, 111, 119}) {
        SCOPED_TRACE(at);
        StepMarks marks;
        withDatabase([&marks, at] {
            // The database is already at the current version with its defaults; writing a lower
            // number makes the next start treat it as an old one.
            dbCursor<DataVersion> versions(dbCursorForUpdate);
            versions.selectAll();
            versions->version = at;
            versions.update();

            PO purchase{};
            purchase.ratio = 0.5;
            insert(purchase);
            Stock orphan{};
            // An id that belongs to no product; the mark of step 102 is that no such stock record
            // is left.
            orphan.product = dbReference<Product>(999999);
            insert(orphan);
            BranchInfo line{};
            line.monthSale = 99;
            Product product;
            product.canSale = false;
            product.printCount = 0;
            // The line is inserted first, since the product stores the reference that insert
            // returns.
            product.branchInfos.append(insert(line));
            marks.product = insert(product);
            Employee employee;
            // Step 112 keeps this bit and adds two: 512 + 2048 + 4096 = 6656.
            employee.permission = 512;
            employee.productCost = false;
            marks.employee = insert(employee);
            SO order{};
            // Two different times, so that a mix-up shows: step 123 gives the pay date 1000 from
            // this one, and step 126 the pick date 2000 from the take date.
            order.transDate = dbDateTime(time_t(1000));
            order.takeDate = dbDateTime(time_t(2000));
            order.isDry = true;
            marks.order = insert(order);

            dbCursor<ServerSetup> setups(dbCursorForUpdate);
            setups.selectAll();
            setups->remainDay = 10;
            setups.update();
            dbCursor<SystemOption> options(dbCursorForUpdate);
            options.selectAll();
            // The new database already has its options record. Without this removal the count of 1
            // would be met even when step 109 had not run.
            options.removeSelected();
            dbCursor<ReceiptSetup> layouts(dbCursorForUpdate);
            layouts.selectAll();
            layouts->remarkColor = 5;
            // Cleared so that the length of 60 bytes shows the step has filled it.
            layouts->remarkFont.clear();
            layouts.update();
        });
        // The upgrades run at the start, so the records seeded above must be stored before it.
        restart();
        EXPECT_EQ(version(), 126);
        withDatabase([&marks, at] {
            for (const auto& [step, ran] : StepMarks::checks()) {
                SCOPED_TRACE(step);
                // Checks both ways: a step above the version must have left its mark, and one at
                // or below it must not. In round 111 the options record stays missing, since 109 >
                // 111 is false.
                EXPECT_EQ(ran(marks), step > at);
            }
        });

        // A start at the current version changes nothing.
        std::vector<bool> before;
        // Takes the marks as the first upgrade left them, to compare with those after a second
        // start.
        withDatabase([&] {
            for (const auto& check : StepMarks::checks()) {
                before.push_back(check.second(marks));
            }
        });
        int categories = 0;
        // Both counts in one number, 202 for two categories and two factories; they stay apart
        // while there are fewer than 100 factories.
        withDatabase([&categories] { categories = countOf<SOCategory>() * 100 + countOf<Factory>(); });
        restart();
        withDatabase([&] {
            std::vector<bool> after;
            for (const auto& check : StepMarks::checks()) {
                after.push_back(check.second(marks));
            }
            // A step run again could undo or repeat its work; either way a mark that changes shows
            // up here.
            EXPECT_EQ(after, before);
            EXPECT_EQ(countOf<SOCategory>() * 100 + countOf<Factory>(), categories);
            EXPECT_EQ(countOf<ReceiptSetup>(), 1);
        });

        // The next round starts from a fresh folder.
        core.reset();
        std::filesystem::remove_all(dir.path());
        // remove_all deletes the folder itself too, so it is made again before the start, which
        // then creates a new database with one set of defaults.
        std::filesystem::create_directory(dir.path());
        restart();
    }
}

}  // namespace
