// The paged lists of the counter program as the server benchmark fills and asks them: customers,
// suppliers and products (every record, in the counter program's order), and the documents of a period
// (the orders of today, the other documents of the last 30 days), each with the edit that changes its
// rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/file.h"
#include "engine/net/connection.h"

// What the documents and new orders name: branches, the administrator, the cash method, laundry services
// (products whose stock is not kept) and customers; the suppliers and products of the lists, and orders
// to get.
struct benchShop {
    std::vector<oid_t> branches;
    oid_t employee = 0;
    oid_t cash = 0;
    std::vector<oid_t> services;
    std::vector<oid_t> customers;
    std::vector<oid_t> suppliers;
    std::vector<oid_t> products;
    std::vector<oid_t> orders;
};

struct benchList {
    std::string name;
    // Stores the rows from..to - 1 of the list (the period's documents are the first ones).
    std::function<void(size_t from, size_t to)> store;
    // A request of a page at random: the name, the fields and the offset.
    std::function<void(WWWconnection&, std::mt19937&)> appendPage;
    // One edit of the list's rows in a transaction of its own, committed: a record renamed, or a
    // document of the period replaced by a new one.
    std::function<void(std::mt19937&)> edit;
    // The number of records the page request selects with `rows` rows stored, before any edit.
    std::function<int32_t(size_t rows)> selected;
};

// The documents of each list's period; the rest lie before it.
constexpr size_t rowsInPeriod = 1000;

// Stores 20 branches and 50 services, and finds the administrator and the cash method.
benchShop storeListShop();
// Finds the administrator and the cash method that every new database has.
void findAdministratorAndCash(benchShop& shop);
// Every paged list, the customers first (the documents name them); the lists keep the shop.
std::vector<benchList> pagedLists(benchShop& shop);

// Runs the change in a transaction of its own on the calling thread and commits it.
void inOwnTransaction(const std::function<void()>& change);
// The stem and a number at random.
std::string newName(const char* stem, std::mt19937& random);
// What a counter program's edit needs of the stored records, in the open transaction: customers and
// products with a category, and products allowed to share codes and barcodes (the stored ones were drawn
// at random).
void readyForEdits();
// The port of the server that the renames below go to.
extern int editPort;
// Gives the customer, supplier or branch a new name, or the product a new code and name, as another counter
// program does it: over the wire, from a session of its own (one per thread), with a get and an update.
void renameCustomer(oid_t oid, std::mt19937& random);
void renameBranch(oid_t oid, std::mt19937& random);
void renameSupplier(oid_t oid, std::mt19937& random);
void renameProduct(oid_t oid, std::mt19937& random);
