// The chain the report benchmark measures on, made from a fixed seed: branches with one employee each,
// suppliers, products, customers, and the documents of a chain that takes orders at a steady rate (about
// 1,370 a day, a million in two years) up to today: orders, lowered prices, goods-in, transfers, expenses
// and cash entries. A chain of more orders has a longer history, not busier days. The loader stores it
// in the server's database in one transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/file.h"

struct benchLine {
    int32_t product;  // index into the products
    float quantity;
    float price;
    double cost;  // unit cost
};

struct benchSale {
    int32_t branch;    // index into the branches; the branch's employee took it
    int32_t customer;  // index into the customers, -1 for a walk-in order
    int32_t taken;     // stamp
    int32_t paid;      // stamp; 0 while owed
    bool cancel;
    float ar;
    float receive1, receive2;
    bool cashFirst, cashSecond;  // the two payment methods
    std::vector<benchLine> lines;
};

// A line of an order whose price a change lowered: the order, its line, and the new price.
struct benchLowered {
    int32_t sale;  // index into the sales
    int32_t line;
    float price;
};

struct benchGoodsLine {
    int32_t product;
    int16_t quantity;
    float price;
};

struct benchGoodsIn {
    int32_t branch;
    int32_t supplier;  // index into the suppliers
    int32_t date;
    bool cancel;
    std::vector<benchGoodsLine> lines;
};

struct benchTransferLine {
    int32_t product;
    int16_t quantity;
};

struct benchTransfer {
    int32_t from, to;  // branch indexes
    int32_t date;
    std::vector<benchTransferLine> lines;
};

// An expense (cash or not) or a cash entry of a branch.
struct benchEntry {
    int32_t branch;
    int32_t date;
    float amount;
    bool cash;
};

struct benchProduct {
    std::string name;
    int32_t category;  // 0 washed by weight, 1 dry cleaning, 2 goods, 3 leather
    int32_t supplier;  // index into the suppliers
    double averageCost;
};

struct benchCustomer {
    std::string id;
    std::string name;
    float couponLeft, balance, markLeft;
};

struct reportBenchData {
    int32_t branches;
    int32_t suppliers;
    int32_t firstDay;  // stamp of the first order
    std::vector<benchProduct> products;
    std::vector<benchCustomer> customers;
    std::vector<benchSale> sales;
    std::vector<benchLowered> lowered;
    std::vector<benchGoodsIn> goodsIn;
    std::vector<benchTransfer> transfers;
    std::vector<benchEntry> expenses;
    std::vector<benchEntry> cashEntries;
};

// Category names, by the products' category number.
extern const char* const benchCategoryNames[4];

reportBenchData makeReportBenchData(size_t orders);
