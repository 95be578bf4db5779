// The lists of the master tables: customers, suppliers, products with a branch's prices, employees,
// discount schemes, branches, point and stored-value tables, buildings and the types of a category.
#include "server/commands/list_cells.h"
#include "server/commands/list_frame.h"
#include "server/commands/list_rows.h"
#include "server/core/branch_limits.h"
#include "server/core/request_reading.h"
#include "tables/customers.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

// The condition text, then the given text (an ordering, or nothing).
void conditionThen(dbQuery& query, const char* condition, const char* then) {
    query.append(dbQueryElement::textElement, condition).append(dbQueryElement::textElement, then);
}

// The int32 count of the records the condition selects, then a row of each.
template <class T, class WriteRow>
void appendCountedList(WWWconnection& con, const char* condition, WriteRow writeRow) {
    quelmCursor<T> cursor;
    con.appendInt4(cursor.selectByCondition(condition));
    for (T* record = cursor.get(); record != nullptr; record = cursor.next()) {
        writeRow(*record);
    }
}

// The branch line whose prices a product row shows: for a branch value of 0 the first line; above 0 the
// branch's line, else the first; below 0 only the line of the branch the value negated names. Null when
// there is none.
BranchInfo* shownBranchLine(quelmCursor<BranchInfo>& lines, Product& product, int32_t branchValue) {
    if (branchValue != 0) {
        const int32_t branch = int32_t(0u - uint32_t(branchValue));
        BranchInfo* line = branchInfoOf(lines, product, branchValue > 0 ? branchValue : branch);
        if (line != nullptr || branchValue < 0) {
            return line;
        }
    }
    for (uint32_t i = 0; i < product.branchInfos.length(); i++) {
        if (BranchInfo* line = lines.at(*product.branchInfos.at(i))) {
            return line;
        }
    }
    return nullptr;
}

}  // namespace

void listCustomers(WWWconnection& con) {
    const char* condition = readRequiredCondition<Customer>(con);
    const int32_t offset = readRequiredInt4(con);
    dbQuery query;
    conditionThen(query, condition, "order by name");
    quelmCursor<CustomerCategory> categories;
    appendPagedList<Customer>(con, query, offset, [&](WWWconnection& out, const Customer& customer) {
        const std::string address =
            std::string(customer.address1) + customer.address2 + customer.address3 + customer.address4;
        ListRow(out)
            .oid(customer.oid)
            .text(nameOf(categories, customer.category))
            .text(customer.id)
            .text(customer.name)
            .text(customer.person)
            .text(address);
    });
}

void listSuppliers(WWWconnection& con) {
    const char* condition = readRequiredCondition<Supplier>(con);
    const int32_t offset = readRequiredInt4(con);
    dbQuery query;
    conditionThen(query, condition, "order by name");
    appendPagedList<Supplier>(con, query, offset, [](WWWconnection& out, const Supplier& supplier) {
        ListRow(out).oid(supplier.oid).text(supplier.id).text(supplier.name).text(supplier.person).text(supplier.email);
    });
}

// The counter program sends its own ordering in the condition.
void listProducts(WWWconnection& con) {
    const int32_t branchValue = readRequiredInt4(con);
    const char* condition = readRequiredCondition<Product>(con);
    const int32_t offset = readRequiredInt4(con);
    dbQuery query(condition);
    quelmCursor<BranchInfo> lines;
    appendPagedList<Product>(con, query, offset, [&](WWWconnection& out, Product& product) {
        BranchInfo* line = shownBranchLine(lines, product, branchValue);
        ListRow(out)
            .oid(product.oid)
            .text(product.id)
            .text(product.barcode)
            .text(product.name)
            .number(line != nullptr ? line->price : 0)
            .number(line != nullptr ? line->vip : 0);
    });
}

// The counter program sends "branch=" with a branch's oid, or nothing for all employees.
void listEmployees(WWWconnection& con) {
    const char* condition = readRequiredCondition<Employee>(con);
    quelmCursor<Branch> branches;
    appendCountedList<Employee>(con, condition, [&](const Employee& employee) {
        con.appendInt4(employee.oid);
        ListRow(con).text(employee.id).text(nameOr(branches, employee.branch, "所有")).text(employee.name);
    });
    con.appendString("");
}

void listDiscounts(WWWconnection& con) {
    const char* condition = readRequiredCondition<Discount>(con);
    quelmCursor<ProductCategory> categories;
    appendCountedList<Discount>(con, condition, [&](const Discount& discount) {
        ListRow(con)
            .oid(discount.oid)
            .text(discount.name)
            .text(nameOf(categories, discount.category))
            .shortAmount(discount.amount)
            .shortAmount(discount.quantity)
            .oid(discount.category);
    });
    con.appendString("");
}

// In the table's stored order; nothing after the last branch.
// A branch's cash balance goes only to an employee who works for it, as its cash report does; the others
// read 0.
void listBranches(WWWconnection& con) {
    const int32_t own = listedBranchOf(con);
    appendCountedList<Branch>(con, "", [&](const Branch& branch) {
        con.appendInt4(branch.oid);
        ListRow(con).text(branch.id).text(branch.name).fixedAmount(own == 0 || own == branch.oid ? branch.cash : 0);
    });
}

void listMarkUses(WWWconnection& con) {
    appendCountedList<MarkUse>(con, "order by mark", [&](const MarkUse& rule) {
        con.appendInt4(rule.oid);
        ListRow(con).number(rule.mark).number(rule.discount);
    });
    con.appendString("");
}

// Nothing after the last offer.
void listCouponBuys(WWWconnection& con) {
    appendCountedList<CouponBuy>(con, "order by price", [&](const CouponBuy& offer) {
        con.appendInt4(offer.oid);
        ListRow(con).number(offer.price).number(offer.value);
    });
}

// The buildings of a court, or of all courts for 0.
void listAddressBuildings(WWWconnection& con) {
    int32_t court = readRequiredInt4(con);
    dbQuery query;
    if (court != 0) {
        query.assign("court=").addInt4(&court);
    }
    query.append(dbQueryElement::textElement, "order by id");
    appendCodeRows<AddressBuilding>(con, query);
    con.appendString("");
}

// The category's types in its order, each as its name and oid; int32 0 and an empty text when there is
// no such category.
void listProductTypes(WWWconnection& con) {
    const int32_t key = readRequiredInt4(con);
    quelmCursor<ProductCategory> categories;
    ProductCategory* category = categories.at(dbReference<ProductCategory>(oid_t(uint32_t(key))));
    if (category == nullptr) {
        con.appendInt4(0);
        con.appendString("");
        return;
    }
    quelmCursor<ProductType> types;
    con.appendInt4(int32_t(category->types.length()));
    for (uint32_t i = 0; i < category->types.length(); i++) {
        const dbReference<ProductType>& type = *category->types.at(i);
        ProductType record;
        ProductType* stored = types.at(type);
        record.name = stored != nullptr ? stored->name : "";
        record.oid = int32_t(type.getOid());
        record.pack(con);
    }
}
