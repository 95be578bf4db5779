/*
 * Collects an employee's id and password and keeps the server address that goes with them. The
 * constructor loads the address from the configuration file, looking up a stored host name again;
 * the server button edits it through TClientSetupForm and writes it back. The digit buttons and
 * the clear button act on currentEdit, which follows the focus between the two fields. The login
 * action checks only that the fields are filled, so judging the id and password is left to the
 * caller after mrOk.
 */
#include "client/shell/employee_login_form.h"

#include "client/shell/client_setup_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/login_config.h"
#include "client/shell/session.h"
#include "client/shell/terminal_number.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"
#include "platform/desktop/shell_open.h"

// currentEdit points at the id from the start, so the digit buttons have a target before either
// field is entered. Only the address is taken, as id itself is constructed later.
TEmployeeLoginForm::TEmployeeLoginForm(TForm* owner)
    : TForm(owner), currentEdit(&id), serverPort(defaultServerPort), machineNumber(0), Label1(*this), id(*this),
      Label2(*this), password(*this), Button1(*this), Button2(*this), Button3(*this), Button4(*this),
      Button5(*this), Button6(*this), Button7(*this), Button8(*this), Button9(*this), Button10(*this),
      clear(*this), login(*this), cancel(*this), serverButton(*this), ActionList1(*this), loginAction(ActionList1),
      exitAction(ActionList1), helpAction(ActionList1)
{
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(20);
    setClientWidth(430);
    setClientHeight(420);

    // What is on the form: the two fields, the digit keys, the buttons.
    placeFields({.labelWidth = 70, .gap = 10, .labelDrop = 4, .labelHeight = 28, .fieldHeight = 32}, {
        {Label1, "編號:", id, 40, 24, 270},
        {Label2, "密碼:", password, 40, 68, 270},
    });
    id.setCharCase(ecUpperCase);
    password.setCharCase(ecUpperCase);
    password.setPasswordChar('*');

    // The digit keys: 1 to 9 in three rows, then "清除" and 0.
    const TButtonGrid keypad{.left = 120, .top = 116, .columns = 3, .columnStep = 92, .rowStep = 52, .width = 86,
                             .height = 46};
    placeButtonGrid(keypad, {{Button1, "1"}, {Button2, "2"}, {Button3, "3"}, {Button4, "4"}, {Button5, "5"},
                             {Button6, "6"}, {Button7, "7"}, {Button8, "8"}, {Button9, "9"}});
    // Cells count from 0, so cell 10 is the middle of the fourth row, at left 212 and top 272. The
    // clear button fills cell 9 to its left.
    placeButtonGrid(keypad, {{Button10, "0"}}, 10);
    for (TButton* button : {&Button10, &Button1, &Button2, &Button3, &Button4, &Button5, &Button6, &Button7, &Button8,
                            &Button9}) {
        button->setTabStop(false);
        // One handler serves the ten buttons; the pointer is captured by value, so each keeps its
        // own button.
        button->OnClick = [this, button] { Button1Click(*button); };
    }
    placeControls({
        {clear, 120, 116 + 3 * 52, 86, 46, "清除", psNoTabStop},
        {login, 24, 340, 120, 44},
        {cancel, 156, 340, 120, 44},
        {serverButton, 288, 340, 120, 44, "伺服器設定"},
    });
    clear.OnClick = [this] { clearClick(); };
    serverButton.OnClick = [this] { serverButtonClick(); };

    setActions(*this, {
        {loginAction, "登入 F2", vkF2, &TEmployeeLoginForm::loginActionExecute},
        {exitAction, "離開 Esc", vkEscape, &TEmployeeLoginForm::exitActionExecute},
        {helpAction, "", vkF1, &TEmployeeLoginForm::helpActionExecute},
    });
    login.setAction(&loginAction);
    cancel.setAction(&exitAction);
    setTabOrders({&id, &password, &login, &cancel, &serverButton});
    // Entering a field by mouse, by Tab or from code makes it the target of the digit buttons.
    id.OnEnter = [this] { idClick(id); };
    password.OnEnter = [this] { idClick(password); };
    password.OnKeyDown = [this](int& key, TShiftState) { passwordKeyPress(key); };

    TLoginConfig config;
    if (readLoginConfig(loginConfigFile, config)) {
        serverIp = config.serverIp;
        domainName = config.domainName;
        // A host name is resolved afresh at each start, so a server whose address has changed is
        // still found. The setup dialog does this without being shown.
        if (!domainName.empty()) {
            TClientSetupForm setup(this);
            setup.domain.setText(domainName);
            // domainKeyPress takes the key by reference and clears it, so it needs a variable.
            int enter = vkReturn;
            setup.domainKeyPress(enter);
            serverIp = setup.ip.text();
        }
        serverPort = config.serverPort;
    } else {
        serverIp = "127.0.0.1";
        id.setText("ADMIN");
        password.setText("PAVOK");
        helpActionExecute();
    }
    machineNumber = terminalNumber(programDir);
}

void TEmployeeLoginForm::writeConfig() const
{
    writeLoginConfig(loginConfigFile, {serverIp, domainName, serverPort});
}

void TEmployeeLoginForm::loginActionExecute()
{
    if (trimmedText(id.text()).empty()) {
        showMessageBox("請輸入編號.", this);
        id.setFocus();
        return;
    }
    // Forms that hide the password get mrOk on the id alone.
    if (password.visible() && trimmedText(password.text()).empty()) {
        password.setFocus();
        currentEdit = &password;
        return;
    }
    // Written only when there is no file yet; an existing one is changed through the server
    // button.
    if (!fileExists(loginConfigFile))
        writeConfig();
    setModalResult(mrOk);
}

void TEmployeeLoginForm::exitActionExecute() { setModalResult(mrCancel); }

void TEmployeeLoginForm::serverButtonClick()
{
    TClientSetupForm setup(this);
    setup.ip.setText(serverIp);
    setup.port.setText(std::to_string(serverPort));
    setup.domain.setText(domainName);
    int enter = vkReturn;
    // Looked up before the dialog is shown, so it opens with the current address. If the lookup
    // fails, the address set above stays.
    setup.domainKeyPress(enter);
    // Taken before the user answers: cancelling keeps a refreshed address in memory but writes
    // nothing to the file.
    serverIp = setup.ip.text();
    if (setup.showModal() != mrOk)
        return;
    domainName = setup.domain.text();
    serverIp = setup.ip.text();
    serverPort = portFromText(setup.port.text());
    writeConfig();
}

void TEmployeeLoginForm::helpActionExecute() { openHelpPage("index.htm"); }

// The digit goes to the end of the text, wherever the caret is.
void TEmployeeLoginForm::Button1Click(TButton& digit) { currentEdit->setText(currentEdit->text() + digit.caption()); }

void TEmployeeLoginForm::clearClick() { currentEdit->setText(""); }

void TEmployeeLoginForm::idClick(TEdit& edit) { currentEdit = &edit; }

void TEmployeeLoginForm::passwordKeyPress(int& key)
{
    if (key != vkReturn)
        return;
    key = 0;
    loginActionExecute();
}
