// A new order as a counter program's order form sends it (command 6), for the benchmarks that save
// orders over the wire.
#pragma once

#include <random>
#include <vector>

#include "engine/core/file.h"
#include "engine/net/connection.h"

// What a new order names: the branches it is taken at (one at random), the employee, the cash method, the
// laundry services (products whose stock is not kept) it sells and the customers it is taken for.
struct orderShop {
    std::vector<oid_t> branches;
    oid_t employee = 0;
    oid_t cash = 0;
    std::vector<oid_t> services;
    std::vector<oid_t> customers;
};

// Appends the request: the header, three lines of the shop's services and the customer's remark, paid in
// cash when the laundry is taken in.
void appendNewOrder(WWWconnection& con, const orderShop& shop, std::mt19937& random);
