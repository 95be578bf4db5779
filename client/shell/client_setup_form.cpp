/*
 * Builds the dialog for the server's address and resolves a host name into its address field.
 * Enter in the name field starts the lookup; saving or cancelling only sets the modal result, so
 * the caller reads the fields and stores them. The login form also uses the dialog without showing
 * it: it fills in the name, calls domainKeyPress and reads the address back.
 */
#include "client/shell/client_setup_form.h"

#include <string>

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/host_lookup.h"
#include "client/shell/session.h"
#include "client/shell/terminal_number.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"

TClientSetupForm::TClientSetupForm(TForm* owner)
    : TForm(owner), Label1(*this), Label2(*this), Label3(*this), Label4(*this), Label5(*this), hdsn(*this),
      domain(*this), ip(*this), port(*this), saveButton(*this), cancelButton(*this), helpButton(*this),
      ActionList1(*this), saveAction(ActionList1), cancelAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setCaption("伺服器設定");
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(520);
    setClientHeight(290);

    // What is on the form.
    Label1.setWordWrap(true);
    placeFields({.labelWidth = 190, .gap = 6, .labelDrop = 4, .labelHeight = 24}, {
        {Label2, "硬碟編號:", hdsn, 24, 72, 276, psReadOnly | psNoTabStop},
        {Label3, "區域名稱 (Domain Name):", domain, 24, 110, 276},
        {Label4, "IP 網址:", ip, 24, 148, 276},
        {Label5, "Port 值:", port, 24, 186, 120},
    });
    placeControls({
        {Label1, 24, 16, 472, 44, "請輸入伺服器的 IP 網址, 或輸入 Domain Name, 然後按 [Enter] 找 IP address.. "},
        {saveButton, 64, 236, 120, 36},
        {cancelButton, 200, 236, 120, 36},
        {helpButton, 336, 236, 120, 36},
    });
    // These stand until the caller sets its own values or a lookup replaces the address.
    ip.setText("127.0.0.1");
    port.setCharCase(ecUpperCase);
    port.setText("8001");

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TClientSetupForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TClientSetupForm::cancelActionExecute},
        {helpAction, "說明 F1", vkF1, &TClientSetupForm::helpActionExecute},
    });
    saveButton.setAction(&saveAction);
    cancelButton.setAction(&cancelAction);
    helpButton.setAction(&helpAction);
    setTabOrders({&domain, &ip, &port, &saveButton, &cancelButton, &helpButton});
    domain.OnKeyDown = [this](int& key, TShiftState) { domainKeyPress(key); };

    hdsn.setText(std::to_string(terminalNumber(programDir)));
}

void TClientSetupForm::domainKeyPress(int& key)
{
    if (key != vkReturn)
        return;
    // Cleared before the lookup, so Enter is consumed whether or not the name resolves.
    key = 0;
    // False when the login form uses the dialog unshown; then the fields are filled but focus is
    // left alone.
    bool onScreen = widget()->isVisible();
    std::string name(trimmedText(domain.text()));
    if (name.empty()) {
        if (onScreen)
            ip.setFocus();
        return;
    }
    std::string address;
    // A failed lookup leaves the address field and the focus as they were.
    if (!lookUpIPv4(name, address))
        return;
    ip.setText(address);
    if (onScreen) {
        ip.setFocus();
        // Selected whole, so that typing replaces the address found.
        ip.selectAll();
    }
}

void TClientSetupForm::saveActionExecute() { setModalResult(mrOk); }
void TClientSetupForm::cancelActionExecute() { setModalResult(mrCancel); }
void TClientSetupForm::helpActionExecute() { openHelpPage("login.htm"); }
