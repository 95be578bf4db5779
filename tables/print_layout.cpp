/*
 * Registers three printed layouts as database tables and carries two of them, the label sheet and
 * the receipt, over a connection. Each pack() appends bare values in a fixed order, without field
 * names, so its unpack() has to read the same kinds of value in the same order. Both unpack()
 * methods pass their reads as a lambda to unpackWhole(), which runs them on a copy and replaces
 * the record only if no read failed. Fonts and the picture have helpers of their own, because an
 * empty one means something different for each. A field to be stored and sent needs a place in
 * describe(), pack() and unpack() alike.
 */
#include "tables/print_layout.h"

#include <utility>

namespace {

// Reads into a copy, so that a message holding less than a record leaves the record as it was.
template <class T, class Read>
bool unpackWhole(T& record, WWWconnection& con, Read read) {
    // The copy starts from the record's present values, not from blanks. readFont() needs this to
    // keep a font, and a field that does not travel, such as the oid of BarcodeSetup, survives the
    // final assignment because of it.
    T received = record;
    read(received);
    // One test after the last read stands for all of them, so it relies on readFailed() still
    // reporting a failure of an earlier read. Until here the copy may hold meaningless values, and
    // none of them may reach the record.
    if (con.readFailed()) {
        return false;
    }
    // The texts are plain pointers, so this hands over addresses and not characters. A caller that
    // keeps the record beyond the next message has to copy the texts itself.
    record = std::move(received);
    return true;
}

// A font that travels empty keeps the font the record has.
void readFont(WWWconnection& con, dbArray<signed char>& font) {
    // The bytes go into a local array first, so the font is untouched until their length is known:
    // 60 bytes replace it, 0 bytes leave it. It follows that no message can clear a stored font
    // through unpack().
    dbArray<signed char> received;
    if (con.readByteArray(received) && received.length() != 0) {
        font = std::move(received);
    }
}

// A picture that travels empty removes the record's picture.
void readPicture(WWWconnection& con, dbArray<signed char>& picture) {
    // An empty picture and a failed read must be told apart, so the length is looked at only after
    // a successful read: 0 bytes then clear the picture, while a failed read does not touch it.
    dbArray<signed char> received;
    if (con.readByteArray(received)) {
        if (received.length() != 0) {
            picture = std::move(received);
        } else {
            picture.clear();
        }
    }
}

}  // namespace

// Lists 40 fields, one more than pack() sends: the oid is stored but does not travel. The order
// here is not the wire order, so this list is no guide for changing pack() or unpack().
dbFieldDescriptor* BarcodeSetup::describe() {
    return dbFieldList(
        DECLARE_FIELD(BarcodeSetup, barcode), DECLARE_FIELD(BarcodeSetup, barcodeColor),
        DECLARE_FIELD(BarcodeSetup, barcodeFont), DECLARE_FIELD(BarcodeSetup, height),
        DECLARE_FIELD(BarcodeSetup, code), DECLARE_FIELD(BarcodeSetup, display),
        DECLARE_FIELD(BarcodeSetup, horizontal), DECLARE_FIELD(BarcodeSetup, vertical),
        DECLARE_FIELD(BarcodeSetup, string1H), DECLARE_FIELD(BarcodeSetup, string1V),
        DECLARE_FIELD(BarcodeSetup, string1Color), DECLARE_FIELD(BarcodeSetup, string1Font),
        DECLARE_FIELD(BarcodeSetup, string2H), DECLARE_FIELD(BarcodeSetup, string2V),
        DECLARE_FIELD(BarcodeSetup, string2Color), DECLARE_FIELD(BarcodeSetup, string2Font),
        DECLARE_FIELD(BarcodeSetup, string3H), DECLARE_FIELD(BarcodeSetup, string3V),
        DECLARE_FIELD(BarcodeSetup, string3Color), DECLARE_FIELD(BarcodeSetup, string3Font),
        DECLARE_FIELD(BarcodeSetup, pageSize), DECLARE_FIELD(BarcodeSetup, pageHeight),
        DECLARE_FIELD(BarcodeSetup, pageWidth), DECLARE_FIELD(BarcodeSetup, pageNo),
        DECLARE_FIELD(BarcodeSetup, top), DECLARE_FIELD(BarcodeSetup, left), DECLARE_FIELD(BarcodeSetup, right),
        DECLARE_FIELD(BarcodeSetup, bottom), DECLARE_FIELD(BarcodeSetup, cellHeight),
        DECLARE_FIELD(BarcodeSetup, cellWidth), DECLARE_FIELD(BarcodeSetup, col), DECLARE_FIELD(BarcodeSetup, row),
        DECLARE_FIELD(BarcodeSetup, printBarcode), DECLARE_FIELD(BarcodeSetup, printString),
        DECLARE_FIELD(BarcodeSetup, version), DECLARE_FIELD(BarcodeSetup, oid),
        DECLARE_FIELD(BarcodeSetup, printPrice), DECLARE_FIELD(BarcodeSetup, string1),
        DECLARE_FIELD(BarcodeSetup, string2), DECLARE_FIELD(BarcodeSetup, string3));
}
DECLARE_TABLE(BarcodeSetup, dbBothPrograms);

// Sends 39 values. The order is a contract with unpack(), and the append functions fix the width
// of each number, so changing an appendInt2 to an appendInt4 here alone would shift everything
// read after it.
void BarcodeSetup::pack(WWWconnection& con) const {
    con.appendString(barcode).appendString(string1).appendString(string2).appendString(string3);
    con.appendInt4(barcodeColor).appendByteArray(barcodeFont);
    con.appendInt2(height).appendInt1(code).appendBool(display);
    // string1H and string1V already belong to the first text line, whose colour and font follow in
    // the next statement. Each of the three lines goes out as H, V, colour, font, and unpack()
    // reads them in a loop, so the groups must keep the same shape.
    con.appendReal8(horizontal).appendReal8(vertical).appendReal8(string1H).appendReal8(string1V);
    con.appendInt4(string1Color).appendByteArray(string1Font);
    con.appendReal8(string2H).appendReal8(string2V).appendInt4(string2Color).appendByteArray(string2Font);
    con.appendReal8(string3H).appendReal8(string3V).appendInt4(string3Color).appendByteArray(string3Font);
    con.appendInt1(pageSize).appendReal8(pageHeight).appendReal8(pageWidth).appendInt2(pageNo);
    con.appendReal8(top).appendReal8(left).appendReal8(right).appendReal8(bottom);
    con.appendReal8(cellHeight).appendReal8(cellWidth).appendInt2(col).appendInt2(row);
    // printPrice travels with the other two flags, ahead of version, although the struct declares
    // it after the oid.
    con.appendBool(printBarcode).appendBool(printString).appendBool(printPrice).appendInt1(version);
}

bool BarcodeSetup::unpack(WWWconnection& con) {
    // The lambda captures the connection but not this, so a field named without "r." does not
    // compile. That keeps the reads from writing to the real record by mistake.
    return unpackWhole(*this, con, [&con](BarcodeSetup& r) {
        // Each read is a statement of its own, which fixes the order. As arguments of a single
        // function call the reads could run in any order and land in the wrong fields.
        r.barcode = con.readString();
        r.string1 = con.readString();
        r.string2 = con.readString();
        r.string3 = con.readString();
        r.barcodeColor = con.readInt4();
        readFont(con, r.barcodeFont);
        r.height = con.readInt2();
        r.code = con.readInt1();
        r.display = con.readBool();
        r.horizontal = con.readReal8();
        r.vertical = con.readReal8();
        // Each row binds references to one text line of the copy, so the loop below writes
        // straight into r. The const covers the rows only and does not stop writes through the
        // references. The rows stand in wire order.
        const struct {
            double& h;
            double& v;
            int32_t& color;
            dbArray<signed char>& font;
        } lines[] = {{r.string1H, r.string1V, r.string1Color, r.string1Font},
                     {r.string2H, r.string2V, r.string2Color, r.string2Font},
                     {r.string3H, r.string3V, r.string3Color, r.string3Font}};
        // Three turns of four reads take values 12 to 23 of the message; pageSize is the 24th. A
        // value added to just one text line would not fit this loop and would have to be read
        // outside it.
        for (const auto& line : lines) {
            line.h = con.readReal8();
            line.v = con.readReal8();
            line.color = con.readInt4();
            readFont(con, line.font);
        }
        r.pageSize = con.readInt1();
        r.pageHeight = con.readReal8();
        r.pageWidth = con.readReal8();
        r.pageNo = con.readInt2();
        r.top = con.readReal8();
        r.left = con.readReal8();
        r.right = con.readReal8();
        r.bottom = con.readReal8();
        r.cellHeight = con.readReal8();
        r.cellWidth = con.readReal8();
        r.col = con.readInt2();
        r.row = con.readInt2();
        r.printBarcode = con.readBool();
        r.printString = con.readBool();
        r.printPrice = con.readBool();
        r.version = con.readInt1();
    });
}

// Covers the same 52 fields that pack() sends, the oid included, but in another order: the remark
// fields, for example, come last here and in the middle of the message.
dbFieldDescriptor* ReceiptSetup::describe() {
    return dbFieldList(
        DECLARE_FIELD(ReceiptSetup, chinese), DECLARE_FIELD(ReceiptSetup, english),
        DECLARE_FIELD(ReceiptSetup, address), DECLARE_FIELD(ReceiptSetup, foot),
        DECLARE_FIELD(ReceiptSetup, pageWidth), DECLARE_FIELD(ReceiptSetup, pageHeight),
        DECLARE_FIELD(ReceiptSetup, chineseLeft), DECLARE_FIELD(ReceiptSetup, chineseTop),
        DECLARE_FIELD(ReceiptSetup, chineseColor), DECLARE_FIELD(ReceiptSetup, chineseFont),
        DECLARE_FIELD(ReceiptSetup, englishLeft), DECLARE_FIELD(ReceiptSetup, englishTop),
        DECLARE_FIELD(ReceiptSetup, englishColor), DECLARE_FIELD(ReceiptSetup, englishFont),
        DECLARE_FIELD(ReceiptSetup, addressLeft), DECLARE_FIELD(ReceiptSetup, addressTop),
        DECLARE_FIELD(ReceiptSetup, addressColor), DECLARE_FIELD(ReceiptSetup, addressFont),
        DECLARE_FIELD(ReceiptSetup, footLeft), DECLARE_FIELD(ReceiptSetup, footTop),
        DECLARE_FIELD(ReceiptSetup, footColor), DECLARE_FIELD(ReceiptSetup, footFont),
        DECLARE_FIELD(ReceiptSetup, titleLeft), DECLARE_FIELD(ReceiptSetup, titleTop),
        DECLARE_FIELD(ReceiptSetup, titleColor), DECLARE_FIELD(ReceiptSetup, titleFont),
        DECLARE_FIELD(ReceiptSetup, tableLeft), DECLARE_FIELD(ReceiptSetup, tableTop),
        DECLARE_FIELD(ReceiptSetup, tableColor), DECLARE_FIELD(ReceiptSetup, tableFont),
        DECLARE_FIELD(ReceiptSetup, row), DECLARE_FIELD(ReceiptSetup, tableHeight),
        DECLARE_FIELD(ReceiptSetup, image), DECLARE_FIELD(ReceiptSetup, imageLeft),
        DECLARE_FIELD(ReceiptSetup, imageTop), DECLARE_FIELD(ReceiptSetup, title),
        DECLARE_FIELD(ReceiptSetup, printMethod), DECLARE_FIELD(ReceiptSetup, printEmployee),
        DECLARE_FIELD(ReceiptSetup, col0), DECLARE_FIELD(ReceiptSetup, col1), DECLARE_FIELD(ReceiptSetup, col2),
        DECLARE_FIELD(ReceiptSetup, col3), DECLARE_FIELD(ReceiptSetup, col4), DECLARE_FIELD(ReceiptSetup, oid),
        DECLARE_FIELD(ReceiptSetup, version), DECLARE_FIELD(ReceiptSetup, name), DECLARE_FIELD(ReceiptSetup, id),
        DECLARE_FIELD(ReceiptSetup, background), DECLARE_FIELD(ReceiptSetup, remarkLeft),
        DECLARE_FIELD(ReceiptSetup, remarkTop), DECLARE_FIELD(ReceiptSetup, remarkColor),
        DECLARE_FIELD(ReceiptSetup, remarkFont));
}
DECLARE_TABLE(ReceiptSetup, dbBothPrograms);

// Sends all 52 fields in the order that unpack() expects. Page sizes go as Real4 here, since the
// fields are floats, while the label sheet sends its doubles as Real8.
void ReceiptSetup::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name).appendString(chinese).appendString(english);
    con.appendString(address).appendString(foot).appendString(title);
    con.appendReal4(pageHeight).appendReal4(pageWidth);
    con.appendInt2(chineseLeft).appendInt2(chineseTop).appendInt4(chineseColor).appendByteArray(chineseFont);
    con.appendInt2(englishLeft).appendInt2(englishTop).appendInt4(englishColor).appendByteArray(englishFont);
    con.appendInt2(addressLeft).appendInt2(addressTop).appendInt4(addressColor).appendByteArray(addressFont);
    con.appendInt2(footLeft).appendInt2(footTop).appendInt4(footColor).appendByteArray(footFont);
    // The remark block goes between foot and title. The seven blocks from chinese to table share
    // the shape left, top, colour, font, which lets unpack() read them in one loop.
    con.appendInt2(remarkLeft).appendInt2(remarkTop).appendInt4(remarkColor).appendByteArray(remarkFont);
    con.appendInt2(titleLeft).appendInt2(titleTop).appendInt4(titleColor).appendByteArray(titleFont);
    con.appendInt2(tableLeft).appendInt2(tableTop).appendInt4(tableColor).appendByteArray(tableFont);
    con.appendInt1(row).appendInt2(tableHeight);
    // The picture's position goes before its bytes, the reverse of the order in the struct. The
    // position is sent even when the picture is empty.
    con.appendInt2(imageLeft).appendInt2(imageTop).appendByteArray(image);
    con.appendBool(printMethod).appendBool(printEmployee).appendBool(background);
    con.appendInt2(col0).appendInt2(col1).appendInt2(col2).appendInt2(col3).appendInt2(col4);
    // Here the oid does travel, unlike that of BarcodeSetup, so unpacking replaces the receiver's
    // oid with the sender's.
    con.appendInt4(oid).appendInt1(version);
}

bool ReceiptSetup::unpack(WWWconnection& con) {
    return unpackWhole(*this, con, [&con](ReceiptSetup& r) {
        r.id = con.readString();
        r.name = con.readString();
        r.chinese = con.readString();
        r.english = con.readString();
        r.address = con.readString();
        r.foot = con.readString();
        r.title = con.readString();
        r.pageHeight = con.readReal4();
        r.pageWidth = con.readReal4();
        // References into the copy again, one row for each block. Swapping two rows would still
        // compile and read without a failure, but would give one block the place, colour and font
        // of another.
        const struct {
            int16_t& left;
            int16_t& top;
            int32_t& color;
            dbArray<signed char>& font;
        } blocks[] = {{r.chineseLeft, r.chineseTop, r.chineseColor, r.chineseFont},
                      {r.englishLeft, r.englishTop, r.englishColor, r.englishFont},
                      {r.addressLeft, r.addressTop, r.addressColor, r.addressFont},
                      {r.footLeft, r.footTop, r.footColor, r.footFont},
                      {r.remarkLeft, r.remarkTop, r.remarkColor, r.remarkFont},
                      {r.titleLeft, r.titleTop, r.titleColor, r.titleFont},
                      {r.tableLeft, r.tableTop, r.tableColor, r.tableFont}};
        // Seven turns of four reads take values 10 to 37, after the seven texts and two page
        // sizes. The fifth turn, for instance, fills the remark block from values 26 to 29.
        for (const auto& b : blocks) {
            b.left = con.readInt2();
            b.top = con.readInt2();
            b.color = con.readInt4();
            readFont(con, b.font);
        }
        r.row = con.readInt1();
        r.tableHeight = con.readInt2();
        r.imageLeft = con.readInt2();
        r.imageTop = con.readInt2();
        // This must stay readPicture(): with readFont() a sender could no longer remove the
        // picture, since an empty array would leave the old one in place.
        readPicture(con, r.image);
        r.printMethod = con.readBool();
        r.printEmployee = con.readBool();
        r.background = con.readBool();
        r.col0 = con.readInt2();
        r.col1 = con.readInt2();
        r.col2 = con.readInt2();
        r.col3 = con.readInt2();
        r.col4 = con.readInt2();
        r.oid = con.readInt4();
        r.version = con.readInt1();
    });
}

// This struct has no pack() or unpack(), so a new stored field needs only its declaration and an
// entry here. The image coordinates differ in width: imageLeft is 32 bits, the others 16.
dbFieldDescriptor* EnvelopeSetup::describe() {
    return dbFieldList(
        DECLARE_FIELD(EnvelopeSetup, pageWidth), DECLARE_FIELD(EnvelopeSetup, pageHeight),
        DECLARE_FIELD(EnvelopeSetup, title), DECLARE_FIELD(EnvelopeSetup, titleLeft),
        DECLARE_FIELD(EnvelopeSetup, titleTop), DECLARE_FIELD(EnvelopeSetup, titleColor),
        DECLARE_FIELD(EnvelopeSetup, titleFont), DECLARE_FIELD(EnvelopeSetup, companyNameLeft),
        DECLARE_FIELD(EnvelopeSetup, companyNameTop), DECLARE_FIELD(EnvelopeSetup, companyNameColor),
        DECLARE_FIELD(EnvelopeSetup, companyNameFont), DECLARE_FIELD(EnvelopeSetup, address1Left),
        DECLARE_FIELD(EnvelopeSetup, address1Top), DECLARE_FIELD(EnvelopeSetup, address1Color),
        DECLARE_FIELD(EnvelopeSetup, address1Font), DECLARE_FIELD(EnvelopeSetup, address2Left),
        DECLARE_FIELD(EnvelopeSetup, address2Top), DECLARE_FIELD(EnvelopeSetup, address3Left),
        DECLARE_FIELD(EnvelopeSetup, address3Top), DECLARE_FIELD(EnvelopeSetup, attentionLeft),
        DECLARE_FIELD(EnvelopeSetup, attentionTop), DECLARE_FIELD(EnvelopeSetup, attentionColor),
        DECLARE_FIELD(EnvelopeSetup, attentionFont), DECLARE_FIELD(EnvelopeSetup, imageLeft),
        DECLARE_FIELD(EnvelopeSetup, imageTop), DECLARE_FIELD(EnvelopeSetup, image2),
        DECLARE_FIELD(EnvelopeSetup, image2Left), DECLARE_FIELD(EnvelopeSetup, image2Top),
        DECLARE_FIELD(EnvelopeSetup, image1), DECLARE_FIELD(EnvelopeSetup, vertical),
        DECLARE_FIELD(EnvelopeSetup, name), DECLARE_FIELD(EnvelopeSetup, head), DECLARE_FIELD(EnvelopeSetup, tail),
        DECLARE_FIELD(EnvelopeSetup, address4Left), DECLARE_FIELD(EnvelopeSetup, address4Top),
        DECLARE_FIELD(EnvelopeSetup, id), DECLARE_FIELD(EnvelopeSetup, oid), DECLARE_FIELD(EnvelopeSetup, version));
}
DECLARE_TABLE(EnvelopeSetup, dbBothPrograms);
