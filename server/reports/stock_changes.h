// The stock of products as it stood at a past moment: the present stock with every movement after the
// moment taken back. The product history and the stock at a moment of a branch both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "server/core/report_support.h"

// What to add to a product's present stock, and to its value, to take back the movements after the
// moment: sales (the whole units each line took from the stock) and transfers out are added back;
// goods-in, sales returns, stock adjustments and transfers in are taken away. The value moves at the
// cost each movement carried (transfers at the product's average cost).
struct StockUndo {
    int32_t quantity = 0;
    double value = 0;
};

// The slot of a product whose movements are taken back, or -1.
using ProductSlot = std::function<int32_t(const dbReference<Product>&)>;

// The undo of each slot, over the movements of the branch after the moment; with the branch 0 over those
// of every branch, transfers left out (they move nothing between all branches together). Cancelled
// documents moved nothing.
std::vector<StockUndo> stockUndoAfter(const dbDateTime& moment, int32_t branch, size_t slots,
                                      const ProductSlot& slotOf);
