/*
 * Supplies the functions that open the layout windows, so that callers reach them through
 * layoutEditors() and shellWindows(). Each opener builds its form on the stack, runs it modally
 * and destroys it on return.
 */
#include "client/printing/layout_windows.h"

#include "client/printing/barcode_net_form.h"
#include "client/printing/pos_receipt_form.h"
#include "client/printing/receipt_form.h"
#include "client/printing/receipt_setting_form.h"
#include "client/printing/tag_receipt_form.h"
#include "client/shell/shell_windows.h"

void installLayoutWindows() {
    TLayoutEditors& editors = layoutEditors();
    editors.a4Receipt = [](TForm& owner, WWWconnection& connection) {
        TReceiptForm form(&owner);
        form.connection = &connection;
        form.showModal();
    };
    editors.posReceipt = [](TForm& owner) {
        TPOSReceiptForm form(&owner);
        // The form's constructor loads the layout but draws nothing, so the sample receipt is
        // drawn before the window shows.
        form.refreshClick();
        form.showModal();
    };
    editors.tagLayout = [](TForm& owner) {
        TTagReceiptForm form(&owner);
        form.showModal();
    };
    shellWindows().barcodeLayout = [](TForm& owner, WWWconnection& connection, BarcodeSetup& layout, bool stored) {
        TBarcodeNetForm form(&owner);
        form.connection = &connection;
        if (stored) {
            form.recordToForm(layout);
        }
        form.pageSizeChange();
        form.refreshClick();
        form.showModal();
        // The record is filled however the window was closed, and while the form still exists.
        form.formToRecord(layout);
        // The texts outlive the form: the settings menu stores the record after this returns.
        static quelmBuffer kept;
        // One buffer serves every call, so the strings given out by an earlier call must have been
        // used before the window is opened again.
        kept.reset();
        for (const char** text : {&layout.barcode, &layout.string1, &layout.string2, &layout.string3}) {
            *text = kept.copyString(*text);
        }
    };
}
