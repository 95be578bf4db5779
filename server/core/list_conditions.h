// What the server makes of the condition that a list request carries, a text in the engine's query
// language: the cost fields it may not name, and the one term it becomes where the server joins it to its
// own filter.
#pragma once

#include "engine/query/query.h"

class WWWconnection;
class dbTableDescriptor;

// Refuses (RefusedRequest with "沒有權限.") a condition over the table that names a cost field of a record
// it reaches through references and arrays (a product's `purchaseCost`, `averageCost` and `lowestCost`,
// the `cost` of an order line or a stock adjustment, the `price` of a goods-in or purchase line), from an
// employee without the cost right: the records it selects would tell the costs.
void checkCostCondition(const WWWconnection& con, const char* condition, const dbTableDescriptor& table);

// Refuses (RefusedRequest with "查詢條件錯誤.") a condition whose parentheses do not pair up outside its
// string constants and comments: such a text would reach out of the term the server makes of it.
void requirePairedParentheses(const char* condition);

// Appends the condition, which starts with an and-clause or is empty, after the server's own filter as one
// parenthesised term ("and (...)"), so that nothing in it reaches past the filter. A condition whose
// parentheses do not pair up is refused (requirePairedParentheses); one that does not start with "and"
// stays a syntax error, in parentheses of its own.
void appendRequestedCondition(dbQuery& query, const char* condition);
