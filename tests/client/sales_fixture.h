// The sales chart and the sales import against the SudoraServer program holding a small chain of their own,
// written straight into its database: two branches "北店" (code 101) and "南店" (102), three customer
// categories "普通", "VIP" and "公司" (in that code order) with a customer in each of the first two, the
// product categories "乾洗" and "貨品", and two products on sale: 西裝 (barcode P1, 80 a piece, 5 in stock
// at each branch) and 洗衣液 (barcode P2, 30 a piece, 10 at 101, none at 102). The clerk C01 of 北店 has the
// branch report (function right 11) and no cost right; ADMIN has every right.
//
// With the orders, the chain has sold (taken by C01 unless said; the lines at their whole charge):
//   last year, 15 June     北店, walk-in, 2 西裝 160
//   this month, day 1      北店, 陳大文 (普通), ADMIN: 1 西裝 80 and 3 洗衣液 90
//   this month, day 1      南店, walk-in: 1 洗衣液 30
//   this month, day 1      南店, walk-in: 5 西裝 400, cancelled
//   today                  南店, 李小明 (VIP): 2 洗衣液 60
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/client/counter_fixture.h"

struct SalesChain {
    oid_t north, south;
    oid_t ordinary, vip, company;  // customer categories
    oid_t dryCleaning, goods;      // product categories
    oid_t suit, detergent;         // products P1 and P2
    oid_t clerk;

    // Writes the chain; the caller holds the database's exclusive lock and commits.
    static SalesChain build();
    // Adds the orders.
    void addOrders() const;
};

class SalesFormTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain (and what more wants, in the same transaction), starts the server and logs in with
    // the report windows and the order list installed.
    void open(const char* id, const char* password, const std::function<void()>& more = {});
    // Scripts the modal runs of one kind of form; the first script that takes a form runs it.
    template <class Form>
    void script(std::function<void(Form&)> body)
    {
        scripts.push_back([body](TForm& form) {
            auto* shown = dynamic_cast<Form*>(&form);
            if (shown != nullptr)
                body(*shown);
            return shown != nullptr;
        });
    }

    SalesChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
};
