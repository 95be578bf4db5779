// The query evaluator: computes a compiled expression tree for one stored record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
        uint32_t room;  // bytes from the first element to the end of its record
    } array;
    const char* raw;  // raw binary bytes
    struct {
        const char* at;  // a record or array element, consumed by the load above it
        uint32_t room;   // bytes from there to the end of its record
    } place;
};

// The results of a scan's tests of texts that read nothing but a record reached through a reference (the
// name of the product of every order line): each is made once a record, then taken from here while no
// other record's result has taken its place. A test whose recent makings took few steps each is made every
// time instead, its result being no dearer than looking it up, until a making takes many. What a scan sees
// does not change while it lasts; its results go with it.
class dbRememberedResults {
  public:
    // True while the test's recent makings took many steps.
    bool worthRemembering(const dbExprNode* test) const {
        const Cost* cost = costOf(test);
        return cost == nullptr || cost->recentSteps >= cheapSteps;
    }
    // The test was made, taking the steps.
    void noteMaking(const dbExprNode* test, int64_t steps);
    // The result of the test for the referenced record; null when not remembered.
    const bool* find(const dbExprNode* test, oid_t oid) const {
        if (entries == nullptr) {
            return nullptr;
        }
        const Entry& entry = entries[placeOf(test, oid)];
        return entry.test == test && entry.oid == oid ? &entry.result : nullptr;
    }
    void remember(const dbExprNode* test, oid_t oid, bool result) {
        if (entries == nullptr) {
            entries = std::make_unique<Entry[]>(size);
        }
        entries[placeOf(test, oid)] = Entry{test, oid, result};
    }

  private:
    static constexpr size_t size = 4096;
    static constexpr int64_t cheapSteps = 256;
    static constexpr size_t costedTests = 8;
    struct Entry {
        const dbExprNode* test = nullptr;
        oid_t oid = 0;
        bool result = false;
    };
    struct Cost {
        const dbExprNode* test = nullptr;
        int64_t recentSteps = 0;  // of the makings, the later weighing more
    };
    static size_t placeOf(const dbExprNode* test, oid_t oid) {
        return (size_t(oid) * 0x9E3779B1u + (reinterpret_cast<uintptr_t>(test) >> 4)) % size;
    }
    const Cost* costOf(const dbExprNode* test) const {
        for (const Cost& cost : costs) {
            if (cost.test == test) {
                return &cost;
            }
        }
        return nullptr;
    }
    std::unique_ptr<Entry[]> entries;  // made at the first result
    Cost costs[costedTests];           // of the first tests made; the others are always remembered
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
