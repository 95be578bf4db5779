// Reading a record command's request. A request shorter than its layout fails the command: the serving
// loop rolls back, records the request and closes the connection without a reply.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "engine/net/connection.h"
#include "server/core/branch_limits.h"
#include "server/core/employee_rights.h"
#include "server/core/list_conditions.h"
#include "server/core/login_commands.h"
#include "server/core/text_limits.h"
#include "tables/office.h"

struct SO;

class ShortRequest : public std::runtime_error {
  public:
    ShortRequest() : std::runtime_error("request shorter than its layout") {}
};

// Fails the command when a read went past the end of the request.
inline void requireWholeRequest(const WWWconnection& con) {
    if (con.readFailed()) {
        throw ShortRequest();
    }
}

inline int32_t readRequiredInt4(WWWconnection& con) {
    int32_t value = con.readInt4();
    requireWholeRequest(con);
    return value;
}

inline const char* readRequiredString(WWWconnection& con) {
    const char* text = con.readString();
    requireWholeRequest(con);
    return text;
}

// The next text of the request, which the field is to take: the command fails when the request ends
// before it, and is refused when the text is too long for the field.
inline const char* readFieldText(WWWconnection& con, const char* table, const char* field) {
    const char* text = readRequiredString(con);
    requireTextFits(table, field, text);
    return text;
}

// A condition in the query language over table T that the list goes on with: refused when it is too long
// or names what conditions may not name (checkCondition), when its parentheses do not pair up, or when it
// names costs that the employee may not see.
template <class T>
const char* readRequiredCondition(WWWconnection& con) {
    const char* condition = readRequiredString(con);
    checkCondition(condition);
    requirePairedParentheses(condition);
    checkCostCondition(con, condition, T::dbDescriptor);
    return condition;
}

// A record that names who saved it, a document or a cash entry among them, is saved by the employee
// logged in on the connection, whatever the request names.
template <class T>
void takeLoggedInEmployee(T& record, const WWWconnection& con) {
    if constexpr (requires { record.employee = dbReference<Employee>(); }) {
        record.employee = dbReference<Employee>(oid_t(loggedInEmployee(con)));
    }
}
// A message comes from the employee who sends it.
inline void takeLoggedInEmployee(EmpMsg& message, const WWWconnection& con) {
    message.from = dbReference<Employee>(oid_t(loggedInEmployee(con)));
}
// A new order may be credited to another employee (the order insert decides).
inline void takeLoggedInEmployee(SO&, const WWWconnection&) {}

// Unpacks a whole record of the request into the buffer, or fails the command; refuses it when a text is
// longer than its field takes (text_limits.h). A record of a branch that the employee does not work for
// refuses the request (requireKept).
template <class T>
void unpackRequired(T& record, WWWconnection& con) {
    if (!record.unpack(con)) {
        throw ShortRequest();
    }
    requireTextsFit(record);
    takeLoggedInEmployee(record, con);
    requireKept(con, record);
}

// Takes the exclusive database lock for the logged-in employee's request, whose work under it is timed
// from then on (work_pauses.h). When the employee's requests were paused while it waited for the lock, it
// gives the lock up and waits its turn first, unless its client has gone.
void lockForRequest(WWWconnection& con);

// Receives the request body and reads its table or request name, then takes the exclusive database lock
// (lockForRequest): a slow client holds up no other command while its request arrives. Null when the
// request did not arrive: the serving loop then drops the connection.
const char* receiveNamedRequest(WWWconnection& con);
