// The start-up upgrades of the server's data: a database made by an earlier build gets the records and
// values that this build relies on, and a new one its default layouts, options, order category and
// factory. The version of the data says which steps have run; a new database is at version 1.
#pragma once

#include <cstdint>

// The version after every step.
constexpr int16_t latestDataVersion = 126;

// The stored version of the data; 1 when none is stored. In the caller's transaction.
int16_t storedDataVersion();

// Runs, in ascending order, every step numbered above the stored version, storing each step's number
// before its work. Runs in the caller's exclusive transaction, which the caller commits; an engine error
// leaves the transaction for the caller to roll back.
void runDataUpgrades();

// Fills the tables the server keeps of its own beside the documents (the orders not complete, the orders
// under their branch and date, by number and by tag, the lines of the open purchase orders, what the returns
// took, what the documents refer to, the records numbered apart from their oid, ...) that are not filled: all
// of a new database, those of a database of an earlier build or of one that kept them in another way, and
// those that clearing the business data emptied. A table whose documents are none is filled empty, with the
// record that says it is filled, at no cost; from then on every command keeps it, so that no request holds
// the lock to fill one. In the caller's exclusive transaction.
void fillKeptTables();

// Empties every one of those tables, with the record that says it is filled: none follows the documents
// until it is filled again, as in a database of a build before them. In the caller's exclusive transaction.
void emptyEveryKeptTable();
