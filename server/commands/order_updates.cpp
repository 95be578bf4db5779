// Updates of laundry orders: an order saved again, a status change by order number, line or tag barcode,
// and the tag barcode of a line.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "server/commands/compound_commands.h"
#include "server/commands/document_steps.h"
#include "server/commands/order_lines.h"
#include "server/core/branch_movements.h"
#include "server/core/dated_orders.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/lowered_prices.h"
#include "server/core/open_orders.h"
#include "server/core/order_lookups.h"
#include "server/core/referrals.h"
#include "server/core/sold_products.h"
#include "server/rules/booked_figures.h"
#include "server/rules/order_rules.h"
#include "server/rules/stock_moves.h"
#include "tables/customers.h"
#include "tables/returns.h"

namespace {

constexpr int8_t finishedStatus = 3;
// Beyond "已取未付" the garments have left the shop paid for: an order that still owes does not get there.
constexpr int8_t pickedUnpaidStatus = 4;
constexpr float owedAtLeast = 0.005f;
constexpr int32_t stillOwes = -3;
// From "已取已付" on the customer has the order back and has paid for it.
constexpr int8_t collectedStatus = 7;
// The states of an order and its lines run from "門市處理" (0) to "自取" (8).
constexpr int8_t lastStatus = 8;

// What the order's lines were before it is saved again.
struct StoredLine {
    dbReference<SItem> ref;
    int8_t status;
    dbReference<Product> product;
    float price;
};

std::vector<StoredLine> storedLines(const SO& order) {
    std::vector<StoredLine> lines;
    dbCursor<SItem> cursor;
    for (uint32_t i = 0; i < order.items.length(); i++) {
        const dbReference<SItem> ref = *order.items.at(i);
        const SItem* line = cursor.at(ref);
        lines.push_back({ref, line->status, line->product, line->price});
    }
    return lines;
}

// The order an order number names: of several orders of that number, those cancelled drop out, the
// logged-in employee's branch keeps its own when the employee works for one, and of those left an order
// still to be collected goes before orders collected already (a branch numbers its dry-cleaning orders
// and its others from the same first number, so a new ticket can carry an old one's number). The line
// number must be one of the order's lines, or 0 for the whole order. False when the number names no
// such order, or several alike.
bool selectByNumber(dbCursor<SO>& orders, int32_t number, int32_t lineNumber, const WWWconnection& con) {
    std::vector<dbReference<SO> > active, ofBranch, open;
    dbReference<Branch> branch;
    dbCursor<Employee> employees;
    if (selectByOid(employees, loggedInEmployee(con)) != 0) {
        branch = employees->branch;
    }
    for (const dbReference<SO>& ref : ordersNumbered(number)) {
        const SO* order = orders.at(ref);
        if (!order->cancel) {
            active.push_back(ref);
            if (branch.getOid() != 0 && order->branch == branch) {
                ofBranch.push_back(ref);
            }
        }
    }
    std::vector<dbReference<SO> > chosen = active.size() > 1 && branch.getOid() != 0 ? ofBranch : active;
    if (chosen.size() > 1) {
        for (const dbReference<SO>& ref : chosen) {
            if (orders.at(ref)->status < collectedStatus) {
                open.push_back(ref);
            }
        }
        chosen = open;
    }
    if (chosen.size() != 1) {
        return false;
    }
    SO* order = orders.at(chosen.front());
    return lineNumber >= 0 && uint32_t(lineNumber) <= order->items.length();
}

// The order with a line that carries the garment tag's barcode, the first stored of those not cancelled; the
// line number becomes that line's. Cancelled orders keep their tags: a tag given again to a new order
// finds that order.
bool selectByTag(dbCursor<SO>& orders, const char* barcode, int32_t& lineNumber) {
    if (*barcode == '\0') {
        return false;
    }
    dbCursor<SItem> lines;
    for (const dbReference<SO>& ref : ordersTagged(barcode)) {
        const SO* order = orders.at(ref);
        if (order->cancel) {
            continue;
        }
        for (uint32_t i = 0; i < order->items.length(); i++) {
            if (std::string(lines.at(*order->items.at(i))->barcode) == barcode) {
                lineNumber = int32_t(i + 1);
                return true;
            }
        }
    }
    return false;
}

// The order is ready to be collected when every line is finished, unless a line is washed by weight.
bool isReady(const SO& order) {
    if (order.items.length() == 0) {
        return false;
    }
    dbCursor<SItem> lines;
    dbCursor<Product> products;
    for (uint32_t i = 0; i < order.items.length(); i++) {
        const SItem* line = lines.at(*order.items.at(i));
        if (line->status < finishedStatus || startsWithText(products.at(line->product)->name, "磅洗")) {
            return false;
        }
    }
    return true;
}

// What the customer is told with: the category of the first line's product, the order number and the
// customer's 8-digit telephone, else the customer's `id`.
void appendNotification(WWWconnection& con, const SO& order) {
    dbCursor<SItem> lines;
    dbCursor<Product> products;
    const Product* first = products.at(lines.at(*order.items.at(0))->product);
    std::string category;
    if (first->category.getOid() != 0) {
        dbCursor<ProductCategory> categories;
        category = categories.at(first->category)->name;
    }
    std::string contact;
    if (order.customer.getOid() != 0) {
        dbCursor<Customer> customers;
        const Customer* customer = customers.at(order.customer);
        contact = strlen(customer->telephone) == 8 ? customer->telephone : customer->id;
    }
    con.appendString(category.c_str());
    con.appendString(std::to_string(order.id).c_str());
    con.appendString(contact.c_str());
}

}  // namespace

bool selectStatusTarget(dbCursor<SO>& orders, int32_t number, int32_t& lineNumber, const char* barcode,
                        const WWWconnection& con) {
    return (number != 0 && selectByNumber(orders, number, lineNumber, con)) || selectByTag(orders, barcode, lineNumber);
}

namespace {

// The customer that the reference names as it stands now; none when there is no such customer.
std::optional<Customer> customerNow(const dbReference<Customer>& ref) {
    dbCursor<Customer> customers;
    if (ref.getOid() == 0 || selectByOid(customers, int32_t(ref.getOid())) == 0) {
        return std::nullopt;
    }
    return *customers.get();
}

}  // namespace

// The stored order is undone as its delete rule undoes it, then the edited one is booked with new lines
// like a new order: it earns the points of its lines, and its money adds up as on a new order. It keeps
// its cancel flag and the old debt it paid, which must be a debt of the customer it now names when it
// names another (for its own customer it stays paid, also when the debts it paid were cancelled since).
// A line keeps the status of the stored line in its place; a line whose price fell is logged. Like a new
// order it may take neither the customer's stored value nor the points below 0, and neither may the
// undoing of the stored order take those of the customer it named. The customer, the branch and the
// payment methods it names, and every line's product, must still be there: any of them deleted since the
// order was read refuses the save (-2 and a text).
void updateOrder(WWWconnection& con, int32_t key) {
    dbCursor<SO> orders(dbCursorForUpdate);
    if (selectByOid(orders, key) == 0) {
        refuse(con, -2, "找不到銷售單");
        return;
    }
    takeOutDatedOrder(orders.currentReference());
    const ReferredBy<SO> referred = referredBy(*orders.get());
    const std::vector<StoredLine> stored = storedLines(*orders.get());
    const bool counted = inMonthSales(orders->transDate);
    const bool cancelled = orders->cancel;
    const float paid = orders->pay;
    const KeptOffers kept{orders->couponBuy, orders->couponValue, orders->markUse, orders->markDiscount};
    const dbDateTime storedPayDate = orders->payDate;
    const dbDateTime storedDate = orders->transDate;
    const dbReference<Customer> storedCustomer = orders->customer;
    const std::optional<Customer> storedCustomerBefore = customerNow(storedCustomer);
    if (!undoOrder(*orders.get(), false)) {
        refuse(con, -2, "找不到銷售單");
        return;
    }
    unpackRequired(*orders.get(), con);
    guardRecordDate(orders->transDate, storedDate, con);
    guardPayDate(*orders.get(), storedPayDate, con);
    orders->employee = dbReference<Employee>(oid_t(loggedInEmployee(con)));
    orders->cancel = cancelled;
    orders->pay = paid;
    checkFigures(*orders.get(), kept);
    const int32_t count = readFormLineCount(con);
    // What the customer that the order now names holds without the order.
    const std::optional<Customer> customer = customerNow(orders->customer);
    if ((orders->customer.getOid() != 0 && !customer) || !orderPlacesExist(*orders.get())) {
        refuse(con, -2, "找不到分店或付款方式.");
        return;
    }
    checkOrderPayments(*orders.get(), customer ? &*customer : nullptr, orders->customer == storedCustomer);
    orders->items.clear();
    OrderPoints earned;
    std::vector<double> fees;
    OrderLineBooker booker(orders->branch, counted, false);
    SItem line;
    for (int32_t d = 0; d < count; d++) {
        unpackRequired(line, con);
        checkFigures(line);
        const bool replaces = size_t(d) < stored.size();
        if (replaces) {
            line.status = stored[size_t(d)].status;
        }
        if (!booker.book(line)) {
            booker.refuseShortage(con, OrderLineBooker::Shortage::withoutOid);
            return;
        }
        earned.add(booker.product(), line);
        fees.push_back(line.price);
        const dbReference<SItem> ref = insert(line);
        orders->items.append(ref);
        if (replaces && stored[size_t(d)].product == line.product && stored[size_t(d)].price > line.price) {
            SOUpdate lowered;
            lowered.so = orders.currentReference();
            lowered.fromItem = stored[size_t(d)].ref;
            lowered.toItem = ref;
            lowered.employee = orders->employee;
            followLoweredPrice(insert(lowered));
        }
    }
    checkOrderAddsUp(*orders.get(), fees);
    orders->mark = earned.points();
    orders.update();
    followOpenOrder(orders.currentReference());
    followDatedOrder(orders.currentReference());
    std::vector<dbReference<SItem> > formerLines;
    for (const StoredLine& line : stored) {
        formerLines.push_back(line.ref);
    }
    followOrderLookups(orders.currentReference(), formerLines);
    followSoldProducts(orders.currentReference());
    followBranchMovements(orders.currentReference());
    countReferrals(referred, referredBy(*orders.get()));
    bookOrderCash(*orders.get(), +1);
    if (const char* lack = customerShortfall(*orders.get(), customer ? &*customer : nullptr)) {
        refuse(con, -2, lack);
        return;
    }
    if (customer) {
        dbCursor<Customer> customers(dbCursorForUpdate);
        selectByOid(customers, int32_t(orders->customer.getOid()));
        customers->remark = readFieldText(con, "Customer", "remark");
        moveCustomerFigures(*customers.get(), *orders.get(), +1);
        customers->version = int8_t(customers->version + 1);
        customers.update();
    }
    if (storedCustomerBefore) {
        checkNotLoweredBelowZero(*storedCustomerBefore, *customerNow(storedCustomer));
    }
    con.appendInt4(-1);
}

// The key is an order number, 0 when the scanned text carried none: the scanned text is then a tag,
// whatever order is numbered 0. The request goes on with the line number (0: the whole order), the
// status and the scanned text. A line reaching the finished states frees its garment tag. When the
// order is then ready, the reply carries what the customer is told. A state beyond "已取未付" is refused
// while the order owes, and one that is no state of an order as if no order were found.
void updateOrderStatus(WWWconnection& con, int32_t key) {
    int32_t lineNumber = readRequiredInt4(con);
    const int8_t status = con.readInt1();
    const char* barcode = readRequiredString(con);
    dbCursor<SO> orders(dbCursorForUpdate);
    if (status < 0 || status > lastStatus || !selectStatusTarget(orders, key, lineNumber, barcode, con)) {
        con.appendInt4(-2);
        return;
    }
    SO* order = orders.get();
    if (status > pickedUnpaidStatus && order->ar >= owedAtLeast) {
        con.appendInt4(stillOwes);
        return;
    }
    dbCursor<SItem> lines(dbCursorForUpdate);
    if (lineNumber == 0) {
        order->status = status;
        for (uint32_t i = 0; i < order->items.length(); i++) {
            lines.at(*order->items.at(i))->status = status;
            lines.update();
        }
    } else {
        SItem* line = lines.at(*order->items.at(uint32_t(lineNumber - 1)));
        line->status = status;
        if (status >= finishedStatus) {
            line->barcode = "";
        }
        lines.update();
        followLineTag(orders.currentReference(), lines.currentReference());
        bool allThere = true;
        for (uint32_t i = 0; i < order->items.length(); i++) {
            allThere = allThere && lines.at(*order->items.at(i))->status >= status;
        }
        if (allThere) {
            order->status = status;
        }
    }
    if (isReady(*order)) {
        con.appendInt4(-4);
        appendNotification(con, *order);
    } else {
        con.appendInt4(-1);
    }
    orders.update();
    followOpenOrder(orders.currentReference());
}

// The key is the order's oid; the request goes on with the 1-based line number and the barcode.
void updateTagBarcode(WWWconnection& con, int32_t key) {
    const int32_t lineNumber = readRequiredInt4(con);
    dbCursor<SO> orders;
    if (selectByOid(orders, key) == 0 || lineNumber < 1 || uint32_t(lineNumber) > orders->items.length()) {
        con.appendInt4(-2);
        return;
    }
    dbCursor<SItem> lines(dbCursorForUpdate);
    lines.at(*orders->items.at(uint32_t(lineNumber - 1)))->barcode = readFieldText(con, "SItem", "barcode");
    lines.update();
    followLineTag(orders.currentReference(), lines.currentReference());
    con.appendInt4(-1);
}
