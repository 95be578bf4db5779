// The rows of the crash tests: a table with a hashed and a tree-indexed field in a small database that
// grows, the changes of each transaction replayed from a seed, and the checks of a reopened file
// against them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/database.h"

// The database of the crash tests; small, so that the file grows.
dbDatabase& crashDatabase();

struct CrashRow {
    const char* code;  // hashed
    int32_t day;       // tree-indexed
    int32_t qty;
    double amount;
    int16_t flags;
    const char* note;
    dbArray<int32_t> codes;
    static dbTableDescriptor dbDescriptor;
};

namespace crashrows {

struct RowModel {
    int32_t day = 0;
    int32_t qty = 0;
    double amount = 0;
    int16_t flags = 0;
    std::string note;
    std::vector<int32_t> codes;

    bool operator==(const RowModel&) const = default;
};

typedef std::map<std::string, RowModel> Model;

// Receives the changes of a transaction as it is generated.
class ChangeSink {
  public:
    virtual void insertRow(const std::string& key, const RowModel& row) = 0;
    virtual void updateRow(const std::string& oldKey, const std::string& newKey, const RowModel& row) = 0;
    virtual void removeRow(const std::string& key) = 0;

  protected:
    ~ChangeSink() = default;
};

// Applies transaction n to the model and, when a sink is given, hands it the same changes.
void runTransaction(Model& model, uint64_t seed, uint32_t n, ChangeSink* sink);

// Rows of the open database by key, with their oids; throws on a broken table chain or a key stored twice.
Model readRows(std::map<std::string, oid_t>& oids);

// Makes the changes in the open database, within the caller's transaction.
class RowWriter : public ChangeSink {
  public:
    void insertRow(const std::string& key, const RowModel& row) override;
    void updateRow(const std::string& oldKey, const std::string& newKey, const RowModel& row) override;
    void removeRow(const std::string& key) override;

    std::map<std::string, oid_t> oids;  // of the rows stored, by key
};

// The first record the indexes do not find by its key, or "".
std::string checkIndexSearches(const std::map<std::string, oid_t>& oids, const Model& rows);

// How the rows found differ from those expected, in a line.
std::string describeDifference(const Model& expected, const Model& actual);

}  // namespace crashrows
