// A counter logged in as ADMIN to the server program with the customer windows and the statements
// installed, for the customer list, the customer dialog and the address lists: two customer categories,
// customers seeded as a test needs them, and a second logged-in client for the changes another counter
// makes in between.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "client/customers/address_list_form.h"
#include "client/customers/customer_form.h"
#include "client/customers/customer_list_form.h"
#include "client/customers/customer_windows.h"
#include "client/reports/report_windows.h"
#include "client/shell/server_connection.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tests/client/code_tables_fixture.h"
#include "tests/client/order_desk_fixture.h"

// A customer as the server stores one; the texts are copied at the insert.
inline int32_t putCustomer(const std::string& id, const std::string& name, int32_t category,
                           const std::string& cardNo = "")
{
    Customer customer;
    customer.id = id.c_str();
    customer.name = name.c_str();
    customer.telephone = id.c_str();
    customer.cardNo = cardNo.c_str();
    customer.category = dbReference<CustomerCategory>(oid_t(category));
    return put(customer);
}

class CustomersTest : public CodeTablesTest {
  protected:
    void SetUp() override
    {
        CodeTablesTest::SetUp();
        setenv("TZ", "Asia/Hong_Kong", 1);
        tzset();
        installCustomerWindows();
        installReportWindows();
    }

    // The server with the categories "VIP" and "普通" and what the test seeds; logged in as ADMIN.
    TMainForm& openChain(const std::function<void()>& seed = {})
    {
        return open([&] {
            vip = putCode<CustomerCategory>("1", "VIP");
            plain = putCode<CustomerCategory>("2", "普通");
            if (seed)
                seed();
        });
    }

    // A customer list in managing mode with every action, its categories and first page read.
    std::unique_ptr<TCustomerListForm> managingList()
    {
        auto list = std::make_unique<TCustomerListForm>(mainForm.get());
        list->connection = &connection();
        list->FormShow();
        return list;
    }

    // Column 2 (the id) of the grid's rows from row 1.
    static Texts shownIds(const TStringGrid& grid)
    {
        Texts ids;
        for (int row = 1; row < grid.rowCount(); ++row)
            ids.push_back(grid.cell(2, row));
        return ids;
    }

    // A workbook of the rows (row 1 first) in the test's folder.
    std::string workbook(const std::string& name, std::initializer_list<Texts> rows)
    {
        std::string path = top.file(name);
        TKorExcel excel("");
        int row = 1;
        for (const Texts& cells : rows) {
            for (size_t col = 0; col < cells.size(); ++col)
                if (!cells[col].empty())
                    excel.setCell(int(col) + 1, row, cells[col]);
            ++row;
        }
        excel.save(path);
        return path;
    }

    // The next file dialog chooses the path.
    static void chooseFile(const std::string& path)
    {
        queueDialogScript([path](TCommonDialog& dialog) {
            dynamic_cast<TOpenDialog&>(dialog).fileName = path;
            return true;
        });
    }

    int32_t vip = 0;
    int32_t plain = 0;
};
