#include "counter_program.h"

#include <QCoreApplication>

#include "declare.h"
#include "form.h"
#include "layout_windows.h"
#include "local_database.h"
#include "main_form.h"
#include "new_order.h"
#include "order_printing.h"
#include "print_windows.h"
#include "product_list_form.h"
#include "receipt_setting_form.h"
#include "session.h"
#include "termination_signals.h"

namespace {

// Every way out of the program ends here: the main window closed ("離開 F12", "離開 Esc" at the login,
// the window's close button), SIGTERM or SIGINT. Dialogs still open are cancelled, since a plain quit
// would wait for windows that refuse to close while they run modally, and the event loop ends; hidden
// windows (the customer display, forms made once and kept) hold nothing up. The main window logs out and
// the local database is closed after the loop.
void endProgram()
{
    endModalRuns();
    QCoreApplication::exit(0);
}

}  // namespace

int runCounterProgram()
{
    onTerminationSignals(endProgram);
    registerCounterTables();

    // Each part of the counter program installs the openers of its windows here, before the main window
    // is made (shell_windows.h).
    installOrderWindows();
    installReceiptSettingWindow();
    installLayoutWindows();
    installPrintWindows();
    installOrderPrinting();

    TMainForm form;
    MainForm = &form;
    form.OnClose = [logOut = form.OnClose] {
        logOut();
        endProgram();
    };

    form.show();
    QCoreApplication::exec();
    form.close();  // still open when a signal ended the loop: it logs out
    freeProductList();
    MainForm = nullptr;
    if (localDatabase.isOpen())
        localDatabase.close();
    return 0;
}
