/*
 * Answers when a product last moved at a branch from a table of sorted text keys instead of
 * searching the documents. Each entry ties a key of branch, product, kind and date to the oid of
 * its document. The table is filled as a whole from the stored orders, goods-in notes and
 * transfers, and an entry of oid 0 marks it as filled. After that, followBranchMovements brings
 * one document's entries up to date; while the mark is missing it does nothing, since the next
 * filling reads that document anyway.
 */
#include "server/core/branch_movements.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/query/stored_cursor.h"
#include "engine/query/typed_cursor.h"
#include "engine/query/work_budget.h"
#include "server/core/kept_table.h"

// The index on `key` serves the ordered range search of newestOf.
dbFieldDescriptor* BranchMovement::describe() {
    return dbFieldList(DECLARE_INDEXED_FIELD(BranchMovement, key, dbIndexed),
                       DECLARE_INDEXED_FIELD(BranchMovement, of, dbIndexed));
}
DECLARE_TABLE(BranchMovement, dbServerProgram);

namespace {

const char sale = 'S';
const char otherMovement = 'M';

// The key's date: the stamp's sign bit and its other bits turned over, so that the keys of one branch,
// product and kind run from the newest date to the oldest, earlier than 1970 included.
std::string keyOf(uint32_t branch, uint32_t product, char kind, int32_t stamp) {
    // Fixed-width hexadecimal makes text order equal number order. Stamp 1 gives 7FFFFFFE, stamp 0
    // gives 7FFFFFFF and stamp -1 gives 80000000, so later dates sort first. The key takes 25
    // characters and the closing null.
    char key[32];
    snprintf(key, sizeof key, "%08X%08X%c%08X", branch, product, kind, uint32_t(stamp) ^ 0x7FFFFFFFu);
    return key;
}

// Where the date starts in a key: 8 digits of branch, 8 of product and 1 character of kind. It
// must change together with the format in keyOf.
const size_t dateAt = 17;

// The same exclusive-or undoes itself: 7FFFFFFE becomes 1 again.
int32_t stampOf(const char* key) { return int32_t(uint32_t(strtoul(key + dateAt, nullptr, 16)) ^ 0x7FFFFFFFu); }

// The keys of the stored document: one for each branch it names in `branches` and each product of its
// stored lines, cancelled or not.
template <class Document, class Line>
std::vector<std::string> keysOf(const char* stored, dbArray<dbReference<Line> > Document::*linesOf,
                                std::initializer_list<dbReference<Branch> Document::*> branchesOf, char kind) {
    const dbStoredField<Document, dbDateTime> dateOf(&Document::transDate);
    const dbStoredField<Document, dbArray<dbReference<Line> > > itemsOf(linesOf);
    const dbStoredField<Line, dbReference<Product> > productOf(&Line::product);
    const int32_t stamp = dateOf.of(stored).getStamp();
    std::vector<uint32_t> branches;
    for (dbReference<Branch> Document::*branchOf : branchesOf) {
        const uint32_t branch = dbStoredField<Document, dbReference<Branch> >(branchOf).of(stored).getOid();
        // A transfer naming one branch on both sides gives that branch a single key.
        if (std::find(branches.begin(), branches.end(), branch) == branches.end()) {
            branches.push_back(branch);
        }
    }
    const dbArray<dbReference<Line> > items = itemsOf.of(stored);
    dbStoredCursor<Line> lines;
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < items.length(); i++) {
        // A line that can no longer be read adds no key.
        if (const char* line = lines.at(*items.at(i))) {
            for (uint32_t branch : branches) {
                std::string key = keyOf(branch, productOf.of(line).getOid(), kind, stamp);
                // Two lines of the same product in one document share a key, as the date is the
                // document's.
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    keys.push_back(std::move(key));
                }
            }
        }
    }
    return keys;
}

std::vector<std::string> keysOfOrder(const char* stored) { return keysOf(stored, &SO::items, {&SO::branch}, sale); }

std::vector<std::string> keysOfGoodsIn(const char* stored) {
    return keysOf(stored, &PO::pItems, {&PO::branch}, otherMovement);
}

std::vector<std::string> keysOfTransfer(const char* stored) {
    return keysOf(stored, &Shift::items, {&Shift::from, &Shift::to}, otherMovement);
}

bool isFilled() {
    dbCursor<BranchMovement> entries;
    return keptEntryOf(entries, 0) != nullptr;
}

template <class Document>
void fillFrom(std::vector<std::string> (*keysOfDocument)(const char*)) {
    dbStoredCursor<Document> documents;
    if (documents.selectAll(dbCursorViewOnly) > 0) {
        for (const char* document = documents.get(); document != nullptr; document = documents.next()) {
            // The stored document and lines are read before anything is inserted, which may move them.
            const int32_t oid = int32_t(documents.currentReference().getOid());
            for (const std::string& key : keysOfDocument(document)) {
                insert(BranchMovement{key.c_str(), oid});
            }
        }
    }
}

void fill() {
    const dbUnboundedWork upkeep;
    // Emptied first, so that entries left from before are not doubled.
    emptyKeptTable<BranchMovement>();
    fillFrom<SO>(keysOfOrder);
    fillFrom<PO>(keysOfGoodsIn);
    fillFrom<Shift>(keysOfTransfer);
    // The mark that isFilled looks for goes in last, after the entries of every document.
    insert(BranchMovement{"", 0});
}

// Call it once the document and its lines are stored: the keys are derived from the stored record,
// not from the caller's copy.
template <class Document>
void follow(dbReference<Document> document, std::vector<std::string> (*keysOfDocument)(const char*)) {
    // Oid 0 belongs to the mark, so a null reference must not be followed as if it were a
    // document.
    if (document.getOid() == 0 || !isFilled()) {
        return;
    }
    dbStoredCursor<Document> documents;
    const char* stored = documents.at(document);
    // A document that is no longer stored has no keys, which leaves none of its entries wanted.
    const std::vector<std::string> keys = stored != nullptr ? keysOfDocument(stored) : std::vector<std::string>();
    const int32_t oid = int32_t(document.getOid());
    followKeptEntries<BranchMovement>(
        oid, keys, [](const BranchMovement& entry) { return std::string(entry.key); },
        [oid](const std::string& key) { return BranchMovement{key.c_str(), oid}; });
}

// The stamp of the newest entry of the branch, product and kind; 0 when there is none or it lies before 1970.
int32_t newestOf(uint32_t branch, uint32_t product, char kind) {
    // The names follow the dates, not the text: INT32_MAX ends the key in 00000000 and INT32_MIN
    // in FFFFFFFF, so the newest date is the lower bound of the range.
    const std::string newest = keyOf(branch, product, kind, INT32_MAX);
    const std::string oldest = keyOf(branch, product, kind, INT32_MIN);
    dbQuery inRange;
    inRange.assign("key between")
        .append(dbQueryElement::stringParameter, newest.c_str())
        .append(dbQueryElement::textElement, "and")
        .append(dbQueryElement::stringParameter, oldest.c_str())
        .append(dbQueryElement::textElement, "order by key");
    dbStoredCursor<BranchMovement> entries;
    // In key order the first entry is the newest, so one is enough.
    entries.limit = 1;
    const dbStoredField<BranchMovement, const char*> keyOfEntry(&BranchMovement::key);
    return entries.select(inRange) > 0 ? std::max(stampOf(keyOfEntry.of(entries.get())), 0) : 0;
}

}  // namespace

void followBranchMovements(dbReference<SO> order) { follow(order, keysOfOrder); }

void followBranchMovements(dbReference<PO> goodsIn) { follow(goodsIn, keysOfGoodsIn); }

void followBranchMovements(dbReference<Shift> transfer) { follow(transfer, keysOfTransfer); }

// True only when this call did the filling, which tells the caller that the table was just
// written.
bool keepBranchMovementsFilled() {
    if (isFilled()) {
        return false;
    }
    fill();
    return true;
}

// May write, as it fills the table when needed. With a last sale at stamp 100 and a goods-in at
// 250, it returns 250 for any movement and 100 for sales alone.
int32_t lastMovementAt(int32_t branch, int32_t product, bool anyMovement) {
    keepBranchMovementsFilled();
    const int32_t sold = newestOf(uint32_t(branch), uint32_t(product), sale);
    return anyMovement ? std::max(sold, newestOf(uint32_t(branch), uint32_t(product), otherMovement)) : sold;
}

// The mark goes with the entries, so the next lastMovementAt fills the table anew.
void forgetBranchMovements() { emptyKeptTable<BranchMovement>(); }
