// What the employees sold and earn in commission: per employee over a period, and one employee's orders
// and returns one by one.
#include <string>
#include <vector>

#include "helpers/number_text.h"
#include "server/core/report_support.h"
#include "server/reports/reports.h"
#include "tables/office.h"
#include "tables/orders.h"
#include "tables/returns.h"

namespace {

struct CommissionFigures {
    double sales = 0;        // amounts sold, less the refunds in a return's row
    double returns = 0;      // refunds
    double quantity = 0;     // quantities sold less quantities returned
    double lowQuantity = 0;  // quantity sold below the branch's price, less such quantity returned
    double lowAmount = 0;    // how far below the branch's price it was sold, times the quantity
    double commission = 0;

    void add(const CommissionFigures& other) {
        sales += other.sales;
        returns += other.returns;
        quantity += other.quantity;
        lowQuantity += other.lowQuantity;
        lowAmount += other.lowAmount;
        commission += other.commission;
    }
};

// Applies the commission rules to the lines of an order, or of a return, of a branch. A product earns its
// commission per unit; a product that earns commission and was sold below its price at the branch counts
// as sold low by the difference of the unit prices.
class CommissionRules {
  public:
    void sold(const SItem& line, const dbReference<Branch>& branch, CommissionFigures& figures) {
        figures.sales += line.price;
        figures.quantity += line.quantity;
        Product* product = products.at(line.product);
        if (product == nullptr) {
            return;
        }
        figures.commission += double(product->commission) * line.quantity;
        double below = belowBranchPrice(*product, branch, line);
        if (below > 0) {
            figures.lowAmount += below * line.quantity;
            figures.lowQuantity += line.quantity;
        }
    }

    // Takes back what the returned quantity of the sold line earned.
    void returned(const SRItem& returned, const dbReference<Branch>& branch, CommissionFigures& figures) {
        figures.quantity -= returned.quantity;
        SItem* line = soldLines.at(returned.item);
        Product* product = line != nullptr ? products.at(line->product) : nullptr;
        if (product == nullptr) {
            return;
        }
        figures.commission -= double(product->commission) * returned.quantity;
        double below = belowBranchPrice(*product, branch, *line);
        if (below > 0) {
            figures.lowAmount -= below * returned.quantity;
            figures.lowQuantity -= returned.quantity;
        }
    }

  private:
    // How far the line's unit price lies below the product's price at the branch, for a product that
    // earns commission; 0 otherwise.
    double belowBranchPrice(Product& product, const dbReference<Branch>& branch, const SItem& line) {
        if (product.commission <= 0) {
            return 0;
        }
        BranchInfo* info = branchInfoOf(infos, product, int32_t(branch.getOid()));
        double below = info != nullptr ? info->price - unitPrice(line) : 0;
        return below > 0 ? below : 0;
    }

    quelmCursor<Product> products;
    quelmCursor<BranchInfo> infos;
    quelmCursor<SItem> soldLines;
};

// The figures of a row: sales, quantity, low quantity, low amount, commission ("SO_COMMISSION_EMP").
void appendDocumentFigures(WWWconnection& con, const CommissionFigures& figures) {
    appendText(con, amountText(figures.sales));
    appendText(con, shortAmountText(figures.quantity));
    appendText(con, shortAmountText(figures.lowQuantity));
    appendText(con, shortAmountText(figures.lowAmount));
    appendText(con, amountText(figures.commission));
}

// Sales, returns, low quantity, low amount, commission ("SO_COMMISSION").
void appendEmployeeFigures(WWWconnection& con, const CommissionFigures& figures) {
    appendText(con, amountText(figures.sales));
    appendText(con, amountText(figures.returns));
    appendText(con, shortAmountText(figures.lowQuantity));
    appendText(con, shortAmountText(figures.lowAmount));
    appendText(con, amountText(figures.commission));
}

}  // namespace

void commissionReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    if (con.readFailed()) {
        return;
    }
    TableOrder<Employee> employees;
    if (employees.size() == 0) {
        con.appendString("");
        return;
    }
    // Orders and returns of an employee who is not stored count for nobody.
    std::vector<CommissionFigures> figures(employees.size());
    CommissionRules rules;
    PeriodQuery sold("transDate", period);
    sold.where(" and cancel=false");
    LinesOf<SItem> lines;
    forEachSelected<SO>(sold, [&](SO& order, dbReference<SO>) {
        int32_t position = employees.positionOf(order.employee);
        if (position < 0) {
            return;
        }
        for (const SItem& line : lines.of(order.items)) {
            rules.sold(line, order.branch, figures[size_t(position)]);
        }
    });
    PeriodQuery returnedQuery("transDate", period);
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    forEachSelected<SR>(returnedQuery, [&](SR& sr, dbReference<SR>) {
        SO* order = orders.at(sr.so);
        int32_t position = order != nullptr ? employees.positionOf(order->employee) : -1;
        if (position < 0) {
            return;
        }
        dbReference<Branch> branch = order->branch;
        figures[size_t(position)].returns += sr.refund;
        for (const SRItem& returned : returnLines.of(sr.items)) {
            rules.returned(returned, branch, figures[size_t(position)]);
        }
    });

    int32_t rows = 0;
    CommissionFigures total;
    for (size_t position = 0; position < employees.size(); position++) {
        const CommissionFigures& employee = figures[position];
        if (employee.sales <= 0 && employee.returns <= 0) {
            continue;
        }
        appendText(con, employees.nameAt(position));
        appendEmployeeFigures(con, employee);
        total.add(employee);
        rows++;
    }
    appendText(con, "總數 (" + formatNumber(rows) + "):");
    appendEmployeeFigures(con, total);
    con.appendString("");
}

void employeeCommissionReport(WWWconnection& con) {
    ReportPeriod period = readPeriod(con);
    std::string name = con.readString();
    if (con.readFailed()) {
        return;
    }
    // The name is bound as a parameter, so that any text is only ever a name.
    dbQuery byName;
    byName.append(dbQueryElement::textElement, "name=").appendString(name.c_str());
    quelmCursor<Employee> employees;
    if (employees.select(byName) == 0) {
        con.appendInt4(0);
        return;
    }
    dbReference<Employee> employee = employees.currentReference();

    CommissionRules rules;
    CommissionFigures total;
    PeriodQuery sold("transDate", period);
    sold.whereOid(" and employee=", int32_t(employee.getOid())).where(" and cancel=false").inDateOrder();
    LinesOf<SItem> lines;
    quelmCursor<Branch> branches;
    forEachSelected<SO>(sold, [&](SO& order, dbReference<SO> ref) {
        CommissionFigures figures;
        for (const SItem& line : lines.of(order.items)) {
            rules.sold(line, order.branch, figures);
        }
        con.appendInt4(int32_t(ref.getOid()));
        appendDateTime(con, order.transDate);
        con.appendString("銷售");
        appendText(con, orderNumberText(branches, order));
        appendDocumentFigures(con, figures);
        total.add(figures);
    });

    PeriodQuery returnedQuery("transDate", period);
    returnedQuery.inDateOrder();
    quelmCursor<SO> orders;
    LinesOf<SRItem> returnLines;
    forEachSelected<SR>(returnedQuery, [&](SR& sr, dbReference<SR> ref) {
        SO* order = orders.at(sr.so);
        if (order == nullptr || order->employee != employee) {
            return;
        }
        dbReference<Branch> branchRef = order->branch;
        CommissionFigures figures;
        figures.sales -= sr.refund;
        for (const SRItem& returned : returnLines.of(sr.items)) {
            rules.returned(returned, branchRef, figures);
        }
        Branch* branch = branches.at(branchRef);
        con.appendInt4(int32_t(ref.getOid()));
        appendDateTime(con, sr.transDate);
        con.appendString("退貨");
        appendText(con, documentNumber(branch != nullptr ? branch->sr : "", sr.id));
        appendDocumentFigures(con, figures);
        total.add(figures);
    });
    con.appendInt4(0);
    appendDocumentFigures(con, total);
}
