// The query evaluator: runs a compiled condition on one stored record, reading fields in place.
#include "engine/query/internal/evaluator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/core/database.h"
#include "engine/core/quelm_database.h"
#include "engine/core/record_bounds.h"
#include "engine/query/work_budget.h"

namespace {

// Fields and parameters are read by copying, so that no read depends on alignment.
template <class T>
T load(const char* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// Arithmetic that may overflow is done on uint64_t, where it wraps modulo 2^64, and is brought
// back to signed here; signed overflow would be undefined. The largest integer plus 1 thus becomes
// the smallest integer.
int64_t wrap(uint64_t value) { return static_cast<int64_t>(value); }

// Truncation toward zero; a value out of range (or not a number) gives the smallest integer.
int64_t toInteger(double value) {
    // The test is written as a negated range so that a NaN, for which both comparisons are false,
    // is caught as well. The smallest integer itself also lands here and still gets its own value.
    // Without the test the cast below would be undefined for values outside the range.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

// `opIndex` is the distance of a comparison kind from the "equal" kind of its family, so the kinds
// must stand in the order =, <>, >, >=, <, <=. `sign` may be any negative, zero or positive
// number, as strcmp returns it; for example opIndex 3 with sign 0 holds, opIndex 2 with sign 0
// does not.
bool relationHolds(int opIndex, int sign) {
    switch (opIndex) {
      case 0:
        return sign == 0;
      case 1:
        return sign != 0;
      case 2:
        return sign > 0;
      case 3:
        return sign >= 0;
      case 4:
        return sign < 0;
      default:
        return sign <= 0;
    }
}

// Compares instead of subtracting, since the difference of two distant integers could overflow and
// give the wrong sign.
template <class T>
int compareValues(T a, T b) {
    return a < b ? -1 : a == b ? 0 : 1;
}

// "%" matches any run of characters, "_" any one character; with an escape character the character
// after it matches itself. A Big5 character (lead and trail byte) is one character throughout.
bool matchLike(const unsigned char* s, const unsigned char* p, int escape) {
    const unsigned char* wildcard = nullptr;  // the pattern after the last "%"
    const unsigned char* resume = nullptr;    // where that "%" began to match
    for (;;) {
        // Each round is charged, those spent going back after a failed try included, so a pattern
        // with many retries pays for them.
        dbChargeWork(1);
        // The "%" is looked for before the end of the text, so that a trailing one still matches
        // nothing: "ab" fits "ab%".
        if (*p == '%') {
            // Just the latest "%" is kept. Once the pattern between two of them has matched at its
            // earliest place, trying a later place for the first could not help the rest.
            wildcard = ++p;
            resume = s;
            continue;
        }
        if (*s == '\0') {
            // With the text used up there is no point in going back to a "%": a later start would
            // leave even less text for the pattern.
            return *p == '\0';
        }
        size_t sLength = dbCharLength(reinterpret_cast<const char*>(s));
        // The test for zero matters at the end of the pattern: without it the closing NUL would
        // pass for an escape character, and the byte behind it would be read.
        if (escape != 0 && *p == escape) {
            const unsigned char* escaped = p + 1;
            // An escape character that ends the pattern has nothing to escape; its length of 0
            // equals no character's length, so this try fails.
            size_t eLength = *escaped != '\0' ? dbCharLength(reinterpret_cast<const char*>(escaped)) : 0;
            if (eLength == sLength && memcmp(escaped, s, sLength) == 0) {
                s += sLength;
                p += 1 + eLength;
                continue;
            }
        } else if (*p != '\0') {
            size_t pLength = dbCharLength(reinterpret_cast<const char*>(p));
            // "_" steps over the whole character of the text, be it one or two bytes. The pattern
            // character must have length 1, and other characters match only with equal length and
            // equal bytes.
            if ((pLength == 1 && *p == '_') || (pLength == sLength && memcmp(p, s, sLength) == 0)) {
                s += sLength;
                p += pLength;
                continue;
            }
        }
        // Without an earlier "%" the mismatch is final.
        if (wildcard == nullptr) {
            return false;
        }
        // Lets the last "%" swallow one character more and tries again behind it. For "abcbd" and
        // "a%bd" the try at "bcbd" fails on "c", the one at "cbd" fails at once, and the one at
        // "bd" matches. The step cannot pass the closing NUL, because `resume` is never beyond
        // `s`, which stands on a character here.
        resume += dbCharLength(reinterpret_cast<const char*>(resume));
        s = resume;
        p = wildcard;
    }
}

// Whether the text `l` occurs in `r` (sizes include the NUL), starting at a character of `r`: a Big5
// character is never split.
bool occursIn(const char* l, uint32_t lSize, const char* r, uint32_t rSize) {
    // Both sizes count their NUL, so they compare like the lengths; this also keeps a longer `l`
    // out of the search.
    if (rSize < lSize) {
        return false;
    }
    size_t m = lSize - 1;
    size_t n = rSize - 1;
    // The empty text occurs in every text, an empty one included.
    if (m == 0) {
        return true;
    }
    size_t character = 0;  // where a character of `r` starts, at or before the place looked at
    for (size_t from = 0; from + m <= n;) {
        // The search is by bytes and may hit the second byte of a two-byte character, so each hit
        // is checked against the character starts below.
        const void* hit = memmem(r + from, n - from, l, m);
        if (hit == nullptr) {
            dbChargeEachByte(n - from);
            return false;
        }
        size_t at = static_cast<const char*>(hit) - r;
        dbChargeEachByte((at + m - from) + (at - character));  // the bytes searched, those stepped over
        // Walks from the last known character start up to the hit. The position is kept between
        // hits, so `r` is walked over once at most, however many false hits there are.
        while (character < at) {
            character += dbCharLength(r + character);
        }
        // If the walk went past the hit, the hit began inside a character. With a two-byte
        // character at 0 whose second byte is "@", a search for "@" hits at 1, but the walk goes
        // from 0 to 2, so the search goes on from 2.
        if (character == at) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

}  // namespace

// ---- scratch space ----

char* dbInheritedAttribute::allocateScratch(size_t size) {
    // Space is cut off the buffer piece by piece, without padding for alignment, which suits the
    // texts kept here. Pieces are not given back singly, so texts made in every round of an EXISTS
    // add up.
    if (scratchUsed + size <= scratchSize) {
        char* space = scratch + scratchUsed;
        scratchUsed += size;
        return space;
    }
    // What does not fit goes to a heap block with a link in front of it. `scratchUsed` stays as it
    // is, so a smaller request may still fit the buffer later.
    char* block = new char[sizeof(OverflowBlock) + size];
    OverflowBlock* link = reinterpret_cast<OverflowBlock*>(block);
    link->next = overflow;
    overflow = link;
    // The caller gets the space behind the link; releaseOverflow finds the block again through the
    // list, so the caller must not free it.
    return block + sizeof(OverflowBlock);
}

const char* dbInheritedAttribute::copyToScratch(const char* text) {
    size_t size = strlen(text) + 1;
    char* copy = allocateScratch(size);
    memcpy(copy, text, size);
    return copy;
}

void dbInheritedAttribute::releaseOverflow() {
    while (overflow != nullptr) {
        // The link lies inside the block it belongs to, so it must be read before the block is
        // deleted.
        OverflowBlock* next = overflow->next;
        // The block was made as an array of char and must be deleted as one. The list ends up
        // empty, so a second call does nothing.
        delete[] reinterpret_cast<char*>(overflow);
        overflow = next;
    }
}

// ---- evaluation ----

class dbEvaluator {
  public:
    // False while the evaluation unwinds to the EXISTS level in context.escapeLevel.
    static bool execute(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);

  private:
    // One operation of the evaluator: computes the node into v, evaluating its operands; false as execute.
    using Operation = bool (*)(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    using OperationTable = std::array<Operation, dbvmKindCount>;
    // Defined after the class, because a constexpr function cannot be used for a constant while
    // its class is still incomplete.
    static constexpr OperationTable operationTable();
    // Indexed by the node's kind. A new kind needs an entry in operationTable, or it ends in
    // noOperation.
    static const OperationTable operations;

    // Evaluates the first two operands into l and r.
    static bool both(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& l, dbExprValue& r);
    // A test of texts over a referenced record (dbExprNode::remembered), taken from the scan's results
    // while its makings are dear.
    static bool rememberedTest(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool loadOfBase(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool loadOfRecord(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool loadOfParameter(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool loadConstant(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool inArrayOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool inText(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool lengthOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool elementAt(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool notOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool isNull(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool intUnary(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool intArithmetic(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool intComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool intBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool realUnary(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool realArithmetic(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool realComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool realBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool binaryComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool binaryBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool boolEquality(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool referenceEquality(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool dereference(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool stringComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool stringBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool like(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool caseChange(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool concatenation(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool conversion(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool exists(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool variable(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool noOperation(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);

    // Does not return, so callers may go on after the call as if the bad case were excluded.
    [[noreturn]] static void fail(dbInheritedAttribute& ctx, int errClass, const char* message, int arg);
    static void loadField(int code, const char* base, uint32_t room, const dbExprNode* node,
                          dbInheritedAttribute& ctx, dbExprValue& v);
    static void loadParameter(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v);
    static bool inArray(int elementType, const dbExprValue& left, const dbExprValue& array);
    static void changeCase(const dbExprValue& text, bool upper, dbInheritedAttribute& ctx, dbExprValue& v);
    static void format(const char* text, dbInheritedAttribute& ctx, dbExprValue& v);
    static int64_t intPower(int64_t base, int64_t exponent, dbInheritedAttribute& ctx);
    static double realPower(double base, int64_t exponent, dbInheritedAttribute& ctx);
};

void dbEvaluator::fail(dbInheritedAttribute& ctx, int errClass, const char* message, int arg) {
    // The heap blocks are released first, because the handler leaves by an exception and nothing
    // after that call would run. Texts in scratch space must not be used from here on, so
    // `message` must not point there.
    ctx.releaseOverflow();
    ctx.db->handleError(errClass, message, arg);
    throw dbException(errClass, message, arg);  // the handler always throws for these classes
}

// Loads a field of type code `code` from the record or element at `base`, which lies `room` bytes before
// the end of its record: a text or array must lie within them.
void dbEvaluator::loadField(int code, const char* base, uint32_t room, const dbExprNode* node,
                            dbInheritedAttribute& ctx, dbExprValue& v) {
    // `at` is the field itself, while the offsets of texts and arrays are counted from `base`; the
    // two must not be mixed up.
    const char* at = base + node->offs;
    // The kinds of the field loads must run parallel to the type codes, since loadOfBase passes
    // its kind unchanged and loadOfRecord passes the distance from its first kind.
    switch (code) {
      case dbTypeBool:
        v.bvalue = load<uint8_t>(at);
        return;
      case dbTypeInt1:
        // Integers of every width are widened with their sign into `ivalue`, and both real types
        // into `fvalue`, so the operations need one integer and one real form.
        v.ivalue = load<int8_t>(at);
        return;
      case dbTypeInt2:
        v.ivalue = load<int16_t>(at);
        return;
      case dbTypeInt4:
        v.ivalue = load<int32_t>(at);
        return;
      case dbTypeInt8:
        v.ivalue = load<int64_t>(at);
        return;
      case dbTypeReal4:
        v.fvalue = load<float>(at);
        return;
      case dbTypeReal8:
        v.fvalue = load<double>(at);
        return;
      case dbTypeString: {
        dbVarying text = dbStoredTextPair(base, room, at);
        // The text is not copied: the value points into the record and holds as long as the record
        // stays in place. The size counts the closing NUL, as it does for every text value here.
        v.str.chars = base + text.offs;
        v.str.size = text.size;
        return;
      }
      case dbTypeReference:
        v.oid = load<oid_t>(at);
        return;
      case dbTypeArray: {
        dbVarying array = dbStoredArray(at, room, size_t(node->ref.field->components->storedSize));
        v.array.elements = base + array.offs;
        v.array.count = array.size;
        // What remains of the record from the first element on. inArray and elementAt use it to
        // bound the texts and fields inside the elements.
        v.array.room = room - array.offs;
        return;
      }
      case dbvmLoadRawBinary:
        // Only the address is passed on; the comparator of the comparing node reads the bytes.
        v.raw = at;
        return;
      default:
        break;
    }
    // A method of the structure the field belongs to.
    alignas(8) char result[16] = {};
    // The method writes its result into the buffer, which is zeroed and aligned for 8-byte values;
    // the cases below read it back by the method's type.
    node->ref.field->method->invoke(base, result);
    // The codes for methods follow the order of the plain type codes, so the distance from the
    // first one is the type of the result.
    switch (code - dbTypeMethodBool) {
      case dbTypeBool:
        v.bvalue = load<uint8_t>(result);
        return;
      case dbTypeInt1:
        v.ivalue = load<int8_t>(result);
        return;
      case dbTypeInt2:
        v.ivalue = load<int16_t>(result);
        return;
      case dbTypeInt4:
        v.ivalue = load<int32_t>(result);
        return;
      case dbTypeInt8:
        v.ivalue = load<int64_t>(result);
        return;
      case dbTypeReal4:
        v.fvalue = load<float>(result);
        return;
      case dbTypeReal8:
        v.fvalue = load<double>(result);
        return;
      case dbTypeString: {
        // The method's text is a new[] string: it moves to scratch space.
        char* text = load<char*>(result);
        // The copy must come before the delete[] below. A method that returns no text counts as
        // one that returns the empty text, and delete[] on a null pointer does nothing.
        v.str.chars = ctx.copyToScratch(text != nullptr ? text : "");
        v.str.size = static_cast<uint32_t>(strlen(v.str.chars) + 1);
        dbChargeCopy(v.str.size);
        delete[] text;
        return;
      }
      default:
        v.oid = load<oid_t>(result);
        return;
    }
}

void dbEvaluator::loadParameter(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    // The two are added as integers, so `var` can be an offset into a parameter block at
    // `paramBase`, or a full address when `paramBase` is null. The variable is read at each
    // evaluation, so its present value counts.
    const char* at = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(node->var)
                                                   + reinterpret_cast<uintptr_t>(ctx.paramBase));
    switch (node->cop) {
      case dbvmLoadVarBool:
        v.bvalue = load<uint8_t>(at);
        return;
      case dbvmLoadVarInt1:
        v.ivalue = load<int8_t>(at);
        return;
      case dbvmLoadVarInt2:
        v.ivalue = load<int16_t>(at);
        return;
      case dbvmLoadVarInt4:
        v.ivalue = load<int32_t>(at);
        return;
      case dbvmLoadVarInt8:
        v.ivalue = load<int64_t>(at);
        return;
      case dbvmLoadVarReal4:
        v.fvalue = load<float>(at);
        return;
      case dbvmLoadVarReal8:
        v.fvalue = load<double>(at);
        return;
      case dbvmLoadVarStringPtr:
        // This kind holds a pointer to the text, so one more step leads to the characters; from
        // there on it is treated like a text held in place.
        at = load<const char*>(at);
        if (at == nullptr) {
            at = "";  // a variable holding no text holds the empty text
        }
        [[fallthrough]];
      case dbvmLoadVarString:
        v.str.chars = at;
        // The length is measured at every load, as the program may have changed the text since the
        // last record.
        v.str.size = static_cast<uint32_t>(strlen(at) + 1);
        return;
      case dbvmLoadVarReference:
        v.oid = load<oid_t>(at);
        return;
      case dbvmLoadVarArrayPtr:
        // As with texts, the variable holds a pointer to the array; a null pointer counts as an
        // array without elements.
        at = load<const char*>(at);
        if (at == nullptr) {
            v.array.elements = nullptr;
            v.array.count = 0;
            v.array.room = 0;
            return;
        }
        [[fallthrough]];
      case dbvmLoadVarArray: {
        dbArrayMember array = load<dbArrayMember>(at);
        v.array.elements = static_cast<const char*>(array.data);
        v.array.count = array.length;
        v.array.room = UINT32_MAX;  // the program's own array, of no stored record
        return;
      }
      case dbvmLoadVarRawBinary:
        v.raw = at;
        return;
      default:
        // The table sends the kinds up to dbvmLoadVarInvalid here, and that one has no case, so it
        // ends in this assertion.
        dbAssert(false);
    }
}

// Looks at the elements in order and stops at the first equal one; an empty array gives false
// without touching `elements`, which may then be null. `element` must advance by exactly the
// stored size of its type in each case.
bool dbEvaluator::inArray(int elementType, const dbExprValue& left, const dbExprValue& array) {
    const char* element = array.array.elements;
    for (uint32_t i = 0; i < array.array.count; i++) {
        dbChargeWork(1);
        bool equal;
        switch (elementType) {
          case dbTypeBool:
            // The left flag is brought to 0 or 1 first, so any nonzero value looks for a stored 1.
            equal = load<uint8_t>(element) == (left.bvalue != 0 ? 1 : 0);
            element += 1;
            break;
          case dbTypeInt1:
            equal = load<int8_t>(element) == static_cast<int8_t>(left.ivalue);
            element += 1;
            break;
          case dbTypeInt2:
            equal = load<int16_t>(element) == static_cast<int16_t>(left.ivalue);
            element += 2;
            break;
          case dbTypeInt4:
            equal = load<int32_t>(element) == static_cast<int32_t>(left.ivalue);
            element += 4;
            break;
          case dbTypeInt8:
            equal = load<int64_t>(element) == left.ivalue;
            element += 8;
            break;
          case dbTypeReal4:
            // The left value is narrowed to float, not the element widened: 0.1 as a double
            // differs from 0.1 stored as a float and would not be found otherwise.
            equal = load<float>(element) == static_cast<float>(left.fvalue);
            element += 4;
            break;
          case dbTypeReal8:
            equal = load<double>(element) == left.fvalue;
            element += 8;
            break;
          case dbTypeString: {
            // The offset of a text element counts from the element itself, so the room must shrink
            // as the scan moves on: with 100 bytes of room and an element 16 bytes in, 84 remain.
            size_t room = size_t(array.array.room) - size_t(element - array.array.elements);
            dbVarying text = dbStoredTextPair(element, room, element);
            // strcmp stops at the latest at the NUL of the shorter text, so the smaller size
            // bounds the work.
            dbChargeBytes(std::min(text.size, left.str.size));
            equal = strcmp(element + text.offs, left.str.chars) == 0;
            element += sizeof(dbVarying);
            break;
          }
          default:
            // The remaining element type is the reference, compared by object identifier without
            // reading the record.
            equal = load<oid_t>(element) == left.oid;
            element += sizeof(oid_t);
            break;
        }
        if (equal) {
            return true;
        }
    }
    return false;
}

// Case change of single-byte characters; the second byte of a Big5 character is left as it is.
void dbEvaluator::changeCase(const dbExprValue& text, bool upper, dbInheritedAttribute& ctx, dbExprValue& v) {
    // The work is charged before the copy is made, so a charge that ends the evaluation comes
    // before the allocation.
    dbChargeEachByte(text.str.size);
    char* copy = ctx.allocateScratch(text.str.size);
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text.str.chars);
    // The size counts the NUL, so this is 0 for the empty text, and the loop is then skipped.
    size_t length = text.str.size - 1;
    for (size_t i = 0; i < length; i++) {
        unsigned char ch = src[i];
        // The second byte of a two-byte character can have the value of an ASCII letter; changing
        // its case would turn the character into another one. Both bytes are copied and the index
        // skips the second.
        if (dbCharLength(text.str.chars + i) == 2) {
            copy[i] = static_cast<char>(ch);
            copy[i + 1] = static_cast<char>(src[i + 1]);
            i += 1;
        } else {
            // `ch` is unsigned because toupper and tolower are undefined for negative values other
            // than EOF. One byte gives one byte, so the size of the result is that of the source.
            copy[i] = static_cast<char>(upper ? toupper(ch) : tolower(ch));
        }
    }
    copy[length] = '\0';
    v.str.chars = copy;
    v.str.size = text.str.size;
}

void dbEvaluator::format(const char* text, dbInheritedAttribute& ctx, dbExprValue& v) {
    // The text comes from a buffer local to the caller, so the value must point to a copy that
    // outlives it.
    v.str.chars = ctx.copyToScratch(text);
    v.str.size = static_cast<uint32_t>(strlen(text) + 1);
}

int64_t dbEvaluator::intPower(int64_t base, int64_t exponent, dbInheritedAttribute& ctx) {
    if (base == 2 && exponent >= 0) {
        // A shift by 64 or more would be undefined; 0 is also what the wrapping multiplication
        // below would give. 2 to the power 63 wraps to the smallest integer.
        return exponent < 64 ? wrap(uint64_t(1) << exponent) : 0;
    }
    // The reciprocal below would divide by zero.
    if (base == 0 && exponent < 0) {
        fail(ctx, dbDatabase::ArithmeticError, "Raise zero to negative power", 0);
    }
    uint64_t e = static_cast<uint64_t>(exponent);
    if (exponent < 0) {
        // This is integer division: the reciprocal of 1 and -1 is the number itself, that of
        // anything else is 0. So 5 to the power -2 gives 0 and -1 to the power -3 gives -1.
        base = 1 / base;
        // Negated as an unsigned number, so that the smallest integer, which has no positive
        // counterpart, also gives its right magnitude.
        e = 0 - e;
    }
    uint64_t b = static_cast<uint64_t>(base);
    uint64_t result = 1;
    // Square and multiply, one round for each bit of the exponent. For 3 to the power 5 (binary
    // 101) the result takes 3, skips 9 and takes 81, which makes 243. An exponent of 0 gives 1,
    // for base 0 too.
    while (e != 0) {
        if (e & 1) {
            result *= b;
        }
        b *= b;
        e >>= 1;
    }
    return wrap(result);
}

// The same method as intPower, but with a true reciprocal: 2.0 to the power -3 becomes 0.5 to the
// power 3, which is 0.125. A negative base is allowed here, since a whole exponent gives a real
// result.
double dbEvaluator::realPower(double base, int64_t exponent, dbInheritedAttribute& ctx) {
    if (base == 0.0 && exponent < 0) {
        fail(ctx, dbDatabase::ArithmeticError, "Raise zero to negative power", 0);
    }
    uint64_t e = static_cast<uint64_t>(exponent);
    if (exponent < 0) {
        base = 1 / base;
        e = 0 - e;
    }
    double result = 1;
    while (e != 0) {
        if (e & 1) {
            result *= base;
        }
        base *= base;
        e >>= 1;
    }
    return result;
}

bool dbEvaluator::execute(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    // Each node evaluated through a call costs one step, on top of what its operation charges for
    // bytes and elements.
    dbChargeWork(1);
    // The right operand of OR and AND is evaluated in this frame: the compiler nests their chains to the
    // right, so a chain of any length takes one frame per operand it holds on its left.
    while (node->cop == dbvmOrBool || node->cop == dbvmAndBool) {
        if (!execute(node->operand[0], ctx, v)) {
            return false;
        }
        // A true operand decides an OR and a false one an AND. `v` then already holds the result,
        // and the right operand is not evaluated, so errors in it do not arise.
        if ((v.bvalue != 0) == (node->cop == dbvmOrBool)) {
            return true;
        }
        // The last operand's value becomes the value of the whole chain. The new node may be an OR
        // or AND itself, of either kind, and the loop goes on with it.
        node = node->operand[1];
    }
    // Without a store of results, or for a node not marked for it, the operation runs directly.
    if (node->remembered != nullptr && ctx.results != nullptr) {
        return rememberedTest(node, ctx, v);
    }
    // The kind is used as an index unchecked, so it must be below dbvmKindCount.
    return operations[node->cop](node, ctx, v);
}

bool dbEvaluator::rememberedTest(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbRememberedResults& results = *ctx.results;
    // Asked before the reference is evaluated, so that a cheap test does not pay for a lookup.
    const bool remembering = results.worthRemembering(node);
    dbExprValue target;
    // Zero, the null reference, also stands for "no key": it stays so when nothing is to be
    // remembered, and neither lookup nor storing takes place.
    target.oid = 0;
    if (remembering) {
        // The operand of the remembered node gives the reference whose record the test is about;
        // its object identifier is the key.
        if (!execute(node->remembered->operand[0], ctx, target)) {
            return false;
        }
        if (target.oid != 0) {
            if (const bool* known = results.find(node, target.oid)) {
                v.bvalue = *known ? 1 : 0;
                return true;
            }
        }
    }
    // Steps are counted down from the thread's allowance; one refilled meanwhile makes the making dear.
    const int64_t before = dbThreadWork.allowance;
    // Goes straight to the table: execute would see the same mark and come back here without end.
    // The reference is evaluated once more inside. When an EXISTS is being left, `v` holds no
    // result, so nothing is noted or remembered.
    if (!operations[node->cop](node, ctx, v)) {
        return false;
    }
    const int64_t after = dbThreadWork.allowance;
    // An allowance going from 1000 to 940 gives 60 steps. If it ends higher than it began, the
    // difference is useless and the largest cost is taken.
    results.noteMaking(node, after <= before ? before - after : INT32_MAX);
    if (target.oid != 0) {
        results.remember(node, target.oid, v.bvalue != 0);
    }
    return true;
}

void dbRememberedResults::noteMaking(const dbExprNode* test, int64_t steps) {
    // The used entries stand at the front, and the first one without a test ends them. When all
    // are taken by other tests, the cost is not noted.
    for (Cost& cost : costs) {
        if (cost.test == nullptr) {
            cost = Cost{test, steps};
            return;
        }
        if (cost.test == test) {
            // A moving average in which the newest cost weighs one eighth: a recent value of 80
            // and a new cost of 160 give (560 + 160) / 8 = 90. One costly making thus fades over
            // the following ones.
            cost.recentSteps = (cost.recentSteps * 7 + steps) / 8;
            return;
        }
    }
}

bool dbEvaluator::both(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& l, dbExprValue& r) {
    // The left operand goes first, and the right one is not touched once the left reports
    // unwinding. Callers keep `l` and `r` apart from `v`, so writing the result cannot spoil an
    // operand.
    return execute(node->operand[0], ctx, l) && execute(node->operand[1], ctx, r);
}

// ---- loads ----

bool dbEvaluator::loadOfBase(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue base;
    if (!execute(node->ref.base, ctx, base)) {
        return false;
    }
    // The base must be a node that yields a place, such as a dereference or an array element. Its
    // room goes along, so that texts and arrays of the field stay within the record.
    loadField(node->cop, base.place.at, base.place.room, node, ctx, v);
    return true;
}

bool dbEvaluator::loadOfRecord(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    // Here the base is the record under test itself, so the room is its whole stored size.
    loadField(node->cop - dbvmLoadSelfBool, ctx.record, dbStoredRecordSize(ctx.record), node, ctx, v);
    return true;
}

bool dbEvaluator::loadOfParameter(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    loadParameter(node, ctx, v);
    return true;
}

bool dbEvaluator::loadConstant(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    switch (node->cop) {
      case dbvmLoadTrue:
        v.bvalue = 1;
        break;
      case dbvmLoadFalse:
        v.bvalue = 0;
        break;
      case dbvmCurrent:
        // The object identifier of the record under test, which lets a condition compare
        // references with the record itself.
        v.oid = ctx.oid;
        break;
      case dbvmFirst:
        v.oid = ctx.table->firstRow;
        break;
      case dbvmLast:
        v.oid = ctx.table->lastRow;
        break;
      case dbvmLoadNull:
        // The null reference is the identifier 0; isNull and dereference test for the same value.
        v.oid = 0;
        break;
      case dbvmLoadIntConstant:
        v.ivalue = node->ivalue;
        break;
      case dbvmLoadRealConstant:
        v.fvalue = node->fvalue;
        break;
      default:
        // The text stays with the compiled node, so the tree must outlive the value.
        v.str.chars = node->svalue.chars;
        v.str.size = node->svalue.size;
        break;
    }
    return true;
}

// ---- arrays and texts ----

bool dbEvaluator::inArrayOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // The kinds must follow the order of the type codes, as the distance from the first is taken
    // as the element type.
    v.bvalue = inArray(node->cop - dbvmInArrayBool, l, r);
    return true;
}

bool dbEvaluator::inText(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // The left operand is the text looked for, the right one the text searched.
    v.bvalue = occursIn(l.str.chars, l.str.size, r.str.chars, r.str.size);
    return true;
}

bool dbEvaluator::lengthOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    // A text's length is counted in bytes without the NUL, so a two-byte character counts as 2.
    v.ivalue = node->cop == dbvmLengthArray ? l.array.count : l.str.size - 1;
    return true;
}

// An element's address or a character's code. An index past the end ends the EXISTS whose variable it is,
// and is an error otherwise.
bool dbEvaluator::elementAt(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    const bool ofArray = node->cop == dbvmGetAt;
    // As an unsigned number a negative index becomes huge: -1 turns into 2^64 - 1, so the one
    // comparison below catches both ends.
    uint64_t index = static_cast<uint64_t>(r.ivalue);
    uint64_t count = ofArray ? l.array.count : l.str.size - 1;
    if (index >= count) {
        // This holds just for an index that is the variable itself: a[i] past the end ends the
        // EXISTS, a[i+1] past the end is an error.
        if (node->operand[1]->cop == dbvmVariable) {
            ctx.escapeLevel = node->operand[1]->offs;  // the EXISTS of this variable ends
            return false;
        }
        fail(ctx, dbDatabase::IndexOutOfRangeError, nullptr, static_cast<int>(r.ivalue));
    }
    if (ofArray) {
        // In a dbvmGetAt node `offs` is the size of an element, not the place of a field. The
        // third element of size 12 starts at 24, and the room shrinks by the same 24.
        v.place.at = l.array.elements + index * node->offs;
        v.place.room = l.array.room - uint32_t(index * node->offs);
    } else {
        // One byte is taken, as a code from 0 to 255; the index counts bytes, so a two-byte
        // character takes two indexes.
        v.ivalue = static_cast<unsigned char>(l.str.chars[index]);
    }
    return true;
}

// ---- logic ----

bool dbEvaluator::notOf(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    v.bvalue = l.bvalue == 0;
    return true;
}

bool dbEvaluator::isNull(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    // Tests the reference without following it, so a null one gives an answer here and not an
    // error.
    v.bvalue = l.oid == 0;
    return true;
}

// ---- integers ----

bool dbEvaluator::intUnary(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    if (node->cop == dbvmNotInt) {
        v.ivalue = ~l.ivalue;
    } else if (node->cop == dbvmNegInt || l.ivalue < 0) {
        // Serves negation and the absolute value of a negative number. The smallest integer has no
        // positive counterpart and wraps to itself, so its absolute value stays negative.
        v.ivalue = wrap(0 - static_cast<uint64_t>(l.ivalue));
    } else {
        v.ivalue = l.ivalue;
    }
    return true;
}

bool dbEvaluator::intArithmetic(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Sums, differences and products are formed on these unsigned copies, so overflow wraps;
    // division and power need the signed values.
    uint64_t a = static_cast<uint64_t>(l.ivalue);
    uint64_t b = static_cast<uint64_t>(r.ivalue);
    switch (node->cop) {
      case dbvmAddInt:
        v.ivalue = wrap(a + b);
        break;
      case dbvmSubInt:
        v.ivalue = wrap(a - b);
        break;
      case dbvmMulInt:
        v.ivalue = wrap(a * b);
        break;
      case dbvmDivInt:
        if (r.ivalue == 0) {
            fail(ctx, dbDatabase::ArithmeticError, "Division by zero", 0);
        }
        // The one quotient that does not fit wraps like every other result.
        v.ivalue = r.ivalue == -1 ? wrap(0 - a) : l.ivalue / r.ivalue;
        break;
      case dbvmAndInt:
        v.ivalue = wrap(a & b);
        break;
      case dbvmOrInt:
        v.ivalue = wrap(a | b);
        break;
      default:
        v.ivalue = intPower(l.ivalue, r.ivalue, ctx);
        break;
    }
    return true;
}

bool dbEvaluator::intComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // The distance from dbvmEqInt selects the relation, as relationHolds expects it.
    v.bvalue = relationHolds(node->cop - dbvmEqInt, compareValues(l.ivalue, r.ivalue));
    return true;
}

bool dbEvaluator::intBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r, h;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Both bounds belong to the range: 5 lies between 3 and 5. A value below the lower bound
    // settles the test, and the upper bound is then not evaluated, so errors in it do not arise.
    if (l.ivalue < r.ivalue) {
        v.bvalue = 0;
        return true;
    }
    if (!execute(node->operand[2], ctx, h)) {
        return false;
    }
    v.bvalue = l.ivalue <= h.ivalue;
    return true;
}

// ---- reals ----

bool dbEvaluator::realUnary(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    // The absolute value of a NaN is left as it is, as the comparison with 0 is false for it.
    v.fvalue = node->cop == dbvmNegReal || l.fvalue < 0 ? -l.fvalue : l.fvalue;
    return true;
}

bool dbEvaluator::realArithmetic(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    switch (node->cop) {
      case dbvmAddReal:
        v.fvalue = l.fvalue + r.fvalue;
        break;
      case dbvmSubReal:
        v.fvalue = l.fvalue - r.fvalue;
        break;
      case dbvmMulReal:
        v.fvalue = l.fvalue * r.fvalue;
        break;
      case dbvmDivReal:
        // Negative zero equals 0.0 and is refused too. Without the check the division would give
        // an infinity or a NaN instead of an error.
        if (r.fvalue == 0.0) {
            fail(ctx, dbDatabase::ArithmeticError, "Division by zero", 0);
        }
        v.fvalue = l.fvalue / r.fvalue;
        break;
      case dbvmPowerReal:
        // Refused for every exponent of this kind, whole ones included: -2.0 to the power 2.0 is
        // an error, while dbvmPowerRealInt, with an integer exponent, gives 4.
        if (l.fvalue < 0) {
            fail(ctx, dbDatabase::ArithmeticError, "Power operator returns complex result", 0);
        }
        if (l.fvalue == 0.0 && r.fvalue < 0) {
            fail(ctx, dbDatabase::ArithmeticError, "Raise zero to negative power", 0);
        }
        v.fvalue = pow(l.fvalue, r.fvalue);
        break;
      default:
        // For dbvmPowerRealInt the right operand is an integer, so `ivalue` is read and not
        // `fvalue`.
        v.fvalue = realPower(l.fvalue, r.ivalue, ctx);
        break;
    }
    return true;
}

bool dbEvaluator::realComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Compares directly and not through compareValues: a NaN is neither less nor equal, so
    // compareValues would call it greater. Here every relation with a NaN is false except "not
    // equal".
    switch (node->cop - dbvmEqReal) {
      case 0:
        v.bvalue = l.fvalue == r.fvalue;
        break;
      case 1:
        v.bvalue = l.fvalue != r.fvalue;
        break;
      case 2:
        v.bvalue = l.fvalue > r.fvalue;
        break;
      case 3:
        v.bvalue = l.fvalue >= r.fvalue;
        break;
      case 4:
        v.bvalue = l.fvalue < r.fvalue;
        break;
      default:
        v.bvalue = l.fvalue <= r.fvalue;
        break;
    }
    return true;
}

bool dbEvaluator::realBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r, h;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // As in intBetween the lower bound is tested first and may settle the result. A NaN on the
    // left passes this test but fails the last one, so the result is false.
    if (l.fvalue < r.fvalue) {
        v.bvalue = 0;
        return true;
    }
    if (!execute(node->operand[2], ctx, h)) {
        return false;
    }
    v.bvalue = l.fvalue <= h.fvalue;
    return true;
}

// ---- raw binaries, flags and references ----

bool dbEvaluator::binaryComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // In a comparing node `offs` is handed to the comparator as its third argument; the comparator
    // must return a sign as strcmp does.
    v.bvalue = relationHolds(node->cop - dbvmEqBinary, node->comparator(l.raw, r.raw, node->offs));
    return true;
}

bool dbEvaluator::binaryBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r, h;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // The same comparator serves both bounds, with the same third argument, and the bounds belong
    // to the range.
    if (node->comparator(l.raw, r.raw, node->offs) < 0) {
        v.bvalue = 0;
        return true;
    }
    if (!execute(node->operand[2], ctx, h)) {
        return false;
    }
    v.bvalue = node->comparator(l.raw, h.raw, node->offs) <= 0;
    return true;
}

bool dbEvaluator::boolEquality(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // One expression serves both kinds: for dbvmNeBool the right side is false, so the result is
    // true exactly when the flags differ.
    v.bvalue = (l.bvalue == r.bvalue) == (node->cop == dbvmEqBool);
    return true;
}

bool dbEvaluator::referenceEquality(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Identifiers are compared, so two null references are equal, and no record is read.
    v.bvalue = (l.oid == r.oid) == (node->cop == dbvmEqReference);
    return true;
}

bool dbEvaluator::dereference(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    // A reference that names no record of its table (freed, of another table, or no record at all) is read
    // as the null reference: what lies there is never read.
    dbTableDescriptor* table = node->deref.table;
    if (l.oid == 0 || (table != nullptr && !dbIsRecordOf(ctx.db, table, l.oid))) {
        fail(ctx, dbDatabase::NullReferenceError, nullptr, 0);
    }
    // The value becomes the place of the record, from which loadOfBase then reads fields; the room
    // runs to the record's end.
    v.place.at = ctx.db->getRow(l.oid);
    v.place.room = dbStoredRecordSize(v.place.at);
    return true;
}

// ---- strings ----

bool dbEvaluator::stringComparison(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Charged before the comparison, by the shorter text, which bounds how far strcmp can go.
    dbChargeBytes(std::min(l.str.size, r.str.size));
    // strcmp orders by unsigned byte value, so upper case comes before lower case: "Z" is less
    // than "a".
    v.bvalue = relationHolds(node->cop - dbvmEqString, strcmp(l.str.chars, r.str.chars));
    return true;
}

bool dbEvaluator::stringBetween(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r, h;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    dbChargeBytes(std::min(l.str.size, r.str.size));
    // Below the lower bound the test is settled without evaluating the upper one. Each of the two
    // comparisons is charged on its own, just before it is made.
    if (strcmp(l.str.chars, r.str.chars) < 0) {
        v.bvalue = 0;
        return true;
    }
    if (!execute(node->operand[2], ctx, h)) {
        return false;
    }
    dbChargeBytes(std::min(l.str.size, h.str.size));
    v.bvalue = strcmp(l.str.chars, h.str.chars) <= 0;
    return true;
}

bool dbEvaluator::like(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r, h;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    int escape = 0;
    if (node->cop == dbvmLikeEscapeString) {
        if (!execute(node->operand[2], ctx, h)) {
            return false;
        }
        // The first byte of the third operand is the escape character. The empty text gives its
        // NUL, which is 0 and means that there is none.
        escape = *bytes(h.str.chars);
    }
    v.bvalue = matchLike(bytes(l.str.chars), bytes(r.str.chars), escape);
    return true;
}

bool dbEvaluator::caseChange(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    changeCase(l, node->cop == dbvmStringToUpper, ctx, v);
    return true;
}

bool dbEvaluator::concatenation(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l, r;
    if (!both(node, ctx, l, r)) {
        return false;
    }
    // Both sizes count a NUL and the result needs one: "ab" and "cd" have size 3 each and give 5.
    uint32_t size = l.str.size + r.str.size - 1;
    dbChargeCopy(size);
    char* text = ctx.allocateScratch(size);
    // The left text goes without its NUL, and the right one brings the NUL that ends the result.
    memcpy(text, l.str.chars, l.str.size - 1);
    memcpy(text + l.str.size - 1, r.str.chars, r.str.size);
    v.str.chars = text;
    v.str.size = size;
    return true;
}

// ---- conversions ----

bool dbEvaluator::conversion(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbExprValue l;
    if (!execute(node->operand[0], ctx, l)) {
        return false;
    }
    switch (node->cop) {
      case dbvmIntToReference:
        v.oid = static_cast<oid_t>(l.ivalue);
        break;
      case dbvmIntToReal:
        v.fvalue = static_cast<double>(l.ivalue);
        break;
      case dbvmRealToInt:
        // Truncates toward zero, so -2.7 becomes -2; toInteger settles the values outside the
        // range.
        v.ivalue = toInteger(l.fvalue);
        break;
      case dbvmIntToString: {
        // The longest 64-bit number has 19 digits and a sign, so with the NUL it takes 21 of the
        // 32 bytes.
        char text[32];
        snprintf(text, sizeof text, "%lld", static_cast<long long>(l.ivalue));
        format(text, ctx, v);
        break;
      }
      default: {
        // Measured first, because "%f" writes out every digit before the point: the largest double
        // takes 316 characters. The returned length lacks the NUL, hence the + 1 below.
        int length = snprintf(nullptr, 0, "%f", l.fvalue);
        char* text = ctx.allocateScratch(length + 1);
        snprintf(text, length + 1, "%f", l.fvalue);
        v.str.chars = text;
        v.str.size = static_cast<uint32_t>(length + 1);
        break;
      }
    }
    return true;
}

// ---- EXISTS ----

bool dbEvaluator::exists(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    // The level numbers the EXISTS by nesting, and its variable carries the same number in `offs`;
    // each level has its own slot, so nested ones do not disturb each other.
    int level = node->offs;
    dbAssert(level < dbInheritedAttribute::existsLevels);
    dbInheritedAttribute::ExistsSlot& slot = ctx.exists[level];
    // Starts anew at each evaluation, which an inner EXISTS needs for every index of the outer
    // one. With an array of 3 elements, none of which fits, the body runs for 0, 1 and 2, and
    // index 3 ends the loop through elementAt with the result false.
    slot.index = 0;
    dbExprValue l;
    for (;;) {
        // Cleared in each round, so that it tells whether this very round read the variable; a
        // short-circuited OR or AND may skip it.
        slot.used = false;
        if (!execute(node->operand[0], ctx, l)) {
            // An index past the end may belong to an outer variable. The inner EXISTS then passes
            // the unwinding on, until the level named in `escapeLevel` takes it.
            if (ctx.escapeLevel != level) {
                return false;
            }
            // The unwinding ends here; from now on evaluation goes on normally, with false as the
            // value of this EXISTS.
            ctx.escapeLevel = -1;
            v.bvalue = 0;
            return true;
        }
        if (l.bvalue != 0) {
            v.bvalue = 1;
            return true;
        }
        // A body that did not read its variable gives the same result for every index.
        if (!slot.used || slot.index == INT32_MAX) {
            v.bvalue = 0;
            return true;
        }
        slot.index += 1;
    }
}

bool dbEvaluator::variable(const dbExprNode* node, dbInheritedAttribute& ctx, dbExprValue& v) {
    dbInheritedAttribute::ExistsSlot& slot = ctx.exists[node->offs];
    // Tells the EXISTS of this level that another index may change the result. Without it the loop
    // there would stop after the first round.
    slot.used = true;
    v.ivalue = slot.index;
    return true;
}

bool dbEvaluator::noOperation(const dbExprNode*, dbInheritedAttribute&, dbExprValue&) {
    dbAssert(false);  // kinds that no compiled tree holds
    return false;
}

// The operation of each node kind.
constexpr dbEvaluator::OperationTable dbEvaluator::operationTable() {
    OperationTable table;
    // Every entry gets a function first, so no kind leads to an unset pointer. dbvmOrBool and
    // dbvmAndBool keep this entry, since execute handles them in its own loop.
    table.fill(noOperation);
    auto set = [&table](std::initializer_list<int> kinds, Operation operation) {
        for (int cop : kinds) {
            table[cop] = operation;
        }
    };
    // Includes both ends and relies on the kinds in between being consecutive; a kind inserted
    // into such a range in the enumeration gets the range's operation.
    auto setRange = [&table](int first, int last, Operation operation) {
        for (int cop = first; cop <= last; cop++) {
            table[cop] = operation;
        }
    };
    setRange(dbvmLoadBool, dbvmLoadRawBinary, loadOfBase);
    setRange(dbvmLoadSelfBool, dbvmLoadSelfRawBinary, loadOfRecord);
    setRange(dbvmInArrayBool, dbvmInArrayReference, inArrayOf);
    set({dbvmInString}, inText);
    set({dbvmLengthArray, dbvmLengthString}, lengthOf);
    set({dbvmGetAt, dbvmCharAt}, elementAt);
    setRange(dbvmLoadVarBool, dbvmLoadVarInvalid, loadOfParameter);
    setRange(dbvmLoadTrue, dbvmLoadStringConstant, loadConstant);
    set({dbvmNotBool}, notOf);
    set({dbvmIsNull}, isNull);
    set({dbvmNegInt, dbvmNotInt, dbvmAbsInt}, intUnary);
    set({dbvmAddInt, dbvmSubInt, dbvmMulInt, dbvmDivInt, dbvmAndInt, dbvmOrInt, dbvmPowerInt}, intArithmetic);
    // The six comparison kinds of a family must stay together and in the order relationHolds uses;
    // the same goes for binaries, reals and texts below.
    setRange(dbvmEqInt, dbvmLeInt, intComparison);
    set({dbvmBetweenInt}, intBetween);
    set({dbvmNegReal, dbvmAbsReal}, realUnary);
    set({dbvmAddReal, dbvmSubReal, dbvmMulReal, dbvmDivReal, dbvmPowerReal, dbvmPowerRealInt}, realArithmetic);
    setRange(dbvmEqBinary, dbvmLeBinary, binaryComparison);
    set({dbvmBetweenBinary}, binaryBetween);
    setRange(dbvmEqReal, dbvmLeReal, realComparison);
    set({dbvmBetweenReal}, realBetween);
    set({dbvmEqBool, dbvmNeBool}, boolEquality);
    set({dbvmEqReference, dbvmNeReference}, referenceEquality);
    setRange(dbvmEqString, dbvmLeString, stringComparison);
    set({dbvmBetweenString}, stringBetween);
    set({dbvmLikeString, dbvmLikeEscapeString}, like);
    set({dbvmStringToUpper, dbvmStringToLower}, caseChange);
    setRange(dbvmIntToReference, dbvmRealToString, conversion);
    set({dbvmStringConcat}, concatenation);
    set({dbvmDereference}, dereference);
    set({dbvmExists}, exists);
    set({dbvmVariable}, variable);
    return table;
}

// constinit makes the compiler compute the table, so it is ready before any code runs, even
// initialisers of other static objects.
constinit const dbEvaluator::OperationTable dbEvaluator::operations = dbEvaluator::operationTable();

void evaluateExpression(const dbExprNode* node, dbInheritedAttribute& context, dbExprValue& value) {
    bool done = dbEvaluator::execute(node, context, value);
    // A false result that reaches this level would mean an unwinding that no EXISTS took, and
    // `value` would not be set.
    dbAssert(done);  // a free variable is only read inside its EXISTS
}

bool dbEvaluateCondition(dbDatabase* db, const dbExprNode* condition, oid_t oid, const dbTable* tableRecord,
                         const void* paramBase, dbRememberedResults* results) {
    // An empty condition accepts every record, without fetching it.
    if (condition->cop == dbvmVoid) {
        return true;
    }
    // A new context for each record, so scratch space and EXISTS slots do not carry over from the
    // one before.
    dbInheritedAttribute context;
    context.db = db;
    context.oid = oid;
    context.record = db->getRow(oid);
    context.table = tableRecord;
    context.paramBase = static_cast<const char*>(paramBase);
    // Belongs to the caller and may be passed for many records, so a test made for one serves
    // later ones that refer to the same target. A null pointer turns remembering off.
    context.results = results;
    dbExprValue value;
    evaluateExpression(condition, context, value);
    // The root of a condition must yield a flag, as `bvalue` is the member read here.
    return value.bvalue != 0;
}
