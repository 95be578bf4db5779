// What the commands of documents and records with lines share: reading line counts, refusals with a
// text, and the cancel of a document.
#pragma once

#include <cstdint>
#include <string>

#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "server/commands/record_steps.h"
#include "server/core/employee_rights.h"
#include "server/core/login_commands.h"
#include "server/core/request_reading.h"
#include "server/core/server_database.h"
#include "server/core/work_pauses.h"
#include "tables/products.h"

struct Employee;

// The most lines that a record's request carries (an order's, a stock document's, a discount scheme's):
// above the rows of a sheet of the sales import (65,535 under its title row), which become the lines of
// one order, and far above what the windows' grids take.
constexpr int32_t maxRecordLines = 100000;

// The most lines that the order form makes: it takes a line for each garment (a product of several
// pieces takes as many), one at a time. The grids of the other documents and of the discount schemes,
// whose lines are typed, scanned or picked, are held to as many, besides what they take in from a list.
// Longer orders come from the sales import, which sends a day's sheet of a branch as one order.
constexpr int32_t orderFormLines = 1000;

// The number of lines that follow in the request; a negative count fails the command like a short
// request. More than maxRecordLines refuse the request (-2, "資料太長.") before a line is read.
inline int32_t readLineCount(WWWconnection& con) {
    const int32_t count = readRequiredInt4(con);
    if (count < 0) {
        throw ShortRequest();
    }
    if (count > maxRecordLines) {
        throw RefusedRequest("資料太長.");
    }
    return count;
}

// The line count of a record's request (readLineCount) whose form makes at most formMakes() lines
// (orderFormLines or more; asked only of a longer request). More come only from an employee who may
// import sales (importsSales): from any other the request is refused (-2, "資料太長.") before a line is
// read. A request of more lines than orderFormLines works under the lock as long as an import does,
// whoever sends it: it counts toward the employee's pause as refused work does (work_pauses.h), whether it
// is stored or refused.
template <class FormMakes>
int32_t readFormLineCount(WWWconnection& con, FormMakes formMakes) {
    const int32_t count = readLineCount(con);
    if (count > orderFormLines) {
        if (count > formMakes() && !importsSales(con)) {
            throw RefusedRequest("資料太長.");
        }
        WorkPauses::countTowardPause();
    }
    return count;
}

// The line count of an order (readFormLineCount of the order form).
inline int32_t readFormLineCount(WWWconnection& con) {
    return readFormLineCount(con, [] { return orderFormLines; });
}

// The line count of a list whose window takes its lines one at a time, as the order form does: a product
// category's point steps and type names.
inline int32_t readTypedLineCount(WWWconnection& con) { return readFormLineCount(con); }

// The rows a sheet holds under its title row (a sheet of the .xls files that the windows read holds 65,536).
constexpr int32_t sheetRows = 65535;

// The line count of a product's prices by quantity (readFormLineCount): the product window takes them one
// at a time, or from a sheet of three columns, a price a row.
inline int32_t readPriceLineCount(WWWconnection& con) {
    return readFormLineCount(con, [] { return sheetRows; });
}

// The most lines that a form of products makes (a goods-in note's, a purchase order's, a transfer's, a
// discount scheme's): orderFormLines typed, scanned or picked one at a time, and a line for each product
// of the chain that it takes in at once: a transfer's "自動補貨", a purchase order's shortage imports, a
// goods-in note made from a purchase order, the products chosen together in the product list.
inline int32_t productFormLines() {
    dbCursor<Product> products;
    return orderFormLines + products.selectAll();
}

// The line count of a form of products (readFormLineCount with productFormLines).
inline int32_t readProductLineCount(WWWconnection& con) { return readFormLineCount(con, productFormLines); }

// Reads `count` records of T from the request; calls handle(record) for each, in request order. One
// buffer serves every record: fields a codec does not carry keep the previous record's values.
template <class T, class Handle>
void readLines(WWWconnection& con, int32_t count, T& buffer, Handle handle) {
    for (int32_t i = 0; i < count; i++) {
        unpackRequired(buffer, con);
        handle(buffer, i);
    }
}

// The refusal of a line whose product is no longer there: the text the counter shows for a product it
// cannot find.
inline constexpr char missingProductText[] = "找不到條碼.";

// The product that a line of the request names, fetched into the cursor. Another counter may have deleted
// it after the form took it, as the delete rule lets a product go that no stored document names: such a
// line, and one that names no product at all, refuses the whole request (-2 and missingProductText, rolled
// back), and the session goes on.
inline Product& lineProduct(quelmCursor<Product>& products, const dbReference<Product>& ref) {
    Product* product = products.at(ref);
    if (product == nullptr) {
        throw RefusedRequest(missingProductText);
    }
    return *product;
}

// Undoes everything the command did, then replies the status and the text.
inline void refuse(WWWconnection& con, int32_t status, const std::string& text) {
    serverDatabase().rollback();
    con.appendInt4(status);
    con.appendString(text.c_str());
}

// Marks the document whose `oid` is the key cancelled by the employee logged in on the connection (the
// employee oid that the request carries is read and not trusted), when its delete rule has undone what
// the document did: -1. Otherwise, also when there is none, the transaction is rolled back and the reply
// is -2. True when cancelled; the document and its lines stay.
template <class T>
bool cancelDocument(dbCursor<T>& cursor, int32_t key, WWWconnection& con) {
    if (selectByOid(cursor, key) == 0 || !cursor->beforeDelete()) {
        serverDatabase().rollback();
        con.appendInt4(-2);
        return false;
    }
    const ReferredBy<T> referred = referredBy(*cursor.get());
    cursor->cancel = true;
    readRequiredInt4(con);
    cursor->employee = dbReference<Employee>(oid_t(loggedInEmployee(con)));
    cursor.update();
    countReferrals(referred, referredBy(*cursor.get()));
    con.appendInt4(-1);
    return true;
}

// The delete command's handling of a document table.
template <class T>
void cancelRequestedDocument(WWWconnection& con, int32_t key) {
    dbCursor<T> cursor(dbCursorForUpdate);
    cancelDocument(cursor, key, con);
}
