/*
 * Checks the condition text of a list request and joins it to a server query. checkCostCondition()
 * compares the text with the cost fields of the tables reachable from the listed one;
 * appendRequestedCondition() has the parentheses checked, then wraps the text as one term.
 * Appending does not run the cost check, which is a call of its own.
 */
#include "server/core/list_conditions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "engine/core/class.h"
#include "server/core/employee_rights.h"

namespace {

struct CostField {
    const char* table;
    const char* field;
};
const CostField costFields[] = {
    {"Product", "purchaseCost"}, {"Product", "averageCost"}, {"Product", "lowestCost"}, {"SItem", "cost"},
    {"Stock", "cost"},           {"PItem", "price"},         {"PurchaseItem", "price"},
};

// The table and every table that its references lead to, those in arrays and structures too.
std::vector<const dbTableDescriptor*> reachableTables(const dbTableDescriptor& table) {
    std::vector<const dbTableDescriptor*> found{&table};
    // The list grows while it is walked, so the loop goes by index: push_back may move the
    // elements. Leaving out tables already found ends the walk where references form a circle.
    for (size_t i = 0; i < found.size(); i++) {
        for (const dbFieldDescriptor* field = found[i]->fieldListHead; field != nullptr; field = field->nextInTable) {
            const dbTableDescriptor* referenced = field->referencedTable;
            if (field->storedType == dbTypeReference && referenced != nullptr &&
                std::find(found.begin(), found.end(), referenced) == found.end()) {
                found.push_back(referenced);
            }
        }
    }
    return found;
}

bool isNamePart(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// True when every parenthesis outside the string constants and comments closes one opened before it, and
// all are closed at the end, as the query scanner reads the text.
bool parenthesesPair(const char* text) {
    int depth = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '\'') {
            // Ends at a quote that no second quote follows: in 'a''b' the middle pair is stepped
            // over and the last quote closes the constant.
            for (p++; *p != '\'' || p[1] == '\''; p++) {
                if (*p == '\0') {
                    return false;
                }
                p += *p == '\'' ? 1 : 0;  // two quotes stand for one
            }
        } else if (*p == '-' && p[1] == '-') {
            // Looks one character ahead, so that p halts before the line end or the terminator and
            // the outer p++ cannot run past it.
            while (p[1] != '\0' && p[1] != '\n') {
                p++;
            }
        } else if (*p == '(') {
            depth++;
        } else if (*p == ')' && --depth < 0) {
            // Refused at once, since a text such as )( would otherwise come out at depth 0.
            return false;
        }
    }
    return depth == 0;
}

}  // namespace

void checkCostCondition(const WWWconnection& con, const char* condition, const dbTableDescriptor& table) {
    for (const dbTableDescriptor* reached : reachableTables(table)) {
        for (const CostField& cost : costFields) {
            if (strcmp(reached->name, cost.table) == 0 && conditionNames(condition, cost.field)) {
                // One right covers all the cost fields, so the first one named settles the answer.
                if (!seesCosts(con)) {
                    throw RefusedRequest(noRightText);
                }
                return;
            }
        }
    }
}

void requirePairedParentheses(const char* condition) {
    if (!parenthesesPair(condition)) {
        throw RefusedRequest(refusedConditionText);
    }
}

void appendRequestedCondition(dbQuery& query, const char* condition) {
    while (isspace(static_cast<unsigned char>(*condition))) {
        condition++;
    }
    if (*condition == '\0') {
        return;
    }
    requirePairedParentheses(condition);
    // A name that only begins with these letters, such as android, is not an and-clause.
    const bool andClause = strncmp(condition, "and", 3) == 0 && !isNamePart(condition[3]);
    query.append(dbQueryElement::textElement, andClause ? " and (" : " (")
        .append(dbQueryElement::textElement, andClause ? condition + 3 : condition)
        .append(dbQueryElement::textElement, ")");
}
