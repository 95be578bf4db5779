// The chain the report benchmark measures on, made from a fixed seed: branches, products, customers,
// orders over 24 months ending today, and goods-in documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct benchLine {
    int32_t product;  // index into the products
    float quantity;
    float price;
    double cost;  // unit cost
};

struct benchSale {
    int32_t branch;    // index into the branches
    int32_t customer;  // index into the customers, -1 for a walk-in order
    int32_t taken;     // stamp
    int32_t paid;      // stamp; 0 while owed
    bool cancel;
    float ar;
    float receive1, receive2;
    bool cashFirst, cashSecond;  // the two payment methods
    std::vector<benchLine> lines;
};

struct benchGoodsLine {
    int32_t product;
    int16_t quantity;
    float price;
};

struct benchGoodsIn {
    int32_t branch;
    int32_t date;
    bool cancel;
    std::vector<benchGoodsLine> lines;
};

struct benchProduct {
    std::string name;
    int32_t category;  // 0 washed by weight, 1 dry cleaning, 2 goods, 3 leather
    double averageCost;
};

struct benchCustomer {
    std::string id;
    std::string name;
    float couponLeft, balance, markLeft;
};

struct reportBenchData {
    int32_t branches;
    std::vector<benchProduct> products;
    std::vector<benchCustomer> customers;
    std::vector<benchSale> sales;
    std::vector<benchGoodsIn> goodsIn;
};

// Category names, by the products' category number.
extern const char* const benchCategoryNames[4];

reportBenchData makeReportBenchData(size_t orders);
