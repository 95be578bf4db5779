// The longest text, in Big5 bytes, that each text field of the server's tables takes, whatever a request
// sends: what the counter program's window that edits the field holds. A longer text is refused with -2
// and refusedTextText, and nothing of the request is kept.
#pragma once

#include <cstddef>

class dbTableDescriptor;

// Codes, numbers, barcodes, telephone numbers, login ids and passwords: one short line.
constexpr size_t codeTextLimit = 64;
// Names, address lines, descriptions and the remarks of documents and their lines: one line.
constexpr size_t lineTextLimit = 1024;
// The remarks and messages of the windows' text boxes, as the customer and supplier windows bound them:
// below 65,536 bytes.
constexpr size_t memoTextLimit = 65535;

struct TextFieldLimit {
    const char* table;
    const char* field;
    size_t longest;
};

// Every text field of the server's tables, in one table.
const TextFieldLimit* textFieldLimitsBegin();
const TextFieldLimit* textFieldLimitsEnd();
// The longest text of the field; lineTextLimit for a field that the table does not name.
size_t longestText(const char* table, const char* field);

extern const char* const refusedTextText;

// Refuses (RefusedRequest) a text longer than the field takes.
void requireTextFits(const char* table, const char* field, const char* text);
// The same for every text field of a record of the table.
void requireTextsFit(const dbTableDescriptor& table, const void* record);
template <class T>
void requireTextsFit(const T& record) {
    requireTextsFit(T::dbDescriptor, &record);
}
