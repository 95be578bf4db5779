/*
 * Lends each matrix the cell buffer that an earlier one on the same thread left behind, and writes
 * a filled matrix out as the product reply. The writer only reads totals, so sumUp must have run
 * on the matrix before.
 */
#include "server/reports/branch_matrix.h"

namespace {

// The cells a matrix of this thread gave back, kept when they are at most 4 MB (a chain of 20 branches and
// 25,000 products).
std::vector<double>& spareCells() {
    thread_local std::vector<double> spare;
    return spare;
}

const size_t largestKept = (4 << 20) / sizeof(double);

}  // namespace

BranchMatrix::BranchMatrix(size_t branches, size_t columns) : branches(branches), columns(columns) {
    // Leaves the spare empty, so a second matrix alive on this thread allocates its own buffer.
    cells.swap(spareCells());
    // Clears the figures of the previous report too; the extra row and column hold the totals.
    cells.assign((branches + 1) * (columns + 1), 0.0);
}

BranchMatrix::~BranchMatrix() {
    std::vector<double>& spare = spareCells();
    // Capacity is tested because it, not the size, is the memory held. When another matrix has
    // already filled the spare, this buffer is freed.
    if (cells.capacity() <= largestKept && spare.capacity() == 0) {
        spare.swap(cells);
    }
}

void appendProductMatrix(WWWconnection& con, const TableOrder<Branch>& branches, ProductIndex& products,
                         BranchMatrix& cells, std::string (*style)(double), bool withStockPosition) {
    size_t branchCount = branches.size();
    con.appendInt4(int32_t(branchCount + 1));
    con.appendString("ID");
    con.appendString("貨品名稱");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, branches.nameAt(row));
    }
    con.appendString("總數");
    if (withStockPosition) {
        for (const char* heading : {"存量", "多出", "缺少"}) {
            con.appendString(heading);
        }
    }

    quelmCursor<BranchInfo> infos;
    int32_t rows = 0;
    StockSums listed;
    for (bool more = products.toFirst(); more; more = products.toNext()) {
        size_t slot = size_t(products.slot());
        // Figures of 5 and -5 at two branches also total 0, so that product gets no row, though
        // its figures stay in the branch totals.
        if (cells.columnTotal(slot) == 0) {
            continue;
        }
        Product* product = products.record();
        appendDecimal(con, products.current().getOid());
        con.appendString(product->name);
        // The bound is inclusive: row branchCount is the product's total.
        for (size_t row = 0; row <= branchCount; row++) {
            appendText(con, style(cells.cell(row, slot)));
        }
        if (withStockPosition) {
            StockSums sums = stockSumsOf(infos, *product);
            appendText(con, shortAmountText(sums.stock));
            appendText(con, shortAmountText(sums.excess));
            appendText(con, shortAmountText(sums.shortage));
            listed.add(sums);
        }
        rows++;
    }
    con.appendString("ID");
    // The number of rows is known only now, after the products with a total of 0 were passed over.
    appendText(con, "總數 (" + std::to_string(rows) + "):");
    for (size_t row = 0; row < branchCount; row++) {
        appendText(con, style(cells.branchTotal(row)));
    }
    appendText(con, style(cells.grandTotal()));
    if (withStockPosition) {
        appendText(con, shortAmountText(listed.stock));
        appendText(con, shortAmountText(listed.excess));
        appendText(con, shortAmountText(listed.shortage));
    }
    con.appendString("");
}
