// What the shops sell: products and services with their per-branch stock and price lines and their
// quantity price breaks, product categories with their points rules and type names, and the record
// with which the server answers the product look-ups by barcode.
//
// No codec sends a record's arrays: lines travel as records of their own, each run after an int32
// count, in the commands that carry them. Texts unpacked from a message point into the connection's
// receive buffer and are valid until the next message on it. An unpack that finds less than a record
// in the message returns false and leaves the record as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/codec.h"
#include "tables/declare.h"

struct Branch;
struct Employee;
struct Supplier;
struct ProductCategory;
struct ProductType;
struct BranchInfo;
struct ProductPrice;

// The largest photo of a product, in bytes, that a product request may carry, and the text of the
// refusal of a larger one. The dialog's photo is meant for 200 x 200 pixels, a few kilobytes as a JPEG.
constexpr int32_t maxProductPhotoSize = 2 * 1024 * 1024;
inline constexpr char photoTooLargeText[] = "圖片太大, 不能超過 2MB.";

// A product or service. Order lines, goods-in and transfer lines and stock adjustments refer to it.
struct Product {
    const char* barcode = "";  // the look-ups find products by it
    dbReference<ProductCategory> category;
    const char* id = "";
    const char* name = "";
    const char* description1 = "";
    const char* description2 = "";  // several lines
    float purchaseCost;        // goods-in cost
    float commission;          // sales commission
    double averageCost;        // average cost of the stock
    int16_t quantity;          // stock over all branches
    dbReference<Employee> employee;  // who changed the product last
    dbDateTime lastUpdate;
    dbArray<dbReference<BranchInfo> > branchInfos;  // one line per branch
    bool printBarcode;  // print labels when the product comes in
    bool noStock;       // its stock is not kept
    int8_t version;
    int32_t oid;
    bool canSale;      // the sale look-up finds only such products
    int16_t purchase;  // quantity to order
    dbReference<Employee> poEmployee;
    dbDateTime poDate;  // purchase date
    dbReference<Supplier> supplier;
    dbReference<Supplier> lowestSupplier;  // the supplier with the lowest cost
    float lowestCost;
    int16_t miniOrder;  // minimum order quantity
    dbArray<dbReference<ProductPrice> > prices;  // price breaks by quantity
    dbReference<ProductType> type;  // its type within the category
    int8_t printCount;  // tags printed per unit
    int8_t piece;       // pieces an item consists of
    bool needScale;     // sold by weight

    // Sellable, one tag per unit, empty texts; costs, stock, flags, oid and version are the filler's.
    Product();

    // Neither the oid nor the arrays travel.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    // The server's rules before the record is stored, changed or removed; false refuses.
    bool beforeInsert();
    bool beforeUpdate();
    bool beforeDelete();

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// Stock and prices of one product at one branch; exists only as a line of a product.
struct BranchInfo {
    dbReference<Branch> branch;
    int16_t quantity;   // stock at the branch
    int16_t bound;      // minimum stock level
    float price;        // sale price
    int16_t monthSale;  // sold this month
    float vip;          // VIP sale price

    // All fields, the minimum level before the stock.
    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A price break: the unit prices from a quantity on.
struct ProductPrice {
    float price;
    float quantity;
    float vip;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

struct ProductCoupon;

// A product category. Order lines of a category whose name contains "乾洗" make a dry-cleaning order.
struct ProductCategory {
    CODE_TABLE_FIELDS;
    dbArray<dbReference<ProductCoupon> > coupons;  // points rules, applied from the last to the first
    dbArray<dbReference<ProductType> > types;

    // The code before the name, the oid included; not the arrays.
    CODE_TABLE_FUNCTIONS;
};

// A points rule: each `price` spent in the category earns `coupon` points.
struct ProductCoupon {
    float price;
    float coupon;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// A type name of a category. Only the name is stored; `oid` is filled from the reference to the type
// before it is sent.
struct ProductType {
    const char* name = "";
    int32_t oid;  // not stored: the server fills it from the reference before it packs the record

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);

    static dbFieldDescriptor* describe();
    static dbTableDescriptor& dbDescriptor;
};

// The answer to a product look-up by barcode: the product with its stock and price at a branch. Not a
// table. Each look-up fills its own fields; the others keep these values.
struct ProductLookup {
    const char* id = "";
    const char* name = "";
    int16_t quantity = 0;  // stock
    float price = 0;       // the price that applies to the look-up
    int32_t oid = 0;       // the product's oid
    int16_t purchase = 0;
    int32_t category = 0;  // oid of the product's category
    int16_t miniOrder = 0;
    float branchPrice = 0;  // the branch's normal sale price
    int8_t piece = 0;
    bool needScale = false;

    void pack(WWWconnection& con) const;
    bool unpack(WWWconnection& con);
};

