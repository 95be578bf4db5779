// Moving records between the program's record classes and their stored images.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/class.h"
#include "engine/core/record_bounds.h"

namespace {

// The guard covers an alignment of 0 as well as 1, so the division below never sees 0. Otherwise
// the next multiple is taken, and a value already on one stays: 13 with alignment 8 gives 20 / 8 *
// 8 = 16, and 16 gives 16.
size_t roundUp(size_t value, size_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// The first word is a byte count with the NUL for a text, but an element count for an array. The
// offset counts from the start of the level being written, which inside an array is the element
// and not the record.
void writeVarying(char* at, size_t size, size_t offset) {
    dbVarying v = {uint32_t(size), uint32_t(offset)};
    memcpy(at, &v, sizeof v);
}

// Goes through memcpy, so the address needs no alignment and may lie anywhere in a stored image.
template <class T>
T readAs(const char* at) {
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void writeAs(char* at, T value) {
    memcpy(at, &value, sizeof value);
}

// The member holds a pointer, not characters. It may be null, and the callers take null as an
// empty text.
const char* memberText(const char* member) { return readAs<const char*>(member); }

// Packs one level into the buffer, or only measures it when the buffer is null.
size_t packLevel(dbFieldDescriptor* columns, char* buffer, const char* record, size_t p) {
    // The columns form a ring, left when it comes back to the start. p is the first free byte
    // after the bodies so far, counted from this level's start, and it advances in the same way
    // with and without a buffer, so a measuring pass gives exactly the end that a writing pass
    // reaches.
    dbFieldDescriptor* fd = columns;
    do {
        // The first method ends the level, so the stored fields have to stand before the methods
        // in the ring.
        if (fd->isMethod()) {
            break;
        }
        const char* member = record + fd->memberOffset;
        switch (fd->storedType) {
            case dbTypeString: {
                const char* text = memberText(member);
                // A null text is stored like an empty one, as a single NUL, so a stored text never
                // has size 0. With p at 40, "abc" gives the pair {4, 40} and moves p to 44.
                size_t size = text != nullptr ? strlen(text) + 1 : 1;
                if (buffer != nullptr) {
                    writeVarying(buffer + fd->storedOffset, size, p);
                    memcpy(buffer + p, text != nullptr ? text : "", size);
                }
                p += size;
                break;
            }
            case dbTypeArray: {
                const dbArrayMember* array = reinterpret_cast<const dbArrayMember*>(member);
                dbFieldDescriptor* element = fd->components;
                size_t n = array->length;
                size_t stride = element->storedSize;
                // Aligned before the pair is written, so that the stored offset already names the
                // padded start. The measuring pass pads as well, or its result would fall short.
                p = roundUp(p, element->alignment);
                size_t start = p;
                if (buffer != nullptr) {
                    writeVarying(buffer + fd->storedOffset, n, start);
                }
                // The fixed parts of all the elements are reserved together, and the texts and
                // arrays inside the elements follow behind them. With start 48 and three elements
                // of 8 bytes, p becomes 72 before any element is packed.
                p += n * stride;
                // Leaves before the data pointer is used, as an empty array may hold none. Its
                // pair is already written, with count 0.
                if (n == 0) {
                    break;
                }
                // Elements that look the same in memory and in the file go over as one block; the
                // others are packed one at a time.
                if (fd->layoutFlags & dbOneToOneMapping) {
                    if (buffer != nullptr) {
                        memcpy(buffer + start, array->data, n * stride);
                    }
                } else {
                    const char* elements = static_cast<const char*>(array->data);
                    for (size_t i = 0; i < n; i++) {
                        size_t elementStart = start + i * stride;
                        // An element is a level of its own, with offsets counted from its own
                        // start, so p is rebased going in and shifted back afterwards. In the
                        // example of start 48 and stride 8, element 1 lies at 56 and its first
                        // body is noted at 72 - 56 = 16.
                        size_t end = packLevel(element, buffer != nullptr ? buffer + elementStart : nullptr,
                                               elements + i * element->memberSize, p - elementStart);
                        p = elementStart + end;
                    }
                }
                break;
            }
            case dbTypeStructure:
                // Only the record side moves to the structure. Its components' stored offsets
                // count from the start of the enclosing level, so the buffer and p are passed on
                // as they are.
                p = packLevel(fd->components, buffer, member, p);
                break;
            case dbTypeRawBinary:
                if (buffer != nullptr) {
                    memcpy(buffer + fd->storedOffset, member, fd->storedSize);
                }
                break;
            default:
                if (buffer != nullptr) {
                    memcpy(buffer + fd->storedOffset, member, dbScalarWidth(fd->storedType));
                }
                break;
        }
        fd = fd->nextSibling;
    } while (fd != columns);
    return p;
}

// A stored scalar of any type code 0 to 6 (or absent) read as an integer or a real.
struct ScalarValue {
    // Tells which of the two values below holds the result; the other stays 0.
    bool isReal = false;
    // Kept because a bool converts by rules of its own: its raw byte survives into a bool or an
    // integer, but becomes 0.0 or 1.0 in a real.
    bool fromBool = false;
    int64_t integer = 0;
    double real = 0.0;
};

// Widens without loss: integers keep their sign in 64 bits, the bool byte is read unsigned, and a
// float fits exactly in a double.
ScalarValue readScalar(const char* at, int type) {
    ScalarValue v;
    switch (type) {
        case dbTypeBool:
            v.fromBool = true;
            v.integer = readAs<uint8_t>(at);
            break;
        case dbTypeInt1:
            v.integer = readAs<int8_t>(at);
            break;
        case dbTypeInt2:
            v.integer = readAs<int16_t>(at);
            break;
        case dbTypeInt4:
            v.integer = readAs<int32_t>(at);
            break;
        case dbTypeInt8:
            v.integer = readAs<int64_t>(at);
            break;
        case dbTypeReal4:
            v.isReal = true;
            v.real = readAs<float>(at);
            break;
        case dbTypeReal8:
            v.isReal = true;
            v.real = readAs<double>(at);
            break;
        // Nothing is read and the value stays integer 0, which is how a column new to the layout
        // starts out as 0 or false.
        default:  // absent
            break;
    }
    return v;
}

// Truncation toward 0; values beyond the 64-bit range give the processor's "indefinite" value.
int64_t truncateReal(double value) {
    // The test is negated so that NaN, which fails both comparisons, is caught too. The upper
    // bound is excluded because 2^63 can be held by a double but not by an int64_t, and converting
    // such a value would be undefined in C++.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return INT64_MIN;
    }
    return int64_t(value);
}

// Integers that do not fit keep their low bits: 300 written as int1 gives 300 - 256 = 44. A real
// is first truncated to 64 bits, so 3e9 written as int4 gives 3000000000 - 4294967296 =
// -1294967296.
void writeConvertedScalar(char* at, int type, const ScalarValue& v) {
    int64_t integer = v.isReal ? truncateReal(v.real) : v.integer;
    switch (type) {
        case dbTypeBool:
            // From bool to bool the byte is kept as it was, even if it is neither 0 nor 1. Other
            // sources give exactly 0 or 1, and a real is tested before truncation, so 0.5 becomes
            // true.
            if (v.fromBool) {
                writeAs<uint8_t>(at, uint8_t(v.integer));
            } else {
                writeAs<uint8_t>(at, v.isReal ? v.real != 0.0 : v.integer != 0);
            }
            break;
        case dbTypeInt1:
            writeAs<int8_t>(at, int8_t(uint8_t(integer)));
            break;
        case dbTypeInt2:
            writeAs<int16_t>(at, int16_t(uint16_t(integer)));
            break;
        case dbTypeInt4:
            writeAs<int32_t>(at, int32_t(uint32_t(integer)));
            break;
        case dbTypeInt8:
            writeAs<int64_t>(at, integer);
            break;
        case dbTypeReal4:
        case dbTypeReal8: {
            // A bool gives 1.0 for any byte but 0, unlike the integer cases above, which pass the
            // byte on. Integers beyond 2^53 may be rounded here.
            double real = v.isReal ? v.real : v.fromBool ? double(v.integer != 0) : double(v.integer);
            if (type == dbTypeReal4) {
                writeAs<float>(at, float(real));
            } else {
                writeAs<double>(at, real);
            }
            break;
        }
    }
}

// Converts one level from the previous layout into the buffer, or only measures it when null. `old` lies
// `room` bytes before the end of the old record.
size_t convertLevel(dbFieldDescriptor* columns, char* buffer, const char* old, size_t room, size_t p) {
    // Each field is read by its previous type, offset and size and written by its stored ones, so
    // the descriptors must carry the layout in which the old record was written. p runs as in
    // packLevel, alike for measuring and writing.
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        // The column did not exist in the old layout, so its previous offset means nothing and
        // must not be read through.
        bool absent = fd->previousType == dbTypeAbsent;
        const char* previous = old + fd->previousOffset;
        switch (fd->storedType) {
            case dbTypeString: {
                // The default for an absent text is the lone NUL, so the new record still holds a
                // proper text with a size of 1.
                size_t size = 1;
                const char* body = "";
                if (!absent) {
                    dbVarying v = dbStoredTextPair(old, room, previous);
                    size = v.size;
                    body = old + v.offs;
                }
                if (buffer != nullptr) {
                    writeVarying(buffer + fd->storedOffset, size, p);
                    memcpy(buffer + p, body, size);
                }
                p += size;
                break;
            }
            case dbTypeArray: {
                // An absent array becomes {0, 0} and takes no room, not even padding. Leaving here
                // also keeps the previous size of its elements from being used.
                if (absent) {
                    if (buffer != nullptr) {
                        writeVarying(buffer + fd->storedOffset, 0, 0);
                    }
                    break;
                }
                dbFieldDescriptor* element = fd->components;
                // The old element size decides how far the old array reaches, so the bounds are
                // checked with it and not with the new stride.
                dbVarying v = dbStoredArray(previous, room, size_t(element->previousSize));
                size_t stride = element->storedSize;
                p = roundUp(p, element->alignment);
                size_t start = p;
                if (buffer != nullptr) {
                    writeVarying(buffer + fd->storedOffset, v.size, start);
                }
                p += size_t(v.size) * stride;
                // Always element by element, since the element type or layout may have changed
                // even where the elements are plain scalars.
                for (size_t i = 0; i < v.size; i++) {
                    size_t elementStart = start + i * stride;
                    // Old and new elements have strides of their own. When int2 becomes int4,
                    // element 2 is read at 4 and written at 8 from the start of its array.
                    size_t at = v.offs + i * element->previousSize;
                    // The base moves forward by `at` and the room shrinks by as much, so both
                    // still end at the end of the same old record.
                    size_t end = convertLevel(element, buffer != nullptr ? buffer + elementStart : nullptr, old + at,
                                              room - at, p - elementStart);
                    p = elementStart + end;
                }
                break;
            }
            case dbTypeStructure:
                // The structure's own previous type is not asked. Its components carry their own,
                // so one added to an existing structure gets its default while the others are
                // converted.
                p = convertLevel(fd->components, buffer, old, room, p);
                break;
            case dbTypeReference:
                if (buffer != nullptr) {
                    // An oid is taken over only from a reference. A column that held anything else
                    // becomes 0, so no plain number turns into an oid.
                    oid_t oid = fd->previousType == dbTypeReference ? readAs<oid_t>(previous) : 0;
                    writeAs<oid_t>(buffer + fd->storedOffset, oid);
                }
                break;
            case dbTypeRawBinary:
                if (buffer != nullptr) {
                    // Cleared first, so that a field that has grown ends in zeros: from 8 to 12
                    // bytes, 8 are copied and 4 stay 0. A shrunk field is cut off, and one that
                    // was not raw binary before is left all zeros.
                    memset(buffer + fd->storedOffset, 0, fd->storedSize);
                    if (fd->previousType == dbTypeRawBinary) {
                        memcpy(buffer + fd->storedOffset, previous, std::min(fd->previousSize, fd->storedSize));
                    }
                }
                break;
            default:
                if (buffer != nullptr) {
                    writeConvertedScalar(buffer + fd->storedOffset, fd->storedType,
                                         readScalar(previous, fd->previousType));
                }
                break;
        }
        fd = fd->nextSibling;
    } while (fd != columns);
    return p;
}

// Copies a stored level with its bodies packed again from p, leaving out the body of `except`;
// only measures when the buffer is null. Notes the largest offset of the bodies it keeps. `stored` lies
// `room` bytes before the end of its record.
size_t repackLevel(dbFieldDescriptor* columns, dbFieldDescriptor* except, char* buffer, const char* stored,
                   size_t room, size_t p, size_t* largestOffset) {
    // Source and target have the same layout, so fixed parts keep their offsets and only the
    // bodies move. Every pair is checked against the old record before its size is used, that of
    // `except` included.
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        switch (fd->storedType) {
            case dbTypeString:
            case dbTypeArray: {
                dbVarying v = fd->storedType == dbTypeString
                                  ? dbStoredTextPair(stored, room, stored + fd->storedOffset)
                                  : dbStoredArray(stored + fd->storedOffset, room, size_t(fd->components->storedSize));
                // The pair is copied with its old size and offset, which refer to the stored
                // record and not to the buffer. The body is not copied and p does not advance, so
                // the result counts no room for it.
                if (fd == except) {
                    if (buffer != nullptr) {
                        writeVarying(buffer + fd->storedOffset, v.size, v.offs);
                    }
                    break;
                }
                if (largestOffset != nullptr) {
                    *largestOffset = std::max<size_t>(*largestOffset, v.offs);
                }
                if (fd->storedType == dbTypeString) {
                    if (buffer != nullptr) {
                        writeVarying(buffer + fd->storedOffset, v.size, p);
                        memcpy(buffer + p, stored + v.offs, v.size);
                    }
                    p += v.size;
                    break;
                }
                dbFieldDescriptor* element = fd->components;
                size_t stride = element->storedSize;
                p = roundUp(p, element->alignment);
                size_t start = p;
                if (buffer != nullptr) {
                    writeVarying(buffer + fd->storedOffset, v.size, start);
                }
                p += size_t(v.size) * stride;
                // Elements with texts or arrays inside are repacked one by one, because their
                // bodies have to follow the whole array again. The others hold no offsets and go
                // over as one block.
                if (fd->layoutFlags & dbHasVariableParts) {
                    for (size_t i = 0; i < v.size; i++) {
                        size_t elementStart = start + i * stride;
                        size_t at = v.offs + i * stride;
                        // `except` is not passed into elements, so it can name a field of the
                        // record or of a structure in it, but not one inside an array. The largest
                        // offset is not passed either: offsets in an element count from that
                        // element and cannot be compared with the record's.
                        size_t end = repackLevel(element, nullptr, buffer != nullptr ? buffer + elementStart : nullptr,
                                                 stored + at, room - at, p - elementStart, nullptr);
                        p = elementStart + end;
                    }
                } else if (buffer != nullptr) {
                    memcpy(buffer + start, stored + v.offs, size_t(v.size) * stride);
                }
                break;
            }
            case dbTypeStructure:
                // A structure shares the base of its level, so its offsets are comparable, and
                // both `except` and the largest offset are passed on.
                p = repackLevel(fd->components, except, buffer, stored, room, p, largestOffset);
                break;
            default:
                if (buffer != nullptr) {
                    memcpy(buffer + fd->storedOffset, stored + fd->storedOffset, fd->storedSize);
                }
                break;
        }
        fd = fd->nextSibling;
    } while (fd != columns);
    return p;
}

// The range is half open: the address just past the last byte is outside. The pointer is only
// compared, never read through.
bool inRange(const void* pointer, const char* base, size_t size) {
    const char* p = static_cast<const char*>(pointer);
    return p >= base && p < base + size;
}

}  // namespace

// `size` is where the bodies begin, after the fixed part, and the result is the end of the last
// body. With 40 and a single text "abc" it returns 44.
size_t dbFieldDescriptor::measurePackedSize(dbFieldDescriptor* columns, const char* record, size_t size) {
    return packLevel(columns, nullptr, record, size);
}

// The buffer needs the room that measurePackedSize gave for the same record and the same starting
// offset, with the record unchanged in between. Only the fields and their bodies are written;
// padding before an aligned array keeps what the buffer held.
size_t dbFieldDescriptor::packRecordFields(dbFieldDescriptor* columns, char* buffer, const char* record,
                                           size_t offset) {
    return packLevel(columns, buffer, record, offset);
}

namespace {

// Declared ahead because the two call each other: a level loads its fields, and a structure or
// array field loads a level.
void loadLevel(dbFieldDescriptor* columns, char* record, const char* stored, size_t room);

// One field into its member; `stored` lies `room` bytes before the end of its record.
void loadField(const dbFieldDescriptor* fd, char* member, const char* stored, size_t room) {
    const char* at = stored + fd->storedOffset;
    switch (fd->storedType) {
        case dbTypeString:
            // The characters are not copied. The member points into the stored record and is valid
            // only while that record stays in place; relocateFetchedPointers adjusts it after a
            // move.
            writeAs<const char*>(member, dbStoredText(stored, room, at));
            break;
        case dbTypeArray: {
            dbFieldDescriptor* element = fd->components;
            dbVarying v = dbStoredArray(at, room, size_t(element->storedSize));
            if (fd->layoutFlags & dbOneToOneMapping) {
                // The array borrows the stored elements; it never writes them.
                fd->arrayResize(member, const_cast<char*>(stored + v.offs), v.size);
            } else {
                // The array must be resized before its data pointer is read, since the elements
                // are loaded into the storage it then has. Texts inside these elements still point
                // into the stored record.
                fd->arrayResize(member, nullptr, v.size);
                char* elements = static_cast<char*>(reinterpret_cast<dbArrayMember*>(member)->data);
                for (size_t i = 0; i < v.size; i++) {
                    size_t offset = v.offs + i * element->storedSize;
                    // The stored base becomes the element, as packLevel counted the offsets from
                    // there, and the room shrinks by the same distance.
                    loadLevel(element, elements + i * element->memberSize, stored + offset, room - offset);
                }
            }
            break;
        }
        case dbTypeStructure:
            // The member address moves to the structure but the stored base does not, matching the
            // way packLevel writes it.
            loadLevel(fd->components, member, stored, room);
            break;
        case dbTypeRawBinary:
            memcpy(member, at, fd->storedSize);
            break;
        // Scalars by their width, each a move of its own.
        case dbTypeBool:
        case dbTypeInt1:
            memcpy(member, at, 1);
            break;
        case dbTypeInt2:
            memcpy(member, at, 2);
            break;
        case dbTypeInt8:
        case dbTypeReal8:
            memcpy(member, at, 8);
            break;
        default:  // int4, real4, reference
            memcpy(member, at, 4);
            break;
    }
}

void loadLevel(dbFieldDescriptor* columns, char* record, const char* stored, size_t room) {
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        loadField(fd, record + fd->memberOffset, stored, room);
        fd = fd->nextSibling;
    } while (fd != columns);
}

}  // namespace

// `stored` must be the start of the record and not the address of the field: its first word is
// read as the size, and the field's offset counts from it.
void dbFieldDescriptor::loadValue(char* member, const char* stored) const {
    loadField(this, member, stored, dbStoredRecordSize(stored));
}

// Walks the descriptors for each record; loadRecord reaches the same result through the prepared
// plan when there is one.
void dbFieldDescriptor::loadRecordFields(dbFieldDescriptor* columns, char* record, const char* stored) {
    loadLevel(columns, record, stored, dbStoredRecordSize(stored));
}

namespace {

// The steps of the fields of one level; a structure's components lie from its member offset on.
void planFetch(std::vector<dbTableDescriptor::fetchStep>& plan, dbFieldDescriptor* columns, uint32_t memberBase) {
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        // Member offsets add up through nested structures, stored offsets do not, as these already
        // count from the record. A component at 4 in a structure at 16 is loaded to member offset
        // 20.
        uint32_t member = memberBase + uint32_t(fd->memberOffset);
        uint32_t stored = uint32_t(fd->storedOffset);
        // Stays 0 for fields that have pushed a step of their own or were planned by the
        // recursion; only plain bytes reach the merging below.
        uint32_t width = 0;
        switch (fd->storedType) {
            case dbTypeString:
                plan.push_back({dbTableDescriptor::fetchStep::text, member, stored, 0, nullptr});
                break;
            case dbTypeArray:
                // The step keeps the descriptor, because loading an array needs its element layout
                // and its resize function.
                plan.push_back({dbTableDescriptor::fetchStep::array, member, stored, 0, fd});
                break;
            case dbTypeStructure:
                planFetch(plan, fd->components, member);
                break;
            case dbTypeRawBinary:
                width = uint32_t(fd->storedSize);
                break;
            default:
                width = uint32_t(dbScalarWidth(fd->storedType));
                break;
        }
        if (width != 0) {
            dbTableDescriptor::fetchStep* last = plan.empty() ? nullptr : &plan.back();
            // Neighbours merge only when they adjoin in memory and in the file alike. Two int4 at
            // members 8 and 12, stored at 12 and 16, become one copy of 8 bytes; with a gap on
            // either side they stay two steps.
            if (last != nullptr && last->kind == dbTableDescriptor::fetchStep::copy &&
                last->memberOffset + last->length == member && last->storedOffset + last->length == stored) {
                last->length += width;
            } else {
                plan.push_back({dbTableDescriptor::fetchStep::copy, member, stored, width, nullptr});
            }
        }
        fd = fd->nextSibling;
    } while (fd != columns);
}

}  // namespace

// The plan holds offsets and descriptor pointers taken from the columns, so it has to be made
// again after the columns or their layout change. Without columns it stays empty, which loadRecord
// takes as having no plan.
void dbTableDescriptor::makeFetchPlan() {
    fetchPlan.clear();
    if (columnList != nullptr) {
        planFetch(fetchPlan, columnList, 0);
    }
}

void dbTableDescriptor::loadRecord(char* record, const char* stored) const {
    // A record of another table (or a damaged one) is too short for this table's fields.
    const size_t room = dbStoredRecordSize(stored);
    // This one comparison stands for all the copy steps, which read fixed fields and check nothing
    // themselves. Texts and arrays are checked again as they are read, since their bodies lie
    // beyond the fixed part.
    if (room < size_t(fixedSize)) {
        dbRefuseDamaged(dbRecordDamaged);
    }
    // Without a plan the descriptors are walked directly, with the same result.
    if (fetchPlan.empty()) {
        loadLevel(columnList, record, stored, room);
        return;
    }
    for (const fetchStep& step : fetchPlan) {
        char* member = record + step.memberOffset;
        switch (step.kind) {
            case fetchStep::copy:
                // The usual widths as single moves.
                switch (step.length) {
                    case 1:
                        memcpy(member, stored + step.storedOffset, 1);
                        break;
                    case 4:
                        memcpy(member, stored + step.storedOffset, 4);
                        break;
                    case 8:
                        memcpy(member, stored + step.storedOffset, 8);
                        break;
                    default:
                        memcpy(member, stored + step.storedOffset, step.length);
                        break;
                }
                break;
            case fetchStep::text:
                writeAs<const char*>(member, dbStoredText(stored, room, stored + step.storedOffset));
                break;
            case fetchStep::array:
                loadField(step.field, member, stored, room);
                break;
        }
    }
}

// Used after the stored bytes have moved: pointers that fall in the old range are shifted by the
// displacement, while those to the program's own memory stay. The old range is only compared
// against and never read, so it need not be accessible any more.
void dbFieldDescriptor::relocateFetchedPointers(dbFieldDescriptor* columns, char* record, const char* oldBase,
                                                size_t oldSize, ptrdiff_t displacement) {
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        char* member = record + fd->memberOffset;
        switch (fd->storedType) {
            case dbTypeString: {
                const char* text = memberText(member);
                if (inRange(text, oldBase, oldSize)) {
                    writeAs<const char*>(member, text + displacement);
                }
                break;
            }
            case dbTypeArray: {
                dbArrayMember* array = reinterpret_cast<dbArrayMember*>(member);
                // A borrowed array moves as a whole by its data pointer. An array with storage of
                // its own stays where it is, but the texts or arrays in its elements may still be
                // borrowed, so those are visited one by one.
                if (inRange(array->data, oldBase, oldSize)) {
                    array->data = static_cast<char*>(array->data) + displacement;
                } else if (array->data != nullptr && (fd->layoutFlags & dbHasVariableParts)) {
                    dbFieldDescriptor* element = fd->components;
                    for (size_t i = 0; i < array->length; i++) {
                        relocateFetchedPointers(element, static_cast<char*>(array->data) + i * element->memberSize,
                                                oldBase, oldSize, displacement);
                    }
                }
                break;
            }
            case dbTypeStructure:
                relocateFetchedPointers(fd->components, member, oldBase, oldSize, displacement);
                break;
            default:
                break;
        }
        fd = fd->nextSibling;
    } while (fd != columns);
}

void dbFieldDescriptor::markChangedKeys(dbFieldDescriptor* columns, const char* stored, const char* record) {
    dbFieldDescriptor* fd = columns;
    do {
        if (fd->isMethod()) {
            break;
        }
        // Other fields are passed over without a comparison. The test holds for a structure too:
        // its components are compared only if the structure's own descriptor has an index kind or
        // is watched.
        if ((fd->indexKinds & (dbHashed | dbIndexed)) || fd->watched.load(std::memory_order_relaxed)) {
            const char* member = record + fd->memberOffset;
            const char* value = stored + fd->storedOffset;
            bool changed = false;
            switch (fd->memberType) {
                case dbTypeBool:
                case dbTypeInt1:
                    changed = readAs<int8_t>(value) != readAs<int8_t>(member);
                    break;
                case dbTypeInt2:
                    changed = readAs<int16_t>(value) != readAs<int16_t>(member);
                    break;
                case dbTypeInt4:
                case dbTypeReference:
                    changed = readAs<int32_t>(value) != readAs<int32_t>(member);
                    break;
                case dbTypeInt8:
                    changed = readAs<int64_t>(value) != readAs<int64_t>(member);
                    break;
                case dbTypeReal4:
                    // Reals are compared by value, not by bits: 0.0 and -0.0 count as equal, while
                    // a NaN differs even from itself and is marked each time.
                    changed = readAs<float>(value) != readAs<float>(member);
                    break;
                case dbTypeReal8:
                    changed = readAs<double>(value) != readAs<double>(member);
                    break;
                case dbTypeString: {
                    const char* text = memberText(member);
                    const char* storedText = dbStoredText(stored, dbStoredRecordSize(stored), value);
                    // A null member equals a stored empty text, because packLevel stores null that
                    // way; replacing one with the other marks no change.
                    changed = strcmp(storedText, text != nullptr ? text : "") != 0;
                    break;
                }
                case dbTypeRawBinary:
                    changed = memcmp(value, member, fd->storedSize) != 0;
                    break;
                case dbTypeStructure:
                    // The components mark themselves. `changed` stays false, so the structure's
                    // own descriptor gets no mark from them.
                    markChangedKeys(fd->components, stored, member);
                    break;
                default:  // arrays are never marked
                    break;
            }
            if (changed) {
                // The mark lies in the descriptor, not in the record, and is only ever set here. A
                // mark left from an earlier record would remain, so it has to be cleared before it
                // can speak for this one alone.
                fd->layoutFlags |= dbIndexedValueChanged;
            }
        }
        fd = fd->nextSibling;
    } while (fd != columns);
}

// `old` must be the start of a whole record in the previous layout, as its first word bounds what
// is read. `size` is where the bodies begin in the new layout, and the result is the end of the
// converted record.
size_t dbFieldDescriptor::measureConverted(dbFieldDescriptor* columns, const char* old, size_t size) {
    return convertLevel(columns, nullptr, old, dbStoredRecordSize(old), size);
}

// The buffer needs the room that measureConverted gave for the same old record and the same
// starting offset.
size_t dbFieldDescriptor::convertStoredFields(dbFieldDescriptor* columns, char* buffer, const char* old,
                                              size_t offset) {
    return convertLevel(columns, buffer, old, dbStoredRecordSize(old), offset);
}

// `size` goes in as the offset where the bodies begin and comes out as their end without the body
// of `except`. The returned offset is one in the stored record, before repacking, and is 0 when no
// other text or array is kept.
size_t dbFieldDescriptor::measureVariablePartsExcept(dbFieldDescriptor* columns, dbFieldDescriptor* except,
                                                     const char* stored, size_t& size) {
    size_t largestOffset = 0;
    size = repackLevel(columns, except, nullptr, stored, dbStoredRecordSize(stored), size, &largestOffset);
    return largestOffset;
}

// The buffer must not overlap the stored record, since bodies are copied with memcpy while the old
// ones are still being read. The pair of `except` still holds its old offset afterwards, so it
// does not describe a body in the buffer.
size_t dbFieldDescriptor::repackWithout(dbFieldDescriptor* columns, dbFieldDescriptor* except, char* buffer,
                                        const char* stored, size_t offset) {
    return repackLevel(columns, except, buffer, stored, dbStoredRecordSize(stored), offset, nullptr);
}
