// Query objects, their allocators and the symbol table.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "engine/core/internal/symbol.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/query.h"

namespace {

// dbSymbolTable::add takes the name pointer by reference and redirects it to the stored text, so
// two names are equal exactly when their pointers are. It returns the tag on record. Passing true
// as the third argument makes the table keep its own copy of a new name.
TEST(SymbolTable, InternsNamesOnce) {
    // "Aa" and "BB" have the same hash: the text comparison keeps them apart.
    std::string first = "symtestAa";
    const char* a = first.c_str();
    EXPECT_EQ(dbSymbolTable::add(a, 7, true), 7);
    EXPECT_NE(a, first.c_str());  // copied
    EXPECT_STREQ(a, "symtestAa");

    std::string again = "symtestAa";
    // The pointer comes from a different string object, so finding it equal to a afterwards shows
    // that add redirected it.
    const char* b = again.c_str();
    EXPECT_EQ(dbSymbolTable::add(b, 9, false), 7);  // the stored tag, not the new one
    EXPECT_EQ(b, a);

    static const char literal[] = "symtestBB";
    const char* c = literal;
    EXPECT_EQ(dbSymbolTable::add(c, 11), 11);
    EXPECT_EQ(c, literal);  // kept without a copy
    const char* d = "symtestBB";
    // Going through a std::string guarantees an address different from literal. The name is
    // already known, so the tag 0 and the copy request have no effect, and d comes back as the
    // array's address.
    std::string copy = d;
    d = copy.c_str();
    EXPECT_EQ(dbSymbolTable::add(d, 0, true), 11);
    EXPECT_EQ(d, literal);
}

// A flattened query element that can be compared after the list has been walked. The text is
// filled for the two kinds whose address points at characters; for the others the raw address is
// what identifies the bound variable.
struct Piece {
    int kind;
    std::string text;  // texts and string parameters
    const void* address;
};

std::vector<Piece> piecesOf(const dbQuery& q) {
    std::vector<Piece> pieces;
    for (dbQueryElement* e = q.getElements(); e != nullptr; e = e->next) {
        // An int4 parameter's address points at an integer, so reading it as a C string would run
        // over unrelated memory. Such elements get an empty text instead.
        bool isText = e->kind == dbQueryElement::textElement || e->kind == dbQueryElement::stringParameter;
        pieces.push_back({e->kind, isText ? static_cast<const char*>(e->address) : "", e->address});
    }
    return pieces;
}

// Text and string parameters are compared by content and other kinds by address, which is why the
// expected lists put nullptr beside texts and an empty string beside bound integers.
void expectPieces(const dbQuery& q, const std::vector<Piece>& expected) {
    std::vector<Piece> actual = piecesOf(q);
    // The loop indexes both vectors by the actual size, so a mismatch has to stop here. ASSERT
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].kind, expected[i].kind);
        if (expected[i].kind == dbQueryElement::textElement || expected[i].kind == dbQueryElement::stringParameter) {
            EXPECT_EQ(actual[i].text, expected[i].text);
        } else {
            EXPECT_EQ(actual[i].address, expected[i].address);
        }
    }
}

const int T = dbQueryElement::textElement;
const int S = dbQueryElement::stringParameter;
const int I4 = dbQueryElement::int4Parameter;

// A fragment testing a date's stamp between two bound values, returned by value.
dbQueryExpression stampBetween(const char* field, int32_t* from, int32_t* till) {
    // The parameters are held by address, not by value, so from and till must outlive the
    // expression and any query that takes over its elements.
    dbQueryExpression e;
    e.assignField(dbFieldPath(field, "stamp"));
    // After a field path or a bound parameter, appendString adds query text. That is how "between"
    // and "and" become text pieces rather than string parameters.
    e.appendString("between").addInt4(from).appendString("and").addInt4(till);
    return e;
}

TEST(QueryObject, AssemblesTextAndBoundParameters) {
    int32_t from = 1, till = 2, branch = 3;
    dbQuery q;
    dbQueryExpression range = stampBetween("transDate", &from, &till);
    q.assignExpression(range);
    EXPECT_TRUE(range.isEmpty());  // the query owns its elements now
    q.appendString(" and cancel=false and branch=").addInt4(&branch).appendString("order by");
    dbQueryExpression key;
    key.assignField(dbFieldPath("transDate", "stamp"));
    q.appendExpression(key);
    // A fragment enters the query inside one pair of parentheses that also encloses what was added
    // after its field path. The bound integers must appear with the addresses of the local
    // variables.
    expectPieces(q, {{T, "(", nullptr},
                     {T, "transDate", nullptr},
                     {T, ".", nullptr},
                     {T, "stamp", nullptr},
                     {T, "between", nullptr},
                     {I4, "", &from},
                     {T, "and", nullptr},
                     {I4, "", &till},
                     {T, ")", nullptr},
                     {T, " and cancel=false and branch=", nullptr},
                     {I4, "", &branch},
                     {T, "order by", nullptr},
                     {T, "(", nullptr},
                     {T, "transDate", nullptr},
                     {T, ".", nullptr},
                     {T, "stamp", nullptr},
                     {T, ")", nullptr}});
    q.appendString("x");  // after an expression: text again
    EXPECT_EQ(piecesOf(q).back().kind, T);
}

// What appendString adds depends on the element before it: text first in an empty query, a string
// parameter after text, and text again after a parameter. In the second case the condition is
// text, "4710001" the parameter, and ")" text.
TEST(QueryObject, StringsAlternateBetweenTextAndParameter) {
    const char* barcode = "4710001";
    struct Case {
        const char* name;
        std::vector<Piece> expected;
        // A plain function pointer accepts just lambdas without captures, so the barcode is handed
        // in as an argument.
        void (*build)(dbQuery&, const char*);
    };
    std::vector<Case> cases = {
        {"fresh query", {{T, "name=", nullptr}}, [](dbQuery& q, const char*) { q.appendString("name="); }},
        {"after assign",
         {{T, "exists i:(items[i].barcode=", nullptr}, {S, "4710001", nullptr}, {T, ")", nullptr}},
         [](dbQuery& q, const char* text) {
             q.assign("exists i:(items[i].barcode=").appendString(text).appendString(")");
         }},
        {"after a parameter",
         {{T, "a=", nullptr}, {I4, "", nullptr}, {T, " and b=", nullptr}, {S, "4710001", nullptr}},
         [](dbQuery& q, const char* text) {
             // Static, because the query keeps the variable's address and is inspected after this
             // lambda has returned.
             static int32_t v = 0;
             q.assign("a=").addInt4(&v).appendString(" and b=").appendString(text);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbQuery q;
        c.build(q, barcode);
        std::vector<Piece> actual = piecesOf(q);
        ASSERT_EQ(actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); i++) {
            EXPECT_EQ(actual[i].kind, c.expected[i].kind);
            // The address of v is not visible outside its lambda, so for an int4 parameter the
            // kind alone is compared.
            if (c.expected[i].kind != I4) {
                EXPECT_EQ(actual[i].text, c.expected[i].text);
            }
        }
    }
    // A query made from a condition text takes a string parameter next.
    dbQuery condition("name=");
    condition.appendString("x");
    expectPieces(condition, {{T, "name=", nullptr}, {S, "x", nullptr}});
    // Reset empties it (twice is harmless) and forgets the operand.
    condition.reset().reset();
    EXPECT_EQ(condition.getElements(), nullptr);
    condition.appendString("y");
    expectPieces(condition, {{T, "y", nullptr}});
}

// Three elements are released by the reset and three are requested again, so each address in the
// second query must be one the first query used.
TEST(QueryObject, ElementsAreRecycled) {
    dbQuery q;
    q.assign("a").appendString("b").appendString("c");
    // The set holds bare addresses for comparison. They are not dereferenced once the reset has
    // released the elements.
    std::set<dbQueryElement*> used;
    for (dbQueryElement* e = q.getElements(); e != nullptr; e = e->next) {
        used.insert(e);
    }
    q.reset();
    dbQuery other;
    other.assign("x").appendString("y").appendString("z");
    for (dbQueryElement* e = other.getElements(); e != nullptr; e = e->next) {
        EXPECT_EQ(used.count(e), 1u);
    }
}

TEST(QueryObject, NodesAreRecycledWithoutNewBlocks) {
    dbExprNodeAllocator& allocator = dbExprNodeAllocator::instance();
    // One node more than two blocks can hold, so the allocation has to cross block boundaries,
    // where a wrong stride or alignment would show.
    const size_t n = 2 * dbExprNodeAllocator::blockNodes + 1;
    std::vector<void*> nodes;
    for (size_t i = 0; i < n; i++) {
        nodes.push_back(allocator.allocate());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(nodes.back()) % dbExprNodeAllocator::nodeAlignment, 0u);
    }
    std::set<void*> first(nodes.begin(), nodes.end());
    // A set drops duplicates, so a size of n means that no address was handed out twice while in
    // use.
    EXPECT_EQ(first.size(), n);
    for (void* node : nodes) {
        allocator.deallocate(node);
    }
    // Sets compare without regard to order, so the free list may return the nodes in any sequence.
    std::set<void*> second;
    for (size_t i = 0; i < n; i++) {
        second.insert(allocator.allocate());
    }
    EXPECT_EQ(second, first);  // all taken from the free list
    for (void* node : second) {
        allocator.deallocate(node);
    }
}

// The node is built in the allocator's memory with placement new. The three operands are set to
// null, so callers assign just those their operation uses.
dbExprNode* newNode(int cop) {
    dbExprNode* node = new (dbExprNodeAllocator::instance().allocate()) dbExprNode;
    node->cop = uint8_t(cop);
    node->operand[0] = node->operand[1] = node->operand[2] = nullptr;
    return node;
}

// The size counts the terminator, so "a" gives 2. The characters are allocated with new[] and
// belong to the tree, which frees them on reset.
dbExprNode* stringConstant(const char* text) {
    dbExprNode* node = newNode(dbvmLoadStringConstant);
    node->svalue.size = uint32_t(strlen(text) + 1);
    node->svalue.chars = new char[node->svalue.size];
    memcpy(node->svalue.chars, text, node->svalue.size);
    return node;
}

TEST(QueryObject, ResetFreesTheCompiledPart) {
    // name = 'a' or upper(name) between 'B' and 'C', ordered by lower(name): the sanitizer finds any leak.
    dbQuery q("name = 'a'");
    // The tree is assembled by hand, without the compiler, to mix one, two and three operand nodes
    // with string constants that own memory.
    dbExprNode* left = newNode(dbvmEqString);
    left->operand[0] = newNode(dbvmLoadSelfString);
    left->operand[1] = stringConstant("a");
    dbExprNode* right = newNode(dbvmBetweenString);
    right->operand[0] = newNode(dbvmStringToUpper);
    right->operand[0]->operand[0] = newNode(dbvmLoadSelfString);
    right->operand[1] = stringConstant("B");
    right->operand[2] = stringConstant("C");
    q.tree = newNode(dbvmOrBool);
    q.tree->operand[0] = left;
    q.tree->operand[1] = right;
    dbExprNode* key = newNode(dbvmStringToLower);
    key->operand[0] = newNode(dbvmLoadSelfString);
    // Two linked order nodes, of which the inner one holds the key expression. Reset has to follow
    // the link and release that expression too.
    q.order = new dbOrderByNode{new dbOrderByNode{nullptr, nullptr, nullptr, key, true}, nullptr, nullptr, nullptr, false};
    EXPECT_TRUE(q.compiled());
    q.reset();
    EXPECT_FALSE(q.compiled());
    EXPECT_EQ(q.order, nullptr);
    EXPECT_EQ(q.table, nullptr);
}

}  // namespace
