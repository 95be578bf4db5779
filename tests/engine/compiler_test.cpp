// Query scanner and compiler: the forms of the language, the trees they give, and the errors with
// their positions.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/core/internal/symbol.h"
#include "engine/query/internal/compiler.h"

namespace {

// The compiler reports through the database of the queried table.
dbDatabase* errorDatabase() {
    // A function-local static is built on the first call, so the table functions below can use it
    // while namespace-scope objects are still being initialised, without depending on their order.
    static dbDatabase db;
    return &db;
}

// Offsets and sizes come in as size_t from offsetof and sizeof and are narrowed to int for the
// descriptor. The result is only a bare descriptor: it has to go through one of the
// describe...Field functions before it is linked to others.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size, uint32_t kinds = 0) {
    return new dbFieldDescriptor(name, int(offset), int(size), kinds);
}

// End of the reference chain Order, Product, Category, which lets a path such as
// current.product.category.name cross two references.
struct Category {
    const char* name;
};

// The code member is described as raw binary, a type with no place in ORDER BY: "order by
// product.code" in the error table depends on that.
struct Product {
    const char* name;
    oid_t category;
    char code[4];
};

// Element type of Order::items. The described members take 4 + 4 + 8 = 16 bytes, and ArrangesTrees
// expects that 16 as the step of an index into items, so another described member here changes
// that expectation.
struct Line {
    oid_t product;
    int32_t qty;
    const char* barcode;
};

// A structure nested in Order, with one stored field and one method field, so that paths can end
// in either. The integer division drops the remainder: a stamp of 31556951 still gives 1970, and
// 31556952 gives 1971.
struct Stamp {
    int32_t stamp;
    int32_t year() { return 1970 + stamp / 31556952; }
};

// The table the queries are compiled against. Its members spread over the type families of the
// language: integers of several widths, reals, a bool, a string, a reference, raw binary, a
// structure and arrays of different element types. The tests compile conditions without evaluating
// them, so no Order object is created; only offsets and sizes matter. A member needs a matching
// line in describeOrder before a query can name it.
struct Order {
    int32_t id;
    const char* name;
    double price;
    int64_t amount;
    bool cancel;
    int8_t level;
    int16_t rank;
    float rate;
    oid_t product;
    dbArrayMember items;
    dbArrayMember tags;
    dbArrayMember codes;
    dbArrayMember flags;
    dbArrayMember weights;
    dbArrayMember products;
    Stamp transDate;
    char digest[4];
    int32_t from;
};

// Declared ahead because describeProduct and describeLine take these tables as reference targets,
// while the definitions further down need the describe functions in turn.
dbTableDescriptor* categoryTable();
dbTableDescriptor* productTable();

// With a single field there is nothing to link; the descriptor itself is the whole list.
dbFieldDescriptor* describeCategory() {
    return describeStringField(field("name", offsetof(Category, name), sizeof(char*)));
}

// The first descriptor is the head of the list: the others are linked to it and the head is
// returned. The reference field names its target by calling categoryTable(), which builds that
// table if this is the first call.
dbFieldDescriptor* describeProduct() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Product, name), sizeof(char*)));
    linkFieldDescriptors(f, describeReferenceField(field("category", offsetof(Product, category), 4), categoryTable()));
    linkFieldDescriptors(f, describeRawBinaryField(field("code", offsetof(Product, code), 4), 1));
    return f;
}

// Describes the element of items, not a table of its own. The offsets are relative to the start of
// one Line, and describeOrder wraps the list in a structure field named "[]".
dbFieldDescriptor* describeLine() {
    dbFieldDescriptor* f = describeReferenceField(field("product", offsetof(Line, product), 4), productTable());
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(Line, qty), 4)));
    linkFieldDescriptors(f, describeStringField(field("barcode", offsetof(Line, barcode), sizeof(char*))));
    return f;
}

// Only the outer structure field gets the offset within Order; the inner stamp field has offset 0
// because it is relative to the Stamp itself.
dbFieldDescriptor* describeStamp(size_t offset) {
    dbFieldDescriptor* s = describeInt4Field(field("stamp", 0, 4));
    // A method has no offset or size, so this descriptor is made from the name alone and not
    // through field(). It must exist before the next line, since the trampoline is given the
    // descriptor as well as the pointer to the method.
    dbFieldDescriptor* m = new dbFieldDescriptor("year");
    describeMethodField(m, dbTypeInt4, new dbMethodTrampoline<Stamp, int32_t>(m, &Stamp::year));
    linkFieldDescriptors(s, m);
    return describeStructureField(field("transDate", offset, sizeof(Stamp)), s);
}

// The element descriptor describes one item, so callers give it the name "[]", offset 0 and the
// size of a single element, while the field made here has the size of the dbArrayMember header
// inside the record.
dbFieldDescriptor* arrayOf(const char* name, size_t offset, dbFieldDescriptor* element) {
    return describeArrayField(field(name, offset, sizeof(dbArrayMember)), nullptr, element);
}

// Links the fields of Order to the id descriptor as head. Building the list also asks for
// productTable(), from the product field, from the product of each line and from the products
// array.
dbFieldDescriptor* describeOrder() {
    dbFieldDescriptor* f = describeInt4Field(field("id", offsetof(Order, id), 4));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(Order, name), sizeof(char*))));
    linkFieldDescriptors(f, describeReal8Field(field("price", offsetof(Order, price), 8)));
    linkFieldDescriptors(f, describeInt8Field(field("amount", offsetof(Order, amount), 8)));
    linkFieldDescriptors(f, describeBoolField(field("cancel", offsetof(Order, cancel), 1)));
    linkFieldDescriptors(f, describeInt1Field(field("level", offsetof(Order, level), 1)));
    linkFieldDescriptors(f, describeInt2Field(field("rank", offsetof(Order, rank), 2)));
    linkFieldDescriptors(f, describeReal4Field(field("rate", offsetof(Order, rate), 4)));
    linkFieldDescriptors(f, describeReferenceField(field("product", offsetof(Order, product), 4), productTable()));
    linkFieldDescriptors(f, arrayOf("items", offsetof(Order, items),
                                    describeStructureField(field("[]", 0, sizeof(Line)), describeLine())));
    linkFieldDescriptors(f, arrayOf("tags", offsetof(Order, tags), describeStringField(field("[]", 0, sizeof(char*)))));
    linkFieldDescriptors(f, arrayOf("codes", offsetof(Order, codes), describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, arrayOf("flags", offsetof(Order, flags), describeBoolField(field("[]", 0, 1))));
    linkFieldDescriptors(f, arrayOf("weights", offsetof(Order, weights), describeReal8Field(field("[]", 0, 8))));
    linkFieldDescriptors(f, arrayOf("products", offsetof(Order, products),
                                    describeReferenceField(field("[]", 0, 4), productTable())));
    linkFieldDescriptors(f, describeStamp(offsetof(Order, transDate)));
    linkFieldDescriptors(f, describeRawBinaryField(field("digest", offsetof(Order, digest), 4), 1));
    // This field shares its name with a keyword of the language ("start from"); the queries on
    // from rely on the table being declared before a compiler exists.
    linkFieldDescriptors(f, describeInt4Field(field("from", offsetof(Order, from), 4)));
    return f;
}

// The three table functions share one pattern: a static descriptor built on the first call and the
// same address on each later one, which lets the tests compare tables by pointer.
dbTableDescriptor* categoryTable() {
    static dbTableDescriptor table("CqCategory", errorDatabase(), sizeof(Category), describeCategory);
    return &table;
}

// References run one way, from Order to Product to Category. A reference back could enter a static
// again while it is still being initialised, if the descriptor runs its describe function in the
// constructor, and C++ leaves that undefined.
dbTableDescriptor* productTable() {
    static dbTableDescriptor table("CqProduct", errorDatabase(), sizeof(Product), describeProduct);
    return &table;
}

dbTableDescriptor* orderTable() {
    static dbTableDescriptor table("CqOrder", errorDatabase(), sizeof(Order), describeOrder);
    return &table;
}

// Declared before any compiler exists, as the programs declare their tables: "from" stays a field.
dbTableDescriptor* const declaredTables[] = {categoryTable(), productTable(), orderTable()};

// Fixture shared by the tests. GoogleTest builds a new one for each test, so compiler and query
// start fresh there, but several compiles inside one test reuse both. That reuse also shows that a
// compile leaves nothing behind for the next.
class QueryCompiler : public ::testing::Test {
  protected:
    // Compiles the query for the order table; returns what was printed.
    std::string compile(dbQuery& query) {
        // Errors are printed to stderr, so the capture has to surround the compile. When compile()
        // throws, the closing GetCapturedStderr() is skipped and the capture stays open;
        // NestedConditions::refused() ends it in that case.
        testing::internal::CaptureStderr();
        compiled = compiler.compile(orderTable(), query);
        return testing::internal::GetCapturedStderr();
    }

    // Replaces whatever the query held with a single text element. The text goes into a member and
    // not a local because the query still points at it after the return, when the tests look at
    // the tree.
    std::string compile(const std::string& text) {
        keptText = text;  // the element points at the text
        query.assign(keptText.c_str());
        return compile(query);
    }

    dbConditionCompiler compiler;
    dbQuery query;
    std::string keptText;
    // Result of the latest compile that returned; one that throws leaves the earlier value in
    // place.
    bool compiled = false;
};

// Checks one operator per query, the root of the tree, which also shows the type the operands
// settled on: "price = 1" must end as a real comparison although the constant is an integer.
TEST_F(QueryCompiler, CompilesEveryConstruct) {
    struct Case {
        const char* text;
        int root;
    };
    // Some roots are less obvious. An empty condition, or ORDER BY alone, gives dbvmVoid. A
    // negated form such as "id not between 1 and 2" is the plain operator under dbvmNotBool. A
    // list after IN becomes equalities joined by dbvmOrBool, while an array after IN has an
    // operator chosen by its element type. In "exists i:(cancel)" the variable is not used, and
    // the expected root is the body itself, not dbvmExists.
    const Case cases[] = {
        {"", dbvmVoid},
        {"order by name", dbvmVoid},
        {"where id = 1", dbvmEqInt},
        {"id = 1", dbvmEqInt},
        {"id <> 1", dbvmNeInt},
        {"id != 1", dbvmNeInt},
        {"id > 1", dbvmGtInt},
        {"id >= 1", dbvmGeInt},
        {"id < 1", dbvmLtInt},
        {"id <= 1", dbvmLeInt},
        {"amount = level + rank", dbvmEqInt},
        {"price = 1", dbvmEqReal},
        {"rate > 1.5", dbvmGtReal},
        {"name >= 'a'", dbvmGeString},
        {"product = null", dbvmEqReference},
        {"product <> 5", dbvmNeReference},
        {"cancel = true", dbvmEqBool},
        {"cancel != false", dbvmNeBool},
        {"digest = digest", dbvmEqBinary},
        {"digest between digest and digest", dbvmBetweenBinary},
        {"id between 1 and 5", dbvmBetweenInt},
        {"price between 1 and 2.5", dbvmBetweenReal},
        {"name between 'a' and 'b'", dbvmBetweenString},
        {"id not between 1 and 2", dbvmNotBool},
        {"name like 'a%'", dbvmLikeString},
        {"name like 'a!%' escape '!'", dbvmLikeEscapeString},
        {"name not like 'a'", dbvmNotBool},
        {"'b' in name", dbvmInString},
        {"id in codes", dbvmInArrayInt4},
        {"name in tags", dbvmInArrayString},
        {"cancel in flags", dbvmInArrayBool},
        {"price in weights", dbvmInArrayReal8},
        {"product in products", dbvmInArrayReference},
        {"5 in products", dbvmInArrayReference},
        {"id in (1, 2, 3)", dbvmOrBool},
        {"id not in (1, 2)", dbvmNotBool},
        {"product is null", dbvmIsNull},
        {"product is not null", dbvmNotBool},
        {"id - 1 * 2 / 3 = 0", dbvmEqInt},
        {"(id and 3) = 1", dbvmEqInt},
        {"(id or 3) = 1", dbvmEqInt},
        {"(not 5) = -6", dbvmEqInt},
        {"price * 2 > 1", dbvmGtReal},
        {"id ^ 2 = 4", dbvmEqInt},
        {"price ^ 2 = 4", dbvmEqReal},
        {"2 ^ price = 4", dbvmEqReal},
        {"name + 'x' = 'ax'", dbvmEqString},
        {"name || 'x' = 'ax'", dbvmEqString},
        {"-id = 1", dbvmEqInt},
        {"-price < 0", dbvmLtReal},
        {"not cancel", dbvmNotBool},
        {"true", dbvmLoadTrue},
        {"false", dbvmLoadFalse},
        {"cancel", dbvmLoadSelfBool},
        {"id = 1 and name = 'a' or cancel", dbvmOrBool},
        {"exists i:(items[i].product = 1)", dbvmExists},
        {"exists i:(items[i].product.name like '%x%')", dbvmExists},
        {"exists i:(exists j:(tags[j][i] = 65))", dbvmExists},
        {"exists i:(cancel)", dbvmLoadSelfBool},
        {"length(items) > 0", dbvmGtInt},
        {"length(name) = 3", dbvmEqInt},
        {"lower(name) = 'a'", dbvmEqString},
        {"upper(name)[0] = 65", dbvmEqInt},
        {"abs(id) = 1", dbvmEqInt},
        {"abs(price) = 1.5", dbvmEqReal},
        {"integer(price) = 1", dbvmEqInt},
        {"real(id) = 1.5", dbvmEqReal},
        {"string(id) = '1'", dbvmEqString},
        {"string(price) = '1.500000'", dbvmEqString},
        {"current = product", dbvmEqReference},
        {"first.id = 1", dbvmEqInt},
        {"last.name = 'x'", dbvmEqString},
        {"current.product.category.name = 'x'", dbvmEqString},
        {"transDate.stamp > 0", dbvmGtInt},
        {"transDate.year = 2024", dbvmEqInt},
        {"items[0].qty = 1", dbvmEqInt},
        {"length(items) > 0 and items[0].product.category.name = 'x'", dbvmAndBool},
        {"products[0].name = 'x'", dbvmEqString},
        {"'abc'[0] = 97", dbvmEqInt},
        {"from = 5", dbvmEqInt},
        {"id = 1 -- a comment\n and name = 'x'", dbvmAndBool},
        {"(name like 'x%' or name like '%x')", dbvmOrBool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compile(c.text), "");
        // Has to stop the test, because the next line reads through query.tree, which is null
        // after a failed compile.
        ASSERT_TRUE(compiled);
        EXPECT_EQ(query.tree->cop, c.root);
        EXPECT_EQ(query.table, orderTable());
    }
}

// Builds queries from separate elements, mixing text with parameters. Parameters are held by
// address, so the locals here must stay alive as long as the tree is in use.
TEST_F(QueryCompiler, ReadsPiecesAndParametersAsOneStream) {
    int32_t low = 1, high = 2, number = 3;
    oid_t reference = 8200;
    dbArrayMember references = {0, nullptr, 0};
    double real = 1.5;

    // Pieces need no blanks between them; each parameter is one operand.
    query.reset()
        .append(dbQueryElement::textElement, "transDate")
        .append(dbQueryElement::textElement, ".")
        .append(dbQueryElement::textElement, "stamp")
        .append(dbQueryElement::textElement, "between")
        .addInt4(&low)
        .append(dbQueryElement::textElement, "and")
        .addInt4(&high);
    EXPECT_EQ(compile(query), "");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(query.tree->cop, dbvmBetweenInt);
    EXPECT_EQ(query.tree->operand[1]->cop, dbvmLoadVarInt4);
    // The node keeps the address of low and not its value 1, so a compiled query can see a later
    // change of the variable.
    EXPECT_EQ(query.tree->operand[1]->var, &low);

    // The parenthesis opened in the first piece is closed in the last one, after the parameter:
    // nesting carries on across elements.
    query.assign("exists i:(items[i].product=");
    query.addReference(&reference, productTable()).append(dbQueryElement::textElement, ")");
    EXPECT_EQ(compile(query), "");
    EXPECT_EQ(query.tree->cop, dbvmExists);

    // The same call adds "it's" as a string operand and " and " as text, as the tree expected
    // below shows. The quote in "it's" needs no doubling, since the scanner does not read a
    // parameter as text.
    query.assign("name=").appendString("it's").appendString(" and ");
    query.addReference(&reference, productTable()).append(dbQueryElement::textElement, ".category.name='x'");
    EXPECT_EQ(compile(query), "");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(query.tree->cop, dbvmAndBool);
    EXPECT_EQ(query.tree->operand[0]->operand[1]->cop, dbvmLoadVarString);

    query.assign("id in ").append(dbQueryElement::referenceArrayParameter, &references, productTable());
    EXPECT_EQ(compile(query), "");
    EXPECT_EQ(query.tree->cop, dbvmInArrayReference);
    // The left side is an integer field and the array holds references, so the compiler puts a
    // conversion above id and does not report a type mismatch.
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmIntToReference);

    query.reset().append(dbQueryElement::real8Parameter, &real).append(dbQueryElement::textElement, "< price");
    EXPECT_EQ(compile(query), "");
    // A parameter on the left changes sides with the mirrored operator.
    EXPECT_EQ(query.tree->cop, dbvmGtReal);
    // "1.5 < price" has become "price > 1.5": the field load is on the left and the parameter on
    // the right. A constant in the same place stays put, as "10 < price" in ArrangesTrees shows.
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmLoadSelfReal8);
    EXPECT_EQ(query.tree->operand[1]->cop, dbvmLoadVarReal8);

    // Equality is its own mirror, so the sides change while the operator remains dbvmEqInt.
    query.reset().addInt4(&number).append(dbQueryElement::textElement, " = id");
    EXPECT_EQ(compile(query), "");
    EXPECT_EQ(query.tree->cop, dbvmEqInt);
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmLoadSelfInt4);
}

// Looks below the root at the shape of the trees: where operands stand, where conversions go and
// which way chains lean.
TEST_F(QueryCompiler, ArrangesTrees) {
    // The constant stays where it was written; integer constants become real in place.
    compile("price > 10");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(query.tree->cop, dbvmGtReal);
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmLoadSelfReal8);
    // The integer 10 becomes a real constant holding 10.0, with no dbvmIntToReal node above it;
    // such a node is needed only for values not known while compiling, such as a field.
    EXPECT_EQ(query.tree->operand[1]->cop, dbvmLoadRealConstant);
    EXPECT_EQ(query.tree->operand[1]->fvalue, 10.0);
    compile("10 < price");
    EXPECT_EQ(query.tree->cop, dbvmLtReal);
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmLoadRealConstant);

    // The sign is folded into the constant.
    compile("id = -5");
    EXPECT_EQ(query.tree->operand[1]->cop, dbvmLoadIntConstant);
    EXPECT_EQ(query.tree->operand[1]->ivalue, -5);

    // IN over a list: a chain of equalities, each later one on a copy of the left operand.
    compile("id in (1, 2.5)");
    // The expected tree is (id = 1) or (real(id) = 2.5). Each comparison takes its type from its
    // own list element, so the first stays an integer one.
    const dbExprNode* t = query.tree;
    ASSERT_EQ(t->cop, dbvmOrBool);
    EXPECT_EQ(t->operand[0]->cop, dbvmEqInt);
    EXPECT_EQ(t->operand[1]->cop, dbvmEqReal);
    EXPECT_EQ(t->operand[1]->operand[0]->cop, dbvmIntToReal);
    // Compares the two loads of id, the second of which sits under the conversion. They have to be
    // separate nodes, otherwise one node would hang in two places of the tree.
    EXPECT_NE(t->operand[1]->operand[0]->operand[0], t->operand[0]->operand[0]);

    compile("name in ('a', 'b', 'c')");
    // t must be read again after each compile, because it pointed into the tree of the previous
    // query.
    t = query.tree;
    ASSERT_EQ(t->cop, dbvmOrBool);
    // The chain made from a list leans left: ((name = 'a' or name = 'b') or name = 'c'). So 'c' is
    // directly under the right side of the root and 'a' is two steps down on the left.
    EXPECT_EQ(t->operand[0]->cop, dbvmOrBool);
    EXPECT_STREQ(t->operand[1]->operand[1]->svalue.chars, "c");
    EXPECT_STREQ(t->operand[0]->operand[0]->operand[1]->svalue.chars, "a");

    // AND and OR nest to the right; NOT takes a whole comparison.
    compile("cancel or cancel or id = 1");
    // Written-out ORs lean the other way, cancel or (cancel or id = 1), so the second OR is the
    // right operand.
    EXPECT_EQ(query.tree->operand[1]->cop, dbvmOrBool);
    // NOT is legal on integers too, as in "(not 5) = -6", so a tighter binding would give (not id)
    // = 1 with dbvmEqInt at the root. The two checks below rule that out.
    compile("not id = 1");
    EXPECT_EQ(query.tree->cop, dbvmNotBool);
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmEqInt);

    // Two quotes stand for one; numbers of ten digits and reals.
    compile("name = 'it''s'");
    EXPECT_STREQ(query.tree->operand[1]->svalue.chars, "it's");
    // The size counts the closing zero: four characters in it's, plus one.
    EXPECT_EQ(query.tree->operand[1]->svalue.size, 5u);
    compile("amount = 1234567890");
    EXPECT_EQ(query.tree->operand[1]->ivalue, 1234567890);
    // An exponent alone makes the number a real, even without a decimal point.
    compile("price = 12e3");
    EXPECT_EQ(query.tree->operand[1]->fvalue, 12000.0);

    // An element of an array of structures, then a reference through it.
    compile("items[2].product.name = 'x'");
    // The tree runs from the last step of the path back to the first: load name, dereference, load
    // product, index into items. Going down through ref.base and operand[0] therefore reads the
    // path from right to left.
    const dbExprNode* load = query.tree->operand[0];
    EXPECT_EQ(load->cop, dbvmLoadString);
    ASSERT_EQ(load->ref.base->cop, dbvmDereference);
    const dbExprNode* element = load->ref.base->operand[0];
    EXPECT_EQ(element->cop, dbvmLoadReference);
    EXPECT_EQ(element->ref.base->cop, dbvmGetAt);
    EXPECT_EQ(element->ref.base->offs, 16);  // the stored size of one line
}

// Keys form a linked list in the order written. A direction may stand inside the parentheses with
// its key, as in "(transDate.stamp desc)", and a key without one is ascending.
TEST_F(QueryCompiler, CompilesOrderBy) {
    compile("order by (transDate.stamp desc), name, length(items), id * 2 asc");
    ASSERT_TRUE(compiled);
    struct Key {
        const char* field;
        bool ascending;
    };
    // A key holds either a field or an expression, never both here. length(items) counts as a
    // field key on items, while id * 2 can only be an expression; a null name in this table marks
    // that second kind.
    std::vector<Key> expected = {{"stamp", false}, {"name", true}, {"items", true}, {nullptr, true}};
    dbOrderByNode* key = query.order;
    for (const Key& e : expected) {
        ASSERT_NE(key, nullptr);
        if (e.field != nullptr) {
            ASSERT_NE(key->field, nullptr);
            EXPECT_STREQ(key->field->name, e.field);
            EXPECT_EQ(key->expression, nullptr);
        } else {
            EXPECT_EQ(key->field, nullptr);
            EXPECT_EQ(key->expression->cop, dbvmMulInt);
        }
        EXPECT_EQ(key->ascending, e.ascending);
        EXPECT_EQ(key->table, orderTable());
        key = key->next;
    }
    // The list has to end after the fourth key; without this check an extra key would pass
    // unnoticed.
    EXPECT_EQ(key, nullptr);
    // "(id) desc" leaves DESC unread: the clause ends there, ascending.
    compile("order by (id) desc, name");
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(query.order->ascending);
    EXPECT_EQ(query.order->next, nullptr);
}

// Each row gives a faulty query, its message and a position counted from zero. The whole printed
// text is compared, so the wording is fixed to the character, including the blank or newline that
// some messages end with before " in position".
TEST_F(QueryCompiler, ReportsErrorsAtTheirPositions) {
    // Four nested EXISTS clauses, one more than the compiler takes. The expected position is found
    // by search: "exists " is seven characters long, so adding 7 lands on the variable d.
    std::string deep = "exists a:(exists b:(exists c:(exists d:(codes[d] = 1))))";
    struct Case {
        std::string text;
        const char* message;
        int position;
    };
    // Many type errors are placed just past the operator: in "name = 1" the = is at 5 and the
    // error at 6. When the left operand is at fault the position is just past the token before it,
    // as 10 in "id = 1 and name > 1.5". Other errors appear only once the next token has been
    // read: "id in 'abc' order by id" reports 16, the last letter of order.
    const Case cases[] = {
        {"id = 1 or name", "Bad operands for OR operator", 9},
        {"id and cancel", "Bad operands for AND operator", 6},
        {"id not = 1", "LIKE, BETWEEN or IN expected", 6},
        {"id is null", "IS [NOT] NULL predicate can be applied only to references", 5},
        {"product is not 1", "NULL expected", 14},
        {"product is 1", "[NOT] NULL expected", 10},
        {"id in 'abc' order by id", "Left operand of IN expression hasn't string type", 16},
        {"name in codes )", "Type of selective expression of IN operator doesn't match type of the array", 14},
        {"id in (1, 'a') )", "Expression 2 in right part of IN operator have incompatible type", 15},
        {"id in (1)", "List of expressions or array expected", 5},
        {"id between 1 or 2", "AND expected", 14},
        {"id between 1.5 and name", "operand of BETWEEN operator should be of integer, real or string type", 18},
        {"name between 1 and 2", "operands of BETWEEN operator should be of integer, real or string type", 12},
        {"id like 'a'", "operands of LIKE operator should be of string type", 7},
        {"name like 'a' escape name", "String literal espected after ESCAPE", 20},
        {"id = 1 and name > 1.5", "operands of relation operator should be of intger, real or string type", 10},
        {"product > product", "References can be checked only for equality", 9},
        {"cancel < cancel", "Boolean variables can be checked only for equality", 8},
        {"name = 1", "operands of relation operator should be of integer, real or string type", 6},
        {"id = 1 and name * 1.5 > 0", "operands of arithmetic operators should be of integer or real type", 10},
        {"1.5 * name > 0", "operands of arithmetic operator should be of integer or real type", 5},
        {"id * name > 0", "operands of arithmentic operator should be of integer or real type", 4},
        {"name - name = ''", "Operation - is not defined for strings", 6},
        {"product. = 1", "identifier expected", 8},
        {"product.nope = 1", "Field not found", 11},
        {"id = 1 and nope = 1", "Field not found", 10},
        {"id.x = 1", "Left operand of '.' should be structure or reference", 3},
        {"id[0] = 1", "Index can be applied only to arrays", 2},
        {"codes[1 1] = 1", "']' expected", 8},
        {"codes['a'] = 1", "Index should have integer type", 9},
        {"transDate = 1", "'.' expected", 10},
        {"(id = 1 ]", "')' expected", 8},
        {"id = +1", "Using of unary plus operator has no sence", 5},
        {"-name = 'a'", "Unary minus can be applied only to integer or real expressions", 1},
        {"not name", "NOT operator can be applied only to integer or boolean expressions", 3},
        {"id = )", "operand expected", 5},
        {"id = select", "operand expected", 10},
        {"exists 1: true", "Free variable name expected", 7},
        {deep, "Too many nested EXISTS clauses\n", int(deep.find("exists d") + 7)},
        {"exists i codes[i] = 1", "':' expected", 8},
        {"exists i:(codes[i]) or", "Expresion in EXISTS clause should be of boolean type", 21},
        {"length(id) = 1", "LENGTH function is defined only for arrays and strings", 6},
        {"lower(id) = 'a'", "LOWER function can be applied only to string argument", 5},
        {"upper(id) = 'a'", "UPPER function can be applied only to string argument", 5},
        {"abs(name) = 1", "ABS function can be applied only to integer or real expression", 3},
        {"integer(id) = 1", "INTEGER function can be applied only to expression of real type", 7},
        {"real(1.5) = 1", "REAL function can be applied only to expression of integer type", 4},
        {"string(name) = 'a'", "STRING function can be applied only to integer or real expression", 6},
        {"id = 1 start from 5", "FROM expected after START", 12},
        {"id = 1 order id", "BY expected after ORDER", 12},
        {"order by product.code", "Expressions in ORDER BY part should have scalar type", 8},
        {"order by id)", "Unbalanced parentheses ", 11},
        {"name", "Conditional expression should have boolean type\n", 0},
        // the scanner's own
        {"id = 1 and name = 'x", "Unterminated character constant", 18},
        {"id ! 1", "Invalid token '!'", 3},
        {"id | 1", "Invalid token '|'", 3},
        {"id = 99999999999999999999", "Bad integer constant", 5},
        {"id = #", "Invalid symbol", 5},
        {"name = \xA6\x57", "Invalid symbol", 7},
        // positions count from the start of the line, and not before the first WHERE of the line
        {"id = 1\nand nope = 1", "Field not found", 3},
        {"where name > 1.5", "operands of relation operator should be of intger, real or string type", 5},
        {"id = 1 and\n  where name > 1.5", "operands of relation operator should be of intger, real or string type",
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string printed = compile(c.text);
        EXPECT_EQ(printed, std::string(c.message) + " in position " + std::to_string(c.position) + "\n");
        EXPECT_FALSE(compiled);
        // A failed compile must not leave half a result. "order by id)" has already read a whole
        // key when the parenthesis is refused, and query.order still has to be null.
        EXPECT_EQ(query.tree, nullptr);
        EXPECT_EQ(query.order, nullptr);
    }
}

TEST_F(QueryCompiler, ScansPiecesWithoutJoiningTokens) {
    // A string constant cannot run on into the next piece.
    query.assign("name = 'ab").append(dbQueryElement::textElement, "c'");
    EXPECT_EQ(compile(query), "Unterminated character constant in position 7\n");

    // A failed compile leaves the query uncompiled; the next compile starts afresh.
    query.assign("id = ").append(dbQueryElement::textElement, "1");
    EXPECT_EQ(compile(query), "");
    EXPECT_TRUE(compiled);
}

// Two conditions with no AND or OR between them are not an error: the compile succeeds with the
// first, and the rest has no effect on the tree.
TEST_F(QueryCompiler, StopsAfterTheCondition) {
    compile("id = 1 cancel = true");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(query.tree->cop, dbvmEqInt);
    // An integer load shows that the tree came from id = 1; the second comparison would have
    // loaded the bool field cancel.
    EXPECT_EQ(query.tree->operand[0]->cop, dbvmLoadSelfInt4);
    EXPECT_EQ(query.order, nullptr);
}

// The names AND and nope are never looked up once the condition has ended, so no error is printed
// for them. NOT stands where an operand is expected, so there the lookup happens and fails.
TEST_F(QueryCompiler, KnowsKeywordsOnlyInLowerCase) {
    // AND in capitals is a name: the condition ends before it.
    EXPECT_EQ(compile("id = 1 AND nope = 2"), "");
    EXPECT_EQ(query.tree->cop, dbvmEqInt);
    EXPECT_EQ(compile("NOT cancel"), "Field not found in position 0\n");
    EXPECT_EQ(compile("cancel Or cancel"), "");
    EXPECT_EQ(query.tree->cop, dbvmLoadSelfBool);
    // A field declared before the keywords keeps its name.
    EXPECT_EQ(compile("cancel=false and from=5"), "");
    // Goes to the right side of the AND, then to the left operand of from=5. Checking the field
    // name shows that the load is of the field and not of something else of type int4.
    const dbExprNode* from = query.tree->operand[1]->operand[0];
    EXPECT_EQ(from->cop, dbvmLoadSelfInt4);
    EXPECT_STREQ(from->ref.field->name, "from");
}

// One limit, maxStringLength, serves both string constants and names. Each is tried at exactly the
// limit and at one character more, so a shift of the limit by one fails here.
TEST_F(QueryCompiler, TakesTheLongestStringAndName) {
    std::string longest(dbConditionCompiler::maxStringLength, 'x');
    EXPECT_EQ(compile("name = '" + longest + "'"), "");
    ASSERT_TRUE(compiled);
    EXPECT_EQ(query.tree->operand[1]->svalue.size, longest.size() + 1);
    EXPECT_EQ(compile("name = '" + longest + "x'"), "String constant too long in position 7\n");
    // At the limit the name gets through the scanner and fails only at field lookup, reported at
    // 9, just past "or". One character more and the scanner itself refuses it, at 10, where the
    // name starts.
    EXPECT_EQ(compile("id = 1 or " + longest + " = 1"), "Field not found in position 9\n");
    EXPECT_EQ(compile("id = 1 or " + longest + "x = 1"), "Name too long in position 10\n");
}

// The largest nesting allowed; the error table has the case with four. The sum uses a, b and c,
// since an EXISTS whose variable is unused does not show up in the tree.
TEST_F(QueryCompiler, AcceptsThreeNestedExistsClauses) {
    EXPECT_EQ(compile("exists a:(exists b:(exists c:(items[a].qty + codes[b] + tags[c][0] = 1)))"), "");
    ASSERT_TRUE(compiled);
    const dbExprNode* t = query.tree;
    for (int level = 0; level < 3; level++) {
        ASSERT_EQ(t->cop, dbvmExists);
        // offs holds the number of the free variable, counted from the outside: 0 for a, 1 for b,
        // 2 for c.
        EXPECT_EQ(t->offs, level);
        t = t->operand[0];
    }
}


// Operands inside operands go maxNesting levels deep; one more, or a tree deeper than the evaluator
// goes, refuses the condition before the compiler goes further. Chains of AND and OR are read in a loop
// and take no depth.
class NestedConditions : public QueryCompiler {
  protected:
    // Returns an empty string for n = 0. It is static so that the captureless lambdas in the tests
    // can call it without a fixture object.
    static std::string repeated(const std::string& piece, int n) {
        std::string text;
        for (int i = 0; i < n; i++) {
            text += piece;
        }
        return text;
    }

    // True when the compile was refused for its depth (dbQueryRefused); false when it compiled.
    bool refused(const std::string& text) {
        // A refusal arrives as an exception and an ordinary error as printed text. The text is
        // expected to be empty, so a query that is merely wrong fails the test and is not mistaken
        // for a refusal. Only the first 80 characters go into the failure message, because some
        // queries are many kilobytes long.
        try {
            EXPECT_EQ(compile(text), "") << text.substr(0, 80);
            EXPECT_TRUE(compiled);
            return false;
        } catch (const dbQueryRefused&) {
            // The throw left compile() before it could end its capture. It is ended here, since
            // GoogleTest allows one stderr capture at a time and the next compile starts another.
            testing::internal::GetCapturedStderr();
            EXPECT_FALSE(query.compiled());
            return true;
        }
    }
};

// Tries each nesting construct at the limit, one past it and far past it. The first two fix the
// limit exactly; the last shows that the depth is checked on the way down and not after the whole
// text has been read.
TEST_F(NestedConditions, RefusesOperandsNestedDeeperThanTheLimit) {
    const int limit = dbConditionCompiler::maxNesting;
    const struct {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the depth is passed as
        // an argument.
        std::string (*text)(int n);  // n levels of the construct
    } constructs[] = {
        {"parentheses", [](int n) { return repeated("(", n) + "id = 1" + repeated(")", n); }},
        {"not", [](int n) { return repeated("not ", n) + "cancel"; }},
        {"unary minus", [](int n) { return "id = " + repeated("- ", n) + "1"; }},  // "--" opens a comment
        {"function", [](int n) { return "id = " + repeated("abs ", n) + "1"; }},
        {"index", [](int n) { return "id = " + repeated("codes[", n) + "0" + repeated("]", n); }},
    };
    for (const auto& c : constructs) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(refused(c.text(limit)));
        EXPECT_TRUE(refused(c.text(limit + 1)));
        EXPECT_TRUE(refused(c.text(20000)));  // 80 KB of "not": refused long before the stack ends
    }
    // A compile after a refusal starts afresh.
    EXPECT_FALSE(refused("id = 1"));
}

TEST_F(NestedConditions, ReadsLongChainsInALoopAndBoundsDeepTrees) {
    // AND and OR take no depth, at any length.
    EXPECT_FALSE(refused("id = 1" + repeated(" or id = 1", 10000)));
    EXPECT_EQ(query.tree->cop, dbvmOrBool);
    EXPECT_FALSE(refused("cancel" + repeated(" and cancel", 20000)));
    // maxNodes + 1 operands need more nodes than the limit even before the ANDs are counted, so
    // the chain is refused for its size and not for its depth.
    EXPECT_TRUE(refused("cancel" + repeated(" and cancel", dbConditionCompiler::maxNodes)));
    // Sums, powers and lists of IN nest one level per operand: up to the evaluator's depth.
    const int deepest = dbConditionCompiler::maxDepth;
    // The sum nests deepest - 2 additions; the comparison above and the innermost constant below
    // make up the remaining two levels, so the tree is exactly deepest levels high. The next line
    // has two additions more.
    EXPECT_FALSE(refused("id = 1" + repeated(" + 1", deepest - 2)));
    EXPECT_TRUE(refused("id = 1" + repeated(" + 1", deepest)));
    EXPECT_FALSE(refused("price = 2.0" + repeated(" ^ 2", 100)));
    EXPECT_TRUE(refused("price = 2.0" + repeated(" ^ 2", deepest)));
    // 501 list elements give 501 equalities under 500 ORs. Unlike ORs written out in the text,
    // this chain counts towards the depth, so a list of deepest + 1 elements is refused.
    EXPECT_FALSE(refused("id in (1" + repeated(", 1", 500) + ")"));
    EXPECT_TRUE(refused("id in (1" + repeated(", 1", deepest) + ")"));
}

// A name found only in a query must not remain in the symbol table, or queries with ever new names
// would make it grow. The two names must not appear in other tests as a field or table, since
// find() is expected to return -1 for them.
TEST_F(NestedConditions, KeepsNoNameThatNoTableFieldOrKeywordHas) {
    EXPECT_EQ(compile("madeUpName0815 = 1"), "Field not found in position 0\n");
    const char* name = "madeUpName0815";
    EXPECT_EQ(dbSymbolTable::find(name), -1);
    // A free variable of a made-up name still compiles.
    EXPECT_FALSE(refused("exists madeUpIndex4711:(items[madeUpIndex4711].qty = 1)"));
    name = "madeUpIndex4711";
    // The compile above succeeded and used the variable, yet its name must be gone afterwards,
    // just like the one from the failed query.
    EXPECT_EQ(dbSymbolTable::find(name), -1);
}

}  // namespace
