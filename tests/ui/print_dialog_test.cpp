// The print dialog: the system's printers with the proposed one (else the current one) chosen, the choice
// taken on OK and not on Esc, and a dialog script answering in its place.
#include <QApplication>

#include "platform/printers.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/ui_script.h"
#include "tests/support/private_cups.h"

#include <gtest/gtest.h>

namespace {

// Gives the first combo box among the form's components. Throwing when there is none lets the
// caller use the reference unchecked.
TComboBox& printerList(TForm& form)
{
    for (TControl* control : form.components())
        if (auto* list = dynamic_cast<TComboBox*>(control))
            return *list;
    throw std::logic_error("the dialog has no printer list");
}

// Finds the dialog by going from each top-level widget back to its control and matching visibility
// and caption. Null means it is not up yet, which the timer below takes as a reason to wait.
TForm* shownDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TForm*>(TControl::of(window)))
            if (window->isVisible() && form->caption() == "列印")
                return form;
    return nullptr;
}

TEST(PrintDialog, ChoosesAmongTheSystemsPrinters)
{
    testsupport::PrivateCups& cups = testsupport::PrivateCups::instance();
    cups.addCaptureQueue("Alpha");
    cups.addCaptureQueue("Bravo", true);
    std::vector<std::string> printers = systemPrinters();
    ASSERT_GE(printers.size(), 2u);

    // An empty proposal and one that names no printer, "Gone", both show Bravo, the queue added
    // with true. For "Gone" the timer then picks Bravo, so execute() gives true and the name ends
    // as Bravo.
    const struct {
        const char* proposed;
        const char* shown;
        const char* pick;  // null: Esc
        bool result;
        const char* after;
    } cases[] = {
        {"", "Bravo", "Alpha", true, "Alpha"},
        {"Alpha", "Alpha", "Bravo", true, "Bravo"},
        {"Alpha", "Alpha", nullptr, false, "Alpha"},
        {"Gone", "Bravo", "Bravo", true, "Bravo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        TPrintDialog dialog;
        dialog.printerName = c.proposed;
        std::vector<std::string> listed;
        std::string shown;
        // A real run, answered by a timer.
        TTimer answer;
        answer.setInterval(20);
        answer.OnTimer = [&] {
            TForm* shownForm = shownDialog();
            // The timer stays enabled here, so the next tick looks for the dialog again.
            if (shownForm == nullptr)
                return;
            // Stopped before answering, so that a further tick cannot answer the same run twice.
            answer.setEnabled(false);
            TForm& form = *shownForm;
            TComboBox& list = printerList(form);
            for (int i = 0; i < list.itemCount(); ++i)
                listed.push_back(list.item(i));
            shown = list.text();
            if (c.pick == nullptr) {
                sendKey(form, vkEscape);
                return;
            }
            // Chosen by text, as the position of a queue in the list depends on what else the
            // system has.
            for (int i = 0; i < list.itemCount(); ++i)
                if (list.item(i) == c.pick)
                    list.setItemIndex(i);
            for (TControl* control : form.components())
                if (auto* button = dynamic_cast<TButton*>(control); button && button->caption() == "確定")
                    button->click();
        };
        EXPECT_EQ(dialog.execute(), c.result);
        EXPECT_EQ(listed, printers);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(dialog.printerName, c.after);
    }

    TPrintDialog scripted;
    queueDialogScript([](TCommonDialog& dialog) {
        dynamic_cast<TPrintDialog&>(dialog).printerName = "Alpha";
        return true;
    });
    EXPECT_TRUE(scripted.execute());
    EXPECT_EQ(scripted.printerName, "Alpha");
    // Zero shows that execute() took the queued script, leaving none for a later dialog.
    EXPECT_EQ(pendingModalScripts(), 0);
}

}  // namespace
