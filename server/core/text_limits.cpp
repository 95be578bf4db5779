/*
 * Refuses a text longer than its field takes, by a constant list that names table, field and
 * longest length in bytes. For a whole record, requireTextsFit walks the columns of the table's
 * descriptor, reads the text pointer of each string column and hands it to requireTextFits, which
 * gets the limit from longestText and throws RefusedRequest when the text is longer. The first
 * text that is too long ends the walk. Nothing here changes the record or keeps state between
 * calls.
 */
#include "server/core/text_limits.h"

#include <cstring>

#include "engine/core/class.h"
#include "server/core/employee_rights.h"

namespace {

// The windows' one-line edits give the codes and the lines, their text boxes the memos.
const TextFieldLimit textFieldLimits[] = {
    {"AExpense", "description", lineTextLimit},
    {"AExpenseCategory", "name", lineTextLimit},
    {"AExpenseCategory", "id", codeTextLimit},
    {"AddressBlock", "name", lineTextLimit},
    {"AddressBlock", "id", codeTextLimit},
    {"AddressBuilding", "name", lineTextLimit},
    {"AddressBuilding", "id", codeTextLimit},
    {"AddressCourt", "name", lineTextLimit},
    {"AddressCourt", "id", codeTextLimit},
    {"AddressFloor", "name", lineTextLimit},
    {"AddressFloor", "id", codeTextLimit},
    {"AddressRoom", "name", lineTextLimit},
    {"AddressRoom", "id", codeTextLimit},
    {"BackupRecord", "path", lineTextLimit},
    {"BackupRecord", "path2", lineTextLimit},
    {"BarcodeSetup", "barcode", codeTextLimit},
    {"BarcodeSetup", "string1", lineTextLimit},
    {"BarcodeSetup", "string2", lineTextLimit},
    {"BarcodeSetup", "string3", lineTextLimit},
    {"Branch", "name", lineTextLimit},
    {"Branch", "id", codeTextLimit},
    {"Branch", "po", codeTextLimit},
    {"Branch", "so", codeTextLimit},
    {"Branch", "shift", codeTextLimit},
    {"Branch", "sr", codeTextLimit},
    {"Branch", "dry", codeTextLimit},
    {"BranchMovement", "key", codeTextLimit},  // the server's own: a key of 25 characters
    {"Cash", "description", lineTextLimit},
    {"Customer", "id", codeTextLimit},
    {"Customer", "name", lineTextLimit},
    {"Customer", "address1", lineTextLimit},
    {"Customer", "address2", lineTextLimit},
    {"Customer", "address3", lineTextLimit},
    {"Customer", "address4", lineTextLimit},
    {"Customer", "person", lineTextLimit},
    {"Customer", "telephone", codeTextLimit},
    {"Customer", "fax", codeTextLimit},
    {"Customer", "email", lineTextLimit},
    {"Customer", "remark", memoTextLimit},
    {"Customer", "cardNo", codeTextLimit},
    {"CustomerCategory", "name", lineTextLimit},
    {"CustomerCategory", "id", codeTextLimit},
    {"Discount", "name", lineTextLimit},
    {"EmpMsg", "message", memoTextLimit},
    {"Employee", "id", codeTextLimit},
    {"Employee", "name", lineTextLimit},
    {"Employee", "password", codeTextLimit},
    {"Employee", "remark", memoTextLimit},
    {"Employee", "email", lineTextLimit},
    {"Employee", "telephone", codeTextLimit},
    {"EnvelopeSetup", "title", lineTextLimit},
    {"EnvelopeSetup", "name", lineTextLimit},
    {"EnvelopeSetup", "head", memoTextLimit},
    {"EnvelopeSetup", "tail", memoTextLimit},
    {"EnvelopeSetup", "id", codeTextLimit},
    {"Expense", "description", lineTextLimit},
    {"ExpenseCategory", "name", lineTextLimit},
    {"ExpenseCategory", "id", codeTextLimit},
    {"Factory", "name", lineTextLimit},
    {"Factory", "id", codeTextLimit},
    {"FieldRecord", "formName", codeTextLimit},
    {"FieldRecord", "fieldName", codeTextLimit},
    {"FieldRecord", "value", memoTextLimit},
    {"FieldRecordCard", "formName", codeTextLimit},
    {"FieldRecordCard", "fieldName", codeTextLimit},
    {"FieldRecordCard", "value", memoTextLimit},
    {"LoginAddress", "id", codeTextLimit},
    {"LoginAddress", "address", codeTextLimit},
    {"LoginSession", "ip", codeTextLimit},
    {"PItem", "remark", lineTextLimit},
    {"PO", "remark", lineTextLimit},
    {"POSReceiptSetup", "chinese", lineTextLimit},
    {"POSReceiptSetup", "english", lineTextLimit},
    {"POSReceiptSetup", "foot", memoTextLimit},
    {"POSReceiptSetup", "title", lineTextLimit},
    {"PaymentMethod", "name", lineTextLimit},
    {"PaymentMethod", "id", codeTextLimit},
    {"Product", "barcode", codeTextLimit},
    {"Product", "id", codeTextLimit},
    {"Product", "name", lineTextLimit},
    {"Product", "description1", lineTextLimit},
    {"Product", "description2", memoTextLimit},
    {"ProductBrand", "name", lineTextLimit},
    {"ProductBrand", "id", codeTextLimit},
    {"ProductCategory", "name", lineTextLimit},
    {"ProductCategory", "id", codeTextLimit},
    {"ProductColor", "name", lineTextLimit},
    {"ProductColor", "id", codeTextLimit},
    {"ProductInstruction", "name", lineTextLimit},
    {"ProductInstruction", "id", codeTextLimit},
    {"ProductPart", "name", lineTextLimit},
    {"ProductPart", "id", codeTextLimit},
    {"ProductRemark", "name", lineTextLimit},
    {"ProductRemark", "id", codeTextLimit},
    {"ProductType", "name", lineTextLimit},
    {"Purchase", "remark", lineTextLimit},
    {"PurchaseItem", "remark", lineTextLimit},
    {"QuelmException", "errMsg", codeTextLimit},
    {"RO", "description", lineTextLimit},
    {"ROCategory", "name", lineTextLimit},
    {"ROCategory", "id", codeTextLimit},
    {"ReceiptSetting", "smsUrl", lineTextLimit},
    {"ReceiptSetting", "chineseHead", lineTextLimit},
    {"ReceiptSetting", "chineseTail", lineTextLimit},
    {"ReceiptSetting", "englishHead", lineTextLimit},
    {"ReceiptSetting", "englishTail", lineTextLimit},
    {"ReceiptSetting", "chineseMid", lineTextLimit},
    {"ReceiptSetting", "smsID", codeTextLimit},
    {"ReceiptSetting", "smsPassword", codeTextLimit},
    {"ReceiptSetup", "chinese", lineTextLimit},
    {"ReceiptSetup", "english", lineTextLimit},
    {"ReceiptSetup", "address", memoTextLimit},
    {"ReceiptSetup", "foot", memoTextLimit},
    {"ReceiptSetup", "title", lineTextLimit},
    {"ReceiptSetup", "name", lineTextLimit},
    {"ReceiptSetup", "id", codeTextLimit},
    {"SItem", "productColor", lineTextLimit},
    {"SItem", "productBrand", lineTextLimit},
    {"SItem", "productInstruction", lineTextLimit},
    {"SItem", "productPart", lineTextLimit},
    {"SItem", "remark", lineTextLimit},
    {"SItem", "barcode", codeTextLimit},
    {"SO", "remark", lineTextLimit},
    {"SOCategory", "name", lineTextLimit},
    {"SOCategory", "id", codeTextLimit},
    {"SOStatus", "name", lineTextLimit},
    {"SOStatus", "id", codeTextLimit},
    {"SR", "remark", lineTextLimit},
    {"SmsMsg", "msg", memoTextLimit},
    {"SmsMsg", "tel", codeTextLimit},
    {"Stock", "remark", lineTextLimit},
    {"Supplier", "id", codeTextLimit},
    {"Supplier", "name", lineTextLimit},
    {"Supplier", "address1", lineTextLimit},
    {"Supplier", "address2", lineTextLimit},
    {"Supplier", "address3", lineTextLimit},
    {"Supplier", "address4", lineTextLimit},
    {"Supplier", "person", lineTextLimit},
    {"Supplier", "telephone", codeTextLimit},
    {"Supplier", "fax", codeTextLimit},
    {"Supplier", "email", lineTextLimit},
    {"Supplier", "remark", memoTextLimit},
    {"Surname", "name", lineTextLimit},
    {"Surname", "id", codeTextLimit},
    {"TakeTime", "name", lineTextLimit},
    {"TakeTime", "id", codeTextLimit},
};

}  // namespace

// The header's extern declaration gives this constant external linkage; without it a const pointer
// at namespace scope would be seen in this file alone.
const char* const refusedTextText = "資料太長.";

// The array lies in the unnamed namespace, so other files reach its rows through this pointer and
// textFieldLimitsEnd. It stays valid for the whole run.
const TextFieldLimit* textFieldLimitsBegin() { return textFieldLimits; }

// One past the last row, so it may be compared with but not read. The count comes from the array's
// own size, so a row added to the list needs no change here.
const TextFieldLimit* textFieldLimitsEnd() { return textFieldLimits + sizeof textFieldLimits / sizeof *textFieldLimits; }

// Walks the list from the top and returns at the first match, so a second row for the same field
// would have no effect. The names are compared exactly, case included, and neither may be null.
// For example, "remark" of "Customer" gives 65535 and "remark" of "SO" gives 1024.
size_t longestText(const char* table, const char* field) {
    for (const TextFieldLimit* row = textFieldLimitsBegin(); row != textFieldLimitsEnd(); row++) {
        // Both names have to match, since field names such as "id", "name" and "remark" recur
        // under many tables, with different limits for "remark".
        if (strcmp(row->table, table) == 0 && strcmp(row->field, field) == 0) {
            return row->longest;
        }
    }
    // A field without a row is still bounded, at 1024 bytes. A new memo field therefore needs its
    // row, or its texts above that length are refused.
    return lineTextLimit;
}

// A null text passes, as does one exactly as long as the limit: a code of 64 bytes is taken, one
// of 65 throws.
void requireTextFits(const char* table, const char* field, const char* text) {
    // The count stops at 65536, one above the largest limit, so a huge text is not read to its
    // end: one of 70,000 bytes counts as 65536 and still exceeds 65535. This holds only while no
    // row has a limit above memoTextLimit; such a row would never refuse anything. The null test
    // comes first because strnlen may not be given null.
    if (text != nullptr && strnlen(text, memoTextLimit + 1) > longestText(table, field)) {
        throw RefusedRequest(refusedTextText);
    }
}

// The record must be laid out as the descriptor says, because its fields are found by offset alone
// and the void pointer lets the compiler check nothing. The template in the header pairs the two
// by taking the descriptor from the record's own type.
void requireTextsFit(const dbTableDescriptor& table, const void* record) {
    for (const dbFieldDescriptor* field = table.columnList; field != nullptr; field = field->nextInTable) {
        // Only a column of this type is read as a text pointer; the bytes of a number or a
        // reference taken for an address would send strnlen to arbitrary memory.
        if (field->memberType == dbTypeString) {
            const char* text;
            // Copies the pointer held in the record, not the text behind it. The offset counts
            // bytes, hence the cast to char before the addition, and memcpy reads the pointer
            // without assuming a type for that place in the record.
            memcpy(&text, static_cast<const char*>(record) + field->memberOffset, sizeof text);
            // The descriptor's names must be spelled as in the list above, or the field silently
            // falls back to lineTextLimit.
            requireTextFits(table.name, field->name, text);
        }
    }
}
