// Local settings and logs: the SMS log on the wire, the backup slot rotation, and the tables as stored in
// a new local database file with their rows read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/query.h"
#include "engine/query/typed_cursor.h"
#include "tables/local_settings.h"
#include "tables/request_log.h"
#include "tests/support/test_support.h"
#include "tests/tables/table_test_support.h"

namespace {

using namespace tabletest;

// The sample carries a date, yet the golden bytes hold just the two texts, so a packer that also
// sent transDate would fail the first check. The same bytes then serve as the body for the
// unpacking half.
TEST(LocalSettings, SmsLogCarriesTelephoneThenMessage) {
    SmsMsg sms{dbDateTime(time_t(1700000000)), "尊敬的客戶 - 您的洗衣單據 A001   Dear Customer", "91234567"};
    const Bytes golden = text("91234567") + text("尊敬的客戶 - 您的洗衣單據 A001   Dear Customer");
    EXPECT_EQ(packOf(sms), golden);

    // One connection serves every length, so a refused body must not disturb the one delivered
    // after it.
    Wire wire;
    // A body cut anywhere, the message's NUL included, is refused and the record keeps its values.
    for (size_t n = 0; n <= golden.size(); n++) {
        SCOPED_TRACE(n);
        // n runs up to golden.size() itself, so the last pass delivers the whole body and takes
        // the else branch. At n = 9 the telephone's eight digits and its zero byte are complete
        // but the message is missing, and tel must still read "old".
        ASSERT_TRUE(wire.deliver(Bytes(golden.begin(), golden.begin() + n)));
        SmsMsg received{dbDateTime(), "old", "old"};
        if (n < golden.size()) {
            EXPECT_FALSE(received.unpack(wire.con));
            EXPECT_STREQ(received.tel, "old");
            EXPECT_STREQ(received.msg, "old");
        } else {
            ASSERT_TRUE(received.unpack(wire.con));
            EXPECT_STREQ(received.tel, "91234567");
            EXPECT_STREQ(received.msg, sms.msg);
            // -1 is the stamp of a dbDateTime made without arguments, as received was; the body
            // has no date to replace it.
            EXPECT_EQ(received.transDate.getStamp(), -1);  // the server stamps it
        }
    }
}

// Builds settings that differ just in the two rotation numbers. isEveryTime is left to the value
// initialisation, so that the rotation cases can watch afterExitBackup set it.
BackupRecord backupSettings(int8_t lastBackup, int8_t totalBackup) {
    BackupRecord r{};
    r.everytime = r.everyday = true;
    r.lastBackup = lastBackup;
    r.totalBackup = totalBackup;
    r.path = r.path2 = "";
    return r;
}

TEST(LocalSettings, BackupSlotsRotate) {
    // lastBackup is the slot the next backup writes, not the one written last. A value outside 0
    // to totalBackup - 1 makes the next backup write slot 0, and after a write the number moves on
    // by one, wrapping at totalBackup: 6 of 7 writes slot 6 and leaves 0.
    const struct {
        int8_t lastBackup;
        int8_t totalBackup;
        // This is lastBackup - 1 when lastBackup is above zero, even past the slot count: 5 of 3
        // gives 4, where the newest file was written before the count shrank. Otherwise it is the
        // last slot, totalBackup - 1, or 0 without a count.
        int newest;       // the slot sent as the newest backup
        int written;      // the slot the next backup writes into
        int8_t advanced;  // lastBackup after that backup
    } cases[] = {
        {0, 7, 6, 0, 1},
        {3, 7, 2, 3, 4},
        {6, 7, 5, 6, 0},
        {0, 1, 0, 0, 0},
        {0, 0, 0, 0, 0},   // no slot count: a single slot, no division by zero
        {5, 3, 4, 0, 1},   // fewer slots than before: the rotation starts again at slot 0
        {-1, 3, 2, 0, 1},
    };
    for (const auto& c : cases) {
        // The casts make the trace print numbers; an int8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.lastBackup) << " of " << int(c.totalBackup));
        BackupRecord r = backupSettings(c.lastBackup, c.totalBackup);
        EXPECT_EQ(r.newestSlot(), c.newest);
        // Both slots have to be read before afterExitBackup, which advances lastBackup.
        EXPECT_EQ(r.nextSlot(), c.written);
        r.afterExitBackup();
        EXPECT_EQ(r.lastBackup, c.advanced);
        EXPECT_TRUE(r.isEveryTime);
        // Whatever slot was written must now be the newest. For 6 of 7, lastBackup has wrapped to
        // 0, and newestSlot steps back over the wrap to 6.
        EXPECT_EQ(r.newestSlot(), c.written);
    }

    // The daily backup moves the date to its day and keeps the time at which it runs.
    BackupRecord daily = backupSettings(6, 7);
    daily.isEveryTime = true;
    daily.lastBackupDate = dbDateTime(2011, 10, 8, 2, 30, 0);
    // The run came 41 seconds after the set time. Keeping 02:30:00 rather than 02:30:41 stops the
    // daily time from drifting later with each run.
    daily.afterDailyBackup(dbDateTime(2011, 10, 9, 2, 30, 41));
    EXPECT_EQ(daily.lastBackup, 0);
    EXPECT_FALSE(daily.isEveryTime);
    EXPECT_EQ(daily.lastBackupDate.getStamp(), dbDateTime(2011, 10, 9, 2, 30, 0).getStamp());
    daily.afterDailyBackup(dbDateTime(2012, 3, 1, 23, 59, 59));
    EXPECT_EQ(daily.lastBackupDate.getStamp(), dbDateTime(2012, 3, 1, 2, 30, 0).getStamp());
    // The first daily backup wrapped lastBackup from 6 to 0, and the second wrote slot 0 and moved
    // it to 1.
    EXPECT_EQ(daily.newestSlot(), 0);

    // With no time set yet, the backup's own time becomes it.
    BackupRecord first = backupSettings(0, 7);
    first.lastBackupDate = dbDateTime();
    first.afterDailyBackup(dbDateTime(2011, 10, 9, 3, 0, 5));
    EXPECT_EQ(first.lastBackupDate.getStamp(), dbDateTime(2011, 10, 9, 3, 0, 5).getStamp());
}

TEST(LocalSettings, TablesStoredInANewDatabase) {
    // The field lists give name, type code, offset and size in stored order. A date appears twice
    // at one offset, as the structure and as the stamp inside it, and the element entry "errBuf[]"
    // has offset 0 because it is counted within the array.
    const struct {
        const dbTableDescriptor* table;
        // The fixed part ends with the last field and is not rounded up: BackupRecord ends with
        // one byte at offset 40, which gives 41.
        uint32_t fixedSize;
        std::vector<StoredField> fields;
    } tables[] = {
        {&ReceiptSetting::dbDescriptor,
         116,
         {{"cashier_port", 1, 12, 1},  {"display_port", 1, 13, 1},   {"receiptType", 1, 14, 1},
          {"cashPrinter", 3, 16, 4},   {"pageHeight", 3, 20, 4},     {"fixedFooter", 0, 24, 1},
          {"rewrite_port", 1, 25, 1},  {"rewritePrinter", 3, 28, 4}, {"width", 3, 32, 4},
          {"height", 3, 36, 4},        {"top", 3, 40, 4},            {"left", 3, 44, 4},
          {"smsUrl", 7, 48, 8},        {"chineseHead", 7, 56, 8},    {"chineseTail", 7, 64, 8},
          {"englishHead", 7, 72, 8},   {"englishTail", 7, 80, 8},    {"chineseMid", 7, 88, 8},
          {"weight_port", 1, 96, 1},   {"smsID", 7, 100, 8},         {"smsPassword", 7, 108, 8}}},
        {&SmsMsg::dbDescriptor,
         32,
         {{"transDate", 19, 12, 4}, {"transDate.stamp", 3, 12, 4}, {"msg", 7, 16, 8}, {"tel", 7, 24, 8}}},
        {&PrintPreviewSetup::dbDescriptor,
         32,
         {{"pageSize", 1, 12, 1}, {"pageHeight", 6, 16, 8}, {"pageWidth", 6, 24, 8}}},
        {&ColWidth::dbDescriptor, 16, {{"type", 1, 12, 1}, {"col", 1, 13, 1}, {"width", 2, 14, 2}}},
        {&BackupRecord::dbDescriptor,
         41,
         {{"lastBackupDate", 19, 12, 4}, {"lastBackupDate.stamp", 3, 12, 4}, {"everytime", 0, 16, 1},
          {"everyday", 0, 17, 1},        {"lastBackup", 1, 18, 1},         {"totalBackup", 1, 19, 1},
          {"path", 7, 20, 8},            {"path2", 7, 28, 8},              {"backupPath", 0, 36, 1},
          {"backupPath2", 0, 37, 1},     {"everyhour", 0, 38, 1},          {"hour", 1, 39, 1},
          {"isEveryTime", 0, 40, 1}}},
        {&Mail::dbDescriptor,
         64,
         {{"name", 7, 12, 8}, {"subject", 7, 20, 8}, {"greetingHead", 7, 28, 8}, {"greetingTail", 7, 36, 8},
          {"body", 7, 44, 8}, {"html", 0, 52, 1}, {"attachment", 7, 56, 8}}},
        {&MailSetup::dbDescriptor,
         100,
         {{"smtpServer", 7, 12, 8},    {"port", 2, 20, 2},          {"username", 7, 24, 8},
          {"password", 7, 32, 8},      {"sender", 7, 40, 8},        {"subject", 7, 48, 8},
          {"greetingHead", 7, 56, 8},  {"greetingTail", 7, 64, 8},  {"body", 7, 72, 8},
          {"html", 0, 80, 1},          {"delay", 2, 82, 2},         {"attachment", 7, 84, 8},
          {"dns", 7, 92, 8}}},
        // The bytes are listed before the text.
        {&QuelmException::dbDescriptor,
         36,
         {{"transDate", 19, 12, 4}, {"transDate.stamp", 3, 12, 4}, {"command", 3, 16, 4}, {"errBuf", 9, 20, 8},
          {"errBuf[]", 1, 0, 1}, {"errMsg", 7, 28, 8}}},
    };

    testsupport::TempDir dir;
    std::string path = dir.file("SudoraClient.kor");
    // The process id keeps test processes that run at the same time from using one database name.
    std::string name = "LocalSettings" + std::to_string(getpid());
    // The tables have to be registered before open, which gives their descriptors the tableOid
    // checked further down.
    registerCounterTables();

    // Members not assigned here, such as height, stay zero from the braces, and height is read
    // back as 0.
    ReceiptSetting devices{};
    devices.cashier_port = 9;
    devices.receiptType = 3;
    devices.cashPrinter = 2;
    devices.pageHeight = 140;
    devices.fixedFooter = true;
    devices.rewrite_port = 4;
    devices.width = 800;
    devices.left = -1024;
    devices.smsUrl = devices.smsID = devices.smsPassword = devices.englishTail = devices.chineseTail = "";
    devices.chineseHead = "尊敬的客戶 - 您的";
    devices.chineseMid = "單據 ";
    devices.englishHead = "Dear Customer - Your  order  ";
    devices.weight_port = 8;

    // The zero bytes inside and the -1 at the end mean this cannot be handled as a C string; its
    // length has to go with it.
    const signed char request[] = {'S', 'O', 0, 2, 0, 0, 0, -1};
    // The initialiser follows the class, with the text before the bytes, while the stored field
    // list has errBuf before errMsg.
    QuelmException failure{dbDateTime(time_t(1700000000)), 6, "SO", {}};
    failure.errBuf.assign(request, sizeof request);
    {
        // This block closes and destroys the first database object, so the checks below work on a
        // database opened again from the file.
        dbDatabase db;
        ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
        db.lock();
        insert(devices);
        insert(failure);
        insert(PrintPreviewSetup{8, 297.5, 210.25});
        for (int8_t col = 0; col < 3; col++) {
            insert(ColWidth{0, col, int16_t(60 + col)});
            // Rows of type 18 alternate with rows of type 0 and have width -1, so a query that
            // ignored the type would return six rows, with widths 60 to 62 among them.
            insert(ColWidth{18, col, int16_t(-1)});
        }
        db.commit();
        db.close();
    }

    dbDatabase db;
    ASSERT_TRUE(db.open(name.c_str(), path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table->name);
        ASSERT_NE(t.table->tableOid, 0u);
        // The description is read from the database and compared with the literal lists, so a
        // changed field order, type or offset shows up here.
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.name, t.table->name);
        EXPECT_EQ(stored.fields, t.fields);
        EXPECT_EQ(stored.fixedSize, t.fixedSize);
    }

    {
        // The cursors have a block of their own, so they are destroyed before the commit and close
        // that follow it.
        dbCursor<ReceiptSetting> settings;
        ASSERT_EQ(settings.selectAll(), 1);
        EXPECT_EQ(settings->cashier_port, 9);
        EXPECT_EQ(settings->receiptType, 3);
        EXPECT_EQ(settings->cashPrinter, 2);
        EXPECT_TRUE(settings->fixedFooter);
        EXPECT_EQ(settings->rewrite_port, 4);
        EXPECT_EQ(settings->width, 800);
        EXPECT_EQ(settings->height, 0);
        EXPECT_EQ(settings->left, -1024);
        EXPECT_STREQ(settings->chineseHead, "尊敬的客戶 - 您的");
        EXPECT_STREQ(settings->chineseMid, "單據 ");
        EXPECT_STREQ(settings->englishHead, "Dear Customer - Your  order  ");
        EXPECT_STREQ(settings->smsUrl, "");
        EXPECT_EQ(settings->weight_port, 8);

        dbCursor<QuelmException> failures;
        ASSERT_EQ(failures.selectAll(), 1);
        EXPECT_EQ(failures->transDate.getStamp(), 1700000000);
        EXPECT_EQ(failures->command, 6);
        EXPECT_STREQ(failures->errMsg, "SO");
        // The length is asserted first, because memcmp would read past a shorter array.
        ASSERT_EQ(failures->errBuf.length(), sizeof request);
        EXPECT_EQ(memcmp(failures->errBuf.data(), request, sizeof request), 0);

        dbCursor<PrintPreviewSetup> paper;
        ASSERT_EQ(paper.selectAll(), 1);
        EXPECT_EQ(paper->pageSize, 8);
        EXPECT_EQ(paper->pageHeight, 297.5);
        EXPECT_EQ(paper->pageWidth, 210.25);

        // A grid reads the rows of its own type.
        int32_t type = 18;
        dbQuery byType;
        // The query takes the address of type, so the variable has to stay alive until select has
        // run.
        byType.assign("type=").addInt4(&type);
        dbCursor<ColWidth> widths;
        // The count is asserted before the loop, which would check nothing if the selection were
        // empty.
        ASSERT_EQ(widths.select(byType), 3);
        for (ColWidth* w = widths.get(); w != nullptr; w = widths.next()) {
            EXPECT_EQ(w->type, 18);
            EXPECT_EQ(w->width, -1);
        }
    }
    db.commit();
    db.close();
    // Unregistering comes after close, once the database no longer works with the descriptors.
    unregisterTables();
}

}  // namespace
