// The query compiler: a recursive-descent parser that builds typed expression trees.
#include "engine/query/internal/compiler.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "engine/core/database.h"

// Turns the text and parameters of a query into a tree of typed nodes in one pass. compile() calls
// disjunction(), which goes down through conjunction(), comparison(), addition(), multiplication()
// and power() to term(); each level picks node kinds from the types of the operands it gets back.
// term() scans the first token of an operand itself and leaves the token after it in lex for the
// levels above. newNode() records nodes in the nodes list, so that a failed compile can free them
// whatever the tree looks like; on success the query takes the tree and the list is emptied.
// Callers rely on error() and refuse() not returning.
static_assert(std::is_trivially_destructible_v<dbExprNode>);
// Nodes are built by placement new in blocks of the node allocator, so a block must be as large
// and as strictly aligned as a node. No destructor is called when a block goes back.
static_assert(sizeof(dbExprNode) <= dbExprNodeAllocator::nodeSize);
static_assert(alignof(dbExprNode) <= dbExprNodeAllocator::nodeAlignment);

namespace {

// Operand count and value type of every node kind.
struct KindTable {
    // Indexed by node kind: how many entries of operand[] newNode(), copyNode() and the tree walks
    // look at. With too small a count, an operand would be missed when the tree is deleted.
    uint8_t operands[dbvmKindCount];
    // The type newNode() gives a node, from which the parser picks the kind of the node above it.
    uint8_t type[dbvmKindCount];

    // Both ends are included, so a call is right only while the kinds between them in the
    // enumeration share one shape. Inserting a kind into such a range gives it that shape too.
    constexpr void set(int first, int last, int count, dbExprType valueType) {
        for (int cop = first; cop <= last; cop++) {
            operands[cop] = static_cast<uint8_t>(count);
            type[cop] = valueType;
        }
    }
};

// Evaluated while compiling, where an index outside the arrays stops the build.
constexpr KindTable makeKindTable() {
    KindTable t{};
    // The starting shape of every kind is a leaf without a value; the calls below overwrite it. A
    // kind that none of them covers stays tpVoid, the type compile() accepts as the empty
    // condition.
    t.set(0, dbvmKindCount - 1, 0, tpVoid);
    // Field values by type code: bool, int1-int8, real4, real8, string, reference, array, then methods.
    constexpr dbExprType fieldTypes[] = {tpBoolean, tpInteger, tpInteger, tpInteger, tpInteger, tpReal,   tpReal,
                                         tpString,  tpReference, tpArray, tpBoolean, tpInteger, tpInteger, tpInteger,
                                         tpInteger, tpReal,    tpReal,    tpString,  tpReference};
    // Each code has two kinds: one loads from the record its operand yields, the Self one has no
    // operand and loads from the record being tested. Code 7, a string, gives dbvmLoadBool + 7
    // with one operand and dbvmLoadSelfBool + 7 with none.
    for (int code = 0; code < 19; code++) {
        t.set(dbvmLoadBool + code, dbvmLoadBool + code, 1, fieldTypes[code]);
        t.set(dbvmLoadSelfBool + code, dbvmLoadSelfBool + code, 0, fieldTypes[code]);
    }
    t.set(dbvmLoadRawBinary, dbvmLoadRawBinary, 1, tpRawBinary);
    t.set(dbvmLoadSelfRawBinary, dbvmLoadSelfRawBinary, 0, tpRawBinary);
    t.set(dbvmInArrayBool, dbvmInString, 2, tpBoolean);
    t.set(dbvmLengthArray, dbvmLengthString, 1, tpInteger);
    // The integer type is that of dbvmCharAt. postfix() wraps a dbvmGetAt in the load of the
    // element, which carries the element's type, or asks for a component when the element is a
    // structure.
    t.set(dbvmGetAt, dbvmCharAt, 2, tpInteger);
    constexpr dbExprType parameterTypes[] = {tpBoolean, tpInteger, tpInteger,   tpInteger, tpInteger,
                                             tpReal,    tpReal,    tpString,    tpString,  tpReference,
                                             tpArray,   tpArray,   tpRawBinary, tpString};
    // The same order in which term() counts parameter kinds, but from 0: its kind 1 is entry 0
    // here, the boolean.
    for (int kind = 0; kind < 14; kind++) {
        t.set(dbvmLoadVarBool + kind, dbvmLoadVarBool + kind, 0, parameterTypes[kind]);
    }
    t.set(dbvmLoadTrue, dbvmLoadFalse, 0, tpBoolean);
    t.set(dbvmCurrent, dbvmLoadNull, 0, tpReference);
    t.set(dbvmLoadIntConstant, dbvmLoadIntConstant, 0, tpInteger);
    t.set(dbvmLoadRealConstant, dbvmLoadRealConstant, 0, tpReal);
    t.set(dbvmLoadStringConstant, dbvmLoadStringConstant, 0, tpString);
    t.set(dbvmOrBool, dbvmAndBool, 2, tpBoolean);
    t.set(dbvmNotBool, dbvmIsNull, 1, tpBoolean);
    t.set(dbvmNegInt, dbvmNegInt, 1, tpInteger);
    t.set(dbvmAddInt, dbvmOrInt, 2, tpInteger);
    t.set(dbvmNotInt, dbvmAbsInt, 1, tpInteger);
    t.set(dbvmPowerInt, dbvmPowerInt, 2, tpInteger);
    t.set(dbvmEqInt, dbvmLeInt, 2, tpBoolean);
    t.set(dbvmBetweenInt, dbvmBetweenInt, 3, tpBoolean);
    t.set(dbvmNegReal, dbvmNegReal, 1, tpReal);
    t.set(dbvmAddReal, dbvmDivReal, 2, tpReal);
    t.set(dbvmAbsReal, dbvmAbsReal, 1, tpReal);
    t.set(dbvmPowerReal, dbvmPowerRealInt, 2, tpReal);
    t.set(dbvmEqBinary, dbvmLeBinary, 2, tpBoolean);
    t.set(dbvmBetweenBinary, dbvmBetweenBinary, 3, tpBoolean);
    t.set(dbvmEqReal, dbvmLeReal, 2, tpBoolean);
    t.set(dbvmBetweenReal, dbvmBetweenReal, 3, tpBoolean);
    t.set(dbvmEqBool, dbvmLeString, 2, tpBoolean);
    t.set(dbvmBetweenString, dbvmBetweenString, 3, tpBoolean);
    t.set(dbvmLikeString, dbvmLikeString, 2, tpBoolean);
    t.set(dbvmLikeEscapeString, dbvmLikeEscapeString, 3, tpBoolean);
    t.set(dbvmStringToUpper, dbvmStringToLower, 1, tpString);
    t.set(dbvmIntToReference, dbvmIntToReference, 1, tpReference);
    t.set(dbvmIntToReal, dbvmIntToReal, 1, tpReal);
    t.set(dbvmRealToInt, dbvmRealToInt, 1, tpInteger);
    t.set(dbvmIntToString, dbvmRealToString, 1, tpString);
    t.set(dbvmStringConcat, dbvmStringConcat, 2, tpString);
    t.set(dbvmDereference, dbvmDereference, 1, tpReference);
    t.set(dbvmExists, dbvmExists, 1, tpBoolean);
    t.set(dbvmVariable, dbvmVariable, 0, tpFreeVar);
    // Operand 0 is the list so far, null for the first item, and operand 1 the item. inList()
    // takes these nodes apart again, so they do not stay in a finished IN test.
    t.set(dbvmList, dbvmList, 2, tpList);
    return t;
}

constexpr KindTable kinds = makeKindTable();

// Comparison families whose relations change sides when the operands are exchanged.
int mirrored(int cop) {
    // A family is six kinds in the order of the relations: equal and not equal at offsets 0 and 1,
    // which need no change, then four orderings. Offsets 2 and 4 change places, as do 3 and 5, so
    // dbvmLeInt at 5 becomes dbvmEqInt + 3. Booleans and references are not listed, because
    // relation() lets them have offsets 0 and 1 only.
    static const int families[] = {dbvmEqInt, dbvmEqBinary, dbvmEqReal, dbvmEqString};
    for (int first : families) {
        switch (cop - first) {
          case 2:
            return first + 4;
          case 3:
            return first + 5;
          case 4:
            return first + 2;
          case 5:
            return first + 3;
          default:
            break;
        }
    }
    return cop;
}

// Tells a raw binary field from a raw binary parameter. The load of a field has its descriptor in
// ref.field, from which the callers take the size and the comparator.
bool isRawField(const dbExprNode* node) {
    return node->cop == dbvmLoadRawBinary || node->cop == dbvmLoadSelfRawBinary;
}

// The characters of a string constant belong to its node and go with it. Operands are left alone:
// the caller has to free them itself or find them in the nodes list.
void releaseNode(dbExprNode* node) {
    if (node->cop == dbvmLoadStringConstant) {
        delete[] node->svalue.chars;
    }
    dbExprNodeAllocator::instance().deallocate(node);
}

// What a node's value depends on: constants and parameters alone, the one record that a dereference
// reaches, or more (the record tested, an EXISTS index, a method, records of several dereferences).
struct Reach {
    // The dereference counts only while the kind is one; once add() has made it more, an old
    // pointer may still stand there.
    enum Kind { nothing, one, more } kind = nothing;
    const dbExprNode* dereference = nullptr;

    // Nothing adds nothing, and one dereference node met twice stays one. Nodes are compared, not
    // paths: product.name = product.code builds two dereference nodes, so it becomes more although
    // both lead to the same record.
    void add(const Reach& other) {
        if (other.kind == more || (kind == one && other.kind == one && dereference != other.dereference)) {
            kind = more;
        } else if (kind == nothing) {
            *this = other;
        }
    }
};

// Constants, parameters and null come out as nothing, so they do not spoil a test that otherwise
// reads one record.
Reach reachOfLeaf(const dbExprNode* node) {
    const bool record = node->isSelfLoad() || node->cop == dbvmCurrent || node->cop == dbvmFirst ||
                        node->cop == dbvmLast || node->cop == dbvmVariable;
    return record ? Reach{Reach::more, nullptr} : Reach{};
}

// The tests of texts whose work a scan remembers.
bool isTextTest(int cop) {
    // Relies on the enumeration keeping the string comparisons, BETWEEN and both LIKE kinds next
    // to each other; the search of one text in another lies elsewhere and is named by itself.
    return (cop >= dbvmEqString && cop <= dbvmLikeEscapeString) || cop == dbvmInString;
}

// Marks every test of texts that reads nothing but the record one dereference reaches, so that a scan
// makes it once for each such record (a product's name tested on every line of the orders). The tree is
// walked with a stack of its own, as it is deleted.
void markRememberedTests(dbExprNode* tree) {
    std::unordered_map<const dbExprNode*, Reach> reached;
    std::vector<std::pair<dbExprNode*, bool> > pending{{tree, false}};
    while (!pending.empty()) {
        auto [node, operandsDone] = pending.back();
        pending.pop_back();
        const int operands = kinds.operands[node->cop];
        // On the first visit the node goes back marked as done, beneath its operands. The stack
        // pops it again only after them, when reached holds their results.
        if (!operandsDone) {
            pending.push_back({node, true});
            for (int i = 0; i < operands; i++) {
                if (node->operand[i] != nullptr) {
                    pending.push_back({node->operand[i], false});
                }
            }
            continue;
        }
        Reach reach;
        // How the reference was found no longer matters, since the value comes from the record it
        // leads to. In a.b.name, with a and b references, the outer dereference therefore replaces
        // the inner one.
        if (node->cop == dbvmDereference) {
            reach = Reach{Reach::one, node};
        } else if (node->cop == dbvmExists || (node->cop >= dbvmInvokeBool && node->cop <= dbvmInvokeReference)) {
            // Set whatever the operand depends on, so that no test above this node is remembered
            // on its account.
            reach = Reach{Reach::more, nullptr};
        } else if (operands == 0) {
            reach = reachOfLeaf(node);
        } else {
            for (int i = 0; i < operands; i++) {
                if (node->operand[i] != nullptr) {
                    reach.add(reached[node->operand[i]]);
                }
            }
        }
        // For product.name = 'nut' the left side gives one and the constant nothing, so the test
        // notes the dereference node. For name = 'nut' on the tested record the left side gives
        // more, and remembered stays null as newNode() set it.
        if (reach.kind == Reach::one && isTextTest(node->cop)) {
            node->remembered = reach.dereference;
        }
        reached[node] = reach;
    }
}

}  // namespace

// With a stack of its own: a long chain of ANDs or ORs is as deep as it is long.
void dbDeleteExprTree(dbExprNode* tree) {
    std::vector<dbExprNode*> pending;
    // A null tree is allowed and frees nothing.
    if (tree != nullptr) {
        pending.push_back(tree);
    }
    while (!pending.empty()) {
        dbExprNode* node = pending.back();
        pending.pop_back();
        // The operand pointers must be read before releaseNode() gives the block back.
        for (int i = 0; i < kinds.operands[node->cop]; i++) {
            if (node->operand[i] != nullptr) {
                pending.push_back(node->operand[i]);
            }
        }
        releaseNode(node);
    }
}

// ---- nodes ----

dbExprNode* dbConditionCompiler::newNode(int cop, dbExprNode* left, dbExprNode* right, dbExprNode* third) {
    // Both limits are checked before a block is taken, so a refusal leaves nothing behind that
    // freeNodes() would not find.
    if (nodes.size() >= maxNodes) {
        refuse("Expression has too many operands");
    }
    // The depth is one more than the deepest operand, a leaf having 1. For a or (b or c) with
    // leaves, the inner OR has 2 and the outer one also 2, because its right operand adds no
    // level.
    int frames = 1;
    const dbExprNode* operands[3] = {left, right, third};
    for (int i = 0; i < kinds.operands[cop]; i++) {
        if (operands[i] != nullptr) {
            // The right side of AND and OR counts as going on in the level of the node itself. The
            // chains that disjunction() and conjunction() nest to the right thus stay within
            // maxDepth however long they are; maxNodes still bounds them.
            const bool inPlace = i == 1 && (cop == dbvmOrBool || cop == dbvmAndBool);
            frames = std::max(frames, operands[i]->depth + (inPlace ? 0 : 1));
        }
    }
    if (frames > maxDepth) {
        refuse("Expression nested too deeply");
    }
    dbExprNode* node = new (dbExprNodeAllocator::instance().allocate()) dbExprNode;
    node->cop = static_cast<uint8_t>(cop);
    node->type = kinds.type[cop];
    node->offs = 0;
    node->depth = static_cast<uint16_t>(frames);
    node->operand[0] = left;
    node->operand[1] = right;
    node->operand[2] = third;
    node->comparator = nullptr;
    node->remembered = nullptr;
    // From here on freeNodes() reaches the node, even if an error comes before it is joined to a
    // tree.
    nodes.push_back(node);
    return node;
}

dbExprNode* dbConditionCompiler::copyNode(dbExprNode* tree) {
    // newNode() registers the copy and counts it against maxNodes. The assignment after it brings
    // over the type, offset, depth and the rest; the operand pointers still lead to the original's
    // operands until the loop below replaces them.
    dbExprNode* copy = newNode(tree->cop);
    *copy = *tree;
    if (tree->cop == dbvmLoadStringConstant) {
        // Each constant frees its own characters, so sharing them would free them twice.
        copy->svalue.chars = new char[tree->svalue.size];
        memcpy(copy->svalue.chars, tree->svalue.chars, tree->svalue.size);
    }
    for (int i = 0; i < kinds.operands[tree->cop]; i++) {
        if (tree->operand[i] != nullptr) {
            copy->operand[i] = copyNode(tree->operand[i]);
        }
    }
    return copy;
}

void dbConditionCompiler::discardNode(dbExprNode* node) {
    // Searched from the end, as the nodes discarded were made recently. The node must be in the
    // list: the result is not checked. With A, B, C and node B, it.base() points at C and
    // next(it).base() at B, the element to erase. Without the erase, freeNodes() would release the
    // node a second time.
    auto it = std::find(nodes.rbegin(), nodes.rend(), node);
    nodes.erase(std::next(it).base());
    releaseNode(node);
}

void dbConditionCompiler::freeNodes() {
    // Goes along the list and not down the operands: those are in the list themselves and would be
    // released twice.
    for (dbExprNode* node : nodes) {
        releaseNode(node);
    }
    nodes.clear();
}

void dbConditionCompiler::freeOrder() {
    while (order != nullptr) {
        dbOrderByNode* next = order->next;
        delete order;
        order = next;
    }
}

dbExprNode* dbConditionCompiler::stringConstant() {
    dbExprNode* node = newNode(dbvmLoadStringConstant);
    // Takes over the characters that the scan of the literal left in svalue. Setting svalue to
    // null keeps compile() from deleting them as well.
    node->svalue.chars = svalue;
    node->svalue.size = static_cast<uint32_t>(slength);
    svalue = nullptr;
    return node;
}

// The load of a field from the record the base yields (the record being tested when there is no
// base). A structure has no value of its own: the base is kept for its components.
dbExprNode* dbConditionCompiler::fieldLoad(dbFieldDescriptor* field, dbExprNode* base) {
    // For a structure of the tested record this returns null, as there is no base; postfix()
    // carries the null on to the component. Nothing adds the structure's own offset, so a
    // component's storedOffset has to count from where the base starts.
    if (field->storedType == dbTypeStructure) {
        return base;
    }
    // The stored type code is itself the kind of the load with an operand; added to
    // dbvmLoadSelfBool it gives the load without one. Raw binary is mapped first because its type
    // code is not its kind.
    int code = field->storedType == dbTypeRawBinary ? dbvmLoadRawBinary : field->storedType;
    // The offset must fit the 16 bits of offs; a larger one would be cut by the cast below.
    dbAssert(code <= dbvmLoadRawBinary && field->storedOffset >= 0 && field->storedOffset <= 0xFFFF);
    dbExprNode* node = newNode(base != nullptr ? code : dbvmLoadSelfBool + code, base);
    node->ref.field = field;
    node->offs = static_cast<uint16_t>(field->storedOffset);
    return node;
}

dbTableDescriptor* dbConditionCompiler::databaseTable(const dbTableDescriptor* desc) const {
    // postfix() looks up columns in a descriptor that came with a field or a parameter, but stores
    // in the node the descriptor of the same name from the queried table's database. The result is
    // null when that database has no such table.
    for (dbTableDescriptor* t = database->getTables(); t != nullptr; t = t->nextInDatabase) {
        if (t->name == desc->name) {
            return t;
        }
    }
    return nullptr;
}

dbExprNode* dbConditionCompiler::intToReal(dbExprNode* expr) {
    // A constant is converted in its own node, which saves a conversion at each evaluation. Other
    // operands get a new node above them, so callers must go on with the returned pointer.
    if (expr->cop == dbvmLoadIntConstant) {
        double value = static_cast<double>(expr->ivalue);
        expr->cop = dbvmLoadRealConstant;
        expr->type = tpReal;
        expr->fvalue = value;
        return expr;
    }
    return newNode(dbvmIntToReal, expr);
}

dbExprNode* dbConditionCompiler::intToReference(dbExprNode* expr) { return newNode(dbvmIntToReference, expr); }

// ---- expressions ----

// "a or b or c" nests to the right, a or (b or c); the operands are read in a loop and joined from
// the last, so that a long chain does not take the parser deeper.
dbExprNode* dbConditionCompiler::disjunction() {
    dbExprNode* first = conjunction();
    if (lex != tknOr) {
        return first;
    }
    std::vector<dbExprNode*> operands{first};
    // positions[i] is the offset while the operator before operand i was the current token. The
    // first entry only fills the place, since the errors use positions[i + 1].
    std::vector<int> positions{0};
    while (lex == tknOr) {
        positions.push_back(offset);
        operands.push_back(conjunction());
    }
    dbExprNode* right = operands.back();
    // With three operands i is 1 and then 0, so b and c are joined first and a with their result.
    // That result has the type of its operands, so an integer among booleans is refused wherever
    // it stands in the chain. Two integers give a bitwise OR.
    for (size_t i = operands.size() - 1; i-- > 0;) {
        dbExprNode* left = operands[i];
        if (left->type == tpBoolean && right->type == tpBoolean) {
            right = newNode(dbvmOrBool, left, right);
        } else if (left->type == tpInteger && right->type == tpInteger) {
            right = newNode(dbvmOrInt, left, right);
        } else {
            error("Bad operands for OR operator", positions[i + 1]);
        }
    }
    return right;
}

dbExprNode* dbConditionCompiler::conjunction() {
    // The operands come from the level below and the finished chain goes up to disjunction(), so a
    // or b and c means a or (b and c).
    dbExprNode* first = comparison();
    if (lex != tknAnd) {
        return first;
    }
    std::vector<dbExprNode*> operands{first};
    std::vector<int> positions{0};
    while (lex == tknAnd) {
        positions.push_back(offset);
        operands.push_back(comparison());
    }
    dbExprNode* right = operands.back();
    // Joined from the last operand like the OR chain: nesting to the right is what keeps newNode()
    // from adding a level for each AND.
    for (size_t i = operands.size() - 1; i-- > 0;) {
        dbExprNode* left = operands[i];
        if (left->type == tpBoolean && right->type == tpBoolean) {
            right = newNode(dbvmAndBool, left, right);
        } else if (left->type == tpInteger && right->type == tpInteger) {
            right = newNode(dbvmAndInt, left, right);
        } else {
            error("Bad operands for AND operator", positions[i + 1]);
        }
    }
    return right;
}

dbExprNode* dbConditionCompiler::comparison() {
    int leftPos = offset;
    dbExprNode* left = addition();
    int cop = lex;
    // The tokens run in the order of the node kinds, so the difference is the offset of the
    // relation in its family, 0 for equal and 5 for tknLe.
    if (cop >= tknEq && cop <= tknLe) {
        int rightPos = offset;
        dbExprNode* right = addition();
        return relation(cop - tknEq, left, right, leftPos, rightPos, rightPos);
    }
    if (cop == tknNot || cop == tknBetween || cop == tknLike || cop == tknIn) {
        bool negate = false;
        // NOT after an operand belongs to the operator that follows, as in x not like y; NOT
        // before an operand is read by term().
        if (cop == tknNot) {
            int notPos = offset;
            cop = scan();
            if (cop != tknBetween && cop != tknLike && cop != tknIn) {
                error("LIKE, BETWEEN or IN expected", notPos);
            }
            negate = true;
        }
        int opPos = offset;
        dbExprNode* result;
        if (cop == tknBetween) {
            // The bounds are read by addition(), which stops at AND. In x between 1 and 5 and y =
            // 2 the first AND parts the bounds, and the second is left in lex for conjunction().
            dbExprNode* low = addition();
            if (lex != tknAnd) {
                error("AND expected");
            }
            int highPos = offset;
            dbExprNode* high = addition();
            result = between(left, low, high, leftPos, opPos, highPos, opPos);
        } else if (cop == tknLike) {
            dbExprNode* pattern = addition();
            result = like(left, pattern, opPos);
        } else {
            dbExprNode* right = addition();
            result = in(left, right, opPos);
        }
        // There are no negated kinds of these tests: the plain test is built and wrapped.
        return negate ? newNode(dbvmNotBool, result) : result;
    }
    if (cop == tknIs) {
        int isPos = offset;
        bool negate = false;
        cop = scan();
        if (cop == tknNot) {
            int notPos = offset;
            if (scan() != tknNull) {
                error("NULL expected", notPos);
            }
            negate = true;
        } else if (cop != tknNull) {
            error("[NOT] NULL expected", isPos);
        }
        if (left->type != tpReference) {
            error("IS [NOT] NULL predicate can be applied only to references", isPos);
        }
        // NULL was read here and not by term(), so lex has to be moved on to the token after it,
        // where the levels above look for their operators.
        lex = scan();
        dbExprNode* result = newNode(dbvmIsNull, left);
        return negate ? newNode(dbvmNotBool, result) : result;
    }
    return left;
}

dbExprNode* dbConditionCompiler::relation(int opIndex, dbExprNode* left, dbExprNode* right, int leftPos,
                                          int rightPos, int opPos) {
    int cop;
    dbFieldDescriptor* rawField = nullptr;
    // Reals are tried first, so that an integer against a real is compared as two reals: x = 2
    // with a real x turns the constant into 2.0.
    if (left->type == tpReal || right->type == tpReal) {
        if (left->type == tpInteger) {
            left = intToReal(left);
        } else if (left->type != tpReal) {
            error("operands of relation operator should be of intger, real or string type", leftPos);
        }
        if (right->type == tpInteger) {
            right = intToReal(right);
        } else if (right->type != tpReal) {
            error("operands of relation operator should be of intger, real or string type", rightPos);
        }
        cop = dbvmEqReal + opIndex;
    } else if (left->type == tpInteger && right->type == tpInteger) {
        cop = dbvmEqInt + opIndex;
    } else if (left->type == tpString && right->type == tpString) {
        cop = dbvmEqString + opIndex;
    } else if ((left->type == tpReference && (right->type == tpReference || right->type == tpInteger))
               || (left->type == tpInteger && right->type == tpReference)) {
        // Offsets 0 and 1 are equal and not equal; what lies above is an ordering, which
        // references do not have.
        if (opIndex > 1) {
            error("References can be checked only for equality", opPos);
        }
        if (left->type == tpInteger) {
            left = intToReference(left);
        } else if (right->type == tpInteger) {
            right = intToReference(right);
        }
        cop = dbvmEqReference + opIndex;
    } else if (left->type == tpBoolean && right->type == tpBoolean) {
        if (opIndex > 1) {
            error("Boolean variables can be checked only for equality", opPos);
        }
        cop = dbvmEqBool + opIndex;
    } else if (left->type == tpRawBinary && right->type == tpRawBinary) {
        // The size and the comparator come from a field, the left one when both sides are fields.
        // Two parameters bring neither, hence the error.
        if (isRawField(left)) {
            rawField = left->ref.field;
        } else if (isRawField(right)) {
            rawField = right->ref.field;
        } else {
            error("Operations with raw binary types should include at least one record field");
        }
        cop = dbvmEqBinary + opIndex;
    } else {
        error("operands of relation operator should be of integer, real or string type", opPos);
    }
    // For p <= x with p a parameter the sides are exchanged and offset 5 becomes 3, giving x >= p.
    // Exchanging without mirrored() would turn the ordering round.
    if (left->isParameter()) {
        // A field compared with a parameter stands on the left.
        std::swap(left, right);
        cop = mirrored(cop);
    }
    dbExprNode* node = newNode(cop, left, right);
    // Set after newNode(), which clears both. rawField was taken before the exchange, so it holds
    // whichever side the field is on now.
    if (rawField != nullptr) {
        node->offs = static_cast<uint16_t>(rawField->storedSize);
        node->comparator = rawField->comparator;
    }
    return node;
}

dbExprNode* dbConditionCompiler::between(dbExprNode* value, dbExprNode* low, dbExprNode* high, int valuePos,
                                         int lowPos, int highPos, int betweenPos) {
    // Held in an array so that a conversion to real can replace an operand; the last line passes
    // these and not the parameters.
    dbExprNode* operands[3] = {value, low, high};
    int positions[3] = {valuePos, lowPos, highPos};
    int cop;
    if (value->type == tpReal || low->type == tpReal || high->type == tpReal) {
        for (int i = 0; i < 3; i++) {
            if (operands[i]->type == tpInteger) {
                operands[i] = intToReal(operands[i]);
            } else if (operands[i]->type != tpReal) {
                error("operand of BETWEEN operator should be of integer, real or string type", positions[i]);
            }
        }
        cop = dbvmBetweenReal;
    } else if (value->type == tpInteger && low->type == tpInteger && high->type == tpInteger) {
        cop = dbvmBetweenInt;
    } else if (value->type == tpString && low->type == tpString && high->type == tpString) {
        cop = dbvmBetweenString;
    } else if (value->type == tpRawBinary && low->type == tpRawBinary && high->type == tpRawBinary) {
        // The tested value itself must be the field here. Unlike in relation(), a field among the
        // bounds is not enough.
        if (!isRawField(value)) {
            error("Operations with raw binary types should include at least one record field");
        }
        dbExprNode* node = newNode(dbvmBetweenBinary, value, low, high);
        node->offs = static_cast<uint16_t>(value->ref.field->storedSize);
        node->comparator = value->ref.field->comparator;
        return node;
    } else {
        error("operands of BETWEEN operator should be of integer, real or string type", betweenPos);
    }
    return newNode(cop, operands[0], operands[1], operands[2]);
}

dbExprNode* dbConditionCompiler::like(dbExprNode* text, dbExprNode* pattern, int likePos) {
    if (text->type != tpString || pattern->type != tpString) {
        error("operands of LIKE operator should be of string type", likePos);
    }
    // The escape has to be a literal. stringConstant() must take its characters before the next
    // scan(), which moves on to the token after it.
    if (lex == tknEscape) {
        int escapePos = offset;
        if (scan() != tknSconst) {
            error("String literal espected after ESCAPE", escapePos);
        }
        dbExprNode* escape = stringConstant();
        lex = scan();
        return newNode(dbvmLikeEscapeString, text, pattern, escape);
    }
    return newNode(dbvmLikeString, text, pattern);
}

dbExprNode* dbConditionCompiler::in(dbExprNode* left, dbExprNode* right, int inPos) {
    // A string on the right asks for one text within another. A list needs a comma (see term()),
    // so x in ('ab') arrives here as the string 'ab' and not as a list of one item.
    if (right->type == tpString) {
        if (left->type != tpString) {
            error("Left operand of IN expression hasn't string type");
        }
        return newNode(dbvmInString, left, right);
    }
    if (right->type == tpArray) {
        int elementType = dbTypeReference;  // array parameters hold references
        if (right->cop != dbvmLoadVarArray && right->cop != dbvmLoadVarArrayPtr) {
            // The elements of an array field are described by its components entry, which array
            // parameters do not have.
            elementType = right->ref.field->components->storedType;
        }
        bool matches;
        switch (elementType) {
          case dbTypeBool:
            matches = left->type == tpBoolean;
            break;
          case dbTypeInt1:
          case dbTypeInt2:
          case dbTypeInt4:
          case dbTypeInt8:
            matches = left->type == tpInteger;
            break;
          case dbTypeReal4:
          case dbTypeReal8:
            matches = left->type == tpReal;
            break;
          case dbTypeString:
            matches = left->type == tpString;
            break;
          case dbTypeReference:
            // The one conversion made for arrays. An integer against an array of reals is refused,
            // although inList() would convert it.
            if (left->type == tpInteger) {
                left = intToReference(left);
            }
            matches = left->type == tpReference;
            break;
          default:
            matches = false;
        }
        if (!matches) {
            error("Type of selective expression of IN operator doesn't match type of the array");
        }
        // The kinds of this test follow the order of the stored type codes, so the element's code
        // picks the kind.
        return newNode(dbvmInArrayBool + elementType, left, right);
    }
    if (right->type == tpList) {
        return inList(left, right);
    }
    error("List of expressions or array expected", inPos);
}

// x IN (a, b, c) becomes ((x = a) or (x = b)) or (x = c).
dbExprNode* dbConditionCompiler::inList(dbExprNode* left, dbExprNode* list) {
    std::vector<dbExprNode*> items;
    while (list != nullptr) {
        // The chain leads from the last item back to the first. Both operands are read before
        // discardNode() frees the link; the items themselves stay registered.
        dbExprNode* previous = list->operand[0];
        items.push_back(list->operand[1]);
        discardNode(list);
        list = previous;
    }
    // Back in the order written, in which the tests are joined and which gives the error message
    // its item number.
    std::reverse(items.begin(), items.end());
    dbExprNode* result = nullptr;
    for (size_t i = 0; i < items.size(); i++) {
        // Every test needs a left side of its own: with one shared by several tests, deleting the
        // tree would free it more than once.
        dbExprNode* a = i == 0 ? left : copyNode(left);
        dbExprNode* b = items[i];
        int cop;
        dbFieldDescriptor* rawField = nullptr;
        if (a->type == tpInteger && b->type == tpInteger) {
            cop = dbvmEqInt;
        } else if (a->type == tpInteger && b->type == tpReal) {
            a = intToReal(a);
            cop = dbvmEqReal;
        } else if (a->type == tpReal && b->type == tpInteger) {
            b = intToReal(b);
            cop = dbvmEqReal;
        } else if (a->type == tpReal && b->type == tpReal) {
            cop = dbvmEqReal;
        } else if (a->type == tpString && b->type == tpString) {
            cop = dbvmEqString;
        } else if ((a->type == tpReference || a->type == tpInteger)
                   && (b->type == tpReference || b->type == tpInteger)) {
            // Two integers were handled above, so at most one side is converted here.
            if (a->type == tpInteger) {
                a = intToReference(a);
            } else if (b->type == tpInteger) {
                b = intToReference(b);
            }
            cop = dbvmEqReference;
        } else if (a->type == tpBoolean && b->type == tpBoolean) {
            cop = dbvmEqBool;
        } else if (a->type == tpRawBinary && b->type == tpRawBinary) {
            if (isRawField(a)) {
                rawField = a->ref.field;
            } else if (isRawField(b)) {
                rawField = b->ref.field;
            } else {
                error("Operations with raw binary types should include at least one record field");
            }
            cop = dbvmEqBinary;
        } else {
            char message[80];
            snprintf(message, sizeof message, "Expression %d in right part of IN operator have incompatible type",
                     static_cast<int>(i + 1));
            error(message);
        }
        dbExprNode* test = newNode(cop, a, b);
        if (rawField != nullptr) {
            test->offs = static_cast<uint16_t>(rawField->storedSize);
            test->comparator = rawField->comparator;
        }
        // The result so far goes to the left, where newNode() adds a level. With plain operands
        // one item has depth 2, two have 3 and three have 4, so maxDepth also bounds the length of
        // a list.
        result = result == nullptr ? test : newNode(dbvmOrBool, result, test);
    }
    return result;
}

dbExprNode* dbConditionCompiler::addition() {
    int leftPos = offset;
    dbExprNode* left = multiplication();
    while (lex == tknAdd || lex == tknSub) {
        int token = lex;
        int rightPos = offset;
        dbExprNode* right = multiplication();
        // The result becomes the left operand of the next turn, so 7 - 2 - 1 is (7 - 2) - 1, which
        // is 4.
        left = arithmetic(token, left, right, leftPos, rightPos);
    }
    return left;
}

dbExprNode* dbConditionCompiler::multiplication() {
    int leftPos = offset;
    dbExprNode* left = power();
    while (lex == tknMul || lex == tknDiv) {
        int token = lex;
        int rightPos = offset;
        dbExprNode* right = power();
        // Grouped from the left as well: 12 / 3 * 2 is (12 / 3) * 2, which is 8. Operands come
        // from power(), so 2 * 3 ^ 2 is 18.
        left = arithmetic(token, left, right, leftPos, rightPos);
    }
    return left;
}

dbExprNode* dbConditionCompiler::arithmetic(int token, dbExprNode* left, dbExprNode* right, int leftPos,
                                            int rightPos) {
    int op = token - tknAdd;  // +, -, *, / in the order of the node kinds
    // One real operand makes the operation real; the integer on the other side is converted first.
    if (left->type == tpReal || right->type == tpReal) {
        if (left->type == tpInteger) {
            left = intToReal(left);
        } else if (left->type != tpReal) {
            error("operands of arithmetic operators should be of integer or real type", leftPos);
        }
        if (right->type == tpInteger) {
            right = intToReal(right);
        } else if (right->type != tpReal) {
            error("operands of arithmetic operator should be of integer or real type", rightPos);
        }
        return newNode(dbvmAddReal + op, left, right);
    }
    if (left->type == tpInteger && right->type == tpInteger) {
        return newNode(dbvmAddInt + op, left, right);
    }
    if (left->type == tpString && right->type == tpString) {
        // Strings can only be joined. For * and / the code falls through to the general error at
        // the end.
        if (token == tknAdd) {
            return newNode(dbvmStringConcat, left, right);
        }
        if (token == tknSub) {
            error("Operation - is not defined for strings", rightPos);
        }
    }
    error("operands of arithmentic operator should be of integer or real type", rightPos);
}

// "a ^ b ^ c" is a ^ (b ^ c), read in a loop like the chains of OR and AND.
dbExprNode* dbConditionCompiler::power() {
    const int firstPos = offset;
    dbExprNode* first = term();
    if (lex != tknPower) {
        return first;
    }
    std::vector<int> positions{firstPos};
    std::vector<dbExprNode*> operands{first};
    while (lex == tknPower) {
        positions.push_back(offset);
        operands.push_back(term());
    }
    dbExprNode* right = operands.back();
    // For 2 ^ 3 ^ 2 the first turn has i = 1 and makes 3 ^ 2, the second has i = 0 and makes 2 ^
    // (3 ^ 2), which is 512.
    for (size_t i = operands.size() - 1; i-- > 0;) {
        right = powerOf(operands[i], right, positions[i], positions[i + 1]);
    }
    return right;
}

dbExprNode* dbConditionCompiler::powerOf(dbExprNode* left, dbExprNode* right, int leftPos, int rightPos) {
    // A real base keeps an integer exponent as it is, with a kind of its own. An integer base
    // becomes real only for a real exponent, and two integers give an integer.
    if (left->type == tpReal) {
        if (right->type == tpReal) {
            return newNode(dbvmPowerReal, left, right);
        }
        if (right->type == tpInteger) {
            return newNode(dbvmPowerRealInt, left, right);
        }
        error("operands of arithmetic operator should be of integer or real type", rightPos);
    }
    if (right->type == tpReal) {
        if (left->type != tpInteger) {
            error("operands of arithmetic operators should be of integer or real type", leftPos);
        }
        return newNode(dbvmPowerReal, intToReal(left), right);
    }
    if (left->type == tpInteger && right->type == tpInteger) {
        return newNode(dbvmPowerInt, left, right);
    }
    error("operands of arithmentic operator should be of integer or real type", rightPos);
}

// ---- terms ----

dbExprNode* dbConditionCompiler::term() {
    int termPos = offset;
    lex = scan();
    // WHERE may stand before any operand and is skipped. whereBound keeps the offset of the first
    // one, 0 meaning that none has come yet.
    while (lex == tknWhere) {
        if (whereBound == 0) {
            whereBound = offset;
        }
        termPos = offset;
        lex = scan();
    }
    dbExprNode* expr;
    switch (lex) {
      case tknIdent: {
        // Searched from the innermost EXISTS outwards, and before the columns, so an inner
        // variable hides an outer one of the same name and a variable hides a column.
        for (int i = depth; --i >= 0;) {
            if (freeVars[i].name == name) {
                // existsClause() looks at this mark to decide whether it needs a node at all.
                freeVars[i].used = true;
                expr = newNode(dbvmVariable);
                // The level links the variable to its dbvmExists node, which carries the same
                // number in offs.
                expr->offs = static_cast<uint16_t>(freeVars[i].level);
                lex = scan();
                return expr;
            }
        }
        dbFieldDescriptor* field = table->findColumn(name);
        if (field == nullptr) {
            error("Field not found", termPos);
        }
        expr = fieldLoad(field, nullptr);
        lex = scan();
        return postfix(expr, nullptr, field);
      }
      case tknLpar: {
        // Parentheses lead the parser back to the top level, so the guard counts them as nesting
        // until the closing one has been read.
        NestingGuard nested(*this);
        expr = disjunction();
        // The comma makes the list; (a) alone is just a. For (a, b, c) the nodes nest to the left:
        // the last holds c and the list of a and b, the first holds a and null.
        if (lex == tknComma) {
            expr = newNode(dbvmList, nullptr, expr);
            while (lex == tknComma) {
                expr = newNode(dbvmList, expr, disjunction());
            }
        }
        if (lex != tknRpar) {
            error("')' expected");
        }
        lex = scan();
        return expr;
      }
      case tknIconst:
        expr = newNode(dbvmLoadIntConstant);
        expr->ivalue = ivalue;
        lex = scan();
        return expr;
      case tknFconst:
        expr = newNode(dbvmLoadRealConstant);
        expr->fvalue = fvalue;
        lex = scan();
        return expr;
      case tknSconst:
        expr = stringConstant();
        lex = scan();
        return postfix(expr, nullptr, nullptr);
      case tknAdd:
        error("Using of unary plus operator has no sence");
      case tknSub: {
        int minusPos = offset;
        {
            NestingGuard nested(*this);
            // The sign takes a single term, and power() gets the result: -2 ^ 2 is therefore (-2)
            // ^ 2, which is 4. Constants are negated in their node.
            expr = term();
        }
        if (expr->cop == dbvmLoadIntConstant) {
            // Subtracted as unsigned, because negating the smallest 64-bit integer would overflow;
            // this way it wraps to itself.
            expr->ivalue = static_cast<int64_t>(0 - static_cast<uint64_t>(expr->ivalue));
            return expr;
        }
        if (expr->cop == dbvmLoadRealConstant) {
            expr->fvalue = -expr->fvalue;
            return expr;
        }
        if (expr->type == tpInteger) {
            return newNode(dbvmNegInt, expr);
        }
        if (expr->type == tpReal) {
            return newNode(dbvmNegReal, expr);
        }
        error("Unary minus can be applied only to integer or real expressions", minusPos);
      }
      case tknNot: {
        int notPos = offset;
        {
            NestingGuard nested(*this);
            // NOT covers a whole comparison but stops at AND and OR: not a = b and c is (not (a =
            // b)) and c.
            expr = comparison();
        }
        if (expr->type == tpBoolean) {
            return newNode(dbvmNotBool, expr);
        }
        if (expr->cop == dbvmLoadIntConstant) {
            // On integers NOT turns the bits over, done at once for a constant: not 5 is -6.
            expr->ivalue = ~expr->ivalue;
            return expr;
        }
        if (expr->type == tpInteger) {
            return newNode(dbvmNotInt, expr);
        }
        error("NOT operator can be applied only to integer or boolean expressions", notPos);
      }
      case tknNull:
      case tknTrue:
      case tknFalse:
        expr = newNode(lex == tknNull ? dbvmLoadNull : lex == tknTrue ? dbvmLoadTrue : dbvmLoadFalse);
        lex = scan();
        return expr;
      case tknExists:
        return existsClause();
      case tknLength:
      case tknLower:
      case tknUpper:
      case tknAbs:
      case tknInteger:
      case tknReal:
      case tknString:
        return function(lex);
      case tknFirst:
      case tknLast:
      case tknCurrent:
        expr = newNode(lex == tknFirst ? dbvmFirst : lex == tknLast ? dbvmLast : dbvmCurrent);
        lex = scan();
        // These references come from no field that could name their table, so the queried table is
        // handed to postfix() for a selector after them.
        return postfix(expr, table, nullptr);
      case tknVar: {
        // Kind 1 is the first load, dbvmLoadVarBool. A kind outside the range still gives a node,
        // of the invalid kind, instead of an index into unrelated kinds.
        int cop = paramKind >= 1 && paramKind < dbQueryElement::kindCount ? dbvmLoadVarBool - 1 + paramKind
                                                                           : dbvmLoadVarInvalid;
        expr = newNode(cop);
        expr->var = paramAddress;
        // Taken, like the address above, before scan() moves on to the next token.
        dbTableDescriptor* referenced = paramTable;
        lex = scan();
        return postfix(expr, referenced, nullptr);
      }
      case tknStart:
      case tknOrder:
      case tknEof:
        // An operand missing after an operator also ends here, as in "a and" at the end of the
        // text; its tpVoid type is then refused by the operator's type check.
        return newNode(dbvmVoid);  // the empty condition; the token stays the lookahead
      default:
        error("operand expected");
    }
}

dbExprNode* dbConditionCompiler::existsClause() {
    if (scan() != tknIdent) {
        error("Free variable name expected");
    }
    // Kept before the next scan() reads the colon.
    const char* variable = name;
    int variablePos = offset;
    // Checked before the entry is written, since level indexes freeVars directly.
    if (depth == maxFreeVars) {
        error("Too many nested EXISTS clauses\n");
    }
    int level = depth;
    freeVars[level] = FreeVariable{variable, false, level};
    // The variable is visible from here until the body has been read. An error in between leaves
    // depth raised; compile() sets it to 0 when it starts.
    depth += 1;
    if (scan() != tknCol) {
        error("':' expected", variablePos);
    }
    NestingGuard nested(*this);
    dbExprNode* body = term();
    if (body->type != tpBoolean) {
        error("Expresion in EXISTS clause should be of boolean type");
    }
    depth -= 1;
    // A body that never names the variable has the same value for every index, so it stands
    // without an EXISTS node.
    if (!freeVars[level].used) {
        return body;
    }
    dbExprNode* node = newNode(dbvmExists, body);
    node->offs = static_cast<uint16_t>(level);
    return node;
}

dbExprNode* dbConditionCompiler::function(int token) {
    int functionPos = offset;
    dbExprNode* arg;
    {
        NestingGuard nested(*this);
        // The argument is one term, with or without parentheses: length name + 1 is (length name)
        // + 1.
        arg = term();
    }
    // Stays -1 when the argument's type does not suit the function; the message set beside it is
    // used only then.
    int cop = -1;
    const char* message = nullptr;
    switch (token) {
      case tknLength:
        cop = arg->type == tpArray ? dbvmLengthArray : arg->type == tpString ? dbvmLengthString : -1;
        message = "LENGTH function is defined only for arrays and strings";
        break;
      case tknLower:
        cop = arg->type == tpString ? dbvmStringToLower : -1;
        message = "LOWER function can be applied only to string argument";
        break;
      case tknUpper:
        cop = arg->type == tpString ? dbvmStringToUpper : -1;
        message = "UPPER function can be applied only to string argument";
        break;
      case tknAbs:
        cop = arg->type == tpInteger ? dbvmAbsInt : arg->type == tpReal ? dbvmAbsReal : -1;
        message = "ABS function can be applied only to integer or real expression";
        break;
      case tknInteger:
        cop = arg->type == tpReal ? dbvmRealToInt : -1;
        message = "INTEGER function can be applied only to expression of real type";
        break;
      case tknReal:
        cop = arg->type == tpInteger ? dbvmIntToReal : -1;
        message = "REAL function can be applied only to expression of integer type";
        break;
      case tknString:
        cop = arg->type == tpInteger ? dbvmIntToString : arg->type == tpReal ? dbvmRealToString : -1;
        message = "STRING function can be applied only to integer or real expression";
        break;
    }
    if (cop < 0) {
        error(message, functionPos);
    }
    // Selectors may follow the result: upper(name)[0] is a character of the converted string. The
    // term in parentheses leaves the "[" in lex, which is picked up here.
    return postfix(newNode(cop, arg), nullptr, nullptr);
}

// Selectors: ".name" and "[index]" after an operand. `field` is the field just reached (a structure
// waits for its component), `refTable` the table of a reference at hand.
dbExprNode* dbConditionCompiler::postfix(dbExprNode* expr, dbTableDescriptor* refTable, dbFieldDescriptor* field) {
    while (lex == tknDot || lex == tknLbr) {
        if (lex == tknDot) {
            int dotPos = offset;
            if (scan() != tknIdent) {
                error("identifier expected", dotPos);
            }
            // A component of a structure lies in the same record, so no dereference is made and
            // the base in expr, null for the tested record, is kept.
            if (field != nullptr && field->storedType == dbTypeStructure) {
                field = field->findComponent(name);
                if (field == nullptr) {
                    error("Field not found");
                }
            } else {
                if (expr == nullptr || expr->type != tpReference) {
                    error("Left operand of '.' should be structure or reference", dotPos);
                }
                // A table handed in by the caller goes before the field's, as parameters and
                // CURRENT have no field to ask.
                dbTableDescriptor* target = refTable != nullptr ? refTable
                                            : field != nullptr  ? field->referencedTable
                                                                : nullptr;
                field = target != nullptr ? target->findColumn(name) : nullptr;
                if (field == nullptr) {
                    error("Field not found");
                }
                expr = newNode(dbvmDereference, expr);
                expr->deref.table = databaseTable(target);
                // Belonged to the reference just followed; the next one takes its table from the
                // field reached here.
                refTable = nullptr;
            }
            expr = fieldLoad(field, expr);
        } else {
            if (expr == nullptr || (expr->type != tpArray && expr->type != tpString)) {
                error("Index can be applied only to arrays");
            }
            dbExprNode* index;
            {
                NestingGuard nested(*this);
                index = disjunction();
            }
            // An EXISTS variable has the type tpFreeVar, which arithmetic() and relation() refuse,
            // so it stands as the whole index and not as part of a sum.
            if (index->type != tpInteger && index->type != tpFreeVar) {
                error("Index should have integer type");
            }
            if (lex != tknRbr) {
                error("']' expected");
            }
            if (expr->type == tpString) {
                // A character is an integer and takes no further selector, so the loop is left at
                // once.
                expr = newNode(dbvmCharAt, expr, index);
                lex = scan();
                return expr;
            }
            if (expr->cop == dbvmLoadVarArray || expr->cop == dbvmLoadVarArrayPtr) {
                // An element of an array parameter is a reference.
                expr = newNode(dbvmGetAt, expr, index);
                // offs is the size of one element. The load put on top keeps the offs 0 of
                // newNode() and so reads at the element's start. refTable is not cleared: a
                // ".name" after the index is looked up in the parameter's table.
                expr->offs = sizeof(oid_t);
                expr = newNode(dbvmLoadReference, expr);
                expr->ref.field = nullptr;
                field = nullptr;
            } else {
                dbFieldDescriptor* element = field->components;
                // The element size has to fit the 16 bits of offs.
                dbAssert(element->storedSize <= 0xFFFF);
                expr = newNode(dbvmGetAt, expr, index);
                expr->offs = static_cast<uint16_t>(element->storedSize);
                field = element;
                // For an array of structures this returns the dbvmGetAt node itself, and the next
                // ".name" loads the component from it.
                expr = fieldLoad(field, expr);
            }
        }
        lex = scan();
    }
    // A structure must be followed down to a component. This check also keeps a null expr, left by
    // a structure of the tested record, from reaching the callers.
    if (field != nullptr && field->storedType == dbTypeStructure) {
        error("'.' expected");
    }
    return expr;
}

// ---- ORDER BY and the whole compile ----

void dbConditionCompiler::orderBy() {
    int orderPos = offset;
    if (scan() != tknBy) {
        error("BY expected after ORDER", orderPos);
    }
    // Points at the link to fill next, so the keys are kept in the order written.
    dbOrderByNode** tail = &order;
    int parentheses = 0;
    do {
        int keyPos = offset;
        int token = scan();
        // A parenthesis may enclose several keys, so it is taken here and not left to term(),
        // which would make a list of them. In order by (a, b desc) it is counted before a and
        // closed after b desc.
        if (token == tknLpar) {
            parentheses += 1;
            keyPos = offset;
        } else {
            // disjunction() starts with a scan of its own and must meet this token again.
            unget(token);
        }
        dbExprNode* key = disjunction();
        // Linked into the chain before the key is checked, so that freeOrder() finds the entry
        // when error() is called below.
        dbOrderByNode* entry = new dbOrderByNode;
        entry->next = nullptr;
        entry->field = nullptr;
        entry->table = table;
        entry->expression = nullptr;
        entry->ascending = true;
        *tail = entry;
        tail = &entry->next;
        // A plain field of the tested record is kept as its descriptor, and the load node is no
        // longer needed. The bound at dbvmLoadSelfArray leaves out the methods, whose codes follow
        // the array's; they are kept as expressions.
        if ((key->isSelfLoad() && key->cop <= dbvmLoadSelfArray) || key->cop == dbvmLoadSelfRawBinary) {
            entry->field = key->ref.field;
            discardNode(key);
        } else if (key->cop == dbvmLengthArray && key->operand[0]->cop == dbvmLoadSelfArray) {
            // Arrays sort by their length.
            entry->field = key->operand[0]->ref.field;
            // The operand goes first, because it is reached through key.
            discardNode(key->operand[0]);
            discardNode(key);
        } else {
            if (key->type != tpInteger && key->type != tpBoolean && key->type != tpReal && key->type != tpString
                && key->type != tpReference) {
                error("Expressions in ORDER BY part should have scalar type", keyPos);
            }
            // The expression stays registered in the nodes list until compile() succeeds.
            entry->expression = key;
        }
        if (lex == tknDesc) {
            entry->ascending = false;
            lex = scan();
        } else if (lex == tknAsc) {
            lex = scan();
        }
        // Tested after ASC or DESC, so the direction belongs inside the parenthesis: (a desc) is
        // read, and the token after the parenthesis decides whether another key follows.
        if (lex == tknRpar) {
            if (parentheses == 0) {
                error("Unbalanced parentheses ");
            }
            parentheses -= 1;
            lex = scan();
        }
    } while (lex == tknComma);
}

bool dbConditionCompiler::compile(dbTableDescriptor* queried, dbQuery& query) {
    // What the query held before is released first, so after a failed compile it has no old tree
    // to run.
    query.destroy();
    table = queried;
    database = queried->database;
    dbAssert(database != nullptr && database != dbTableDescriptor::perDatabaseCopy());
    depth = 0;
    nesting = 0;
    localNames.clear();
    element = query.getElements();
    offset = 0;
    whereBound = 0;
    lineStart = 0;
    hasToken = false;
    order = nullptr;
    // Emptied without releasing: a node still noted here after a success would belong to a query
    // by now.
    nodes.clear();
    try {
        dbExprNode* tree = disjunction();
        if (tree->type != tpBoolean && tree->type != tpVoid) {
            // Freed before the handler is called. Should the handler leave by an exception, the
            // catch below finds the list empty and frees nothing twice.
            freeNodes();
            database->handleError(dbDatabase::QueryError, "Conditional expression should have boolean type\n", 0);
            return false;
        }
        if (lex == tknStart) {
            // START has no clause here: the word from after it is a field name, not the keyword.
            error("FROM expected after START", offset);
        }
        if (lex == tknOrder) {
            orderBy();
        }
        // Done once the tree is complete, as the marks depend on the finished operands. The ORDER
        // BY expressions are not walked.
        markRememberedTests(tree);
        query.tree = tree;
        query.order = order;
        query.table = table;
        // The query owns the tree and the keys from here on, so both records are dropped without
        // freeing anything.
        order = nullptr;
        nodes.clear();
        // A literal that no node has taken over; usually there is none and the pointer is null.
        delete[] svalue;
        svalue = nullptr;
        return true;
    } catch (Abandon&) {
        // The nodes list holds the tree, pieces not yet joined and the key expressions alike, so
        // one call covers them wherever the parser stopped.
        freeNodes();
        freeOrder();
        return false;
    } catch (...) {
        freeNodes();
        freeOrder();
        // Other exceptions, such as a failed allocation, get the same cleanup but go on to the
        // caller.
        throw;
    }
}
