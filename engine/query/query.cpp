/*
 * Builds queries as singly linked chains of elements and recycles those elements, and the nodes of
 * compiled conditions, through two process-wide free lists. A query or expression keeps the
 * address of the last next field of its chain, so appending, splicing and giving a chain back need
 * no walk. Each free list has its own mutex. The allocators' destructors clear an alive flag,
 * which the cleanup of queries that outlive them tests.
 */
#include "engine/query/query.h"

#include <new>

#include "engine/query/internal/compiler.h"

// A node larger than a slot would run into the next slot of its block.
static_assert(sizeof(dbExprNode) <= dbExprNodeAllocator::nodeSize &&
              alignof(dbExprNode) <= dbExprNodeAllocator::nodeAlignment);

// ---- element allocator ----

dbQueryElementAllocator& dbQueryElementAllocator::instance() {
    static dbQueryElementAllocator allocator;
    return allocator;
}

dbQueryElement* dbQueryElementAllocator::allocate() {
    {
        // The inner block drops the lock before the heap allocation below.
        dbCriticalSection cs(mutex);
        if (freeChain != nullptr) {
            dbQueryElement* element = freeChain;
            freeChain = element->next;
            return element;
        }
    }
    return new dbQueryElement;
}

void dbQueryElementAllocator::deallocate(dbQueryElement* first, dbQueryElement** lastNext) {
    // An empty chain has no last element: lastNext then points at the owner's own head field,
    // which must not be overwritten with the free chain.
    if (first == nullptr) {
        return;
    }
    if (!alive) {
        // A static query destroyed after the allocator at process exit.
        *lastNext = nullptr;
        while (first != nullptr) {
            dbQueryElement* next = first->next;
            delete first;
            first = next;
        }
        return;
    }
    dbCriticalSection cs(mutex);
    *lastNext = freeChain;
    freeChain = first;
}

dbQueryElementAllocator::~dbQueryElementAllocator() {
    dbCriticalSection cs(mutex);
    while (freeChain != nullptr) {
        dbQueryElement* next = freeChain->next;
        delete freeChain;
        freeChain = next;
    }
    alive = false;
}

// ---- node allocator ----

dbExprNodeAllocator& dbExprNodeAllocator::instance() {
    static dbExprNodeAllocator allocator;
    return allocator;
}

void* dbExprNodeAllocator::allocate() {
    dbCriticalSection cs(mutex);
    if (freeChain == nullptr) {
        Block* block = new Block;
        block->previous = blocks;
        blocks = block;
        // Links nodes 0 to 1022 of the new block into the free chain; node 1023 goes straight to
        // the caller.
        for (size_t i = 0; i < blockNodes - 1; i++) {
            block->nodes[i].next = freeChain;
            freeChain = &block->nodes[i];
        }
        return &block->nodes[blockNodes - 1];
    }
    FreeNode* node = freeChain;
    freeChain = node->next;
    return node;
}

void dbExprNodeAllocator::deallocate(void* node) {
    dbCriticalSection cs(mutex);
    // The link is written over the node's own bytes, so the caller must be done with its contents.
    FreeNode* free = new (node) FreeNode;
    free->next = freeChain;
    freeChain = free;
}

dbExprNodeAllocator::~dbExprNodeAllocator() {
    dbCriticalSection cs(mutex);
    while (blocks != nullptr) {
        Block* previous = blocks->previous;
        delete blocks;
        blocks = previous;
    }
    freeChain = nullptr;
    alive = false;
}

// ---- compiled part ----

void dbCompiledQuery::destroy() {
    if (tree != nullptr) {
        dbExprNodeAllocator& allocator = dbExprNodeAllocator::instance();
        dbCriticalSection cs(allocator.getMutex());
        // The allocator's destructor frees whole blocks, nodes still in use included, so after it
        // the tree must not be walked.
        if (allocator.isAlive()) {
            dbDeleteExprTree(tree);
            while (order != nullptr) {
                dbOrderByNode* next = order->next;
                dbDeleteExprTree(order->expression);
                delete order;
                order = next;
            }
        }
        tree = nullptr;
    }
    order = nullptr;
    table = nullptr;
}

// ---- queries ----

dbQuery::dbQuery() : elements(nullptr), nextElement(&elements), operand(false) {}

dbQuery::dbQuery(const char* condition) : dbQuery() { append(dbQueryElement::textElement, condition); }

dbQuery::~dbQuery() { reset(); }

dbQuery& dbQuery::reset() {
    dbQueryElementAllocator::instance().deallocate(elements, nextElement);
    elements = nullptr;
    // Left pointing into the returned chain, it would make the next append write through an
    // element the query no longer owns.
    nextElement = &elements;
    operand = false;
    destroy();
    return *this;
}

dbQuery& dbQuery::append(int kind, const void* address, dbTableDescriptor* referenced) {
    dbQueryElement* element = dbQueryElementAllocator::instance().allocate();
    element->next = nullptr;
    // Only the address is kept: the text or variable must stay valid while the query uses it.
    element->address = address;
    element->kind = uint8_t(kind);
    element->table = referenced;
    *nextElement = element;
    nextElement = &element->next;
    operand = kind == dbQueryElement::textElement;
    return *this;
}

// After the text "name =" the flag is set, so the string becomes a parameter; that clears the
// flag, and a following "and" is taken as text.
dbQuery& dbQuery::appendString(const char* text) {
    return append(operand ? dbQueryElement::stringParameter : dbQueryElement::textElement, text);
}

dbQuery& dbQuery::appendExpression(dbQueryExpression& expression) {
    append(dbQueryElement::textElement, "(");
    if (expression.first != nullptr) {
        *nextElement = expression.first;
        nextElement = expression.last;
        // The query owns the elements now.
        expression.first = nullptr;
        expression.last = &expression.first;
    }
    append(dbQueryElement::textElement, ")");
    // The closing parenthesis completes an operand, so a string that follows is text, not a
    // parameter.
    operand = false;
    return *this;
}

// ---- expressions ----

dbQueryExpression::dbQueryExpression(dbQueryExpression&& other)
    : first(other.first), last(other.first != nullptr ? other.last : &first), operand(other.operand) {
    // The source is left empty so that its destructor gives nothing back. An empty source's last
    // points into the source itself, which is why the initializer does not copy it.
    other.first = nullptr;
    other.last = &other.first;
}

dbQueryExpression::~dbQueryExpression() { clear(); }

void dbQueryExpression::clear() {
    dbQueryElementAllocator::instance().deallocate(first, last);
    first = nullptr;
    last = &first;
}

dbQueryExpression& dbQueryExpression::assignField(const dbFieldPath& path) {
    clear();
    append(dbQueryElement::textElement, path.fieldName);
    if (path.componentName != nullptr) {
        append(dbQueryElement::textElement, ".");
        append(dbQueryElement::textElement, path.componentName);
    }
    operand = false;
    return *this;
}

dbQueryExpression& dbQueryExpression::append(int kind, const void* address, dbTableDescriptor* referenced) {
    dbQueryElement* element = dbQueryElementAllocator::instance().allocate();
    element->next = nullptr;
    element->address = address;
    element->kind = uint8_t(kind);
    element->table = referenced;
    *last = element;
    last = &element->next;
    operand = kind == dbQueryElement::textElement;
    return *this;
}

dbQueryExpression& dbQueryExpression::appendString(const char* text) {
    return append(operand ? dbQueryElement::stringParameter : dbQueryElement::textElement, text);
}
