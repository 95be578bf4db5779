// Query conditions: the scanner and compiler that turn a query's text pieces and parameters into a
// tree of expression nodes, and the node kinds the evaluator runs.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/class.h"
#include "engine/query/query.h"

// Value types of expression nodes.
enum dbExprType : uint8_t {
    tpInteger = 0,    // 64-bit
    tpBoolean = 1,
    tpReal = 2,       // 64-bit float
    tpString = 3,
    tpReference = 4,
    tpArray = 5,
    tpRawBinary = 6,
    tpFreeVar = 7,    // an EXISTS index
    tpList = 8,       // expression list, only while compiling
    tpVoid = 9        // no condition
};

// Node kinds. Loads of fields follow the field type codes; comparison families keep the order
// =, <>, >, >=, <, <=.
enum dbExprKind : uint8_t {
    // Field of type code k from the record whose address the operand yields.
    dbvmLoadBool = 0,
    dbvmLoadInt1,
    dbvmLoadInt2,
    dbvmLoadInt4,
    dbvmLoadInt8,
    dbvmLoadReal4,
    dbvmLoadReal8,
    dbvmLoadString,
    dbvmLoadReference,
    dbvmLoadArray,
    dbvmInvokeBool,
    dbvmInvokeInt1,
    dbvmInvokeInt2,
    dbvmInvokeInt4,
    dbvmInvokeInt8,
    dbvmInvokeReal4,
    dbvmInvokeReal8,
    dbvmInvokeString,
    dbvmInvokeReference,
    dbvmLoadRawBinary = 19,
    // Field of type code k - 20 of the record being tested.
    dbvmLoadSelfBool = 20,
    dbvmLoadSelfInt1,
    dbvmLoadSelfInt2,
    dbvmLoadSelfInt4,
    dbvmLoadSelfInt8,
    dbvmLoadSelfReal4,
    dbvmLoadSelfReal8,
    dbvmLoadSelfString,
    dbvmLoadSelfReference,
    dbvmLoadSelfArray,
    dbvmInvokeSelfBool,
    dbvmInvokeSelfInt1,
    dbvmInvokeSelfInt2,
    dbvmInvokeSelfInt4,
    dbvmInvokeSelfInt8,
    dbvmInvokeSelfReal4,
    dbvmInvokeSelfReal8,
    dbvmInvokeSelfString,
    dbvmInvokeSelfReference,
    dbvmLoadSelfRawBinary = 39,
    // Left value IN an array with elements of type code k - 40.
    dbvmInArrayBool = 40,
    dbvmInArrayInt1,
    dbvmInArrayInt2,
    dbvmInArrayInt4,
    dbvmInArrayInt8,
    dbvmInArrayReal4,
    dbvmInArrayReal8,
    dbvmInArrayString,
    dbvmInArrayReference,
    dbvmInString = 49,
    dbvmLengthArray = 50,
    dbvmLengthString = 51,
    dbvmGetAt = 52,    // element address: (array, index); offs = element size
    dbvmCharAt = 53,   // character code: (string, index)
    // Parameter of element kind k - 53.
    dbvmLoadVarBool = 54,
    dbvmLoadVarInt1,
    dbvmLoadVarInt2,
    dbvmLoadVarInt4,
    dbvmLoadVarInt8,
    dbvmLoadVarReal4,
    dbvmLoadVarReal8,
    dbvmLoadVarString,
    dbvmLoadVarStringPtr,
    dbvmLoadVarReference,
    dbvmLoadVarArray,
    dbvmLoadVarArrayPtr,
    dbvmLoadVarRawBinary,
    dbvmLoadVarInvalid = 67,
    dbvmLoadTrue = 68,
    dbvmLoadFalse,
    dbvmCurrent,
    dbvmFirst,
    dbvmLast,
    dbvmLoadNull,
    dbvmLoadIntConstant = 74,
    dbvmLoadRealConstant,
    dbvmLoadStringConstant,
    dbvmOrBool = 77,
    dbvmAndBool,
    dbvmNotBool,
    dbvmIsNull,
    dbvmNegInt = 81,
    dbvmAddInt,
    dbvmSubInt,
    dbvmMulInt,
    dbvmDivInt,
    dbvmAndInt,
    dbvmOrInt,
    dbvmNotInt,
    dbvmAbsInt,
    dbvmPowerInt,
    dbvmEqInt = 91,
    dbvmNeInt,
    dbvmGtInt,
    dbvmGeInt,
    dbvmLtInt,
    dbvmLeInt,
    dbvmBetweenInt,
    dbvmNegReal = 98,
    dbvmAddReal,
    dbvmSubReal,
    dbvmMulReal,
    dbvmDivReal,
    dbvmAbsReal,
    dbvmPowerReal,
    dbvmPowerRealInt,
    dbvmEqBinary = 106,
    dbvmNeBinary,
    dbvmGtBinary,
    dbvmGeBinary,
    dbvmLtBinary,
    dbvmLeBinary,
    dbvmBetweenBinary,
    dbvmEqReal = 113,
    dbvmNeReal,
    dbvmGtReal,
    dbvmGeReal,
    dbvmLtReal,
    dbvmLeReal,
    dbvmBetweenReal,
    dbvmEqBool = 120,
    dbvmNeBool,
    dbvmEqReference = 122,
    dbvmNeReference,
    dbvmEqString = 124,
    dbvmNeString,
    dbvmGtString,
    dbvmGeString,
    dbvmLtString,
    dbvmLeString,
    dbvmBetweenString,
    dbvmLikeString = 131,
    dbvmLikeEscapeString,
    dbvmStringToUpper = 133,
    dbvmStringToLower,
    dbvmIntToReference = 135,
    dbvmIntToReal,
    dbvmRealToInt,
    dbvmIntToString,
    dbvmRealToString,
    dbvmStringConcat = 140,
    dbvmDereference = 141,
    dbvmExists = 142,      // offs = nesting level
    dbvmVariable = 143,    // offs = nesting level
    dbvmList = 144,        // (previous link or null, expression)
    dbvmVoid = 169,        // empty condition
    dbvmKindCount = 170
};

// A node of a compiled condition, carved by the node allocator.
class dbExprNode {
  public:
    uint8_t cop;    // dbExprKind
    uint8_t type;   // dbExprType
    uint16_t offs;  // field offset, element size, raw field size or EXISTS level, by kind
    // Evaluation frames the node takes: one more than its deepest operand, except that the right
    // operand of an AND or OR chain is evaluated in the frame of the chain.
    uint16_t depth;
    union {
        dbExprNode* operand[3];
        struct {
            dbExprNode* base;  // yields the record address; null for the record being tested
            dbFieldDescriptor* field;
        } ref;
        struct {
            dbExprNode* reference;     // yields the identifier
            dbTableDescriptor* table;  // the database's table whose records it names; null when unknown
        } deref;
        const void* var;  // parameter: bound address, relative to the parameter base
        int64_t ivalue;
        double fvalue;
        struct {
            char* chars;    // owned copy
            uint32_t size;  // NUL included
        } svalue;
    };
    dbRawComparator comparator;  // raw binary comparisons
    // A test of texts that reads nothing but the record this dereference reaches (its own operands and
    // constants aside): its result is remembered per referenced record while a scan lasts.
    const dbExprNode* remembered;

    bool isFieldLoad() const { return cop <= dbvmLoadSelfRawBinary; }
    bool isSelfLoad() const { return cop >= dbvmLoadSelfBool && cop <= dbvmLoadSelfRawBinary; }
    bool isParameter() const { return cop >= dbvmLoadVarBool && cop <= dbvmLoadVarInvalid; }
};

// Gives a tree's nodes and their text constants back to the node allocator.
void dbDeleteExprTree(dbExprNode* tree);

// The compiler context of one database thread: scanner state and parser.
class dbConditionCompiler {
  public:
    // Tokens handed out by the scanner; the keyword codes are their tags in the symbol table.
    enum Token {
        tknIdent = 0,
        tknLpar = 1,
        tknRpar = 2,
        tknLbr = 3,
        tknRbr = 4,
        tknDot = 5,
        tknComma = 6,
        tknPower = 7,
        tknIconst = 8,
        tknSconst = 9,
        tknFconst = 10,
        tknAdd = 11,
        tknSub = 12,
        tknMul = 13,
        tknDiv = 14,
        tknAnd = 15,
        tknOr = 16,
        tknNot = 17,
        tknNull = 18,
        tknEq = 20,
        tknNe = 21,
        tknGt = 22,
        tknGe = 23,
        tknLt = 24,
        tknLe = 25,
        tknBetween = 26,
        tknEscape = 27,
        tknExists = 28,
        tknLike = 29,
        tknIn = 30,
        tknLength = 31,
        tknLower = 32,
        tknUpper = 33,
        tknAbs = 34,
        tknIs = 35,
        tknInteger = 36,
        tknReal = 37,
        tknString = 38,
        tknFirst = 39,
        tknLast = 40,
        tknCurrent = 41,
        tknVar = 42,
        tknCol = 43,
        tknTrue = 44,
        tknFalse = 45,
        tknWhere = 46,
        tknFollow = 47,
        tknStart = 48,
        tknFrom = 49,
        tknOrder = 50,
        tknBy = 51,
        tknAsc = 52,
        tknDesc = 53,
        tknEof = 54,
        tknInsert = 55,
        tknInto = 56,
        tknSelect = 57,
        tknTable = 58,
        tknAll = 60
    };

    enum {
        maxStringLength = 4095,  // of string constants and names
        maxFreeVars = 3,         // nesting of EXISTS clauses
        maxNesting = 64,         // operands inside operands: parentheses, NOT, signs, functions, indexes
        maxDepth = 1024,         // evaluation frames of a tree (long IN lists and sums)
        maxNodes = 65536         // nodes of one compile
    };

    // The first compiler of the process registers the keywords.
    dbConditionCompiler();
    ~dbConditionCompiler();
    dbConditionCompiler(const dbConditionCompiler&) = delete;
    dbConditionCompiler& operator=(const dbConditionCompiler&) = delete;

    // Compiles the query for the table (which must be bound to a database: errors go to its
    // handler). False when the query has an error; the query is then left uncompiled.
    bool compile(dbTableDescriptor* table, dbQuery& query);

  private:
    // Scanner: the next token, its value in the fields below.
    int scan();
    void unget(int token);
    // Reports a compile error at the position (-1: the current one) and abandons the compile.
    [[noreturn]] void error(const char* message, int position = -1);
    // Reports the error and refuses the condition with dbQueryRefused.
    [[noreturn]] void refuse(const char* message);

    // One level of operands inside an operand, for the life of the guard.
    class NestingGuard {
      public:
        explicit NestingGuard(dbConditionCompiler& compiler);
        ~NestingGuard() { compiler.nesting -= 1; }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

      private:
        dbConditionCompiler& compiler;
    };

    struct FreeVariable {
        const char* name;
        bool used;
        int level;
    };
    struct Abandon {};  // unwinds an abandoned compile

    // Scanner state.
    dbQueryElement* element = nullptr;
    int offset = 0;      // in the current element's text
    int whereBound = 0;  // just after the first WHERE of the current line
    int lineStart = 0;   // minus the offset at which the current line began
    int64_t ivalue = 0;
    double fvalue = 0;
    char* svalue = nullptr;  // heap copy of the last string constant, until a node takes it
    int slength = 0;         // NUL included
    bool hasToken = false;
    int lookahead = 0;
    const char* name = nullptr;
    std::set<std::string> localNames;  // names of this compile that the symbol table does not hold
    int paramKind = 0;
    const void* paramAddress = nullptr;
    dbTableDescriptor* paramTable = nullptr;

    // Parser state.
    dbTableDescriptor* table = nullptr;
    dbDatabase* database = nullptr;
    FreeVariable freeVars[maxFreeVars];
    int depth = 0;
    int nesting = 0;  // levels of NestingGuard open
    int lex = tknEof;  // lookahead token of the parser
    std::vector<dbExprNode*> nodes;  // made by this compile, freed when it is abandoned
    dbOrderByNode* order = nullptr;

    int readNumber(const char* start);

    dbExprNode* newNode(int cop, dbExprNode* left = nullptr, dbExprNode* right = nullptr,
                        dbExprNode* third = nullptr);
    dbExprNode* copyNode(dbExprNode* tree);
    void discardNode(dbExprNode* node);
    void freeNodes();
    void freeOrder();
    dbExprNode* stringConstant();
    dbExprNode* fieldLoad(dbFieldDescriptor* field, dbExprNode* base);
    // The database's own descriptor of the table (a per-database copy, or the table itself); null when the
    // database has no such table.
    dbTableDescriptor* databaseTable(const dbTableDescriptor* desc) const;
    dbExprNode* intToReal(dbExprNode* expr);
    dbExprNode* intToReference(dbExprNode* expr);

    dbExprNode* disjunction();
    dbExprNode* conjunction();
    dbExprNode* comparison();
    dbExprNode* addition();
    dbExprNode* multiplication();
    dbExprNode* power();
    dbExprNode* term();
    dbExprNode* postfix(dbExprNode* expr, dbTableDescriptor* refTable, dbFieldDescriptor* field);
    dbExprNode* existsClause();
    dbExprNode* function(int token);

    dbExprNode* relation(int opIndex, dbExprNode* left, dbExprNode* right, int leftPos, int rightPos, int opPos);
    dbExprNode* arithmetic(int token, dbExprNode* left, dbExprNode* right, int leftPos, int rightPos);
    dbExprNode* powerOf(dbExprNode* left, dbExprNode* right, int leftPos, int rightPos);
    dbExprNode* between(dbExprNode* value, dbExprNode* low, dbExprNode* high, int valuePos, int lowPos,
                        int highPos, int betweenPos);
    dbExprNode* like(dbExprNode* text, dbExprNode* pattern, int likePos);
    dbExprNode* in(dbExprNode* left, dbExprNode* right, int inPos);
    dbExprNode* inList(dbExprNode* left, dbExprNode* list);

    void orderBy();
};
