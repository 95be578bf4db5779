/*
 * Writes a small linked set of records into the database, then drives the client's forms against
 * the server that works on them. MovementChain::build runs inside prepareServer, ahead of
 * startServer, and leaves the object ids of its main records in the chain's fields, where tests
 * and read-back methods find them. A form that is run reaches the onForm hook, which looks for a
 * taker first in queued and then in scripts. The figures are read back over the main window's own
 * connection, so open must have run first.
 */
#include "tests/client/stock_movement_fixture.h"

#include <cstdlib>

#include "client/orders/new_order.h"
#include "client/products/product_list_form.h"
#include "client/products/product_windows.h"
#include "client/products/stock_windows.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "engine/query/typed_cursor.h"
#include "platform/ui/ui_script.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"
#include "tables/purchasing.h"
#include "tables/returns.h"
#include "tables/setup.h"

namespace {

// What one branch starts with for a product; bound is the minimum it should keep, and price serves
// as the VIP price too.
struct Line {
    int32_t branch;
    int16_t stock, bound;
    float price;
};

// Sums the branch stocks into the product's own quantity, so the total agrees with its branch
// lines from the start. Returns the object id, which order lines and stock records need to refer
// to the product.
int32_t addProduct(const char* id, const char* barcode, const char* name, int32_t category, bool noStock,
                   double averageCost, std::initializer_list<Line> lines)
{
    Product record;
    record.id = id;
    record.barcode = barcode;
    record.name = name;
    record.description1 = record.description2 = "";
    record.category = dbReference<ProductCategory>(oid_t(category));
    record.purchaseCost = float(averageCost);
    record.commission = 0;
    record.averageCost = averageCost;
    record.quantity = 0;
    record.noStock = noStock;
    record.canSale = true;
    for (const Line& line : lines) {
        BranchInfo info{};
        info.branch = dbReference<Branch>(oid_t(line.branch));
        info.quantity = line.stock;
        info.bound = line.bound;
        info.price = info.vip = line.price;
        record.quantity = int16_t(record.quantity + line.stock);
        // The product holds references to its branch lines, so each line has to be stored before
        // the product is.
        record.branchInfos.append(insert(info));
    }
    return int32_t(insertWithOid(record).getOid());
}

// Stores the line and appends its reference to the order. The caller must insert the order
// afterwards, or the stored order would lack the line. The price is the fee of the whole line, not
// of one piece.
dbReference<SItem> addOrderLine(SO& order, int32_t product, float quantity, float price, double cost)
{
    SItem line;
    line.product = dbReference<Product>(oid_t(product));
    line.quantity = quantity;
    line.price = line.oPrice = price;
    line.cost = cost;
    dbReference<SItem> ref = insert(line);
    order.items.append(ref);
    return ref;
}

}  // namespace

using namespace movements;

// Records go in from the bottom up, because a reference needs the object id of a record already
// stored: branches before products, customer and clerk before the order, the order before its
// return. Set storedReturn before the call; it changes A's counter and cash and B's stock.
void MovementChain::build()
{
    if (dbCursor<SystemOption>().selectAll() == 0)
        insert(SystemOption{});
    {
        // Changes a setup record that must already exist; nothing is inserted here if there is
        // none.
        dbCursor<ServerSetup> setups(dbCursorForUpdate);
        setups.selectAll();
        setups->maxCount = 25;
        setups->maxClient = 5;
        setups.update();
    }
    Branch a{};
    a.name = "A店";
    a.id = "101";
    a.shift = "T";
    a.shiftId = 5;
    a.sr = "R";
    // The next return number: 3 while none is stored, 4 once number 3 is taken by the return
    // below.
    a.srId = storedReturn ? 4 : 3;
    a.so = "S";
    a.soId = 100;
    // The refund of 50 has already left A's cash.
    a.cash = storedReturn ? -50 : 0;
    branchA = int32_t(insertWithOid(a).getOid());
    Branch b{};
    b.name = "B店";
    b.id = "102";
    b.shift = "U";
    b.so = "V";
    b.soId = 500;
    branchB = int32_t(insertWithOid(b).getOid());
    {
        // A's returns go to B, but B's object id exists only after its insert, so A is changed in
        // a second step through a cursor opened for update.
        dbCursor<Branch> branches(dbCursorForUpdate);
        branches.at(dbReference<Branch>(oid_t(branchA)))->srBranch = branchB;
        branches.update();
    }
    ProductCategory goods{};
    goods.id = "101";
    goods.name = "貨品";
    int32_t category = int32_t(insertWithOid(goods).getOid());
    // The returned goods lie at B: with the return X starts at 5 + 2 = 7 in total, without it at 5
    // + 0 = 5.
    const int16_t returned = storedReturn ? 2 : 0;
    x = addProduct("X01", "4890111", "貨品X", category, false, 6, {{branchA, 5, 0, 20}, {branchB, returned, 10, 20}});
    // A service keeps no stock, so its branch lines carry nothing but the price.
    w = addProduct("W01", "1001", "洗衫", category, true, 0, {{branchA, 0, 0, 30}, {branchB, 0, 0, 30}});

    CustomerCategory plain{};
    plain.id = "1";
    plain.name = "普通";
    Customer oneil;
    oneil.id = oneil.telephone = "91234567";
    oneil.name = "O'Neil";
    oneil.remark = "熟客";
    oneil.category = insertWithOid(plain);
    oneil.markLeft = oneil.couponLeft = oneil.balance = 0;
    dbReference<Customer> buyer = insertWithOid(oneil);

    Employee clerkE;
    clerkE.id = "E";
    clerkE.name = "店員E";
    clerkE.password = "PW";
    clerkE.email = clerkE.telephone = clerkE.remark = "";
    // Rights are single bits: 0 and 7 here (129), bit 1 for inserting (2), bit 2 for deleting (4),
    // none for updating.
    clerkE.permission = 1 | 1 << 7;
    clerkE.insertPermission = 1 << 1;
    clerkE.updatePermission = 0;
    clerkE.deletePermission = 1 << 2;
    clerkE.branch = dbReference<Branch>(oid_t(branchA));
    clerkE.hdsn = 0;
    clerkE.productCost = true;
    clerkE.version = 0;
    dbReference<Employee> e = insertWithOid(clerkE);
    clerk = int32_t(e.getOid());

    // One day of 86400 seconds back, so that the orders lie before the adjustment and the return,
    // which are dated now.
    const dbDateTime yesterday(time_t(dbDateTime::current().getStamp() - 86400));
    SO sold{};
    sold.id = 88;
    sold.transDate = yesterday;
    sold.customer = buyer;
    sold.branch = dbReference<Branch>(oid_t(branchA));
    sold.employee = e;
    sold.receive1 = 90;  // paid in full
    // A line's price is its fee: three X at 20 each.
    dbReference<SItem> soldX = addOrderLine(sold, x, 3, 60, 6);
    addOrderLine(sold, w, 1, 30, 0);
    dbReference<SO> soldRef = insertWithOid(sold);
    order = int32_t(soldRef.getOid());
    // This order and the next name no customer or employee, so only number 88 leads to the buyer
    // and the clerk.
    SO cancelled{};
    cancelled.id = 89;
    cancelled.transDate = yesterday;
    cancelled.branch = dbReference<Branch>(oid_t(branchA));
    cancelled.cancel = true;
    addOrderLine(cancelled, x, 1, 20, 6);
    cancelledOrder = int32_t(insertWithOid(cancelled).getOid());
    SO elsewhere{};
    elsewhere.id = 90;
    elsewhere.transDate = yesterday;
    elsewhere.branch = dbReference<Branch>(oid_t(branchB));
    addOrderLine(elsewhere, w, 1, 30, 0);
    insertWithOid(elsewhere);

    // Only the record of the adjustment is written. The branch line of X is not lowered by it, so
    // A still holds 5.
    Stock counted{};
    counted.transDate = dbDateTime::current();
    counted.product = dbReference<Product>(oid_t(x));
    counted.branch = dbReference<Branch>(oid_t(branchA));
    counted.employee = e;
    counted.quantity = -3;
    counted.cost = 6;
    counted.remark = "盤點";
    insertWithOid(counted);

    if (storedReturn) {
        SRItem line{};
        // Points at the very line that was sold, and takes back two of its three pieces.
        line.item = soldX;
        line.quantity = 2;
        SR back{};
        back.id = 3;
        back.transDate = dbDateTime::current();
        back.so = soldRef;
        back.items.append(insert(line));
        back.employee = e;
        back.branch = dbReference<Branch>(oid_t(branchB));
        back.refund = 50;
        back.remark = "";
        insertWithOid(back);
    }
}

void StockMovementTest::SetUp()
{
    // The lists' periods are local days; the server program takes the zone over.
    setenv("TZ", "Asia/Hong_Kong", 1);
    // Makes the C library read the changed TZ now; localtime_r, for one, need not look at it by
    // itself.
    tzset();
    CounterTest::SetUp();
    // True tells the caller that the form was handled. A queued run is used once, and the first
    // that fits the form is taken, even if runs for other forms stand before it.
    onForm = [this](TForm& form) {
        for (auto it = queued.begin(); it != queued.end(); ++it) {
            if (!it->takes(form))
                continue;
            // Taken out of the queue before it runs: the run may open another form and come back
            // into this hook, or queue more runs, and the iterator would not survive that.
            std::function<void(TForm&)> run = std::move(it->run);
            queued.erase(it);
            run(form);
            return true;
        }
        // Scripts stay for later forms of their kind. Add none while one is running, since that
        // could move the vector under this loop.
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

void StockMovementTest::TearDown()
{
    CounterTest::TearDown();
    freeProductList();
}

// Set chain.storedReturn before calling this, as the records are written here. The main window's
// timer is switched off so that it does not act between the steps of a test.
void StockMovementTest::open(const std::string& id, const std::string& password)
{
    prepareServer([&] { chain.build(); });
    startServer();
    installProductWindows();
    installOrderWindows();
    installStockWindows();
    logIn(id, password);
    mainForm->Timer1.setEnabled(false);
}

// The script goes in front so that it takes the menu before the test's own scripts do, though a
// queued run would still come first. It is removed once the menu has closed.
void StockMovementTest::fromSettingsMenu(const std::function<void(TSettingForm&)>& click)
{
    scripts.insert(scripts.begin(), [click](TForm& form) {
        auto* menu = dynamic_cast<TSettingForm*>(&form);
        if (menu == nullptr)
            return false;
        click(*menu);
        sendKey(form, vkEscape);
        return true;
    });
    mainForm->settingAction.execute();
    scripts.erase(scripts.begin());
}

// Figures stay all zero when the request or the unpacking fails.
MovementStock StockMovementTest::stockOf(int32_t product)
{
    MovementStock figures;
    WWWconnection& con = mainForm->connection;
    Product record;
    if (requestRecord(con, "Product", product) != statusDone || !record.unpack(con))
        return figures;
    figures.total = record.quantity;
    figures.averageCost = record.averageCost;
    // The branch lines follow the product, led by their count. Each is read, even for a branch not
    // wanted, so that no rest of the reply stays on the connection.
    for (int32_t n = con.readInt4(); n > 0; --n) {
        // A string precedes each branch line and must be read past, or unpack would start in the
        // wrong place.
        con.readString();
        BranchInfo line{};
        line.unpack(con);
        if (int32_t(line.branch.getOid()) == chain.branchA)
            figures.atA = line.quantity;
        if (int32_t(line.branch.getOid()) == chain.branchB)
            figures.atB = line.quantity;
    }
    return figures;
}

// A failed request gives a blank branch, with counters and cash at zero.
Branch StockMovementTest::branchRecord(int32_t branch)
{
    Branch record{};
    if (requestRecord(mainForm->connection, "Branch", branch) != statusDone)
        return Branch{};
    record.unpack(mainForm->connection);
    return record;
}

// Each line of the reply is five strings, of which the second and third are kept: three pieces of
// X give "X01:3".
Texts StockMovementTest::transferLines(int32_t shiftOid)
{
    WWWconnection& con = mainForm->connection;
    con.appendString("ShItem");
    con.appendInt4(shiftOid);
    con.sendCommand(listCommand);
    con.receiveMessage();
    Texts lines;
    for (;;) {
        std::string product = con.readString();
        // An empty first string ends the list; the check for a failed read keeps a broken reply
        // from looping on.
        if (product.empty() || con.readFailed())
            break;
        std::string productId = con.readString();
        std::string quantity = con.readString();
        con.readString();
        con.readString();
        lines.push_back(productId + ":" + quantity);
    }
    return lines;
}
