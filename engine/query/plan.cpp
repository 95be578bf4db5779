// The execution plan of a select: which index, walk or scan finds the records.
#include "engine/query/internal/plan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/class.h"
#include "engine/core/quelm_database.h"
#include "engine/core/record_bounds.h"
#include "engine/index/internal/hashtab.h"
#include "engine/index/internal/ttree.h"
#include "engine/query/cursor.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/evaluator.h"
#include "engine/query/internal/remembered_orders.h"
#include "engine/query/query.h"
#include "engine/query/work_budget.h"

static thread_local dbPlanTrace planTrace;

const dbPlanTrace& dbLastPlanTrace() { return planTrace; }

void dbResetPlanTrace() { planTrace = dbPlanTrace{}; }

const char* findFirstWildcard(const char* pattern, const char* escape) {
    char esc = escape != nullptr ? escape[0] : '\0';
    for (const char* p = pattern; *p != '\0'; p += dbCharLength(p)) {
        if (dbCharLength(p) == 1 && (*p == '%' || *p == '_' || (escape != nullptr && *p == esc))) {
            return p;
        }
    }
    return nullptr;
}

namespace {

// A constant or parameter operand in the key form of a field: the value in the field's type, or, for
// texts and raw bytes, their address.
struct dbKey {
    union {
        int8_t i1;
        int16_t i2;
        int32_t i4;
        int64_t i8;
        float f4;
        double f8;
        oid_t ref;
    } value;
    const void* key;
};

bool hasIndex(const dbFieldDescriptor* fd) { return fd->hashTable != 0 || fd->tTree != 0; }

bool hasTwoOperands(int cop) {
    return (cop >= dbvmInArrayBool && cop <= dbvmInString) || cop == dbvmGetAt || cop == dbvmCharAt ||
           cop == dbvmOrBool || cop == dbvmAndBool || (cop >= dbvmAddInt && cop <= dbvmOrInt) ||
           (cop >= dbvmPowerInt && cop <= dbvmBetweenInt) || (cop >= dbvmAddReal && cop <= dbvmDivReal) ||
           (cop >= dbvmPowerReal && cop <= dbvmLikeEscapeString) || cop == dbvmStringConcat || cop == dbvmList;
}

int operandCount(int cop) {
    switch (cop) {
      case dbvmBetweenInt:
      case dbvmBetweenBinary:
      case dbvmBetweenReal:
      case dbvmBetweenString:
      case dbvmLikeEscapeString:
        return 3;
      default:
        return 2;
    }
}

const void* parameterAddress(const dbExprNode* node, const char* paramBase) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(node->var) +
                                         reinterpret_cast<uintptr_t>(paramBase));
}

template <class T>
T readAt(const void* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

// An integer operand that needs no record: a constant or a bound parameter.
bool integerOperand(const dbExprNode* node, const char* paramBase, int64_t& value) {
    switch (node->cop) {
      case dbvmLoadVarInt1:
        value = readAt<int8_t>(parameterAddress(node, paramBase));
        return true;
      case dbvmLoadVarInt2:
        value = readAt<int16_t>(parameterAddress(node, paramBase));
        return true;
      case dbvmLoadVarInt4:
        value = readAt<int32_t>(parameterAddress(node, paramBase));
        return true;
      case dbvmLoadVarInt8:
        value = readAt<int64_t>(parameterAddress(node, paramBase));
        return true;
      case dbvmLoadIntConstant:
        value = node->ivalue;
        return true;
      default:
        return false;
    }
}

// A condition that is a conjunction of comparisons of the record's own flag, integer and reference fields
// with constants and parameters, as reports and lists filter their candidates: tested on the stored record
// without the evaluator, with the same answers. The parameters are read when it is made, as the select
// reads them.
class dbFieldTests {
  public:
    // False, with nothing made, when the condition is of another kind.
    bool make(const dbExprNode* condition, const char* paramBase) {
        count = 0;
        for (const dbExprNode* c = condition; c != nullptr;) {
            const dbExprNode* conjunct = c->cop == dbvmAndBool ? c->operand[0] : c;
            if (count == maxTests || !add(conjunct, paramBase)) {
                count = 0;
                return false;
            }
            c = c->cop == dbvmAndBool ? c->operand[1] : nullptr;
        }
        return count != 0;
    }

    bool passes(const char* record) const {
        for (size_t i = 0; i < count; i++) {
            const test& t = tests[i];
            const char* at = record + t.offset;
            int64_t value;
            switch (t.width) {
              case 1:
                value = t.isFlag ? int64_t(readAt<uint8_t>(at)) : int64_t(readAt<int8_t>(at));
                break;
              case 2:
                value = readAt<int16_t>(at);
                break;
              case 4:
                value = t.isReference ? int64_t(readAt<oid_t>(at)) : int64_t(readAt<int32_t>(at));
                break;
              default:
                value = readAt<int64_t>(at);
                break;
            }
            if ((value == t.value) != t.equal) {
                return false;
            }
        }
        return true;
    }

  private:
    struct test {
        uint16_t offset;
        uint8_t width;
        bool isFlag;
        bool isReference;
        bool equal;
        int64_t value;
    };

    bool add(const dbExprNode* c, const char* paramBase) {
        bool equal = c->cop == dbvmEqBool || c->cop == dbvmEqInt || c->cop == dbvmEqReference;
        bool unequal = c->cop == dbvmNeBool || c->cop == dbvmNeInt || c->cop == dbvmNeReference;
        if (!equal && !unequal) {
            return false;
        }
        const dbExprNode* field = c->operand[0];
        const dbExprNode* other = c->operand[1];
        test t{field->offs, 0, false, false, equal, 0};
        switch (field->cop) {
          case dbvmLoadSelfBool:
            // Flags compare as their stored bytes, as the evaluator compares them.
            t.width = 1, t.isFlag = true;
            if (other->cop == dbvmLoadTrue || other->cop == dbvmLoadFalse) {
                t.value = other->cop == dbvmLoadTrue;
            } else if (other->cop == dbvmLoadVarBool) {
                t.value = readAt<uint8_t>(parameterAddress(other, paramBase));
            } else {
                return false;
            }
            break;
          case dbvmLoadSelfInt1:
          case dbvmLoadSelfInt2:
          case dbvmLoadSelfInt4:
          case dbvmLoadSelfInt8:
            t.width = uint8_t(1 << (field->cop - dbvmLoadSelfInt1));
            if (!integerOperand(other, paramBase, t.value)) {
                return false;
            }
            break;
          case dbvmLoadSelfReference:
            t.width = 4, t.isReference = true;
            if (other->cop == dbvmIntToReference) {
                int64_t number = 0;
                if (!integerOperand(other->operand[0], paramBase, number)) {
                    return false;
                }
                t.value = static_cast<oid_t>(number);
            } else if (other->cop == dbvmLoadVarReference) {
                t.value = readAt<oid_t>(parameterAddress(other, paramBase));
            } else {
                return false;
            }
            break;
          default:
            return false;
        }
        if ((c->cop == dbvmEqBool || c->cop == dbvmNeBool) != t.isFlag ||
            (c->cop == dbvmEqReference || c->cop == dbvmNeReference) != t.isReference) {
            return false;
        }
        tests[count++] = t;
        return true;
    }

    static const size_t maxTests = 8;
    test tests[maxTests];
    size_t count = 0;
};

// Hands what an index search finds to a cursor; filters are tested on the cursor's table, through field
// tests when the filter is made of them.
class dbCursorSink final : public dbIndexSink {
  public:
    explicit dbCursorSink(dbAnyCursor* cursor)
        : cursor(cursor),
          tableRecord(reinterpret_cast<const dbTable*>(cursor->database->getRow(cursor->table->tableOid))) {}

    bool addToSelection(oid_t oid) override { return cursor->addToSelection(oid); }
    bool addRunToSelection(const oid_t* oids, size_t n) override { return cursor->addRunToSelection(oids, n); }
    bool evaluateCondition(const dbExprNode* condition, oid_t oid) override {
        if (condition != madeFor) {
            madeFor = condition;
            testsMade = tests.make(condition, cursor->parameterBase);
        }
        return testsMade ? tests.passes(cursor->database->getRow(oid))
                         : dbEvaluateCondition(cursor->database, condition, oid, tableRecord, cursor->parameterBase,
                                               &results);
    }

  private:
    dbAnyCursor* cursor;
    const dbTable* tableRecord;
    dbRememberedResults results;
    const dbExprNode* madeFor = nullptr;
    bool testsMade = false;
    dbFieldTests tests;
};

// Reads a constant or a parameter of element kind 1 to 10 or 13, or an integer one converted to a
// reference, into the key form of the field's type. False for any other operand, or one that does not
// suit the field's type.
bool makeKey(const dbFieldDescriptor* fd, const dbExprNode* node, const char* paramBase, dbKey& k) {
    enum { integer, real, text, reference, raw } kind;
    int64_t ivalue = 0;
    double fvalue = 0;
    const char* pointer = nullptr;
    oid_t oid = 0;
    const void* at = nullptr;
    if (node->cop >= dbvmLoadVarBool && node->cop <= dbvmLoadVarRawBinary) {
        at = parameterAddress(node, paramBase);
    }
    switch (node->cop) {
      case dbvmLoadVarBool:
        kind = integer, ivalue = readAt<uint8_t>(at);
        break;
      case dbvmLoadVarInt1:
        kind = integer, ivalue = readAt<int8_t>(at);
        break;
      case dbvmLoadVarInt2:
        kind = integer, ivalue = readAt<int16_t>(at);
        break;
      case dbvmLoadVarInt4:
        kind = integer, ivalue = readAt<int32_t>(at);
        break;
      case dbvmLoadVarInt8:
        kind = integer, ivalue = readAt<int64_t>(at);
        break;
      case dbvmLoadVarReal4:
        kind = real, fvalue = readAt<float>(at);
        break;
      case dbvmLoadVarReal8:
        kind = real, fvalue = readAt<double>(at);
        break;
      case dbvmLoadVarString:
        kind = text, pointer = static_cast<const char*>(at);
        break;
      case dbvmLoadVarStringPtr:
        kind = text, pointer = readAt<const char*>(at);
        break;
      case dbvmLoadVarReference:
        kind = reference, oid = readAt<oid_t>(at);
        break;
      case dbvmLoadVarRawBinary:
        kind = raw, pointer = static_cast<const char*>(at);
        break;
      case dbvmLoadTrue:
        kind = integer, ivalue = 1;
        break;
      case dbvmLoadFalse:
        kind = integer, ivalue = 0;
        break;
      case dbvmLoadIntConstant:
        kind = integer, ivalue = node->ivalue;
        break;
      case dbvmLoadRealConstant:
        kind = real, fvalue = node->fvalue;
        break;
      case dbvmLoadStringConstant:
        kind = text, pointer = node->svalue.chars;
        break;
      case dbvmIntToReference: {
        // An integer constant or parameter compared with a reference: the oid it converts to.
        int64_t number = 0;
        if (!integerOperand(node->operand[0], paramBase, number)) {
            return false;
        }
        kind = reference, oid = static_cast<oid_t>(number);
        break;
      }
      default:
        return false;
    }
    memset(&k.value, 0, sizeof k.value);
    k.key = &k.value;
    switch (fd->storedType) {
      case dbTypeBool:
      case dbTypeInt1:
        k.value.i1 = int8_t(ivalue);
        return kind == integer;
      case dbTypeInt2:
        k.value.i2 = int16_t(ivalue);
        return kind == integer;
      case dbTypeInt4:
        k.value.i4 = int32_t(ivalue);
        return kind == integer;
      case dbTypeInt8:
        k.value.i8 = ivalue;
        return kind == integer;
      case dbTypeReal4:
        k.value.f4 = float(kind == integer ? double(ivalue) : fvalue);
        return kind == real || kind == integer;
      case dbTypeReal8:
        k.value.f8 = kind == integer ? double(ivalue) : fvalue;
        return kind == real || kind == integer;
      case dbTypeReference:
        k.value.ref = oid;
        return kind == reference;
      case dbTypeString:
        k.key = pointer;
        return kind == text && pointer != nullptr;
      case dbTypeRawBinary:
        k.key = pointer;
        return kind == raw;
      default:
        return false;
    }
}

bool equalKeys(const dbFieldDescriptor* fd, const dbKey& a, const dbKey& b) {
    switch (fd->storedType) {
      case dbTypeRawBinary:
        return memcmp(a.key, b.key, fd->storedSize) == 0;
      case dbTypeString:
        return strcmp(static_cast<const char*>(a.key), static_cast<const char*>(b.key)) == 0;
      default:
        return memcmp(&a.value, &b.value, sizeof a.value) == 0;
    }
}

int compareOids(const void* a, const void* b, size_t) {
    oid_t x = readAt<oid_t>(a), y = readAt<oid_t>(b);
    return x < y ? -1 : x == y ? 0 : 1;
}

dbSearchContext searchContext(dbAnyCursor* cursor, dbCursorSink& sink, const dbFieldDescriptor* fd,
                              const dbExprNode* filter) {
    dbSearchContext sc{};
    sc.db = cursor->database;
    sc.cursor = &sink;
    sc.condition = filter;
    sc.type = fd->storedType;
    sc.storedSize = size_t(fd->storedSize);
    sc.comparator = fd->comparator;
    sc.storedOffset = size_t(fd->storedOffset);
    sc.rows = reinterpret_cast<const dbTable*>(cursor->database->getRow(cursor->table->tableOid))->nRows;
    return sc;
}

void noteSearch(const dbSearchContext& sc, bool hash) {
    (hash ? planTrace.hashSearches : planTrace.treeSearches) += 1;
    planTrace.filtered |= sc.condition != nullptr;
}

void findInHash(dbDatabase* db, oid_t hashTable, dbSearchContext& sc) {
    dbHashIndex::find(db, hashTable, sc);
    noteSearch(sc, true);
}

void findInTree(dbDatabase* db, oid_t tTree, dbSearchContext& sc) {
    dbTreeIndex::find(db, tTree, sc);
    noteSearch(sc, false);
}

// Records whose key equals the search's key: through the hash index when there is one.
void findEqual(dbDatabase* db, const dbFieldDescriptor* fd, dbSearchContext& sc, const void* key) {
    sc.lowKey = sc.highKey = key;
    sc.lowMode = sc.highMode = 1;
    if (fd->hashTable != 0) {
        findInHash(db, fd->hashTable, sc);
    } else {
        findInTree(db, fd->tTree, sc);
    }
}

// LIKE through the field's index: an exact key, the whole tree for "%", or the range of a prefix.
bool searchLike(dbAnyCursor* cursor, dbCursorSink& sink, const dbExprNode* c, const dbExprNode* filterOwner,
                const dbFieldDescriptor* fd, const dbKey* keys) {
    dbDatabase* db = cursor->database;
    const char* pattern = static_cast<const char*>(keys[0].key);
    const char* escape = c->cop == dbvmLikeEscapeString ? static_cast<const char*>(keys[1].key) : nullptr;
    const dbExprNode* filter = filterOwner != nullptr ? filterOwner->operand[1] : nullptr;
    const char* w = findFirstWildcard(pattern, escape);
    if (w != nullptr && ((w == pattern && w[1] != '\0') || fd->tTree == 0)) {
        return false;
    }
    dbSearchContext sc = searchContext(cursor, sink, fd, filter);
    if (w == nullptr) {
        findEqual(db, fd, sc, pattern);
        return true;
    }
    if (w == pattern) {  // the pattern is this one character
        if (*w != '%') {
            return false;
        }
        findInTree(db, fd->tTree, sc);
        return true;
    }
    // Every text that starts with the prefix lies from the prefix to the prefix with its last byte
    // raised, trailing 0xFF bytes dropped first; a prefix of 0xFF bytes only has no upper bound.
    std::string low(pattern, size_t(w - pattern));
    std::string high = low;
    while (!high.empty() && static_cast<unsigned char>(high.back()) == 0xFF) {
        high.pop_back();
    }
    sc.lowKey = low.c_str();
    sc.lowMode = 1;
    if (!high.empty()) {
        high.back() = char(static_cast<unsigned char>(high.back()) + 1);
        sc.highKey = high.c_str();
        sc.highMode = 0;
    }
    dbExprNode load{};
    dbExprNode like{};
    if (!(w[0] == '%' && w[1] == '\0')) {  // the range holds texts that do not match: test the LIKE too
        if (filterOwner != nullptr) {
            sc.condition = filterOwner;
        } else if (c->operand[0]->cop == dbvmLoadSelfString) {
            sc.condition = c;
        } else {
            // The LIKE over the same field of the record being tested (a referenced table's record).
            load.cop = dbvmLoadSelfString;
            load.type = tpString;
            load.offs = uint16_t(fd->storedOffset);
            load.ref.base = nullptr;
            load.ref.field = const_cast<dbFieldDescriptor*>(fd);
            like.cop = c->cop;
            like.type = tpBoolean;
            like.operand[0] = &load;
            like.operand[1] = c->operand[1];
            like.operand[2] = c->cop == dbvmLikeEscapeString ? c->operand[2] : nullptr;
            sc.condition = &like;
        }
    }
    findInTree(db, fd->tTree, sc);
    return true;
}

// Answers the comparison through the index of its left field; false when it cannot.
bool searchFieldIndex(dbAnyCursor* cursor, const dbExprNode* c, const dbExprNode* filterOwner) {
    const dbFieldDescriptor* fd = c->operand[0]->ref.field;
    dbKey keys[2];
    int n = operandCount(c->cop);
    for (int i = 1; i < n; i++) {
        if (!makeKey(fd, c->operand[i], cursor->parameterBase, keys[i - 1])) {
            return false;
        }
    }
    dbDatabase* db = cursor->database;
    dbCursorSink sink(cursor);
    dbSearchContext sc = searchContext(cursor, sink, fd, filterOwner != nullptr ? filterOwner->operand[1] : nullptr);
    switch (c->cop) {
      case dbvmEqInt:
      case dbvmEqBinary:
      case dbvmEqReal:
      case dbvmEqReference:
      case dbvmEqString:
        findEqual(db, fd, sc, keys[0].key);
        return true;
      case dbvmGtInt:
      case dbvmGtBinary:
      case dbvmGtReal:
      case dbvmGtString:
      case dbvmGeInt:
      case dbvmGeBinary:
      case dbvmGeReal:
      case dbvmGeString:
        if (fd->tTree == 0) {
            return false;
        }
        sc.lowKey = keys[0].key;
        sc.lowMode = c->cop == dbvmGeInt || c->cop == dbvmGeBinary || c->cop == dbvmGeReal || c->cop == dbvmGeString;
        findInTree(db, fd->tTree, sc);
        return true;
      case dbvmLtInt:
      case dbvmLtBinary:
      case dbvmLtReal:
      case dbvmLtString:
      case dbvmLeInt:
      case dbvmLeBinary:
      case dbvmLeReal:
      case dbvmLeString:
        if (fd->tTree == 0) {
            return false;
        }
        sc.highKey = keys[0].key;
        sc.highMode = c->cop == dbvmLeInt || c->cop == dbvmLeBinary || c->cop == dbvmLeReal || c->cop == dbvmLeString;
        findInTree(db, fd->tTree, sc);
        return true;
      case dbvmBetweenInt:
      case dbvmBetweenBinary:
      case dbvmBetweenReal:
      case dbvmBetweenString:
        if (fd->hashTable != 0 && equalKeys(fd, keys[0], keys[1])) {
            sc.lowKey = sc.highKey = keys[0].key;
            sc.lowMode = sc.highMode = 1;
            findInHash(db, fd->hashTable, sc);
            return true;
        }
        if (fd->tTree == 0) {
            return false;
        }
        sc.lowKey = keys[0].key;
        sc.highKey = keys[1].key;
        sc.lowMode = sc.highMode = 1;
        findInTree(db, fd->tTree, sc);
        return true;
      case dbvmLikeString:
      case dbvmLikeEscapeString:
        return searchLike(cursor, sink, c, filterOwner, fd, keys);
      default:
        return false;
    }
}

// Answers the condition through an index; `field` receives the field whose index was used, and
// `keyOrder` whether the records came out in that field's key order.
bool searchByIndex(dbAnyCursor* cursor, const dbExprNode* c, const dbExprNode* filterOwner,
                   const dbFieldDescriptor*& field, bool& keyOrder) {
    while (c->cop == dbvmExists) {
        c = c->operand[0];
    }
    if (!hasTwoOperands(c->cop) || !c->operand[0]->isFieldLoad()) {
        return false;
    }
    const dbExprNode* load = c->operand[0];
    const dbFieldDescriptor* fd = load->ref.field;
    if (!hasIndex(fd)) {
        return false;
    }
    if (load->isSelfLoad()) {
        if (!searchFieldIndex(cursor, c, filterOwner)) {
            return false;
        }
        field = fd;
        keyOrder = true;
        return true;
    }
    // A field of the record that a reference field of the record being tested refers to.
    const dbExprNode* base = load->ref.base;
    if (base == nullptr || base->cop != dbvmDereference || base->operand[0]->cop != dbvmLoadSelfReference) {
        return false;
    }
    const dbFieldDescriptor* refField = base->operand[0]->ref.field;
    if (!hasIndex(refField) || refField->referencedTable == nullptr) {
        return false;
    }
    dbAnyCursor referenced(refField->referencedTable, dbCursorViewOnly, nullptr);
    referenced.database = cursor->database;
    referenced.parameterBase = cursor->parameterBase;
    if (!searchFieldIndex(&referenced, c, nullptr)) {
        return false;
    }
    dbDatabase* db = cursor->database;
    dbCursorSink sink(cursor);
    const dbExprNode* filter = filterOwner != nullptr ? filterOwner->operand[1] : nullptr;
    for (dbSelection::segment* seg = referenced.selection.firstSegment; seg != nullptr && !cursor->isFull();
         seg = seg->next) {
        for (uint32_t i = 0; i < seg->count && !cursor->isFull(); i++) {
            dbSearchContext sc = searchContext(cursor, sink, refField, filter);
            sc.comparator = compareOids;
            findEqual(db, refField, sc, &seg->oids[i]);
        }
    }
    planTrace.referencePath = true;
    field = refField;
    keyOrder = false;
    return true;
}

// ---- candidates narrowed by a second index ----

// A conjunct "indexed field of the record = constant or parameter": its records are found through the
// field's index without reading one of them.
bool isIndexedEquality(const dbExprNode* c, const char* paramBase) {
    if (c->cop != dbvmEqInt && c->cop != dbvmEqReference && c->cop != dbvmEqString) {
        return false;
    }
    const dbExprNode* load = c->operand[0];
    if (!load->isSelfLoad() || !hasIndex(load->ref.field)) {
        return false;
    }
    dbKey key;
    return makeKey(load->ref.field, c->operand[1], paramBase, key);
}

// The first indexed equality among the conjuncts of the filter (a chain of ANDs) on another field than
// the one whose index finds the candidates; null when there is none.
const dbExprNode* equalityToNarrow(const dbExprNode* filter, const dbExprNode* driver, const char* paramBase) {
    const dbFieldDescriptor* driverField =
        hasTwoOperands(driver->cop) && driver->operand[0]->isSelfLoad() ? driver->operand[0]->ref.field : nullptr;
    for (const dbExprNode* c = filter; c != nullptr;) {
        const dbExprNode* conjunct = c->cop == dbvmAndBool ? c->operand[0] : c;
        if (isIndexedEquality(conjunct, paramBase) && conjunct->operand[0]->ref.field != driverField) {
            return conjunct;
        }
        c = c->cop == dbvmAndBool ? c->operand[1] : nullptr;
    }
    return nullptr;
}

// One bit per oid, kept by the thread between selects and left all clear after each; and the candidates
// that pass it.
thread_local std::vector<uint64_t> narrowingBits;
thread_local std::vector<oid_t> keptCandidates;

// How far ahead of the candidate being tested the next ones are fetched from memory.
const uint32_t recordsAhead = 8;
// Candidates below this many are tested one by one: the second index search would cost more than it spares.
const uint32_t fewCandidates = 256;
// The equality's records are gathered while they are at most this many times the candidates; beyond
// that, reading the candidates is cheaper than gathering them.
const uint32_t narrowingFactor = 16;

// The selection holds the candidates of the first conjunct. Keeps of them, in their order, those that the
// equality's index names and that pass the filter. The index names every record that satisfies the
// equality, and the filter (which holds the equality) is tested on each record that is kept: the
// selection is the one the filter alone would keep, but candidates that the equality rules out are not
// read.
void narrowCandidates(dbAnyCursor* cursor, const dbExprNode* filter, const dbExprNode* equality) {
    dbDatabase* db = cursor->database;
    dbSelection candidates;
    candidates.append(cursor->selection);

    dbAnyCursor named(cursor->table, dbCursorViewOnly, nullptr);
    named.database = db;
    named.parameterBase = cursor->parameterBase;
    bool narrowed = false;
    if (candidates.count >= fewCandidates) {
        named.limit = uint32_t(std::min<uint64_t>(uint64_t(candidates.count) * narrowingFactor + 1, dbAnyCursor::noLimit));
        searchFieldIndex(&named, equality, nullptr);
        narrowed = !named.isFull();
    }
    std::vector<uint64_t>& bits = narrowingBits;
    if (narrowed) {
        for (dbSelection::segment* seg = named.selection.firstSegment; seg != nullptr; seg = seg->next) {
            for (uint32_t i = 0; i < seg->count; i++) {
                oid_t oid = seg->oids[i];
                if (oid / 64 >= bits.size()) {
                    bits.resize(oid / 64 + 1, 0);
                }
                bits[oid / 64] |= uint64_t(1) << (oid % 64);
            }
        }
        planTrace.narrowed = true;
    }
    auto isNamed = [&bits](oid_t oid) { return oid / 64 < bits.size() && (bits[oid / 64] >> (oid % 64) & 1) != 0; };
    // The candidates that the equality's index names, in their order; then each is read and tested while
    // those after it are fetched from memory.
    std::vector<oid_t>& kept = keptCandidates;
    kept.clear();
    for (dbSelection::segment* seg = candidates.firstSegment; seg != nullptr; seg = seg->next) {
        for (uint32_t i = 0; i < seg->count; i++) {
            if (!narrowed || isNamed(seg->oids[i])) {
                kept.push_back(seg->oids[i]);
            }
        }
    }
    dbCursorSink sink(cursor);
    for (size_t i = 0; i < kept.size(); i++) {
        if (i + 2 * recordsAhead < kept.size()) {
            db->prefetchIndexEntry(kept[i + 2 * recordsAhead]);
        }
        if (i + recordsAhead < kept.size()) {
            db->prefetchObject(kept[i + recordsAhead]);
        }
        if (sink.evaluateCondition(filter, kept[i]) && !cursor->addToSelection(kept[i])) {
            break;
        }
    }
    if (narrowed) {
        for (dbSelection::segment* seg = named.selection.firstSegment; seg != nullptr; seg = seg->next) {
            for (uint32_t i = 0; i < seg->count; i++) {
                bits[seg->oids[i] / 64] = 0;
            }
        }
    }
    planTrace.filtered = true;
}

// After an index search: the records stay in key order when that is the ORDER BY order, else are sorted.
void orderAfterIndex(dbAnyCursor* cursor, const dbCompiledQuery& query, const dbFieldDescriptor* field,
                     bool keyOrder, bool wholeCondition) {
    planTrace.step = dbPlanStep::indexSearch;
    const dbOrderByNode* order = query.order;
    if (order == nullptr) {
        return;
    }
    if (keyOrder && wholeCondition && order->next == nullptr && order->field == field) {
        if (!order->ascending) {
            cursor->selection.reverse();
            planTrace.reversed = true;
        }
        return;
    }
    cursor->selection.sort(cursor->database, query.order);
    planTrace.sorted = true;
}

// The condition "an integer field of the record = a constant or parameter" (as a get by the `oid`
// field asks): the field's offset and width and the value, to test each record without the evaluator.
bool isFieldEqualsInteger(const dbExprNode* c, const char* paramBase, size_t& offset, int& width, int64_t& value) {
    if (c->cop != dbvmEqInt) {
        return false;
    }
    const dbExprNode* field = c->operand[0];
    const dbExprNode* other = c->operand[1];
    if (!(field->cop >= dbvmLoadSelfInt1 && field->cop <= dbvmLoadSelfInt8)) {
        std::swap(field, other);
    }
    switch (field->cop) {
      case dbvmLoadSelfInt1:
        width = 1;
        break;
      case dbvmLoadSelfInt2:
        width = 2;
        break;
      case dbvmLoadSelfInt4:
        width = 4;
        break;
      case dbvmLoadSelfInt8:
        width = 8;
        break;
      default:
        return false;
    }
    offset = field->offs;
    return integerOperand(other, paramBase, value);
}

int64_t integerAt(const char* at, int width) {
    switch (width) {
      case 1:
        return readAt<int8_t>(at);
      case 2:
        return readAt<int16_t>(at);
      case 4:
        return readAt<int32_t>(at);
      default:
        return readAt<int64_t>(at);
    }
}

void parallelScan(dbAnyCursor* cursor, dbCompiledQuery& query, const dbExprNode* condition,
                  const dbTable* tableRecord, int nStripes) {
    dbDatabase* db = cursor->database;
    dbParallelScanContext context;
    context.db = db;
    context.query = &query;
    context.condition = condition;
    context.tableRecord = tableRecord;
    context.cursor = cursor;
    context.budget = dbWorkBudget::current();
    context.nStripes = nStripes;
    dbPooledThread* threads[dbParallelScanContext::maxStripes];
    dbThreadPool& pool = db->getThreadPool();
    for (int i = 0; i < nStripes; i++) {
        context.stripes[i].context = &context;
        context.stripes[i].number = i;
    }
    for (int i = 0; i < nStripes - 1; i++) {
        threads[i] = pool.create(scanStripeThread, &context.stripes[i]);
    }
    scanStripe(&context, nStripes - 1);
    for (int i = 0; i < nStripes - 1; i++) {
        pool.join(threads[i]);
    }
    for (int i = 0; i < nStripes; i++) {
        if (context.stripes[i].error) {
            std::rethrow_exception(context.stripes[i].error);
        }
    }
    planTrace.step = dbPlanStep::parallelScan;
    if (query.order == nullptr) {
        for (int i = 0; i < nStripes; i++) {
            cursor->selection.append(context.stripes[i].selection);
        }
        return;
    }
    // Merge the sorted stripes; on equal keys the lower stripe comes first.
    dbSortScope scope(db, query.order);
    uint32_t positions[dbParallelScanContext::maxStripes] = {};
    for (;;) {
        int best = -1;
        for (int i = 0; i < nStripes; i++) {
            dbSelection::segment* seg = context.stripes[i].selection.firstSegment;
            if (seg != nullptr &&
                (best < 0 || compareSortKeys(seg->oids[positions[i]],
                                             context.stripes[best].selection.firstSegment->oids[positions[best]]) < 0)) {
                best = i;
            }
        }
        if (best < 0) {
            break;
        }
        dbSelection& from = context.stripes[best].selection;
        dbSelection::segment* seg = from.firstSegment;
        cursor->selection.add(seg->oids[positions[best]]);
        if (++positions[best] == seg->count) {  // the segment is used up
            from.firstSegment = seg->next;
            if (seg->next != nullptr) {
                seg->next->prev = nullptr;
            } else {
                from.lastSegment = nullptr;
            }
            dbSelection::giveBack(seg);
            positions[best] = 0;
        }
    }
    planTrace.sorted = true;
}

}  // namespace

void dbExecutePlan(dbDatabase* db, dbAnyCursor* cursor, dbQuery& query) {
    dbResetPlanTrace();
    const dbExprNode* condition = query.tree;
    dbOrderByNode* order = query.order;

    if (condition->cop == dbvmVoid && order == nullptr) {
        cursor->takeWholeTable();
        planTrace.step = dbPlanStep::wholeTable;
        return;
    }

    if (condition->cop == dbvmEqReference) {
        const dbExprNode* left = condition->operand[0];
        const dbExprNode* right = condition->operand[1];
        const dbExprNode* parameter = left->cop == dbvmCurrent && right->cop == dbvmLoadVarReference   ? right
                                      : right->cop == dbvmCurrent && left->cop == dbvmLoadVarReference ? left
                                                                                                       : nullptr;
        if (parameter != nullptr) {
            // A reference to no record of the table selects nothing; the null reference fails in positionAt.
            oid_t oid = readAt<oid_t>(parameterAddress(parameter, cursor->parameterBase));
            if (oid == 0 || dbIsRecordOf(db, cursor->table, oid)) {
                cursor->positionAt(oid);
            }
            planTrace.step = dbPlanStep::oidShortcut;
            return;
        }
    }

    const dbFieldDescriptor* field = nullptr;
    bool keyOrder = false;
    if (condition->cop == dbvmAndBool) {
        // The left operand through an index, the right one as the filter of its candidates. When the
        // filter holds an equality that another index answers, that index rules out candidates first.
        const dbExprNode* equality =
            cursor->limit >= dbAnyCursor::noLimit && cursor->selection.count == 0
                ? equalityToNarrow(condition->operand[1], condition->operand[0], cursor->parameterBase)
                : nullptr;
        if (equality != nullptr) {
            if (searchByIndex(cursor, condition->operand[0], nullptr, field, keyOrder)) {
                narrowCandidates(cursor, condition->operand[1], equality);
                orderAfterIndex(cursor, query, field, keyOrder, true);
                return;
            }
        } else if (searchByIndex(cursor, condition->operand[0], condition, field, keyOrder)) {
            orderAfterIndex(cursor, query, field, keyOrder, true);
            return;
        }
    } else {
        if (condition->cop == dbvmOrBool) {
            // The disjuncts through their indexes, from the first on; the bitmap drops duplicates.
            cursor->enableDuplicateCheck();
            while (condition->cop == dbvmOrBool && !cursor->isFull() &&
                   searchByIndex(cursor, condition->operand[0], nullptr, field, keyOrder)) {
                condition = condition->operand[1];
            }
        }
        if (!cursor->isFull() && searchByIndex(cursor, condition, nullptr, field, keyOrder)) {
            orderAfterIndex(cursor, query, field, keyOrder, condition == query.tree);
            return;
        }
    }

    const dbExprNode* filter = condition->cop == dbvmVoid ? nullptr : condition;
    // A walk gives the ORDER BY order only when it selects every record itself.
    if (order != nullptr && order->next == nullptr && order->field != nullptr && order->field->tTree != 0 &&
        cursor->selection.count == 0) {
        dbCursorSink sink(cursor);
        if (order->ascending) {
            if (filter != nullptr) {
                dbTreeIndex::walkAscendingFiltered(db, order->field->tTree, &sink, filter);
            } else {
                dbTreeIndex::walkAscending(db, order->field->tTree, &sink);
            }
        } else {
            if (filter != nullptr) {
                dbTreeIndex::walkDescendingFiltered(db, order->field->tTree, &sink, filter);
            } else {
                dbTreeIndex::walkDescending(db, order->field->tTree, &sink);
            }
        }
        planTrace.step = dbPlanStep::orderedWalk;
        planTrace.treeSearches += 1;
        planTrace.filtered |= filter != nullptr;
        return;
    }

    const dbTable* tableRecord = reinterpret_cast<const dbTable*>(db->getRow(cursor->table->tableOid));
    int nThreads = db->getParallelThreads();
    if (cursor->selection.count == 0 && nThreads >= 2 && tableRecord->nRows >= 1000 &&
        cursor->limit >= dbAnyCursor::noLimit) {
        parallelScan(cursor, query, condition, tableRecord, nThreads);
        return;
    }

    // The records of a condition on their own fields in an order of plain fields: the order is remembered
    // while the table keeps it.
    bool remembers = condition == query.tree && cursor->limit >= dbAnyCursor::noLimit &&
                     cursor->selection.count == 0 && cursor->table->database == db &&
                     dbRememberedOrders::canRemember(cursor->table, query);
    if (remembers && dbRememberedOrders::of(db).recall(cursor, query)) {
        planTrace.step = dbPlanStep::rememberedOrder;
        return;
    }

    planTrace.step = dbPlanStep::sequentialScan;
    size_t offset = 0;
    int width = 0;
    int64_t value = 0;
    dbChainWalk chain(tableRecord);
    if (!cursor->isFull() && isFieldEqualsInteger(condition, cursor->parameterBase, offset, width, value)) {
        for (oid_t oid = chain.first(); oid != 0;) {
            const char* record = db->getRow(oid);
            if (integerAt(record + offset, width) == value && !cursor->addToSelection(oid)) {
                break;
            }
            oid = chain.next(record);
        }
    } else if (!cursor->isFull()) {
        dbCursorSink sink(cursor);
        for (oid_t oid = chain.first(); oid != 0; oid = chain.next(db->getRow(oid))) {
            if (sink.evaluateCondition(condition, oid) && !cursor->addToSelection(oid)) {
                break;
            }
        }
    }
    if (order != nullptr) {
        cursor->selection.sort(db, order);
        planTrace.sorted = true;
    }
    if (remembers) {
        dbRememberedOrders::of(db).remember(cursor, query);
    }
}
