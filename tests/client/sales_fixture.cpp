/*
 * Fills a test database with a small laundry chain and runs the client against a server that holds
 * it. Records are stored in dependency order: each insert gives back an oid, and later records
 * refer to it, so branches come before the clerk and the stock, and categories before products.
 * The oids stay in the SalesChain, where addOrders and the tests read them. The fixture's open
 * writes the data before the server starts and logs in last, while its form hook hands shown forms
 * to the queued scripts.
 */
#include "tests/client/sales_fixture.h"

#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "client/orders/new_order.h"
#include "client/orders/order_services.h"
#include "client/products/product_windows.h"
#include "client/reports/report_windows.h"
#include "client/shell/session.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/products.h"

namespace {

oid_t storeWithOid(const auto& record) { return insertWithOid(record).getOid(); }

// Stores one BranchInfo per entry of the stock list, at the same price for each branch, and then
// the product that refers to them. A stock of 0 still gets its record, so the product is listed at
// that branch with nothing left.
oid_t storeProduct(const char* name, const char* barcode, oid_t category, float price,
                   std::initializer_list<std::pair<oid_t, int16_t>> stock)
{
    Product p;
    p.barcode = barcode;
    p.category = dbReference<ProductCategory>(category);
    p.id = barcode;
    p.name = name;
    p.purchaseCost = 0;
    p.commission = 0;
    p.averageCost = 0;
    p.quantity = 0;
    p.printBarcode = false;
    p.noStock = false;
    p.version = 0;
    p.oid = 0;
    p.miniOrder = 0;
    for (auto [branch, quantity] : stock) {
        BranchInfo info{};
        info.branch = dbReference<Branch>(branch);
        info.quantity = quantity;
        info.price = price;
        info.vip = price;
        p.branchInfos.append(insert(info));
        // The product's own quantity is the sum over its branches, 5 + 5 = 10 for P1. The addition
        // is done in int, hence the cast back.
        p.quantity = int16_t(p.quantity + quantity);
    }
    return storeWithOid(p);
}

// The price is the charge for the whole line, not for a piece: two suits at 80 are {suit, 2, 160}.
struct Line {
    oid_t product;
    float quantity;
    float price;
};

// A customer oid of 0 stores a walk-in sale. The branch stock is left as it was, so these orders
// do not reduce the quantities that build wrote.
void storeOrder(const dbDateTime& date, oid_t branch, oid_t customer, oid_t employee, bool cancel,
                std::initializer_list<Line> lines)
{
    // Both payment fields refer to the first method found, so a payment method has to be in the
    // database beforehand.
    dbCursor<PaymentMethod> methods;
    methods.selectAll();
    SO order{};
    order.transDate = date;
    order.branch = dbReference<Branch>(branch);
    order.customer = dbReference<Customer>(customer);
    order.employee = dbReference<Employee>(employee);
    order.payment = order.payment2 = methods.currentReference();
    order.cancel = cancel;
    for (const Line& l : lines) {
        SItem line;
        line.product = dbReference<Product>(l.product);
        line.quantity = l.quantity;
        line.price = l.price;
        line.oPrice = l.price;
        line.cost = 0;
        order.items.append(insert(line));
    }
    storeWithOid(order);
}

}  // namespace

SalesChain SalesChain::build()
{
    SalesChain c;
    const struct {
        const char* name;
        const char* id;
        const char* prefix;
        // Points into the chain being built, so the loop below puts each new oid straight into its
        // field.
        oid_t* oid;
    } branches[] = {{"北店", "101", "N", &c.north}, {"南店", "102", "S", &c.south}};
    for (const auto& b : branches) {
        Branch branch{};
        branch.name = b.name;
        branch.id = b.id;
        branch.so = branch.dry = branch.po = branch.shift = branch.sr = b.prefix;
        branch.soId = branch.dryId = branch.poId = branch.shiftId = branch.srId = 1;
        *b.oid = storeWithOid(branch);
    }

    Employee clerk;
    clerk.id = "C01";
    clerk.name = "陳店員";
    clerk.password = "PW";
    clerk.email = clerk.telephone = clerk.remark = "";
    clerk.branch = dbReference<Branch>(c.north);
    // The shift binds before the or: bits 0 and 11 are set, 1 + 2048 = 2049.
    clerk.permission = 1 | 1 << 11;
    clerk.insertPermission = clerk.updatePermission = clerk.deletePermission = 0;
    clerk.hdsn = 0;
    clerk.productCost = false;
    clerk.version = 0;
    clerk.oid = 0;
    c.clerk = storeWithOid(clerk);

    // Stored out of code order: the list gives them by code.
    const struct {
        const char* name;
        const char* id;
        oid_t* oid;
    } customerCategories[] = {{"公司", "03", &c.company}, {"普通", "01", &c.ordinary}, {"VIP", "02", &c.vip}};
    for (const auto& k : customerCategories) {
        CustomerCategory category{};
        category.name = k.name;
        category.id = k.id;
        *k.oid = storeWithOid(category);
    }
    const struct {
        const char* name;
        const char* id;
        oid_t* oid;
    } productCategories[] = {{"乾洗", "01", &c.dryCleaning}, {"貨品", "02", &c.goods}};
    for (const auto& k : productCategories) {
        ProductCategory category{};
        category.name = k.name;
        category.id = k.id;
        *k.oid = storeWithOid(category);
    }
    c.suit = storeProduct("西裝", "P1", c.dryCleaning, 80, {{c.north, 5}, {c.south, 5}});
    c.detergent = storeProduct("洗衣液", "P2", c.goods, 30, {{c.north, 10}, {c.south, 0}});
    return c;
}

// Needs the oids that build filled in. The two customers are stored here, so a chain without
// orders has none of them.
void SalesChain::addOrders() const
{
    const struct {
        const char* name;
        const char* telephone;
        oid_t category;
    } customers[] = {{"陳大文", "91234567", ordinary}, {"李小明", "92345678", vip}};
    oid_t customerOids[2];
    for (int i = 0; i < 2; ++i) {
        Customer customer;
        customer.name = customers[i].name;
        customer.id = customers[i].telephone;
        customer.category = dbReference<CustomerCategory>(customers[i].category);
        customer.version = 0;
        customer.oid = 0;
        customerOids[i] = storeWithOid(customer);
    }
    dbCursor<Employee> employees;
    // ADMIN is not written by build; the employee must already be in the database.
    employees.selectByCondition("id='ADMIN'");
    oid_t admin = employees.currentReference().getOid();

    dbDateTime today = dbDateTime::currentDate();
    // On the first day of a month this is the same day as the order of today below, so figures by
    // day then fall together.
    dbDateTime firstOfMonth(today.year(), today.month(), 1, 10, 0, 0);
    storeOrder(dbDateTime(today.year() - 1, 6, 15, 11, 0, 0), north, 0, clerk, false, {{suit, 2, 160}});
    storeOrder(firstOfMonth, north, customerOids[0], admin, false, {{suit, 1, 80}, {detergent, 3, 90}});
    storeOrder(firstOfMonth, south, 0, clerk, false, {{detergent, 1, 30}});
    storeOrder(firstOfMonth, south, 0, clerk, true, {{suit, 5, 400}});
    storeOrder(dbDateTime(today.year(), today.month(), today.day(), 12, 0, 0), south, customerOids[1], clerk, false,
               {{detergent, 2, 60}});
}

void SalesFormTest::SetUp()
{
    // tzset makes the C library take up the new zone, and both calls come before the base fixture
    // sets anything up.
    setenv("TZ", "Asia/Taipei", 1);
    tzset();
    CounterTest::SetUp();
    // The list is read at each form, so scripts added after SetUp count too. They are tried in the
    // order added: of two for the same kind of form the earlier one wins until it is erased. False
    // tells the caller that no script took the form.
    onForm = [this](TForm& form) {
        for (auto& run : scripts)
            if (run(form))
                return true;
        return false;
    };
}

// The window registrations are shared by the whole process, so they are cleared here to keep them
// from reaching the next test.
void SalesFormTest::TearDown()
{
    reportWindows() = TReportWindows();
    orderServices().saleImport = nullptr;
    CounterTest::TearDown();
}

// The extra writes run after the chain is stored, so they can use its oids or remove records
// again, as a test does with the payment methods. The windows are installed before the login.
void SalesFormTest::open(const char* id, const char* password, const std::function<void()>& more)
{
    prepareServer([&] {
        chain = SalesChain::build();
        if (more)
            more();
    });
    startServer();
    installRecordingOpeners();
    installProductWindows();
    installOrderWindows();
    installReportWindows();
    logIn(id, password);
    // Keeps timer events from running in between the steps of a test.
    mainForm->Timer1.setEnabled(false);
    companyName = "潔淨洗衣連鎖";
}
