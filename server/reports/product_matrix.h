// The figures of every product at every branch that the head office compares, and the reply that lists
// them: a count, a title row, a row per product and a totals row.
#pragma once

#include <string>
#include <vector>

#include "report_support.h"

// Figures of every product (by its slot) at every branch (by its position), with the total of each product
// over the branches and of each branch over the products.
class ProductBranchMatrix {
  public:
    ProductBranchMatrix(size_t branches, size_t products)
        : branches(branches), products(products), cells((branches + 1) * (products + 1)) {}

    double& cell(size_t branch, size_t slot) { return cells[branch * (products + 1) + slot]; }
    // Adds every cell into the totals of its product and of its branch; once, after the last figure.
    void sumUp() {
        for (size_t branch = 0; branch < branches; branch++) {
            for (size_t slot = 0; slot < products; slot++) {
                cell(branch, products) += cell(branch, slot);
                cell(branches, slot) += cell(branch, slot);
            }
        }
    }
    double productTotal(size_t slot) { return cell(branches, slot); }
    double branchTotal(size_t branch) { return cell(branch, products); }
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
    size_t products;
    std::vector<double> cells;
};

// Writes the matrix: the int32 number of branches plus one; the title row "ID", "貨品名稱", the branch
// names and "總數"; a row for every product whose total is not 0 (its oid, its name, its figure at each
// branch and its total, in the style given); the totals row ("ID", "總數 (" with the number of product
// rows and "):", each branch's total, the grand total); then the end text. With the stock position the
// title row goes on with "存量", "多出", "缺少", each product row with its stock position and the totals
// row with the sums of those over the product rows.
void appendProductMatrix(WWWconnection& con, const TableOrder<Branch>& branches, ProductIndex& products,
                         ProductBranchMatrix& cells, std::string (*style)(double), bool withStockPosition);
