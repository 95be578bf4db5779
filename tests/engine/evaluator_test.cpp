// Query evaluator: conditions computed on stored records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/query/internal/compiler.h"
#include "engine/query/internal/evaluator.h"
#include "engine/query/query.h"
#include "engine/query/work_budget.h"
#include "tests/support/test_support.h"

namespace {

// Narrows the offsetof and sizeof values to the int arguments the descriptor takes. The result has
// a name and a place but no type yet; the describe call wrapped around it gives it one.
dbFieldDescriptor* field(const char* name, size_t offset, size_t size) {
    return new dbFieldDescriptor(name, int(offset), int(size), 0);
}

// The end of the reference chain that conditions walk: an order's product, the product's category,
// the category's name.
struct Category {
    const char* name;
};

struct Product {
    const char* name;
    // Stored as the oid of a category record; describeProduct declares it as a 4-byte reference,
    // so a path such as product.category.name can go on through it.
    oid_t category;
};

// Element of the items and empties arrays. It holds a reference next to a number, so a condition
// can ask whether one and the same element meets both halves.
struct Line {
    oid_t product;
    int32_t qty;
};

// A structure whose methods the conditions call.
struct Info {
    // Must stay the first member: describeInfo gives its offset as a literal 0.
    int32_t code;
    int32_t twice() { return code * 2; }
    // The text is built in a local string that dies on return, so the caller gets a heap copy of
    // its own. The extra byte in the size carries the terminating zero.
    char* label() {
        std::string text = "L" + std::to_string(code);
        char* copy = new char[text.size() + 1];
        memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
};

// One field for each kind of value the evaluator reads. SetUp fills the full order by position, so
// a field added or moved here must be added or moved in that list too. The descriptors take
// offsets from offsetof but most sizes as plain numbers, so a changed type needs its size changed
// in describeOrder.
struct Order {
    int32_t id;
    int64_t amount;
    double price;
    float rate;
    bool cancel;
    const char* name;
    const char* note;
    // Zero in both stored orders, which makes it the null reference: "customer is null" holds, and
    // "customer.name" raises NullReferenceError.
    oid_t customer;
    oid_t product;
    dbArrayMember items;
    // Has no elements even in the full order, so that exists and length meet an empty array beside
    // filled ones.
    dbArrayMember empties;
    dbArrayMember refs;
    dbArrayMember tags;
    dbArrayMember codes;
    dbArrayMember smalls;
    dbArrayMember shorts;
    dbArrayMember bigs;
    dbArrayMember flags;
    dbArrayMember weights;
    dbArrayMember rates;
    Info info;
};

// Declared ahead because the describe functions below call them. Being functions, they read the
// current pointer when a description is built, not when the program starts.
dbTableDescriptor* categoryTable();
dbTableDescriptor* productTable();

dbFieldDescriptor* describeCategory() {
    return describeStringField(field("name", offsetof(Category, name), sizeof(char*)));
}

// Asks for the category table while it runs, so currentCategoryTable must be set before a product
// descriptor is built.
dbFieldDescriptor* describeProduct() {
    dbFieldDescriptor* f = describeStringField(field("name", offsetof(Product, name), sizeof(char*)));
    linkFieldDescriptors(f, describeReferenceField(field("category", offsetof(Product, category), 4), categoryTable()));
    return f;
}

// Calls productTable() while it runs. It is reached through describeOrder, once for items and once
// for empties, so each array gets a field list of its own.
dbFieldDescriptor* describeLine() {
    dbFieldDescriptor* f = describeReferenceField(field("product", offsetof(Line, product), 4), productTable());
    linkFieldDescriptors(f, describeInt4Field(field("qty", offsetof(Line, qty), 4)));
    return f;
}

// Builds the inner list first and then wraps it in the structure field. Offsets in the inner list
// count from the start of Info, and only the wrapping field carries the place of info within
// Order.
dbFieldDescriptor* describeInfo() {
    dbFieldDescriptor* f = describeInt4Field(field("code", 0, 4));
    // A method has no offset or size in the record, so its descriptor starts from the name alone.
    // It must exist before the trampoline, which takes both the descriptor and the member function
    // to call.
    dbFieldDescriptor* twice = new dbFieldDescriptor("twice");
    describeMethodField(twice, dbTypeInt4, new dbMethodTrampoline<Info, int32_t>(twice, &Info::twice));
    dbFieldDescriptor* label = new dbFieldDescriptor("label");
    describeMethodField(label, dbTypeString, new dbMethodTrampoline<Info, char*>(label, &Info::label));
    linkFieldDescriptors(f, twice);
    linkFieldDescriptors(f, label);
    return describeStructureField(field("info", offsetof(Order, info), sizeof(Info)), f);
}

// Whatever the element type, the record itself holds a dbArrayMember, so that is the size of the
// field. The element has its own descriptor, named "[]" at offset 0, whose size is the width of
// one element.
dbFieldDescriptor* arrayOf(const char* name, size_t offset, dbFieldDescriptor* element) {
    return describeArrayField(field(name, offset, sizeof(dbArrayMember)), nullptr, element);
}

// The first descriptor is the head of the list; each further one is linked to it, and the head is
// returned for the whole record.
dbFieldDescriptor* describeOrder() {
    dbFieldDescriptor* f = describeInt4Field(field("id", offsetof(Order, id), 4));
    linkFieldDescriptors(f, describeInt8Field(field("amount", offsetof(Order, amount), 8)));
    linkFieldDescriptors(f, describeReal8Field(field("price", offsetof(Order, price), 8)));
    linkFieldDescriptors(f, describeReal4Field(field("rate", offsetof(Order, rate), 4)));
    linkFieldDescriptors(f, describeBoolField(field("cancel", offsetof(Order, cancel), 1)));
    linkFieldDescriptors(f, describeStringField(field("name", offsetof(Order, name), sizeof(char*))));
    linkFieldDescriptors(f, describeStringField(field("note", offsetof(Order, note), sizeof(char*))));
    // Both references lead to the product table. One stays null and the other is set, so the same
    // kind of path can be tried with and without a target.
    linkFieldDescriptors(f, describeReferenceField(field("customer", offsetof(Order, customer), 4), productTable()));
    linkFieldDescriptors(f, describeReferenceField(field("product", offsetof(Order, product), 4), productTable()));
    linkFieldDescriptors(f, arrayOf("items", offsetof(Order, items),
                                    describeStructureField(field("[]", 0, sizeof(Line)), describeLine())));
    linkFieldDescriptors(f, arrayOf("empties", offsetof(Order, empties),
                                    describeStructureField(field("[]", 0, sizeof(Line)), describeLine())));
    linkFieldDescriptors(f, arrayOf("refs", offsetof(Order, refs),
                                    describeReferenceField(field("[]", 0, 4), productTable())));
    linkFieldDescriptors(f, arrayOf("tags", offsetof(Order, tags), describeStringField(field("[]", 0, sizeof(char*)))));
    linkFieldDescriptors(f, arrayOf("codes", offsetof(Order, codes), describeInt4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, arrayOf("smalls", offsetof(Order, smalls), describeInt1Field(field("[]", 0, 1))));
    linkFieldDescriptors(f, arrayOf("shorts", offsetof(Order, shorts), describeInt2Field(field("[]", 0, 2))));
    linkFieldDescriptors(f, arrayOf("bigs", offsetof(Order, bigs), describeInt8Field(field("[]", 0, 8))));
    // One byte an element, which is why SetUp fills this array from a vector of char.
    linkFieldDescriptors(f, arrayOf("flags", offsetof(Order, flags), describeBoolField(field("[]", 0, 1))));
    linkFieldDescriptors(f, arrayOf("weights", offsetof(Order, weights), describeReal8Field(field("[]", 0, 8))));
    linkFieldDescriptors(f, arrayOf("rates", offsetof(Order, rates), describeReal4Field(field("[]", 0, 4))));
    linkFieldDescriptors(f, describeInfo());
    return f;
}

// The three tables of one test: in the process's registry while the test runs and out of it after,
// so that a later test of the same process opens its files without them. Each is named before the
// next is built, whose references point to it.
dbTableDescriptor* currentCategoryTable = nullptr;
dbTableDescriptor* currentProductTable = nullptr;
dbTableDescriptor* currentOrderTable = nullptr;

// Members are initialized in the order they are declared, and that order does the work: a table is
// built, its pointer is published, then the next table is built. Moving a bool below the next
// descriptor would let that descriptor's references see a null table.
struct EvaluatorTables {
    dbTableDescriptor category{"EvCategory", nullptr, sizeof(Category), describeCategory};
    // The bool exists only to run the assignment between two constructions; the comma expression
    // throws the pointer away and yields true.
    bool categoryNamed = (currentCategoryTable = &category, true);
    dbTableDescriptor product{"EvProduct", nullptr, sizeof(Product), describeProduct};
    bool productNamed = (currentProductTable = &product, true);
    dbTableDescriptor order{"EvOrder", nullptr, sizeof(Order), describeOrder};
    bool orderNamed = (currentOrderTable = &order, true);
    // A destructor's body runs before the members are destroyed, so the pointers are null again
    // before the descriptors they named are gone.
    ~EvaluatorTables() { currentCategoryTable = currentProductTable = currentOrderTable = nullptr; }
};

// Null whenever no EvaluatorTables exists.
dbTableDescriptor* categoryTable() { return currentCategoryTable; }
dbTableDescriptor* productTable() { return currentProductTable; }
dbTableDescriptor* orderTable() { return currentOrderTable; }

// Copies nothing: the result points into the vector's own storage. The vector must outlive it, and
// after a push_back, which may move the storage and changes the count, the member has to be made
// anew.
template <class T>
dbArrayMember arrayMember(std::vector<T>& elements) {
    return dbArrayMember{uint32_t(elements.size()), elements.data(), 0};
}

// A database with two orders: a full one (id 42) and an empty one (id 7), inserted in that order.
class QueryEvaluator : public ::testing::Test {
  protected:
    // Leaves a shared transaction open for the body of the test. The steps depend on one another:
    // the tables are bound before records go into them, the category is stored before the products
    // that hold its oid, and the products before the order that refers to them.
    void SetUp() override {
        // Declared before the open, so that the schema load binds them.
        declaredTables = {categoryTable(), productTable(), orderTable()};
        // A failed open ends SetUp here, and googletest then skips the body of the test but still
        // runs TearDown.
        ASSERT_TRUE(db.open("evaluator", dir.file("evaluator.kor").c_str()));
        db.lock();
        // Runs after the lock, since bind may allocate and write a table record.
        for (dbTableDescriptor* table : declaredTables) {
            bind(table);
        }
        // insertRecord hands back the oid of the new record through its second argument; the
        // products below are built from that value.
        Category tools = {"Tools"};
        db.insertRecord(categoryTable(), &toolsOid, &tools);
        Product pen = {"Pen", toolsOid};
        Product saw = {"Saw", toolsOid};
        db.insertRecord(productTable(), &penOid, &pen);
        db.insertRecord(productTable(), &sawOid, &saw);

        // 550 + 6 + 44 = 600 characters, a length that later conditions count on: 'ab' + note is
        // 602 long, and fifteen notes are 9000. The x before "needle" and the y after it let a
        // search match across both borders, as 'xneedley' does.
        note = std::string(550, 'x') + "needle" + std::string(44, 'y');
        // Saw goes with 1 and Pen with 3. A condition that asks for Pen and 1 can be true only if
        // values of two different elements were mixed.
        std::vector<Line> items = {{sawOid, 1}, {penOid, 3}};
        std::vector<Line> empties;
        std::vector<oid_t> refs = {sawOid, penOid};
        std::vector<const char*> tags = {"ab", "cd"};
        std::vector<int32_t> codes = {1, 42, 3};
        // 7 is also what is left of 263 in one byte, since 263 = 256 + 7; the membership cases use
        // that.
        std::vector<int8_t> smalls = {7};
        // 300 does not fit in one byte, and 2 to the 40th in the next array does not fit in four,
        // so an element read at too small a width would not be found.
        std::vector<int16_t> shorts = {300};
        std::vector<int64_t> bigs = {int64_t(1) << 40};
        // A vector of bool would not do: it packs its elements into bits and has no data() to
        // point to.
        std::vector<char> flags = {0, 1};  // one byte each, as stored booleans
        std::vector<double> weights = {1.5};
        // As a double this float is not equal to 0.1, so "0.1 in rates" holds only when the left
        // value is brought to float before the comparison.
        std::vector<float> rates = {0.1f};
        // By position: id 42, amount 5, price 2.5, rate 0.25, cancel, name, note, customer null,
        // product Pen, then the arrays in the order of the fields. The last value is the code of
        // info, which gives twice = 14 and label = 'L7'.
        Order full = {42,
                      5,
                      2.5,
                      0.25f,
                      false,
                      "Alpha",
                      note.c_str(),
                      0,
                      penOid,
                      arrayMember(items),
                      arrayMember(empties),
                      arrayMember(refs),
                      arrayMember(tags),
                      arrayMember(codes),
                      arrayMember(smalls),
                      arrayMember(shorts),
                      arrayMember(bigs),
                      arrayMember(flags),
                      arrayMember(weights),
                      arrayMember(rates),
                      {7}};
        // The record points into vectors local to SetUp, so it has to be stored before they go out
        // of scope; the conditions later read the row in the database.
        db.insertRecord(orderTable(), &fullOid, &full);
        // Value-initialized: null strings, null references and arrays of length zero. It is stored
        // second, which makes it the "last" record and the full order the "first".
        Order empty = {};
        empty.id = 7;
        db.insertRecord(orderTable(), &emptyOid, &empty);
        db.commit();
        // The conditions read rows under this shared transaction, which the commit in TearDown
        // ends.
        EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    }

    void TearDown() override {
        db.commit();
        db.close();
        // Only the tables that bind() gave a record are reset, so a table that the schema load
        // bound itself is not touched here. Once reset, these descriptors, which outlive the db
        // member, no longer point to it.
        for (dbTableDescriptor* table : boundHere) {
            table->tableOid = 0;
            table->database = nullptr;
        }
    }

    // Gives the table a table record in this database unless the schema load did.
    void bind(dbTableDescriptor* table) {
        // The two checks are separate, because a table may lack its database, its record, or both.
        if (table->database == nullptr) {
            table->database = &db;
        }
        if (table->tableOid == 0) {
            // The oid is put into the descriptor only after the table record is written, so a
            // nonzero tableOid always stands for a filled record here.
            oid_t oid = db.allocateRecord(dbMetaTableId, table->tableRecordSize());
            table->writeTableRecord(db.getRow(oid));
            table->tableOid = oid;
            boundHere.push_back(table);
        }
    }

    // Copies the text into the fixture before the query gets a pointer to it. A caller may pass a
    // temporary string that is gone by the time the query is compiled, as the ORDER BY test does.
    // The next call replaces both the text and the query.
    void prepare(const std::string& text) {
        keptText = text;
        query.assign(keptText.c_str());
    }

    // Compiles the query and evaluates it on the record.
    bool evaluate(dbQuery& q, oid_t oid, const void* paramBase = nullptr) {
        // Compiles anew on every call, so two calls with the same query differ only in the record
        // and in the values its parameters have at that moment.
        EXPECT_TRUE(compiler.compile(orderTable(), q));
        // Without a condition tree the answer is false, so a text that does not compile fails the
        // check above instead of sending a null tree to the evaluator.
        if (q.tree == nullptr) {
            return false;
        }
        const dbTable* tableRecord = reinterpret_cast<const dbTable*>(db.getRow(orderTable()->tableOid));
        return dbEvaluateCondition(&db, q.tree, oid, tableRecord, paramBase);
    }

    bool evaluate(const std::string& text, oid_t oid) {
        prepare(text);
        return evaluate(query, oid);
    }

    struct Case {
        const char* text;
        bool expected;
    };

    // The trace puts the text of the condition into a failure message. The check does not stop the
    // loop, so one wrong case does not hide the ones after it.
    void expectCases(oid_t oid, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(evaluate(c.text, oid), c.expected);
        }
    }

    // The order of these members matters, since they are destroyed in reverse: the database goes
    // before the directory that holds its file and before the table descriptors it was opened
    // with.
    EvaluatorTables tables;
    testsupport::TempDir dir;
    std::vector<dbTableDescriptor*> declaredTables;
    dbDatabase db;
    std::vector<dbTableDescriptor*> boundHere;
    dbConditionCompiler compiler;
    dbQuery query;
    std::string keptText;
    std::string note;
    oid_t toolsOid = 0, penOid = 0, sawOid = 0, fullOid = 0, emptyOid = 0;
};

// Integers are 64 bits wide and wrap: 2 ^ 63 is the lowest value, 2 ^ 64 is 0, and the lowest
// value divided by -1 is itself. Division cuts toward zero, so -7 / 2 is -3 and 2 ^ -1 is 0. On
// integers "and", "or" and "not" work on bits: 6 and 3 is 2, not 5 is -6.
TEST_F(QueryEvaluator, ComputesIntegerAndRealArithmetic) {
    // The equalities on reals use values a binary fraction holds exactly, such as 0.25 and 2.5.
    // The root of two has no such form and is therefore tested between two bounds.
    expectCases(fullOid,
                {
                    {"id * 2 + amount = 89", true},
                    {"7 / 2 = 3", true},
                    {"-7 / 2 = -3", true},
                    {"7 - 2 * 3 = 1", true},
                    {"2 ^ 10 = 1024", true},
                    {"2 ^ 63 = -9223372036854775807 - 1", true},
                    {"2 ^ 64 = 0", true},
                    {"2 ^ -1 = 0", true},
                    {"(-1) ^ -3 = -1", true},
                    {"1 ^ -5 = 1", true},
                    {"(-2) ^ 3 = -8", true},
                    {"3 ^ 2 ^ 2 = 81", true},
                    {"9223372036854775807 + 1 < 0", true},
                    {"(-9223372036854775807 - 1) / -1 = -9223372036854775807 - 1", true},
                    {"abs(-5) = 5 and abs(id) = 42", true},
                    {"(not 5) = -6 and (not id) = -43", true},
                    {"(6 and 3) = 2 and (6 or 3) = 7", true},
                    {"7.0 / 2 = 3.5", true},
                    {"price * 2 = 5", true},
                    {"rate = 0.25", true},
                    {"-price < 0 and abs(-price) = 2.5", true},
                    {"2.0 ^ 3 = 8 and 2.0 ^ -1 = 0.5 and 0.0 ^ 0 = 1", true},
                    {"2.0 ^ 0.5 > 1.414 and 2.0 ^ 0.5 < 1.415", true},
                    {"2 ^ 0.5 > 1.414", true},
                    {"integer(-2.7) = -2 and integer(2.7) = 2", true},
                    {"real(3) / 2 = 1.5", true},
                    {"string(1.5) = '1.500000' and string(-42) = '-42'", true},
                    {"string(1e20) = '100000000000000000000.000000'", true},
                    {"id between 40 and 42 and not id between 43 and 50", true},
                    {"price between 2 and 3 and name between 'A' and 'B'", true},
                });
}

// Each error is checked three ways: the class, the argument and the exact line on stderr. The
// argument is the offending index for a range error and 0 for the others.
TEST_F(QueryEvaluator, ReportsArithmeticAndRangeErrors) {
    struct ErrorCase {
        const char* text;
        int errClass;
        int arg;
        const char* printed;
    };
    // The bad indexes sit right at the border: codes has 3 elements, so 3 is the first one
    // refused, and name[5] would be the zero that ends "Alpha". In the last case id - 42 is 0, so
    // the division fails after a string of some 9000 characters has been built.
    const ErrorCase cases[] = {
        {"id / 0 = 1", dbDatabase::ArithmeticError, 0, "Division by zero\n"},
        {"price / 0 = 1", dbDatabase::ArithmeticError, 0, "Division by zero\n"},
        {"0 ^ -1 = 0", dbDatabase::ArithmeticError, 0, "Raise zero to negative power\n"},
        {"0.0 ^ -1 = 0", dbDatabase::ArithmeticError, 0, "Raise zero to negative power\n"},
        {"0.0 ^ -1.5 = 0", dbDatabase::ArithmeticError, 0, "Raise zero to negative power\n"},
        {"(-8.0) ^ 0.5 = 0", dbDatabase::ArithmeticError, 0, "Power operator returns complex result\n"},
        {"codes[3] = 0", dbDatabase::IndexOutOfRangeError, 3, "Index 3 is out of range\n"},
        {"codes[-1] = 0", dbDatabase::IndexOutOfRangeError, -1, "Index -1 is out of range\n"},
        {"name[5] = 0", dbDatabase::IndexOutOfRangeError, 5, "Index 5 is out of range\n"},
        {"items[2].qty = 0", dbDatabase::IndexOutOfRangeError, 2, "Index 2 is out of range\n"},
        {"customer.name = 'x'", dbDatabase::NullReferenceError, 0, "Null object reference is accessed\n"},
        // a large intermediate string does not outlive the error
        {"length(note + note + note + note + note + note + note + note + note + note + note + note + note + "
         "note + note) / (id - 42) = 0",
         dbDatabase::ArithmeticError, 0, "Division by zero\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Captured anew for each case, so that the text compared below is what this one condition
        // printed.
        testing::internal::CaptureStderr();
        try {
            evaluate(c.text, fullOid);
            // Reached only when the evaluation returns, that is, when the expected exception was
            // not thrown.
            ADD_FAILURE() << "no error";
        } catch (const dbException& e) {
            EXPECT_EQ(e.getErrCode(), c.errClass);
            EXPECT_EQ(e.getArg(), c.arg);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    }
}

// "_" takes exactly one character and "%" any number, none included: 'ABC' fits 'A_C%', 'AC' does
// not. In 'mississippi' the only "ip" is followed by "pi", so '%iss%ip_i' fits and '%iss%ip_'
// leaves the last letter over. An escape at the very end of a pattern matches nothing, not even
// itself, and "%" named as the escape still works as the wildcard.
TEST_F(QueryEvaluator, MatchesLikePatterns) {
    expectCases(fullOid,
                {
                    {"'ABCD' like 'A_C%'", true},
                    {"'ABC' like 'A_C%'", true},
                    {"'AC' like 'A_C%'", false},
                    {"'' like '%'", true},
                    {"'' like ''", true},
                    {"'a' like ''", false},
                    {"name like '%lph%'", true},
                    {"'mississippi' like '%iss%ip_i'", true},
                    {"'mississippi' like '%iss%ip_'", false},
                    {"'100%' like '100!%' escape '!'", true},
                    {"'1000' like '100!%' escape '!'", false},
                    {"'a_c' like 'a!_c' escape '!'", true},
                    {"'abc' like 'a!_c' escape '!'", false},
                    {"'a!c' like 'a!!c' escape '!'", true},
                    {"'abc!' like 'abc!' escape '!'", false},
                    {"'abcd' like 'ab%' escape '%'", true},
                    {"'ab' like 'ab' escape ''", true},
                    {"name not like 'B%'", true},
                });
}

// Big5 texts go character by character: a trail byte that reads as an ASCII letter, a backslash, "@" or
// "_" is part of its character. (七 is A4 43: "C"; 許 B3 5C: a backslash; 一 A4 40: "@"; 北 A5 5F: "_";
// 他 A5 4C.)
TEST_F(QueryEvaluator, SearchesBig5TextsCharacterByCharacter) {
    // 七喜 is four bytes but two characters, so '__' fits and '_' and '___' do not. 他 and 北 share
    // their first byte and differ in the second, so both bytes must be compared. The second byte
    // of 許 equals the escape character, yet the "%" after it has to stay a wildcard.
    expectCases(fullOid,
                {
                    {"'七喜' like '%C%'", false},
                    {"'七喜' like '%C'", false},
                    {"'七C喜' like '%C%'", true},
                    {"'許' like '%\\%'", false},
                    {"'C:\\DB' like '%\\%'", true},
                    {"'一' like '%@%'", false},
                    {"'a@b' like '%@%'", true},
                    {"'北' like '北'", true},
                    {"'他' like '%北%'", false},
                    {"'台北市' like '%北%'", true},
                    {"'七喜' like '__'", true},
                    {"'七喜' like '_'", false},
                    {"'七喜' like '___'", false},
                    {"'七x喜' like '_x_'", true},
                    {"'七喜七喜' like '%喜_喜'", true},
                    {"'許願' like '許%' escape '\\'", true},
                    {"'許' like '許' escape '\\'", true},
                    {"'50%七折' like '50\\%%' escape '\\'", true},
                    {"'50七折' like '50\\%%' escape '\\'", false},
                    {"'a_許' like 'a\\__' escape '\\'", true},
                    {"'C' in '七喜'", false},
                    {"'\\' in '許'", false},
                    {"'@' in '一'", false},
                    {"'_' in '北'", false},
                    {"'喜' in '七喜'", true},
                    {"'C' in '七喜C'", true},
                    {"'七' in '丙七'", true},
                });
}

TEST_F(QueryEvaluator, TestsMembershipInStringsArraysAndLists) {
    dbQuery q;
    std::vector<oid_t> chosen = {sawOid};
    dbArrayMember chosenArray = arrayMember(chosen);
    // The query gets the address of chosenArray, not its contents, so the variable must stay in
    // place while its value may change.
    q.assign("product in ").append(dbQueryElement::referenceArrayParameter, &chosenArray, productTable());
    // The order's product is Pen and the list holds only Saw; once Pen is added the same query is
    // true.
    EXPECT_FALSE(evaluate(q, fullOid));
    chosen.push_back(penOid);
    chosenArray = arrayMember(chosen);  // parameters are read when the condition runs
    EXPECT_TRUE(evaluate(q, fullOid));

    // A string is searched for as a part of another string but as a whole element of an array:
    // 'lph' is in name, while 'c' is not in tags although 'cd' is. 'needles' fails because the
    // note goes on with y after "needle".
    expectCases(fullOid,
                {
                    {"'' in name", true},
                    {"'lph' in name", true},
                    {"'abc' in 'ab'", false},
                    {"'needle' in note", true},
                    {"'needles' in note", false},
                    {"'xneedley' in note", true},
                    {"'' in note", true},
                    {"42 in codes and not 5 in codes", true},
                    {"263 in smalls", true},  // the left value is cut to the element's width
                    {"300 in shorts and 1099511627776 in bigs", true},
                    {"true in flags and false in flags", true},
                    {"1.5 in weights and not 2.5 in weights", true},
                    {"0.1 in rates", true},
                    {"'cd' in tags and not 'c' in tags", true},
                    {"product in refs and not customer in refs", true},
                    {"id in (1, 42, 3) and not id in (1, 2)", true},
                    {"price in (1, 2.5) and name in ('x', 'Alpha')", true},
                });
}

TEST_F(QueryEvaluator, FollowsReferencesAndExistsOverArrays) {
    // An index past the end, an error elsewhere, ends the search inside exists with false: no
    // items[i].qty is 99, and empties ends at once. The numbers compared with characters are their
    // codes: 100 is the d of 'cd', 101 an e that no tag has, 112 the p of 'Alpha'.
    expectCases(fullOid,
                {
                    {"product.name = 'Pen' and product.category.name = 'Tools'", true},
                    {"customer is null and product is not null and customer = null", true},
                    {"exists i:(items[i].qty = 3)", true},
                    {"exists i:(items[i].qty = 99)", false},
                    {"exists i:(items[i].product.name = 'Pen' and items[i].qty = 3)", true},
                    {"exists i:(items[i].product.name = 'Pen' and items[i].qty = 1)", false},
                    {"exists i:(refs[i].category.name = 'Tools')", true},
                    {"exists i:(empties[i].qty = 1)", false},
                    {"exists i:(exists j:(tags[i][j] = 100))", true},
                    {"exists i:(exists j:(tags[i][j] = 101))", false},
                    {"exists i:(name[i] = 112)", true},
                    // bodies that stop reading their variable end instead of running on
                    {"exists i:(false and items[i].qty = 3)", false},
                    {"exists i:(id = 0 and codes[i] = 1)", false},
                    {"first.id = 42 and last.id = 7 and current.id = id", true},
                    {"current = first and current <> last", true},
                });
    EXPECT_FALSE(evaluate("exists i:(items[i].qty = 3)", emptyOid));
    // The empty order was stored last, so seen from it "current" and "last" are the same record.
    EXPECT_TRUE(evaluate("current = last and customer is null", emptyOid));
}

TEST_F(QueryEvaluator, AppliesStringFunctions) {
    // Characters read by index are unsigned: the byte A4 gives 164, not a negative number. Case
    // changes skip the second byte of a double-byte character, so in A4 41 X only the X becomes
    // small, though 41 alone is the letter A.
    expectCases(fullOid,
                {
                    {"length(name) = 5 and length(items) = 2 and length(empties) = 0", true},
                    {"lower(name) = 'alpha' and upper(name) = 'ALPHA'", true},
                    {"name[0] = 65 and 'z'[0] = 122", true},
                    {"'\xA4\x41'[0] = 164", true},
                    // the second byte of a Big5 character is not a letter to change
                    {"lower('\xA4\x41X') = '\xA4\x41x' and upper('\xA4\x61x') = '\xA4\x61X'", true},
                    {"name + '-' + string(id) = 'Alpha-42'", true},
                    {"'ab' + note = 'ab' + note and length('ab' + note) = 602", true},
                    {"length(note + note + note + note + note + note + note + note + note + note + note + note + note "
                     "+ note + note) = 9000",
                     true},
                    {"info.twice = 14 and info.label = 'L7'", true},
                });
}

TEST_F(QueryEvaluator, ReadsParametersAtTheirAddressesWhenRun) {
    struct Parameters {
        int32_t id;
        const char* name;
        oid_t product;
        double price;
    };
    // The query below is given the addresses of these members, so the structure must outlive each
    // evaluation.
    Parameters values = {42, "Alpha", 0, 2.5};
    dbQuery q;
    q.assign("id = ").addInt4(&values.id);
    q.append(dbQueryElement::textElement, " and name = ").append(dbQueryElement::stringPointerParameter, &values.name);
    q.append(dbQueryElement::textElement, " and price = ").append(dbQueryElement::real8Parameter, &values.price);
    EXPECT_TRUE(evaluate(q, fullOid));
    // The query itself is left as it is; only the value behind the address changes, and that turns
    // the answer.
    values.id = 7;
    EXPECT_FALSE(evaluate(q, fullOid));

    // Addresses relative to a base: the same query over another set of values.
    dbQuery relative;
    // The "addresses" here are offsets within Parameters and may not be followed on their own.
    // They become real ones when evaluate passes &other as the base: the id, at offset 0, is then
    // read from &other itself.
    relative.assign("product = ")
        .addReference(reinterpret_cast<const void*>(offsetof(Parameters, product)), productTable())
        .append(dbQueryElement::textElement, " and id = ")
        .addInt4(reinterpret_cast<const int32_t*>(offsetof(Parameters, id)));
    Parameters other = {42, nullptr, penOid, 0};
    EXPECT_TRUE(evaluate(relative, fullOid, &other));
    // Pen becomes Saw while the id still fits, so the product half alone makes the condition
    // false.
    other.product = sawOid;
    EXPECT_FALSE(evaluate(relative, fullOid, &other));
}

TEST_F(QueryEvaluator, KeepsScratchStringsUntilTheContextEnds) {
    // A string expression, evaluated as the sort evaluates an ORDER BY key.
    prepare("order by name + '!'");
    // Compilation must succeed silently; anything it printed would show up in this capture.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(compiler.compile(orderTable(), query));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(query.order->expression, nullptr);

    // Filled by hand, since the key is evaluated directly and not through dbEvaluateCondition: the
    // expression needs the database, the oid and the row it reads name from.
    dbInheritedAttribute context;
    context.db = &db;
    context.oid = fullOid;
    context.record = db.getRow(fullOid);
    dbExprValue value;
    evaluateExpression(query.order->expression, context, value);
    EXPECT_STREQ(value.str.chars, "Alpha!");
    // The size counts the terminating zero: six characters and one more.
    EXPECT_EQ(value.str.size, 7u);
    // Scratch beyond the 8192 bytes comes from the heap and is freed with the context.
    char* big = context.allocateScratch(10000);
    // Writes the whole block, so that an overlap with the earlier scratch string would destroy it
    // and show in the check that follows.
    memset(big, 'z', 10000);
    EXPECT_STREQ(value.str.chars, "Alpha!");
}


TEST_F(QueryEvaluator, EvaluatesLongChainsOfOrAndAnd) {
    // The right operand of a chain is taken in place: tens of thousands of operands take no stack.
    std::string anyOf = "id = 0";
    // For the order with id 7 every "id = 0" is false and every "id = 7" is true. Neither chain
    // can be decided early, so all 15001 operands are evaluated; the variants below change the
    // answer only with one more operand at the very end.
    std::string allOf = "id = 7";
    for (int i = 0; i < 15000; i++) {
        anyOf += " or id = 0";
        allOf += " and id = 7";
    }
    EXPECT_FALSE(evaluate(anyOf, emptyOid));
    EXPECT_TRUE(evaluate(anyOf + " or id = 7", emptyOid));
    EXPECT_TRUE(evaluate(allOf, emptyOid));
    EXPECT_FALSE(evaluate(allOf + " and id = 8", emptyOid));
}

TEST_F(QueryEvaluator, StopsWhenItsWorkBudgetIsSpentOrTheWorkIsNoLongerWanted) {
    // Every pair of the note's 600 characters: a short condition, a lot of work.
    const std::string pairs = "exists i:(exists j:(note[i] = note[j] and note[i] = 126))";
    {
        // The budget is not passed to evaluate: it applies to the work done while the object is in
        // scope, which is why each one gets a block of its own.
        dbWorkBudget budget(int64_t(1) << 24);
        EXPECT_FALSE(evaluate(pairs, fullOid));
        // The note has no character 126, so no pair ends the search and all 360000 are tried. At
        // more than 5 steps each that is over 1.8 million, well within the 16.7 million allowed.
        EXPECT_GT(budget.used(), 600 * 600 * 5);
        EXPECT_TRUE(evaluate("id = 42", fullOid));
    }
    {
        // 360000 steps are about one for each pair, far fewer than the search was just shown to
        // need.
        dbWorkBudget budget(600 * 600);
        EXPECT_THROW(evaluate(pairs, fullOid), dbQueryRefused);
        // A spent budget stays spent.
        EXPECT_THROW(evaluate("id = 42", fullOid), dbQueryRefused);
    }
    // Pattern matches and text searches count the characters they go through.
    const std::string patterns = "note like '%x%y%x%y%x%y%z' or note + note + note + note like '%needlez%'";
    {
        dbWorkBudget budget(int64_t(1) << 24);
        EXPECT_FALSE(evaluate(patterns, fullOid));
        EXPECT_GT(budget.used(), 1000);
    }
    {
        dbWorkBudget budget(100);
        EXPECT_THROW(evaluate(patterns, fullOid), dbQueryRefused);
    }
    // Outside a budget the work is not bounded.
    EXPECT_FALSE(evaluate(pairs, fullOid));
    // Nor is it where no budget counts it within one, whose steps are counted apart.
    {
        dbWorkBudget budget(100);
        // The step count runs on across uses, so the work of one evaluation is the difference
        // between two readings.
        const int64_t before = dbUnboundedWork::steps();
        {
            // Lifts the bound for as long as it is in scope. The budget of 100 would otherwise
            // refuse this search at once; instead it stays at 0 used.
            const dbUnboundedWork upkeep;
            EXPECT_FALSE(evaluate(pairs, fullOid));
        }
        EXPECT_GT(dbUnboundedWork::steps() - before, 600 * 600 * 5);
        EXPECT_EQ(budget.used(), 0);
    }

    // Text work counts by the time it takes: a search or a case change every byte of the 600, a copy or a
    // join every 4, a comparison every 16.
    const struct {
        // Each condition has to go through the whole note. Even "note < note" does, since two
        // equal texts can only be told apart at their end.
        const char* condition;
        int64_t bytesAStep;
    } texts[] = {
        {"'needles' in note", 1}, {"upper(note) = 'x'", 1}, {"note + 'z' = 'x'", 4}, {"note < note", 16}};
    for (const auto& t : texts) {
        dbWorkBudget budget(int64_t(1) << 24);
        // The answer does not matter here, only the steps it took.
        evaluate(t.condition, fullOid);
        // For the join, 600 / 4 gives at least 150 steps and fewer than 2 * 150 + 20 = 320. The
        // factor and the 20 leave room for the steps of the expression around the text work.
        EXPECT_GE(budget.used(), 600 / t.bytesAStep) << t.condition;
        EXPECT_LT(budget.used(), 2 * 600 / t.bytesAStep + 20) << t.condition;
    }

    // The budget asks whether the work is still wanted as it goes on.
    int asked = 0;
    // The limit is far out of reach, so only the callback can end the work. It has no captures and
    // gets its counter through the pointer: the first call makes it 1 and lets the work go on, the
    // second makes it 2 and stops it.
    dbWorkBudget budget(int64_t(1) << 40, [](void* count) { return ++*static_cast<int*>(count) < 2; }, &asked);
    EXPECT_THROW(evaluate(pairs, fullOid), dbQueryRefused);
    EXPECT_EQ(asked, 2);
    // Two questions mean at most about two intervals of work; the 100 allows for the steps of a
    // last piece that overshoots.
    EXPECT_LT(budget.used(), 2 * dbWorkBudget::checkInterval + 100);
}

}  // namespace
