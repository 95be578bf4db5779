/*
 * Holds the one table of order routines that installers write to and callers read from, with the
 * SMS routine filled in from the start.
 */
#include "client/orders/order_services.h"

#include "client/printing/receipt_setting_form.h"

namespace {

// The SMS from the texts of this counter's device settings.
void sendCompletionSmsOfSettings(TForm& owner, WWWconnection& connection, const std::string& category,
                                 const std::string& orderNumber, const std::string& telephone)
{
    TReceiptSettingForm settings(&owner);
    settings.connection = &connection;
    settings.chineseType.setText(category);
    settings.invoiceNo.setText(orderNumber);
    settings.sendCompletionSms(telephone);
}

}  // namespace

// Built on the first call; the initializers follow the field order, so the third is the SMS and
// the others start empty.
TOrderServices& orderServices()
{
    static TOrderServices services{{}, {}, sendCompletionSmsOfSettings, {}, {}};
    return services;
}
