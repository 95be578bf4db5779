// Query objects: conditions assembled from text pieces and parameters bound by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/core/sync.h"

class dbTableDescriptor;
class dbFieldDescriptor;
class dbExprNode;

// One piece of a query: a text, or a parameter bound to the address of a program variable.
class dbQueryElement {
  public:
    enum Kind : uint8_t {
        textElement,                     // the text itself
        boolParameter,                   // one-byte boolean
        int1Parameter,                   // signed 8-bit integer
        int2Parameter,                   // signed 16-bit integer
        int4Parameter,                   // signed 32-bit integer
        int8Parameter,                   // signed 64-bit integer
        real4Parameter,                  // 32-bit float
        real8Parameter,                  // 64-bit float
        stringParameter,                 // the characters of a NUL-terminated string
        stringPointerParameter,          // a variable holding a pointer to a string
        referenceParameter,              // a 32-bit oid; table = referenced table
        referenceArrayParameter,         // an array of oids; table = referenced table
        referenceArrayPointerParameter,  // a variable holding a pointer to such an array
        rawBinaryParameter,              // the bytes themselves
        kindCount
    };

    dbQueryElement* next;
    const void* address;  // text, or variable address relative to the cursor's parameter base
    uint8_t kind;
    dbTableDescriptor* table;
};

// Process-wide free list of query elements.
class dbQueryElementAllocator {
  public:
    static dbQueryElementAllocator& instance();

    // An element with unset fields; the caller fills them.
    dbQueryElement* allocate();
    // Takes back the chain from `first` to the element whose next field is `*lastNext`.
    void deallocate(dbQueryElement* first, dbQueryElement** lastNext);

    ~dbQueryElementAllocator();

  private:
    dbQueryElementAllocator() = default;

    dbMutex mutex;
    dbQueryElement* freeChain = nullptr;
    bool alive = true;  // false once destroyed at process exit: elements then go to the heap
};

// Process-wide allocator of compiled-condition nodes, carved from blocks of 1024.
class dbExprNodeAllocator {
  public:
    // Room and alignment of one node; a node type must fit in it.
    static constexpr size_t nodeSize = 64;
    static constexpr size_t nodeAlignment = alignof(std::max_align_t);
    static constexpr size_t blockNodes = 1024;

    static dbExprNodeAllocator& instance();

    void* allocate();
    void deallocate(void* node);

    // The allocator's mutex; false once it is gone at process exit.
    dbMutex& getMutex() { return mutex; }
    bool isAlive() const { return alive; }

    ~dbExprNodeAllocator();

  private:
    struct Block;
    union FreeNode {
        FreeNode* next;
        alignas(nodeAlignment) unsigned char room[nodeSize];
    };
    struct Block {
        FreeNode nodes[blockNodes];
        Block* previous;
    };

    dbExprNodeAllocator() = default;

    FreeNode* freeChain = nullptr;
    Block* blocks = nullptr;
    dbMutex mutex;
    bool alive = true;
};

// A field name, optionally followed by the name of one of its components.
class dbFieldPath {
  public:
    dbFieldPath(const char* fieldName, const char* componentName = nullptr)
        : fieldName(fieldName), componentName(componentName) {}

    const char* fieldName;
    const char* componentName;
};

// A reusable fragment; appended to a query it is spliced in parentheses and the query takes its elements.
class dbQueryExpression {
  public:
    dbQueryExpression() : first(nullptr), last(&first), operand(false) {}
    dbQueryExpression(dbQueryExpression&& other);
    dbQueryExpression(const dbQueryExpression&) = delete;
    dbQueryExpression& operator=(const dbQueryExpression&) = delete;
    ~dbQueryExpression();

    dbQueryExpression& assignField(const dbFieldPath& path);
    dbQueryExpression& append(int kind, const void* address, dbTableDescriptor* table = nullptr);
    // A string parameter right after a text piece, else more text.
    dbQueryExpression& appendString(const char* text);
    dbQueryExpression& addInt4(const int32_t* value) { return append(dbQueryElement::int4Parameter, value); }

    bool isEmpty() const { return first == nullptr; }

  private:
    friend class dbQuery;
    void clear();

    dbQueryElement* first;
    dbQueryElement** last;
    bool operand;
};

// One ORDER BY key of a compiled query.
class dbOrderByNode {
  public:
    dbOrderByNode* next;
    dbFieldDescriptor* field;  // a plain field of the queried table, or null
    dbTableDescriptor* table;
    dbExprNode* expression;    // the key when it is an expression, else null
    bool ascending;
};

// A condition that the compiler refuses before it goes deeper: operands nested more than
// dbConditionCompiler::maxNesting levels, an expression tree deeper than the evaluator goes, or more
// nodes than a compile makes. The select that compiles it throws it; nothing is selected.
class dbQueryRefused : public std::runtime_error {
  public:
    explicit dbQueryRefused(const char* why) : std::runtime_error(why) {}
};

// The compiled part of a query.
class dbCompiledQuery {
  public:
    dbExprNode* tree = nullptr;
    dbOrderByNode* order = nullptr;
    dbTableDescriptor* table = nullptr;

    bool compiled() const { return tree != nullptr; }
    void destroy();
};

class dbQuery : public dbCompiledQuery {
  public:
    dbQuery();
    explicit dbQuery(const char* condition);
    ~dbQuery();
    dbQuery(const dbQuery&) = delete;
    dbQuery& operator=(const dbQuery&) = delete;

    dbQuery& reset();
    dbQuery& append(int kind, const void* address, dbTableDescriptor* table = nullptr);
    dbQuery& assign(const char* text) { return reset().append(dbQueryElement::textElement, text); }
    dbQuery& addInt4(const int32_t* value) { return append(dbQueryElement::int4Parameter, value); }
    dbQuery& appendInt4(const int32_t* value) { return addInt4(value); }
    // A string parameter right after a text piece, else more text.
    dbQuery& appendString(const char* text);
    // A parameter holding the oid of a record of the given table.
    dbQuery& addReference(const void* reference, dbTableDescriptor* referenced) {
        return append(dbQueryElement::referenceParameter, reference, referenced);
    }
    dbQuery& appendExpression(dbQueryExpression& expression);
    dbQuery& assignExpression(dbQueryExpression& expression) { return reset().appendExpression(expression); }

    dbQueryElement* getElements() const { return elements; }

    dbMutex mutex;  // serialises compiling

  private:
    dbQueryElement* elements;
    dbQueryElement** nextElement;
    bool operand;
};
