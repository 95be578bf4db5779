/*
 * Fills a database with a small shop, starts the server on it, logs a client in, and gives tests
 * the means to script the client's dialogs and read products back. The shop is built before the
 * server starts, and the oids it keeps are how later records and the tests refer to what was
 * stored. Reading a product back uses the main form's own connection, so it needs a logged-in
 * client and must consume each reply to its end. Searching by code works through the product list
 * window, which must exist by then.
 */
#include "tests/client/product_fixture.h"

#include <charconv>

#include "client/codes/code_windows.h"
#include "client/products/product_windows.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/setup.h"

namespace {

int32_t addBranch(const char* name, const char* id)
{
    Branch branch{};
    branch.name = name;
    branch.id = id;
    return int32_t(insertWithOid(branch).getOid());
}

int32_t addType(const char* name)
{
    ProductType type{};
    type.name = name;
    return int32_t(insert(type).getOid());
}

// The types must be stored already, since only their oids are given; they are appended in the
// order of the list.
int32_t addCategory(const char* id, const char* name, std::initializer_list<int32_t> types)
{
    ProductCategory category{};
    category.id = id;
    category.name = name;
    for (int32_t type : types)
        category.types.append(dbReference<ProductType>(oid_t(type)));
    return int32_t(insertWithOid(category).getOid());
}

struct Line {
    int32_t branch;
    int16_t stock;
    float price, vip;
};

// Each line is stored as a record of its own before the product, which keeps references to them.
// The product's quantity is the sum over its lines, so stocks of 3 and 0 give 3.
int32_t addProduct(const std::string& id, const std::string& barcode, const std::string& name, int32_t category,
                   int32_t type, bool canSale, std::initializer_list<Line> lines)
{
    // Declared without braces, unlike the branch, type and category records, so the plain numbers
    // and flags are set one by one below. A field added to Product may need a line here too.
    Product record;
    record.id = id.c_str();
    record.barcode = barcode.c_str();
    record.name = name.c_str();
    record.category = dbReference<ProductCategory>(oid_t(category));
    record.type = dbReference<ProductType>(oid_t(type));
    record.purchaseCost = record.commission = 0;
    record.averageCost = 0;
    record.quantity = 0;
    record.printBarcode = false;
    record.noStock = false;
    record.version = 0;
    record.oid = 0;
    record.canSale = canSale;
    record.miniOrder = 0;
    for (const Line& line : lines) {
        BranchInfo info{};
        info.branch = dbReference<Branch>(oid_t(line.branch));
        info.quantity = line.stock;
        info.price = line.price;
        info.vip = line.vip;
        // The sum is computed as int and cast back, so the total of all lines has to stay within
        // 32767.
        record.quantity = int16_t(record.quantity + line.stock);
        record.branchInfos.append(insert(info));
    }
    return int32_t(insertWithOid(record).getOid());
}

}  // namespace

void ProductChain::build()
{
    {
        // The setup row must exist already, as it is changed and not inserted. The block ends the
        // cursor before the first record is added.
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->maxCount = 25;
        setups->maxClient = 5;
        setups.update();
    }
    branchA = addBranch("A店", "101");
    branchB = addBranch("B店", "102");
    shirts = addType("恤衫");
    trousers = addType("褲");
    bags = addType("手袋");
    clothes = addCategory("101", "衣物", {shirts, trousers});
    leather = addCategory("102", "皮具", {bags});
    // Number 7 becomes P007 with barcode 4890007, at price 7 and vip 6 with 3 in stock in branch
    // A, and at 107 and 106 with none in branch B. Odd numbers are shirts and even ones trousers.
    // Product n stands at index n - 1 of products, and the zero padding holds up to 99.
    for (int n = 1; n <= 60; ++n) {
        std::string number = std::to_string(n);
        std::string code = std::string(n < 10 ? "P00" : "P0") + number;
        std::string name = n == 7 ? "O'NEIL 恤衫" : n == 12 ? "西褲" : "貨品" + number;
        float price = float(n);
        products.push_back(addProduct(code, std::to_string(4890000 + n), name, clothes, n % 2 ? shirts : trousers,
                                      true, {{branchA, 3, price, price - 1}, {branchB, 0, price + 100, price + 99}}));
    }
    // These two are not for sale, have no stock, and have a line for branch A only.
    unsaleable1 = addProduct("L001", "5000001", "舊手袋", leather, bags, false, {{branchA, 0, 500, 450}});
    unsaleable2 = addProduct("L002", "5000002", "舊銀包", leather, bags, false, {{branchA, 0, 300, 270}});

    Employee employee;
    employee.id = "CLERK";
    employee.name = "陳店員";
    employee.password = "PW";
    employee.email = employee.telephone = employee.remark = "";
    employee.permission = 1 | 4;
    employee.insertPermission = employee.updatePermission = employee.deletePermission = 0;
    employee.branch = dbReference<Branch>(oid_t(branchA));
    employee.hdsn = 0;
    employee.productCost = false;
    employee.version = 0;
    clerk = int32_t(insertWithOid(employee).getOid());
}

// Gives the fewest digits that read back as the same float, so 7 gives "7" and 0.1f gives "0.1".
// An exponent is used where it is shorter: 100000 gives "1e+05". The result is not
// null-terminated, so the string is cut at the returned end.
std::string shortest(float value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

void ProductTest::SetUp()
{
    CounterTest::SetUp();
    // The scripts are looked up each time a form comes, so a test may add some after SetUp. They
    // are tried in order, and the first that returns true takes the form.
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void ProductTest::TearDown()
{
    // The base goes first, so the product list still exists while the counter is torn down.
    CounterTest::TearDown();
    freeProductList();
}

void ProductTest::open(const std::string& id, const std::string& password,
                       const std::function<void(ProductChain&)>& more)
{
    prepareServer([&] {
        chain.build();
        // An empty function would throw when called. It runs after build, so it can use the oids
        // in the chain, and before the server starts.
        if (more)
            more(chain);
    });
    startServer();
    installProductWindows();
    installCodeWindows();
    logIn(id, password);
    // The main form's timer is stopped so that its handler does not run between the steps of a
    // test.
    mainForm->Timer1.setEnabled(false);
}

void ProductTest::answerInput(const std::string& text)
{
    queueModalScript([text](TForm& form) {
        dynamic_cast<TInputForm&>(form).inputText.setText(text);
        sendKey(form, vkF4);
    });
}

void ProductTest::chooseFile(const std::string& path)
{
    // An empty path makes the script return false, as for a dialog that was cancelled. The cast is
    // unchecked, so this fits only dialogs that are a TOpenDialog.
    queueDialogScript([path](TCommonDialog& dialog) {
        static_cast<TOpenDialog&>(dialog).fileName = path;
        return !path.empty();
    });
}

StoredProduct ProductTest::stored(int32_t oid)
{
    StoredProduct found;
    WWWconnection& con = mainForm->connection;
    Product record;
    // The record is unpacked only after a done status. On failure the caller gets a default
    // StoredProduct, not an error.
    if (requestRecord(con, "Product", oid) != statusDone || !record.unpack(con))
        return found;
    found.id = record.id;
    found.barcode = record.barcode;
    found.name = record.name;
    found.category = int32_t(record.category.getOid());
    found.type = int32_t(record.type.getOid());
    found.noStock = record.noStock;
    found.canSale = record.canSale;
    found.quantity = record.quantity;
    // Lines, prices and photo follow the record in this order, each after its count or size.
    // Whatever was left unread would be taken for the start of the next reply on this connection.
    for (int32_t n = con.readInt4(); n > 0; --n) {
        con.readString();
        BranchInfo line{};
        line.unpack(con);
        // The parts are branch oid, quantity, bound, price and vip, so the line of P007 in branch
        // A ends in ":7:6".
        found.lines.push_back(std::to_string(line.branch.getOid()) + ":" + std::to_string(line.quantity) + ":" +
                              std::to_string(line.bound) + ":" + shortest(line.price) + ":" + shortest(line.vip));
    }
    for (int32_t n = con.readInt4(); n > 0; --n) {
        ProductPrice price{};
        price.unpack(con);
        found.prices.push_back(shortest(price.quantity) + ":" + shortest(price.price) + ":" + shortest(price.vip));
    }
    int32_t size = con.readInt4();
    if (size > 0) {
        found.photo.resize(size_t(size));
        con.readBytes(found.photo.data(), found.photo.size());
    }
    return found;
}

// The other filters are reset first, so that what an earlier search left in them cannot hide the
// product. The fields stay changed afterwards. Returns the oid from column 0, or 0 when no row has
// exactly this code.
int32_t ProductTest::productWithCode(const std::string& code)
{
    TProductListForm& list = *productListForm;
    list.id.setText(code);
    list.barcode.setText("");
    list.name.setText("");
    list.category.setItemIndex(0);
    list.canSale.setChecked(false);
    list.searchButtonClick();
    int row = rowWith(list.grid, 1, code);
    return row < 0 ? 0 : std::atoi(list.grid.cell(0, row).c_str());
}

// Gives the first match below the heading row, or -1, which has to be checked before the result is
// used as a row.
int ProductTest::rowWith(const TStringGrid& grid, int col, const std::string& text)
{
    for (int row = 1; row < grid.rowCount(); ++row)
        if (grid.cell(col, row) == text)
            return row;
    return -1;
}

Texts ProductTest::column(const TStringGrid& grid, int col)
{
    Texts cells;
    for (int row = 1; row < grid.rowCount(); ++row)
        cells.push_back(grid.cell(col, row));
    return cells;
}
