#include "client/main/counter_program.h"

#include <QCoreApplication>

#include "client/codes/code_windows.h"
#include "client/customers/customer_windows.h"
#include "client/customers/discount_windows.h"
#include "client/documents/document_windows.h"
#include "client/orders/new_order.h"
#include "client/orders/order_printing.h"
#include "client/printing/layout_windows.h"
#include "client/printing/print_windows.h"
#include "client/printing/receipt_setting_form.h"
#include "client/products/product_list_form.h"
#include "client/products/product_windows.h"
#include "client/products/purchase_windows.h"
#include "client/products/stock_windows.h"
#include "client/reports/report_windows.h"
#include "client/shell/local_database.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "platform/desktop/termination_signals.h"
#include "platform/ui/form.h"
#include "tables/declare.h"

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
    installDocumentWindows();
    installCodeWindows();
    installProductWindows();
    installCustomerWindows();
    installPurchaseWindows();
    installStockWindows();
    installDiscountWindows();
    installOrderWindows();
    installReceiptSettingWindow();
    installLayoutWindows();
    installPrintWindows();
    installOrderPrinting();
    installReportWindows();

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
