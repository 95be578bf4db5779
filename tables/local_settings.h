// Settings of one machine and logs: the devices of a counter, the paper of its print preview and the
// column widths of its grids (kept in the counter program's local database), the server's backup
// settings and counters, the chain's log of sent SMS messages, and two mail tables that nothing uses.
//
// The records have no defaults beyond unset dates and empty texts; the settings forms fill them. Only the SMS log
// travels, and only its telephone number and message.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/declare.h"

// The devices and print settings of one counter machine: one row, the first one read. A device port is
// an index in the settings form's list, 0 being no device.
struct ReceiptSetting {
    int8_t cashier_port;   // cash drawer: 1-8 COM1-COM8, 9-12 behind the receipt printer on COM1-COM4,
                           // 13 LPT1, 14 PCI card, 15 USB printer
    int8_t display_port;   // customer pole display: 1-8 COM1-COM8
    int8_t receiptType;    // 0 page receipt, 1 roll receipt, 2 advanced receipt, 3 template receipt
    int32_t cashPrinter;   // index of the receipt printer among the system's printers
    int32_t pageHeight;    // advanced receipt page height, mm
    bool fixedFooter;      // advanced receipt: the footer stays at the foot of every page
    int8_t rewrite_port;   // member card reader/writer: 1-9 COM1-COM9
    int32_t rewritePrinter;  // index of the member card face printer
    int32_t width;         // customer display window, screen pixels; shown when width and height are above 0
    int32_t height;
    int32_t top;
    int32_t left;
    const char* smsUrl = "";       // HTTP SMS gateway; empty or blank: not used
    const char* chineseHead = "";  // order-completed SMS: Chinese text before the order kind
    const char* chineseTail = "";  // after the order number
    const char* englishHead = "";  // English text before the order number
    const char* englishTail = "";  // after the order number
    const char* chineseMid = "";   // between the order kind and the order number
    int8_t weight_port;            // scale: 1-8 COM1-COM8
    const char* smsID = "";        // SMS sending account; not empty: the counter program sends through it too
    const char* smsPassword = "";

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A sent SMS message, logged by the server.
struct SmsMsg {
    dbDateTime transDate;  // when the server stored it
    const char* msg = "";
    const char* tel = "";

    // The telephone number, then the message; the server stamps the date itself.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The paper last chosen in the print preview of a counter machine: one row.
struct PrintPreviewSetup {
    int8_t pageSize;    // 0 A3, 1 A4, 2 A5, 3 A6, 4 B5, 5 C5, 6 Letter, 7 Legal, 8 custom
    double pageHeight;  // mm
    double pageWidth;   // mm

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The width of one column of one of a counter machine's grids.
struct ColWidth {
    int8_t type;    // 0 order list, 5 product list, 12 surnames, 13 colours, 14 brands, 15 washing
                    // instructions, 16 accessories, 17 product remarks, 18 order lines, 19 pick-up times
    int8_t col;     // from 0
    int16_t width;  // screen pixels

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The server's one record of backup settings. Backups rotate through `totalBackup` numbered slots;
// `lastBackup` is the slot the next backup writes into.
struct BackupRecord {
    dbDateTime lastBackupDate;  // day of the last daily backup, at the time of day it runs
    bool everytime;             // back up whenever the server exits
    bool everyday;              // make the daily backup
    int8_t lastBackup;
    int8_t totalBackup;
    const char* path = "";      // backup folder one
    const char* path2 = "";     // backup folder two
    bool backupPath;            // write to folder one
    bool backupPath2;           // write to folder two; with neither, the database's folder gets one backup
    bool everyhour;             // back up every `hour` hours
    int8_t hour;
    bool isEveryTime;           // the last backup was made on exit

    // Slots in rotation: a count below 1 keeps a single slot.
    int slotCount() const;
    // The slot the next backup writes into: `lastBackup`, or 0 when that is not one of the slots.
    int nextSlot() const;
    // The slot of the newest backup: the one before `lastBackup`, the last slot when that is 0.
    int newestSlot() const;
    // After a backup made as the server exits: on to the slot after the one written, flagged.
    void afterExitBackup();
    // After the daily backup made on `day`: on to the next slot, not flagged, and the date becomes that
    // day at the time of day the backup runs (`day` itself when no time is set yet).
    void afterDailyBackup(const dbDateTime& day);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A mail template. Nothing reads or writes it.
struct Mail {
    const char* name = "";
    const char* subject = "";
    const char* greetingHead = "";  // before the addressee's name
    const char* greetingTail = "";  // after it
    const char* body = "";
    bool html;  // the body is HTML
    const char* attachment = "";  // file

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Mail sending settings with a default template. Nothing reads or writes it.
struct MailSetup {
    const char* smtpServer = "";
    int16_t port;
    const char* username = "";
    const char* password = "";
    const char* sender = "";
    const char* subject = "";
    const char* greetingHead = "";
    const char* greetingTail = "";
    const char* body = "";
    bool html;
    int16_t delay;  // pause between messages, ms
    const char* attachment = "";
    const char* dns = "";  // name server for direct sending

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};
