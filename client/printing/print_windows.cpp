/*
 * Fills the opener tables behind layoutEditors() and shellWindows() with functions that build a
 * printing form when called. The layout editors keep their form on the stack, so it is gone once
 * the designer or dialog returns. The customer display is handed over as an owning pointer, so its
 * lifetime is up to the caller.
 */
#include "client/printing/print_windows.h"

#include "client/printing/delivery_fr_form.h"
#include "client/printing/receipt2_form.h"
#include "client/printing/receipt_card_form.h"
#include "client/printing/receipt_fr_form.h"
#include "client/printing/receipt_setting_form.h"
#include "client/printing/screen_fr_form.h"
#include "client/shell/shell_windows.h"

void installPrintWindows()
{
    TLayoutEditors& editors = layoutEditors();
    editors.receiptTemplate = [](TForm& owner, const std::string& templateFile) {
        TReceiptFRForm form(&owner);
        // A file other than the one the form already names is loaded first, so the designer opens
        // on the requested template.
        if (templateFile != form.templateName)
            form.loadTemplate(templateFile);
        form.designButtonClick();
    };
    editors.screenTemplate = [](TForm& owner) {
        TScreenFRForm form(&owner);
        form.designButtonClick();
    };
    editors.deliveryTemplate = [](TForm& owner) {
        TDeliveryFRForm form(&owner);
        form.designButtonClick();
    };
    editors.advancedReceipt = [](TForm& owner) {
        TReceipt2Form form(&owner);
        form.showModal();
    };
    editors.cardLayout = [](TForm& owner, int printer) {
        TReceiptCardForm form(&owner, printer);
        form.showModal();
    };
    shellWindows().customerDisplay = [](TForm& owner) -> std::unique_ptr<TForm> {
        return std::make_unique<TScreenFRForm>(&owner);
    };
}
