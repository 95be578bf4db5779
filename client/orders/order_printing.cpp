/*
 * Puts three printing routines into the shared order services, so that order windows can print
 * without knowing the print forms. It has to run before those windows ask for a routine.
 */
#include "client/orders/order_printing.h"

#include "client/orders/order_services.h"
#include "client/orders/so_form.h"
#include "client/printing/delivery_fr_form.h"
#include "client/printing/receipt_card_form.h"

namespace {

// Copies each text of the face to the label paired with it, then lets the card form print through
// the given device.
void printFace(TForm& owner, const TMemberCardFace& face, TRewriteForm& device)
{
    TReceiptCardForm card(&owner);
    const std::pair<TLabel*, const std::string*> values[] = {
        {&card.customer, &face.customer},       {&card.customerId, &face.customerId},
        {&card.mark, &face.mark},               {&card.markBalance, &face.markBalance},
        {&card.coupon, &face.coupon},           {&card.couponUse, &face.couponUse},
        {&card.couponBalance, &face.couponBalance}, {&card.lastUpdate, &face.lastUpdate}};
    for (const auto& [label, text] : values)
        label->setCaption(*text);
    card.printCard(device);
}

}  // namespace

void installOrderPrinting()
{
    TOrderServices& services = orderServices();
    // The flag is passed through the form and cleared after the print, so the next print from the
    // same form is a receipt again.
    services.printOrder = [](TSOForm& form, TForm&, bool note) {
        form.tagTemplatePrint = note;
        form.printActionExecute();
        form.tagTemplatePrint = false;
    };
    services.printDeliveryNotes = printDeliveryNotes;
    services.printCardFace = printFace;
}
