// A discount scheme built inside the server's transaction, as the server keeps one: the scheme's condition
// on a product category and its lines stored; the caller stores the scheme itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/query/typed_cursor.h"
#include "tables/customers.h"
#include "tables/products.h"

struct SchemeLine {
    int32_t product;
    float price;
    int16_t quantity;
};

inline Discount discountScheme(const char* name, int32_t category, bool stopped, float amount, int16_t quantity,
                               const std::vector<SchemeLine>& lines)
{
    Discount record{};
    record.name = name;
    record.category = dbReference<ProductCategory>(oid_t(category));
    record.stop = stopped;
    record.amount = amount;
    record.quantity = quantity;
    for (const SchemeLine& line : lines) {
        DiscountItem item{};
        item.product = dbReference<Product>(oid_t(line.product));
        item.price = line.price;
        item.quantity = line.quantity;
        record.items.append(insert(item));
    }
    return record;
}
