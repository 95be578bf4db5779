// The stock movements against the SudoraServer program: branch A (transfers "T" from 5, returns "R" from 3,
// its returns taken at B) and branch B; the stock product X (5 at A; none at B, whose minimum is 10;
// average cost 6) and the washing service W; O'Neil's order at A of three X at 20 and one W at 30, a
// cancelled order, an order of B, a stock adjustment of -3; the clerk E of A, who may enter and cancel
// transfers and open the settings menu. The main window logged in with the product, order and stock
// windows installed, modal runs scripted by the kind of form, the figures read back as the server keeps
// them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/shell/setting_form.h"
#include "platform/ui/toolkit.h"
#include "tables/office.h"
#include "tests/client/counter_fixture.h"
#include "tests/client/grid_steps.h"

using Texts = std::vector<std::string>;

struct MovementChain {
    int32_t branchA = 0, branchB = 0;
    int32_t x = 0, w = 0;        // the products
    int32_t order = 0;           // number 88 at A, O'Neil's: X 3 at 20 (a fee of 60, cost 6), W 1 at 30
    int32_t cancelledOrder = 0;  // number 89 at A, cancelled; number 90 is an order of B
    int32_t clerk = 0;           // E
    // With a stored return of two X of the order, refunded 50 (number 3 of A), kept at B.
    bool storedReturn = false;

    void build();
};

// A product's stock as the server keeps it.
struct MovementStock {
    int atA = 0;
    int atB = 0;
    int total = 0;
    double averageCost = 0;
    bool operator==(const MovementStock&) const = default;
};

class StockMovementTest : public CounterTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the chain, starts the server and logs the employee in.
    void open(const std::string& id, const std::string& password);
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
    // Scripts the next modal run of one kind of form, before the scripts above; runs queued so go in turn.
    template <class Form>
    void queueRun(std::function<void(Form&)> body)
    {
        queued.push_back({[](TForm& form) { return dynamic_cast<Form*>(&form) != nullptr; },
                          [body](TForm& form) { body(dynamic_cast<Form&>(form)); }});
    }
    // Opens the settings menu and clicks one of its buttons.
    void fromSettingsMenu(const std::function<void(TSettingForm&)>& click);

    MovementStock stockOf(int32_t product);
    // The branch as the server keeps it: its counters and cash.
    Branch branchRecord(int32_t branch);
    // The lines of a stored transfer: "product number:quantity".
    Texts transferLines(int32_t shiftOid);

    MovementChain chain;
    std::vector<std::function<bool(TForm&)>> scripts;
    struct QueuedRun {
        std::function<bool(TForm&)> takes;
        std::function<void(TForm&)> run;
    };
    std::deque<QueuedRun> queued;
};

namespace movements {

using gridsteps::column;
using gridsteps::enter;
using gridsteps::enterCell;
using gridsteps::rowWith;
using gridsteps::selectRow;

}  // namespace movements
