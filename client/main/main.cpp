// SudoraClient: the counter program, started in its program folder (the current folder).
#include <QApplication>

#include <cstdlib>

#include "client/codes/code_windows.h"
#include "client/documents/document_windows.h"
#include "client/orders/new_order.h"
#include "client/orders/order_printing.h"
#include "client/printing/layout_windows.h"
#include "client/printing/print_windows.h"
#include "client/printing/receipt_setting_form.h"
#include "client/products/product_list_form.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "platform/desktop/termination_signals.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_application.h"
#include "tables/declare.h"

int main(int argc, char** argv)
{
    if (getenv("DISPLAY") == nullptr && getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ensureUiApplication();
    // SIGTERM and SIGINT end the program as F12 does, also while dialogs are open (the order form, a box
    // over it): they are cancelled and every event loop ends, since a plain quit would wait for windows
    // that refuse to close while they run modally. The main window closes once they have all returned.
    onTerminationSignals([] {
        endModalRuns();
        QCoreApplication::exit(0);
    });
    registerCounterTables();

    // Each part of the counter program installs the openers of its windows here, before the main window
    // is made (shell_windows.h).
    installDocumentWindows();
    installCodeWindows();
    installOrderWindows();
    installReceiptSettingWindow();
    installLayoutWindows();
    installPrintWindows();
    installOrderPrinting();

    TMainForm form;
    MainForm = &form;

    form.show();
    app.exec();
    form.close();  // still open when a signal ended the loop: it logs out
    freeProductList();
    MainForm = nullptr;
    if (localDatabase.isOpen())
        localDatabase.close();
    return 0;
}
