// SCRATCH: not committed. Screenshots under a real X server.
#include <cstdlib>
#include <QScreen>
#include <QGuiApplication>
#include <QWidget>

#include "client/codes/branch_list_form.h"
#include "client/products/purchase_form.h"
#include "client/reports/product_report_form.h"
#include "tests/client/discount_records.h"
#include "tests/client/order_desk_fixture.h"
#include "tests/support/test_support.h"
#include "tests/client/forms/counter_forms.h"

namespace {

// Opens forms on a real display, saves a picture of the whole screen for each and prints window
// positions to stderr. SHOT_DIR names the folder for the pictures, and without it the test is
// skipped. The order form is always taken; SHOT_FORMS may name further forms to walk through.
class Shots : public OrderDesk {
  protected:
    void SetUp() override
    {
        if (!getenv("SHOT_DIR"))
            GTEST_SKIP();
        // This has to come before the base starts the application, since Qt reads the platform at
        // that point.
        unsetenv("QT_QPA_PLATFORM");
        OrderDesk::SetUp();
    }
    void seedMore() override
    {
        put(discountScheme("滿百優惠", chain.washing, false, 100, 0, {{chain.shirt, 5, 2}}));
        put(discountScheme("三件優惠", chain.washing, false, 0, 3, {{chain.shirt, 5, 1}}));
    }
    void shot(const std::string& name)
    {
        // Twenty rounds of 50 ms give the window about a second to be mapped and painted, with
        // events handled throughout.
        for (int i = 0; i < 20; ++i) {
            processEvents();
            usleep(50000);
        }
        std::string cmd = "import -window root " + std::string(getenv("SHOT_DIR")) + "/" + name + ".png";
        system(cmd.c_str());
    }
    void frame(TForm& f, const char* name)
    {
        QRect r = f.widget()->frameGeometry();
        QRect g = f.widget()->geometry();
        fprintf(stderr, "FRAME %s frame %d,%d %dx%d geometry %d,%d %dx%d\n", name, r.x(), r.y(), r.width(), r.height(),
                g.x(), g.y(), g.width(), g.height());
    }
};

TEST_F(Shots, Order)
{
    TSOForm& f = openOrderForm();
    for (int i = 0; i < 4; ++i)
        enter(f.barcode, "1001");
    shot("order");
    frame(f, "order");
    fprintf(stderr, "LABEL %d,%d GRID %d,%d\n", f.discountLabel.left(), f.discountLabel.top(), f.discount.left(),
            f.discount.top());
    const char* forms = getenv("SHOT_FORMS");
    if (!forms)
        return;
    for (const TCounterForm& found : counterForms()) {
        // Names match between spaces, so the list needs one at both ends too, as in " TCodeForm
        // TMainForm ". This keeps a name from matching inside a longer one.
        if (!found.make || std::string(forms).find(" " + std::string(found.name) + " ") == std::string::npos)
            continue;
        std::unique_ptr<TForm> other = found.make(mainForm.get());
        found.connect(*other, mainForm->connection);
        other->show();
        shot(found.name);
        frame(*other, found.name);
        other->close();
    }
}

}  // namespace
