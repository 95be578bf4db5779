/*
 * Describes the tables of local settings and mail, and keeps the rotation of backups. SmsMsg also
 * has a message form, narrower than its row. BackupRecord treats its backups as a ring: nextSlot()
 * tells where to write, one of the two after-functions then moves the position on and notes the
 * kind of backup, and newestSlot() finds the latest. Those functions change only the record in
 * memory; storing it is left to the caller.
 */
#include "tables/local_settings.h"

#include <tuple>

#include "tables/codec.h"

// Field names are the members' spellings, mixed styles included, so tidying one changes the table.
dbFieldDescriptor* ReceiptSetting::describe() {
    return dbFieldList(
        DECLARE_FIELD(ReceiptSetting, cashier_port), DECLARE_FIELD(ReceiptSetting, display_port),
        DECLARE_FIELD(ReceiptSetting, receiptType), DECLARE_FIELD(ReceiptSetting, cashPrinter),
        DECLARE_FIELD(ReceiptSetting, pageHeight), DECLARE_FIELD(ReceiptSetting, fixedFooter),
        DECLARE_FIELD(ReceiptSetting, rewrite_port), DECLARE_FIELD(ReceiptSetting, rewritePrinter),
        DECLARE_FIELD(ReceiptSetting, width), DECLARE_FIELD(ReceiptSetting, height),
        DECLARE_FIELD(ReceiptSetting, top), DECLARE_FIELD(ReceiptSetting, left),
        DECLARE_FIELD(ReceiptSetting, smsUrl), DECLARE_FIELD(ReceiptSetting, chineseHead),
        DECLARE_FIELD(ReceiptSetting, chineseTail), DECLARE_FIELD(ReceiptSetting, englishHead),
        DECLARE_FIELD(ReceiptSetting, englishTail), DECLARE_FIELD(ReceiptSetting, chineseMid),
        DECLARE_FIELD(ReceiptSetting, weight_port), DECLARE_FIELD(ReceiptSetting, smsID),
        DECLARE_FIELD(ReceiptSetting, smsPassword));
}
DECLARE_TABLE(ReceiptSetting, dbBothPrograms);

namespace {

// One tuple serves both pack and unpack, so the two cannot disagree on the order. transDate is a
// field of the table but is left out of the message.
constexpr auto smsMsgWire = std::make_tuple(&SmsMsg::tel, &SmsMsg::msg);

}  // namespace

dbFieldDescriptor* SmsMsg::describe() {
    return dbFieldList(DECLARE_FIELD(SmsMsg, transDate), DECLARE_FIELD(SmsMsg, msg), DECLARE_FIELD(SmsMsg, tel));
}
DECLARE_TABLE(SmsMsg, dbBothPrograms);

void SmsMsg::pack(WWWconnection& con) const { recordCodec::packFields(*this, con, smsMsgWire); }
bool SmsMsg::unpack(WWWconnection& con) { return recordCodec::unpackFields(*this, con, smsMsgWire); }

dbFieldDescriptor* PrintPreviewSetup::describe() {
    return dbFieldList(DECLARE_FIELD(PrintPreviewSetup, pageSize), DECLARE_FIELD(PrintPreviewSetup, pageHeight),
                       DECLARE_FIELD(PrintPreviewSetup, pageWidth));
}
DECLARE_TABLE(PrintPreviewSetup, dbBothPrograms);

dbFieldDescriptor* ColWidth::describe() {
    return dbFieldList(DECLARE_FIELD(ColWidth, type), DECLARE_FIELD(ColWidth, col), DECLARE_FIELD(ColWidth, width));
}
// For the counter only: 2 & 1 is 0, so registering the server's tables passes it over.
DECLARE_TABLE(ColWidth, dbCounterProgram);

dbFieldDescriptor* BackupRecord::describe() {
    return dbFieldList(DECLARE_FIELD(BackupRecord, lastBackupDate), DECLARE_FIELD(BackupRecord, everytime),
                       DECLARE_FIELD(BackupRecord, everyday), DECLARE_FIELD(BackupRecord, lastBackup),
                       DECLARE_FIELD(BackupRecord, totalBackup), DECLARE_FIELD(BackupRecord, path),
                       DECLARE_FIELD(BackupRecord, path2), DECLARE_FIELD(BackupRecord, backupPath),
                       DECLARE_FIELD(BackupRecord, backupPath2), DECLARE_FIELD(BackupRecord, everyhour),
                       DECLARE_FIELD(BackupRecord, hour), DECLARE_FIELD(BackupRecord, isEveryTime));
}
DECLARE_TABLE(BackupRecord, dbBothPrograms);

// A total of zero or less counts as one slot, which also keeps the remainders below from dividing
// by zero.
int BackupRecord::slotCount() const { return totalBackup > 0 ? totalBackup : 1; }

// lastBackup holds the slot to write next, not the one last written. If totalBackup drops from 5
// to 3 while lastBackup is 4, the position is out of range and writing starts again at 0.
int BackupRecord::nextSlot() const { return lastBackup >= 0 && lastBackup < slotCount() ? lastBackup : 0; }

// The slot before lastBackup, wrapping round: with 3 slots, 2 gives 1 and 0 gives 2.
int BackupRecord::newestSlot() const { return lastBackup > 0 ? lastBackup - 1 : slotCount() - 1; }

void BackupRecord::afterExitBackup() {
    // With 3 slots the position runs 0, 1, 2, 0; with one slot it stays 0. Take nextSlot() before
    // this call, as its answer changes here.
    lastBackup = int8_t((nextSlot() + 1) % slotCount());
    isEveryTime = true;
}

void BackupRecord::afterDailyBackup(const dbDateTime& day) {
    lastBackup = int8_t((nextSlot() + 1) % slotCount());
    isEveryTime = false;
    // A stamp of -1 is treated as no date yet, so `day` is taken whole, its time included.
    if (lastBackupDate.getStamp() == -1) {
        lastBackupDate = day;
    } else {
        // Only the date moves on; the stored time of day is kept. With 1 March 23:30 stored and
        // `day` 2 March 08:15, the result is 2 March 23:30.
        lastBackupDate = dbDateTime(day.year(), day.month(), day.day(), lastBackupDate.hour(),
                                    lastBackupDate.minute(), lastBackupDate.second());
    }
}

dbFieldDescriptor* Mail::describe() {
    return dbFieldList(DECLARE_FIELD(Mail, name), DECLARE_FIELD(Mail, subject), DECLARE_FIELD(Mail, greetingHead),
                       DECLARE_FIELD(Mail, greetingTail), DECLARE_FIELD(Mail, body), DECLARE_FIELD(Mail, html),
                       DECLARE_FIELD(Mail, attachment));
}
DECLARE_TABLE(Mail, dbCounterProgram);

dbFieldDescriptor* MailSetup::describe() {
    return dbFieldList(DECLARE_FIELD(MailSetup, smtpServer), DECLARE_FIELD(MailSetup, port),
                       DECLARE_FIELD(MailSetup, username), DECLARE_FIELD(MailSetup, password),
                       DECLARE_FIELD(MailSetup, sender), DECLARE_FIELD(MailSetup, subject),
                       DECLARE_FIELD(MailSetup, greetingHead), DECLARE_FIELD(MailSetup, greetingTail),
                       DECLARE_FIELD(MailSetup, body), DECLARE_FIELD(MailSetup, html),
                       DECLARE_FIELD(MailSetup, delay), DECLARE_FIELD(MailSetup, attachment),
                       DECLARE_FIELD(MailSetup, dns));
}
// In the server, find() still returns this declaration, but its getDescriptor() is null because
// the table is not registered there.
DECLARE_TABLE(MailSetup, dbCounterProgram);
