// The office windows against the SudoraServer program: a chain of two branches with employees, expense
// categories, collection places, a customer and suppliers in its database; the main window logged in with
// the office lists installed; modal runs of each kind of form scripted; further sessions of other employees
// on the server for what other counters do meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/socket.h"
#include "tables/office.h"
#include "tests/client/counter_fixture.h"

// Every right of a mask.
inline constexpr int32_t allRights = 131071;

// The chain, written into the server's database.
struct OfficeChain {
    int32_t branchA = 0, branchB = 0;
    // CLERK works at branch A with every right; E1 to E3 work for all branches, E3 without any right but to
    // log in.
    int32_t clerk = 0, e1 = 0, e2 = 0, e3 = 0;
    int32_t sundries = 0, pettyCash = 0;  // expense categories; petty cash is paid from the till
    int32_t rent = 0;                     // the advanced-expense category
    int32_t marys = 0, shop = 0;          // collection places "Mary's" and "門市"
    int32_t chan = 0;                     // the customer
    int32_t supplier1001 = 0, supplier2100 = 0, supplierOBrien = 0;

    // A branch with 1,000 in cash at branch A, none at B; every list shows 25 rows a page and five counters
    // may be logged in.
    void build();
};

// One more counter logged in to the server program, speaking the protocol with the counter program's own
// connection object.
class OtherCounter {
  public:
    OtherCounter(int port, const char* id, const char* password);
    WWWconnection connection;
    int32_t employee = 0;
    // Sends the request built on the connection and answers the int32 status of the reply.
    int32_t status(int32_t command);
    void sendMessage(int32_t to, const char* text);
    void deleteRecord(const char* table, int32_t oid);

  private:
    std::unique_ptr<socket_t> socket;
};

class OfficeTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain (and what more wants), starts the server and logs the employee in.
    void open(const std::string& id, const std::string& password, const std::function<void(OfficeChain&)>& more = {});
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
    // Adds an entry through the server, as another counter would: the server keeps the branch's cash.
    void addCash(int32_t branch, float amount, const char* description, dbDateTime when);
    // The branch's cash as the server keeps it.
    double branchCash(int32_t branch);

    OfficeChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
};

// Types into the field and presses Enter as the keyboard would.
void enterText(TEdit& field, const std::string& text);
// Today at the time.
dbDateTime todayAt(int hour, int minute);
