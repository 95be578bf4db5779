// The head office's comparisons of the branches: sales amount, profit and quantity of every product at
// every branch, the quantities with the stock for the supplier report, the money received per payment
// method, and the orders of one branch behind one product's figure.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "server/core/report_support.h"
#include "server/reports/branch_matrix.h"
#include "server/reports/reports.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/purchasing.h"

namespace {

// Adds the measure of every line of the period's orders into the cell of the order's branch and the
// line's product.
template <class Measure>
void addSales(const ReportPeriod& period, const TableOrder<Branch>& branches, const ProductIndex& products,
              BranchMatrix& cells, Measure measure) {
    // Orders count by their transaction date here, while the payments report selects by the day of
    // payment.
    PeriodQuery query("transDate", period);
    query.where(" and cancel=false");
    // The wrapper drops the order, because a measure here depends on the line alone.
    addLinesByBranch(query, &SO::items, branches, products, cells,
                     [&measure](const SO&, const SItem& line) { return measure(line); });
}

// "SO_A", "SO_P" and "SO_Q": the measure of the period's sales of every product at every branch.
template <class Measure>
void salesMatrixReport(WWWconnection& con, Measure measure, std::string (*style)(double), bool withStockPosition) {
    ReportPeriod period = readPeriod(con);
    // A request that is too short gets no reply text from here; the check comes before the tables
    // are read.
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    // With no product to list, selectOrEnd has already written the end of the reply, so nothing
    // may be appended after it.
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    TableOrder<Branch> branches;
    BranchMatrix cells(branches.size(), products.size());
    addSales(period, branches, products, cells, measure);
    // The totals are built once, after the last figure is in its cell and before the reply reads
    // them.
    cells.sumUp();
    appendProductMatrix(con, branches, products, cells, style, withStockPosition);
}

double amountOf(const SItem& line) { return line.price; }
// Has the signature of soldProfit, so that either can be chosen as the measure at run time.
double noProfit(const SItem&) { return 0; }
double quantityOf(const SItem& line) { return line.quantity; }

// The product's stock at each branch, by the branch's position: that of its first record for the branch,
// 0 where it has none.
std::vector<int32_t> stockAtBranches(quelmCursor<BranchInfo>& infos, Product& product,
                                     const TableOrder<Branch>& branches) {
    std::vector<int32_t> stock(branches.size(), 0);
    // A separate flag is needed because 0 is a valid stock. With records of 0 and then 5 for one
    // branch the result stays 0; testing the stock itself for 0 would let the 5 replace it.
    std::vector<bool> seen(branches.size(), false);
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        BranchInfo* info = infos.at(*product.branchInfos.at(i));
        // A record that leads nowhere and a branch without a position both give -1 and are passed
        // over.
        int32_t position = info != nullptr ? branches.positionOf(info->branch) : -1;
        if (position >= 0 && !seen[size_t(position)]) {
            seen[size_t(position)] = true;
            stock[size_t(position)] = info->quantity;
        }
    }
    return stock;
}

}  // namespace

void salesAmountsReport(WWWconnection& con) { salesMatrixReport(con, amountOf, amountText, false); }

void salesProfitsReport(WWWconnection& con) {
    // Without the cost right each cell is 0, but the request is read and answered in the same way.
    salesMatrixReport(con, seesCosts(con) ? soldProfit : noProfit, amountText, false);
}

// The one of the three matrix reports that also asks for the stock position.
void salesQuantitiesReport(WWWconnection& con) { salesMatrixReport(con, quantityOf, shortAmountText, true); }

void salesAndStockReport(WWWconnection& con) {
    // The period comes before the supplier in the request, so the two reads must keep this order.
    ReportPeriod period = readPeriod(con);
    int32_t supplier = con.readInt4();
    if (con.readFailed()) {
        return;
    }
    ProductIndex products;
    if (!products.selectOrEnd(con, "order by name")) {
        return;
    }
    TableOrder<Branch> branches;
    size_t branchCount = branches.size();
    BranchMatrix cells(branchCount, products.size());
    addSales(period, branches, products, cells, quantityOf);
    // With a supplier only its products count, in the rows and in the totals.
    auto listed = [supplier](const Product& product) {
        // Supplier 0 stands for all suppliers. The oid is compared as a signed 32-bit number, the
        // form in which the request carries it.
        return supplier == 0 || int32_t(product.supplier.getOid()) == supplier;
    };
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        if (!listed(*product)) {
            // Clearing the cells before sumUp keeps the other suppliers' products out of the
            // branch totals and the grand total, and their zero column total later drops their
            // rows.
            for (size_t row = 0; row < branchCount; row++) {
                cells.cell(row, size_t(products.slot())) = 0;
            }
        }
    }
    cells.sumUp();

    // With 3 branches this is 11, while the title row has 5 + 6 + 4 = 15 texts, so the number is
    // not the count of titles.
    con.appendInt4(int32_t(2 * branchCount + 5));
    for (const char* heading : {"ID", "貨品編號", "貨品名稱", "供應商", "最平供應商"}) {
        con.appendString(heading);
    }
    // Two titles per branch, sales and then stock, in the order in which the product rows and the
    // totals row write their pairs.
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, branches.nameAt(row));
        con.appendString("店存量");
    }
    for (const char* heading : {"總銷量", "總存量", "多出", "缺少"}) {
        con.appendString(heading);
    }

    quelmCursor<Supplier> suppliers;
    quelmCursor<BranchInfo> infos;
    int32_t rows = 0;
    // These two sums grow only with the rows written, so the stock totals leave out products that
    // did not sell in the period.
    StockSums shown;
    std::vector<int32_t> stockShown(branchCount, 0);
    for (Product* product = products.first(); product != nullptr; product = products.next()) {
        size_t slot = size_t(products.slot());
        // Also leaves out a product whose branch figures cancel out, such as 2 and -2.
        if (cells.columnTotal(slot) == 0) {
            continue;
        }
        appendDecimal(con, products.current().getOid());
        con.appendString(product->id);
        con.appendString(product->name);
        con.appendString(nameOf(suppliers, product->supplier));
        // The cursor that gave the supplier's name is used again, which is possible because that
        // name has already been appended.
        Supplier* lowest = suppliers.at(product->lowestSupplier);
        con.appendString(lowest != nullptr ? lowest->name : "90天內沒有入貨");
        std::vector<int32_t> stock = stockAtBranches(infos, *product, branches);
        for (size_t row = 0; row < branchCount; row++) {
            appendText(con, shortAmountText(cells.cell(row, slot)));
            appendText(con, shortAmountText(stock[row]));
            stockShown[row] += stock[row];
        }
        appendText(con, shortAmountText(cells.columnTotal(slot)));
        // The overall stock comes from stockSumsOf and not from adding up the branch columns,
        // which take just the first record of each branch.
        StockSums sums = stockSumsOf(infos, *product);
        appendText(con, shortAmountText(sums.stock));
        appendText(con, shortAmountText(sums.excess));
        appendText(con, shortAmountText(sums.shortage));
        shown.add(sums);
        rows++;
    }
    // Five texts stand under the five leading titles, so that the branch pairs and the four sums
    // fall under their own columns.
    con.appendString("ID");
    con.appendString("");
    appendText(con, "總數 (" + shortAmountText(rows) + "):");
    con.appendString("");
    con.appendString("");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, shortAmountText(cells.branchTotal(row)));
        appendText(con, shortAmountText(stockShown[row]));
    }
    appendText(con, shortAmountText(cells.grandTotal()));
    appendText(con, shortAmountText(shown.stock));
    appendText(con, shortAmountText(shown.excess));
    appendText(con, shortAmountText(shown.shortage));
    con.appendString("");
}

void paymentsByBranchReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    TableOrder<Branch> branches;
    size_t branchCount = branches.size();
    quelmCursor<PaymentMethod> methods;
    size_t methodCount = size_t(methods.selectByCondition("order by id"));
    // Must follow the selection and precede the pass over the orders, which finds each method's
    // column by its slot.
    methods.buildOidSlots();
    // Payment methods stand where the matrix has products. An order counts on the day it was paid; an
    // amount whose method leads nowhere counts nowhere.
    BranchMatrix cells(branchCount, methodCount);
    PeriodQuery paid("payDate", period);
    paid.where(" and cancel=false");
    forEachSelected<SO>(paid, [&](SO& order, dbReference<SO>) {
        int32_t row = branches.positionOf(order.branch);
        if (row < 0) {
            return;
        }
        // An order can be paid in two parts. Parts of 300 and 200 go to two methods' cells, or add
        // up to 500 in one cell when both name the same method. The two pairs must have the same
        // type for the braces to form a list.
        for (auto [method, amount] : {std::pair{order.payment, order.receive1}, std::pair{order.payment2, order.receive2}}) {
            int32_t slot = methods.getOidSlot(method.getOid());
            if (slot >= 0) {
                cells.cell(size_t(row), size_t(slot)) += amount;
            }
        }
    });
    cells.sumUp();

    // Each count is one higher than the number of records, for the total column and the totals
    // row.
    con.appendInt4(int32_t(branchCount + 1));
    con.appendInt4(int32_t(methodCount + 1));
    con.appendString("付款方式");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, branches.nameAt(row));
    }
    con.appendString("總數");
    for (PaymentMethod* method = methods.toRow(0); method != nullptr; method = methods.next()) {
        size_t slot = size_t(methods.getOidSlot(methods.currentReference().getOid()));
        con.appendString(method->name);
        // Runs one step past the last branch, where the method's total over the branches stands,
        // to fill the last column.
        for (size_t row = 0; row <= branchCount; row++) {
            appendText(con, amountText(cells.cell(row, slot)));
        }
    }
    con.appendString("總數");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, amountText(cells.branchTotal(row)));
    }
    // No end text follows: the two counts at the start tell the reader how much to expect.
    appendText(con, amountText(cells.grandTotal()));
}

void branchProductOrdersReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    std::string branchName = con.readString();
    std::string productText = con.readString();
    if (con.readFailed()) {
        return;
    }
    // The name is bound as a parameter, so that any text is only ever a name.
    dbQuery byName;
    byName.append(dbQueryElement::textElement, "name=").appendString(branchName.c_str());
    quelmCursor<Branch> branches;
    // An unknown branch name is answered with the int32 0 alone, as is an unknown product below.
    if (branches.select(byName) == 0) {
        con.appendInt4(0);
        return;
    }
    dbReference<Branch> branch = branches.currentReference();
    // The branch report's drill-down shows the employee's own branch; the head-office report's any branch.
    if (!readsBranchSales(con, int32_t(branch.getOid()))) {
        throw RefusedRequest(noRightText);
    }
    // The product's oid in decimal digits; any other text names no product.
    quelmCursor<Product> products;
    // Ten digits are enough for the largest 32-bit oid, 4294967295, and cannot overflow the
    // conversion. The digit test matters because strtoull would also accept leading spaces and a
    // sign.
    bool digits = !productText.empty() && productText.size() <= 10 &&
                  productText.find_first_not_of("0123456789") == std::string::npos;
    unsigned long long oid = digits ? std::strtoull(productText.c_str(), nullptr, 10) : 0;
    // Ten digits can still exceed 32 bits: 4294967297 would wrap to 1 and name another product, so
    // such a number becomes oid 0.
    dbReference<Product> product(oid <= 0xffffffffull ? oid_t(oid) : 0);
    if (products.at(product) == nullptr) {
        con.appendInt4(0);
        return;
    }

    PeriodQuery query("transDate", period);
    query.whereOid(" and branch=", int32_t(branch.getOid())).where(" and cancel=false").inDateOrder();
    LinesOf<SItem> lines;
    quelmCursor<Branch> prefixes;
    quelmCursor<Employee> employees;
    const bool costs = seesCosts(con);
    double rows = 0;
    double totalQuantity = 0;
    double totalAmount = 0;
    double totalProfit = 0;
    forEachSelected<SO>(query, [&](SO& order, dbReference<SO>) {
        double quantity = 0;
        double amount = 0;
        double profit = 0;
        // An order may hold the product on several lines, which become one row. Lines of 2 for 100
        // and 1 for 40 give quantity 3, amount 140 and an average price of 140 / 3.
        for (const SItem& line : lines.of(order.items)) {
            if (line.product == product) {
                quantity += line.quantity;
                amount += line.price;
                profit += costFigure(costs, soldProfit(line));
            }
        }
        // Skips the orders without the product and keeps the division for the average price from
        // dividing by 0. The totals are added after this test, so they match the rows.
        if (quantity == 0) {
            return;
        }
        appendDateTime(con, order.transDate);
        appendText(con, orderNumberText(prefixes, order));
        con.appendString(nameOf(employees, order.employee));
        appendText(con, amountText(amount / quantity));
        appendText(con, shortAmountText(quantity));
        appendText(con, amountText(amount));
        appendText(con, amountText(profit));
        rows++;
        totalQuantity += quantity;
        totalAmount += amount;
        totalProfit += profit;
    });
    // A row starts with its date, so a 0 in that place ends the rows; the four totals follow it.
    con.appendInt4(0);
    appendText(con, shortAmountText(rows));
    appendText(con, shortAmountText(totalQuantity));
    appendText(con, amountText(totalAmount));
    appendText(con, amountText(totalProfit));
}
