#include "client/shell/client_setup_form.h"

#include <string>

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

    Label1.setBounds(24, 16, 472, 44);
    Label1.setWordWrap(true);
    Label1.setCaption("請輸入伺服器的 IP 網址, 或輸入 Domain Name, 然後按 [Enter] 找 IP address.. ");
    Label2.setBounds(24, 76, 190, 24);
    Label2.setCaption("硬碟編號:");
    hdsn.setBounds(220, 72, 276, 26);
    hdsn.setReadOnly(true);
    Label3.setBounds(24, 114, 190, 24);
    Label3.setCaption("區域名稱 (Domain Name):");
    domain.setBounds(220, 110, 276, 26);
    Label4.setBounds(24, 152, 190, 24);
    Label4.setCaption("IP 網址:");
    ip.setBounds(220, 148, 276, 26);
    ip.setText("127.0.0.1");
    Label5.setBounds(24, 190, 190, 24);
    Label5.setCaption("Port 值:");
    port.setBounds(220, 186, 120, 26);
    port.setCharCase(ecUpperCase);
    port.setText("8001");

    saveAction.setCaption("儲存 F2");
    saveAction.setShortCut(shortCut(vkF2));
    saveAction.OnExecute = [this] { saveActionExecute(); };
    cancelAction.setCaption("取消 Esc");
    cancelAction.setShortCut(shortCut(vkEscape));
    cancelAction.OnExecute = [this] { cancelActionExecute(); };
    helpAction.setCaption("說明 F1");
    helpAction.setShortCut(shortCut(vkF1));
    helpAction.OnExecute = [this] { helpActionExecute(); };
    saveButton.setBounds(64, 236, 120, 36);
    saveButton.setAction(&saveAction);
    cancelButton.setBounds(200, 236, 120, 36);
    cancelButton.setAction(&cancelAction);
    helpButton.setBounds(336, 236, 120, 36);
    helpButton.setAction(&helpAction);

    domain.setTabOrder(0);
    ip.setTabOrder(1);
    port.setTabOrder(2);
    saveButton.setTabOrder(3);
    cancelButton.setTabOrder(4);
    helpButton.setTabOrder(5);
    hdsn.setTabStop(false);
    domain.OnKeyDown = [this](int& key, TShiftState) { domainKeyPress(key); };

    hdsn.setText(std::to_string(terminalNumber(programDir)));
}

void TClientSetupForm::domainKeyPress(int& key)
{
    if (key != vkReturn)
        return;
    key = 0;
    bool onScreen = widget()->isVisible();
    std::string name(trimmedText(domain.text()));
    if (name.empty()) {
        if (onScreen)
            ip.setFocus();
        return;
    }
    std::string address;
    if (!lookUpIPv4(name, address))
        return;
    ip.setText(address);
    if (onScreen) {
        ip.setFocus();
        ip.selectAll();
    }
}

void TClientSetupForm::saveActionExecute() { setModalResult(mrOk); }
void TClientSetupForm::cancelActionExecute() { setModalResult(mrCancel); }
void TClientSetupForm::helpActionExecute() { openHelpPage("login.htm"); }
