/*
 * Describes the four print layout tables to the database. Each describe() lists a record's
 * members, and the DECLARE_TABLE after it stores that function with the record's name and size in
 * a static declaration. Registration later passes them on to the table's descriptor, so nothing
 * here has to be called by hand. The two designer tables share one template, because their rows
 * have the same members.
 */
#include "tables/local_layout.h"

// DECLARE_FIELD makes the member's spelling the field's name and takes its offset and size from
// the class, so renaming a member renames the field in the table. The order follows the struct:
// pageWidth, a 4-byte float, is at offset 0, chineseLeft at 4, chineseTop at 6 and chineseColor at
// 8.
dbFieldDescriptor* TagReceiptSetup::describe() {
    // The first field given is the head that is returned; the others are linked to it in turn. The
    // member's type alone picks the describer: an int16_t position goes to describeInt2Field, an
    // int32_t colour to describeInt4Field, a font array to describeByteArrayField. None of these
    // fields is indexed, as DECLARE_FIELD passes 0 for the index kinds.
    return dbFieldList(
        DECLARE_FIELD(TagReceiptSetup, pageWidth), DECLARE_FIELD(TagReceiptSetup, chineseLeft),
        DECLARE_FIELD(TagReceiptSetup, chineseTop), DECLARE_FIELD(TagReceiptSetup, chineseColor),
        DECLARE_FIELD(TagReceiptSetup, chineseFont), DECLARE_FIELD(TagReceiptSetup, englishLeft),
        DECLARE_FIELD(TagReceiptSetup, englishTop), DECLARE_FIELD(TagReceiptSetup, englishColor),
        DECLARE_FIELD(TagReceiptSetup, englishFont), DECLARE_FIELD(TagReceiptSetup, titleLeft),
        DECLARE_FIELD(TagReceiptSetup, titleTop), DECLARE_FIELD(TagReceiptSetup, titleColor),
        DECLARE_FIELD(TagReceiptSetup, titleFont), DECLARE_FIELD(TagReceiptSetup, printer),
        DECLARE_FIELD(TagReceiptSetup, imageTop), DECLARE_FIELD(TagReceiptSetup, imageLeft),
        DECLARE_FIELD(TagReceiptSetup, pageHeight), DECLARE_FIELD(TagReceiptSetup, barcodeHeight),
        DECLARE_FIELD(TagReceiptSetup, landscape), DECLARE_FIELD(TagReceiptSetup, quantityLeft),
        DECLARE_FIELD(TagReceiptSetup, quantityTop), DECLARE_FIELD(TagReceiptSetup, quantityColor),
        DECLARE_FIELD(TagReceiptSetup, quantityFont), DECLARE_FIELD(TagReceiptSetup, code),
        DECLARE_FIELD(TagReceiptSetup, chineseLeft2), DECLARE_FIELD(TagReceiptSetup, chineseTop2),
        DECLARE_FIELD(TagReceiptSetup, englishLeft2), DECLARE_FIELD(TagReceiptSetup, englishTop2),
        DECLARE_FIELD(TagReceiptSetup, titleLeft2), DECLARE_FIELD(TagReceiptSetup, titleTop2),
        DECLARE_FIELD(TagReceiptSetup, quantityLeft2), DECLARE_FIELD(TagReceiptSetup, quantityTop2),
        DECLARE_FIELD(TagReceiptSetup, brandLeft), DECLARE_FIELD(TagReceiptSetup, brandTop),
        DECLARE_FIELD(TagReceiptSetup, brandLeft2), DECLARE_FIELD(TagReceiptSetup, brandTop2),
        DECLARE_FIELD(TagReceiptSetup, brandColor), DECLARE_FIELD(TagReceiptSetup, brandFont),
        DECLARE_FIELD(TagReceiptSetup, colorLeft), DECLARE_FIELD(TagReceiptSetup, colorTop),
        DECLARE_FIELD(TagReceiptSetup, colorLeft2), DECLARE_FIELD(TagReceiptSetup, colorTop2),
        DECLARE_FIELD(TagReceiptSetup, colorColor), DECLARE_FIELD(TagReceiptSetup, colorFont),
        DECLARE_FIELD(TagReceiptSetup, nameLeft), DECLARE_FIELD(TagReceiptSetup, nameTop),
        DECLARE_FIELD(TagReceiptSetup, nameLeft2), DECLARE_FIELD(TagReceiptSetup, nameTop2),
        DECLARE_FIELD(TagReceiptSetup, nameColor), DECLARE_FIELD(TagReceiptSetup, nameFont),
        DECLARE_FIELD(TagReceiptSetup, autoPrint), DECLARE_FIELD(TagReceiptSetup, useFastReport),
        DECLARE_FIELD(TagReceiptSetup, useMatch));
}
// This also binds TagReceiptSetup::dbDescriptor to its fixed storage. The reference exists from
// the start, but no descriptor is built behind it until the table is registered.
DECLARE_TABLE(TagReceiptSetup, dbBothPrograms);

dbFieldDescriptor* POSReceiptSetup::describe() {
    // A new member needs an entry here as well: sizeof counts it in the record size at once, but
    // without an entry it gets no field descriptor.
    return dbFieldList(
        DECLARE_FIELD(POSReceiptSetup, chinese), DECLARE_FIELD(POSReceiptSetup, english),
        DECLARE_FIELD(POSReceiptSetup, foot), DECLARE_FIELD(POSReceiptSetup, pageWidth),
        DECLARE_FIELD(POSReceiptSetup, chineseLeft), DECLARE_FIELD(POSReceiptSetup, chineseTop),
        DECLARE_FIELD(POSReceiptSetup, chineseColor), DECLARE_FIELD(POSReceiptSetup, chineseFont),
        DECLARE_FIELD(POSReceiptSetup, englishLeft), DECLARE_FIELD(POSReceiptSetup, englishTop),
        DECLARE_FIELD(POSReceiptSetup, englishColor), DECLARE_FIELD(POSReceiptSetup, englishFont),
        DECLARE_FIELD(POSReceiptSetup, footColor), DECLARE_FIELD(POSReceiptSetup, footFont),
        DECLARE_FIELD(POSReceiptSetup, tableColor), DECLARE_FIELD(POSReceiptSetup, tableFont),
        DECLARE_FIELD(POSReceiptSetup, idWidth), DECLARE_FIELD(POSReceiptSetup, productWidth),
        DECLARE_FIELD(POSReceiptSetup, quantityWidth), DECLARE_FIELD(POSReceiptSetup, priceWidth),
        DECLARE_FIELD(POSReceiptSetup, tableLeft), DECLARE_FIELD(POSReceiptSetup, tableTop),
        DECLARE_FIELD(POSReceiptSetup, title), DECLARE_FIELD(POSReceiptSetup, titleLeft),
        DECLARE_FIELD(POSReceiptSetup, titleTop), DECLARE_FIELD(POSReceiptSetup, titleColor),
        DECLARE_FIELD(POSReceiptSetup, titleFont), DECLARE_FIELD(POSReceiptSetup, tableHeight),
        DECLARE_FIELD(POSReceiptSetup, footLeft), DECLARE_FIELD(POSReceiptSetup, charCount),
        DECLARE_FIELD(POSReceiptSetup, printer), DECLARE_FIELD(POSReceiptSetup, printLine),
        DECLARE_FIELD(POSReceiptSetup, unitPriceWidth), DECLARE_FIELD(POSReceiptSetup, imageTop),
        DECLARE_FIELD(POSReceiptSetup, imageLeft), DECLARE_FIELD(POSReceiptSetup, image),
        DECLARE_FIELD(POSReceiptSetup, printRemark), DECLARE_FIELD(POSReceiptSetup, printCount),
        DECLARE_FIELD(POSReceiptSetup, used));
}
DECLARE_TABLE(POSReceiptSetup, dbBothPrograms);

namespace {

// The designer rows of both forms list the same fields.
template <class T>
dbFieldDescriptor* describeFieldRows() {
    // T supplies the offsets and types, so each record class gets descriptors of its own, made
    // anew on each call. A member named here must exist in both classes, or one of the two
    // instantiations does not compile.
    return dbFieldList(DECLARE_FIELD(T, formName), DECLARE_FIELD(T, fieldName), DECLARE_FIELD(T, Top),
                       DECLARE_FIELD(T, Left), DECLARE_FIELD(T, Width), DECLARE_FIELD(T, Height),
                       DECLARE_FIELD(T, Font), DECLARE_FIELD(T, FontColor), DECLARE_FIELD(T, Color),
                       DECLARE_FIELD(T, value), DECLARE_FIELD(T, Visible));
}

}  // namespace

dbFieldDescriptor* FieldRecord::describe() { return describeFieldRows<FieldRecord>(); }
DECLARE_TABLE(FieldRecord, dbBothPrograms);

dbFieldDescriptor* FieldRecordCard::describe() { return describeFieldRows<FieldRecordCard>(); }
// The table is named after its class, so it differs from FieldRecord and passes the check for
// duplicate names; the shorter name sorts first.
DECLARE_TABLE(FieldRecordCard, dbBothPrograms);
