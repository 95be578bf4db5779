// The query evaluator: computes a compiled expression tree for one stored record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/core/file.h"
#include "engine/query/internal/compiler.h"

class dbDatabase;

// The bytes of the character that starts at `s` (not at its NUL): 2 for a Big5 lead byte (0x81 to
// 0xFE) followed by a trail byte (0x40 to 0x7E or 0xA1 to 0xFE), else 1. Text searches step over
// characters, never into one.
inline size_t dbCharLength(const char* s) {
    unsigned char lead = static_cast<unsigned char>(s[0]);
    unsigned char trail = static_cast<unsigned char>(s[1]);
    bool big5 = lead >= 0x81 && lead <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
    return big5 ? 2 : 1;
}

// The value of one evaluation step, by the node's value type.
union dbExprValue {
    int64_t ivalue;  // integer, and free variable
    int32_t bvalue;  // boolean: 0 or 1 as computed, or the stored byte
    double fvalue;
    oid_t oid;       // reference, 0 = null
    struct {
        const char* chars;
        uint32_t size;  // NUL included
    } str;
    struct {
        const char* elements;
        uint32_t count;
    } array;
    const char* raw;      // raw binary bytes
    const char* address;  // a record or array element, consumed by the load above it
};

// The results of a scan's tests of texts that read nothing but a record reached through a reference (the
// name of the product of every order line): each is made once a record, then taken from here. What a scan
// sees does not change while it lasts; its results go with it.
class dbRememberedResults {
  public:
    // The result of the test for the referenced record; null when not remembered.
    const bool* find(const dbExprNode* test, oid_t oid) const {
        auto found = results.find(Key{test, oid});
        return found != results.end() ? &found->second : nullptr;
    }
    // Remembers the result, while fewer than maxResults are.
    void remember(const dbExprNode* test, oid_t oid, bool result) {
        if (results.size() < maxResults) {
            results.emplace(Key{test, oid}, result);
        }
    }

  private:
    static constexpr size_t maxResults = size_t(1) << 16;
    struct Key {
        const dbExprNode* test;
        oid_t oid;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return std::hash<const void*>()(key.test) * 31 + key.oid; }
    };
    std::unordered_map<Key, bool, KeyHash> results;
};

// Context of one evaluation, made by the caller on its stack. Strings made while evaluating live in
// its scratch area (or heap blocks chained to it) until it is destroyed.
class dbInheritedAttribute {
  public:
    enum {
        scratchSize = 8192,
        existsLevels = 4
    };

    const char* record = nullptr;         // the record being tested
    oid_t oid = 0;                        // its identifier: the value of CURRENT
    const dbTable* table = nullptr;       // the queried table's record: FIRST and LAST
    dbDatabase* db = nullptr;
    const char* paramBase = nullptr;      // added to every bound parameter address
    dbRememberedResults* results = nullptr;  // of the scan, when it remembers its tests

    dbInheritedAttribute() = default;
    ~dbInheritedAttribute() { releaseOverflow(); }
    dbInheritedAttribute(const dbInheritedAttribute&) = delete;
    dbInheritedAttribute& operator=(const dbInheritedAttribute&) = delete;

    char* allocateScratch(size_t size);
    const char* copyToScratch(const char* text);
    void releaseOverflow();

  private:
    friend class dbEvaluator;

    struct OverflowBlock {
        OverflowBlock* next;
    };
    struct ExistsSlot {
        int32_t index;  // the level's free variable
        bool used;      // the variable was read in the present iteration
    };

    OverflowBlock* overflow = nullptr;
    size_t scratchUsed = 0;
    int escapeLevel = -1;  // an EXISTS level being left because its index ran out of range
    ExistsSlot exists[existsLevels];
    alignas(8) char scratch[scratchSize];
};

// Computes the node's value into the holder. Run-time errors go to the database's handler, which
// throws dbException.
void evaluateExpression(const dbExprNode* node, dbInheritedAttribute& context, dbExprValue& value);

// True when the stored record `oid` satisfies the condition; the empty condition is always true.
// `tableRecord` is the queried table's record, `paramBase` the cursor's parameter base; `results`, when
// given, those of the scan that the evaluation is one of.
bool dbEvaluateCondition(dbDatabase* db, const dbExprNode* condition, oid_t oid, const dbTable* tableRecord,
                         const void* paramBase, dbRememberedResults* results = nullptr);
