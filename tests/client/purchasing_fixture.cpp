/*
 * Fills the database with a small purchasing business, starts the server on it and logs an
 * employee in, then gives the tests short ways to work the forms and to ask the server. open()
 * ties this together and must come before the other helpers, which need its oids and its login.
 * Those that ask the server share the main window's connection, so each has to read its reply in
 * the order it was written. Forms that open are offered to the scripts in the order these were
 * added.
 */
#include "tests/client/purchasing_fixture.h"

#include <cstdlib>

#include "client/documents/document_windows.h"
#include "client/documents/supplier_list_form.h"
#include "client/products/product_list_form.h"
#include "client/products/product_windows.h"
#include "client/products/purchase_windows.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/setup.h"

namespace {

struct Line {
    int32_t branch;
    int16_t stock, bound;
    float price, vip;
};

struct NewProduct {
    const char* id;
    const char* barcode;
    const char* name;
    float purchaseCost;
    double averageCost;
    int16_t miniOrder;
};

// Stores a BranchInfo for each line, then the product that refers to them, and returns the
// product's oid. The product's total is the sum of its branch stocks: X with 10 at A and 0 at B
// gets 10. Category and supplier must be stored already, as their oids go in here.
int32_t addProduct(const NewProduct& p, int32_t category, int32_t supplier, std::initializer_list<Line> lines)
{
    // Without braces a plain field has no value unless its type gives it one, so a field added to
    // Product needs a line here too.
    Product record;
    record.id = p.id;
    record.barcode = p.barcode;
    record.name = p.name;
    record.description1 = "摘要";
    record.description2 = "";
    record.category = dbReference<ProductCategory>(oid_t(category));
    record.supplier = dbReference<Supplier>(oid_t(supplier));
    record.purchaseCost = p.purchaseCost;
    record.commission = 0;
    record.averageCost = p.averageCost;
    record.quantity = 0;
    record.printBarcode = true;
    record.noStock = false;
    record.canSale = true;
    record.version = 0;
    record.oid = 0;
    record.purchase = 0;
    record.miniOrder = p.miniOrder;
    for (const Line& line : lines) {
        BranchInfo info{};
        info.branch = dbReference<Branch>(oid_t(line.branch));
        info.quantity = line.stock;
        info.bound = line.bound;
        info.price = line.price;
        info.vip = line.vip;
        record.quantity = int16_t(record.quantity + line.stock);
        record.branchInfos.append(insert(info));
    }
    return int32_t(insertWithOid(record).getOid());
}

int32_t addSupplier(const char* id, const char* name, int8_t payDay)
{
    Supplier supplier{};
    supplier.id = id;
    supplier.name = name;
    supplier.payDay = payDay;
    return int32_t(insertWithOid(supplier).getOid());
}

}  // namespace

using namespace purchasing;

// Branches, category and suppliers come first because the later records take their oids. shortOnes
// is added to and not cleared, so this is meant for one call on a fresh object.
void PurchasingChain::build()
{
    {
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->maxCount = 25;
        setups->maxClient = 5;
        setups.update();
    }
    Branch a{};
    a.name = "A店";
    a.id = "101";
    a.po = "P";
    a.poId = 7;
    branchA = int32_t(insertWithOid(a).getOid());
    Branch b{};
    b.name = "B店";
    b.id = "102";
    b.po = "Q";
    branchB = int32_t(insertWithOid(b).getOid());
    ProductCategory clothes{};
    clothes.id = "101";
    clothes.name = "衣物";
    int32_t category = int32_t(insertWithOid(clothes).getOid());
    supplierS = addSupplier("1001", "甲供應", 30);
    supplierOneil = addSupplier("1002", "O'NEIL", 0);

    x = addProduct({"X01", "4890111", "貨品X", 8, 6, 12}, category, supplierS,
                   {{branchA, 10, 15, 20, 18}, {branchB, 0, 0, 20, 18}});
    y = addProduct({"Y01", "4890222", "貨品Y", 4.5f, 4.5, 0}, category, supplierS,
                   {{branchA, 0, 0, 10, 9}, {branchB, 0, 0, 10, 9}});
    const NewProduct shortages[] = {{"Z01", "4890301", "缺貨一", 2, 2, 0},
                                    {"Z02", "4890302", "缺貨二", 3, 3, 6},
                                    {"Z03", "4890303", "缺貨三", 4, 4, 0},
                                    {"Z04", "4890304", "缺貨四", 5, 5, 3}};
    // The order of the array fixes the indexes in shortOnes: 1 is Z02. These products get a line
    // for branch A only.
    for (const NewProduct& p : shortages)
        shortOnes.push_back(addProduct(p, category, supplierS, {{branchA, 0, 5, 10, 9}}));

    // An order of last month with O'NEIL.
    Purchase old{};
    old.id = 9999;
    dbDateTime today = dbDateTime::currentDate();
    // In month 1 the order goes into month 12 of the year before, otherwise into the month before
    // in the same year. Day 1 exists in each month, so the date is valid.
    old.transDate = dbDateTime(today.month() == 1 ? today.year() - 1 : today.year(),
                               today.month() == 1 ? 12 : today.month() - 1, 1, 10, 0, 0);
    old.supplier = dbReference<Supplier>(oid_t(supplierOneil));
    old.ratio = 1;
    insertWithOid(old);

    Employee employee;
    employee.id = "BUYER";
    employee.name = "採購員";
    employee.password = "PW";
    employee.email = employee.telephone = employee.remark = "";
    employee.permission = 1;
    employee.insertPermission = 1 << 8;
    employee.updatePermission = 0;
    employee.deletePermission = 1 << 10;
    employee.branch = dbReference<Branch>(oid_t(branchA));
    employee.hdsn = 0;
    employee.productCost = true;
    employee.version = 0;
    buyer = int32_t(insertWithOid(employee).getOid());
}

void PurchasingTest::SetUp()
{
    // The lists' periods are local days; the server program takes the zone over.
    setenv("TZ", "Asia/Hong_Kong", 1);
    tzset();
    CounterTest::SetUp();
    // The scripts are looked up when a form is shown, so those added after SetUp() count. The
    // first that returns true ends the search. Add a script before the click that opens its form,
    // not inside a running script, as push_back may move the functions in the vector.
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void PurchasingTest::TearDown()
{
    CounterTest::TearDown();
    // documentWindows() outlives the test object, so what open() installed there is replaced with
    // a default table before the next test.
    documentWindows() = TDocumentWindows();
    freeProductList();
}

void PurchasingTest::open(const std::string& id, const std::string& password, const std::function<void()>& more)
{
    // The data is written before the server starts. more runs after the chain so that it can use
    // its oids; an empty one is skipped, as calling it would throw.
    prepareServer([&] {
        chain.build();
        if (more)
            more();
    });
    startServer();
    installDocumentWindows();
    installProductWindows();
    installPurchaseWindows();
    logIn(id, password);
    mainForm->Timer1.setEnabled(false);
}

void PurchasingTest::pickSupplier(const std::string& name)
{
    // The name is captured by value because the script runs after pickSupplier() has returned,
    // when the next modal form is shown. If that is another kind of form, the cast throws
    // std::bad_cast.
    queueModalScript([name](TForm& form) {
        auto& list = dynamic_cast<TSupplierListForm&>(form);
        int row = rowWith(list.grid, 2, name);
        ASSERT_GT(row, 0) << name;
        clickCell(list.grid, 2, row);
        list.gridDblClick(2, row);
    });
}

// If the request fails, all figures stay 0, which looks the same as a product without stock.
GoodsInStock PurchasingTest::stockOf(int32_t product)
{
    GoodsInStock figures;
    WWWconnection& con = mainForm->connection;
    Product record;
    if (requestRecord(con, "Product", product) != statusDone || !record.unpack(con))
        return figures;
    figures.total = record.quantity;
    figures.onOrder = record.purchase;
    figures.averageCost = record.averageCost;
    for (int32_t n = con.readInt4(); n > 0; --n) {
        // A text stands before each BranchInfo in the reply. It is not used, but without reading
        // it the record would be unpacked from the wrong place.
        con.readString();
        BranchInfo line{};
        line.unpack(con);
        if (int32_t(line.branch.getOid()) == chain.branchA)
            figures.atA = line.quantity;
    }
    return figures;
}

// Gives -1 if the request fails. For branch A the counter starts at 7, as build() sets it.
int32_t PurchasingTest::nextGoodsIn(int32_t branch)
{
    Branch record{};
    if (requestRecord(mainForm->connection, "Branch", branch) != statusDone || !record.unpack(mainForm->connection))
        return -1;
    return record.poId;
}

// Stores an order without going through the form. The message is the table name, the order, the
// number of lines and then the line itself, so the 1 must match the lines packed after it.
int32_t PurchasingTest::sendPurchase(int32_t product, int16_t quantity, float price)
{
    WWWconnection& con = mainForm->connection;
    Purchase order{};
    order.transDate = dbDateTime::current();
    order.supplier = dbReference<Supplier>(oid_t(chain.supplierS));
    order.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    order.ratio = 1;
    PurchaseItem line;
    line.product = dbReference<Product>(oid_t(product));
    line.quantity = quantity;
    line.price = price;
    con.appendString("Purchase");
    order.pack(con);
    con.appendInt4(1);
    line.pack(con);
    con.sendCommand(insertCommand);
    con.receiveMessage();
    return con.readInt4();
}

Texts PurchasingTest::purchaseLines(int32_t oid)
{
    WWWconnection& con = mainForm->connection;
    con.appendString("PurchaseItem");
    con.appendInt4(oid);
    con.sendCommand(listCommand);
    con.receiveMessage();
    Texts lines;
    for (;;) {
        std::string product = con.readString();
        // A row is six texts: product oid, two that are skipped, summary, quantity and price. An
        // empty oid ends the list, and the second test ends the loop if the connection fails.
        if (product.empty() || con.readFailed())
            break;
        con.readString();
        con.readString();
        std::string summary = con.readString();
        std::string quantity = con.readString();
        std::string price = con.readString();
        lines.push_back(product + ":" + quantity + ":" + price + ":" + summary);
    }
    return lines;
}

namespace purchasing {

void enterCell(TSupplierDocumentForm& form, int col, int row, const std::string& text)
{
    // The form's own gridKeyDown() gets the key by reference and so may change it.
    gridsteps::enterCell(form.grid, col, row, text, [&form](int& key) { form.gridKeyDown(key, 0); });
}

void scan(TSupplierDocumentForm& form, const std::string& barcode) { gridsteps::enter(form.barcode, barcode); }

}  // namespace purchasing
