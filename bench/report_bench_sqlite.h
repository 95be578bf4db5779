// The report benchmark's chain in SQLite, as a user would set it up for the reports: tables of the
// products, customers, orders and their lines, goods-in, transfers and expenses, with indexes on the
// orders by branch and date, by branch and payment date and by date, and on the lines by order and by
// product.
#pragma once

#include <sqlite3.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bench/report_bench_data.h"

class sqliteChain {
  public:
    explicit sqliteChain(const std::string& file);
    ~sqliteChain();
    sqliteChain(const sqliteChain&) = delete;
    sqliteChain& operator=(const sqliteChain&) = delete;

    void load(const reportBenchData& data);

    // Every value of every row of the query, row after row; texts as numbers (0 when not one). The
    // statement is prepared once, as a program would keep it.
    std::vector<double> rows(const char* sql, std::initializer_list<double> parameters);

  private:
    void exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    void bind(sqlite3_stmt* statement, std::initializer_list<double> values, const std::string& text = "");
    void step(sqlite3_stmt* statement);

    void loadMasters(const reportBenchData& data);
    void loadSales(const reportBenchData& data);
    void loadStockDocuments(const reportBenchData& data);

    sqlite3* db = nullptr;
    std::map<const char*, sqlite3_stmt*> prepared;
};
