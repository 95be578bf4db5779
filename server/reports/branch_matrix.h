// Figures of every branch side by side, such as those of every product at every branch that the head
// office compares, and the reply that lists products: a count, a title row, a row per product and a
// totals row.
#pragma once

#include <string>
#include <vector>

#include "server/core/report_support.h"

// Figures of every branch (by its position) in columns (products by their slots, payment methods, days),
// with the total of each column over the branches and of each branch over the columns.
// The cells are taken from the thread's spare ones and given back to them, so that a report does not pay for
// fresh pages (a product matrix of a chain is hundreds of kilobytes) at every request.
class BranchMatrix {
  public:
    BranchMatrix(size_t branches, size_t columns);
    ~BranchMatrix();
    BranchMatrix(const BranchMatrix&) = delete;
    BranchMatrix& operator=(const BranchMatrix&) = delete;

    // The branch `branches` holds the column totals, the column `columns` the branch totals.
    double& cell(size_t branch, size_t column) { return cells[branch * (columns + 1) + column]; }
    // Adds every cell into the totals of its column and of its branch; once, after the last figure.
    void sumUp() {
        for (size_t branch = 0; branch < branches; branch++) {
            for (size_t column = 0; column < columns; column++) {
                cell(branch, columns) += cell(branch, column);
                cell(branches, column) += cell(branch, column);
            }
        }
    }
    double columnTotal(size_t column) { return cell(branches, column); }
    double branchTotal(size_t branch) { return cell(branch, columns); }
    // The sum of the branch totals.
    double grandTotal() {
        double sum = 0;
        for (size_t branch = 0; branch < branches; branch++) {
            sum += branchTotal(branch);
        }
        return sum;
    }

  private:
    size_t branches;
    size_t columns;
    std::vector<double> cells;
};

// Adds measure(document, line) of every line of the documents the query selects into the cell of the
// document's branch and the line's product. A document of no listed branch and a line of no listed product
// add nothing.
template <class Document, class Line, class Measure>
void addLinesByBranch(dbQuery& query, dbArray<dbReference<Line> > Document::*lines, const TableOrder<Branch>& branches,
                      const ProductIndex& products, BranchMatrix& cells, Measure measure) {
    LinesOf<Line> linesOf;
    forEachSelected<Document>(query, [&](Document& document, dbReference<Document>) {
        int32_t row = branches.positionOf(document.branch);
        if (row < 0) {
            return;
        }
        for (const Line& line : linesOf.of(document.*lines)) {
            int32_t slot = products.slotOf(line.product);
            if (slot >= 0) {
                cells.cell(size_t(row), size_t(slot)) += measure(document, line);
            }
        }
    });
}

// Writes the matrix: the int32 number of branches plus one; the title row "ID", "貨品名稱", the branch
// names and "總數"; a row for every product whose total is not 0 (its oid, its name, its figure at each
// branch and its total, in the style given); the totals row ("ID", "總數 (" with the number of product
// rows and "):", each branch's total, the grand total); then the end text. With the stock position the
// title row goes on with "存量", "多出", "缺少", each product row with its stock position and the totals
// row with the sums of those over the product rows.
void appendProductMatrix(WWWconnection& con, const TableOrder<Branch>& branches, ProductIndex& products,
                         BranchMatrix& cells, std::string (*style)(double), bool withStockPosition);
