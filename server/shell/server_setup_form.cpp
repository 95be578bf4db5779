/*
 * Lets the user edit the server's settings and checks them, without touching the database itself.
 * The caller fills the form with recordToForm(), shows it, and reads from the modal result whether
 * to drop the entries, save them, or save and start the server. The form closes without checking
 * anything, so formError() has to be asked afterwards; formToRecord() asks it once more before it
 * copies. The numbers stay text until editNumber() parses them.
 */
#include "server/shell/server_setup_form.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>

#include "server/shell/setting_ranges.h"

TServerSetupForm::TServerSetupForm(TForm* owner)
    : TForm(owner),
      Label3(*this),
      port(*this),
      Label1(*this),
      autoStart(*this),
      Label2(*this),
      maxCount(*this),
      Label4(*this),
      remainDay(*this),
      Label5(*this),
      Label6(*this),
      webPort(*this),
      Label7(*this),
      maxClient(*this),
      Label8(*this),
      YesButton(*this),
      NoButton(*this),
      startServerButton(*this),
      ActionList1(*this),
      YesAction(ActionList1),
      NoAction(ActionList1),
      startAction(ActionList1) {
    setCaption("伺服器設定");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setClientWidth(540);
    setClientHeight(282);
    setFontName("新細明體");
    setFontHeight(16);

    Label3.setCaption("伺服器Port:");
    Label3.setBounds(16, 20, 144, 20);
    // The texts given to the fields here are what the dialog shows when there is no stored record
    // to fill it from.
    port.setText("80");
    port.setBounds(164, 16, 100, 24);
    Label1.setCaption("註: 如更改 Port 值, 需要重新執行系統.");
    Label1.setBounds(16, 46, 390, 20);
    autoStart.setCaption("每次執行系統自動開啟伺服器");
    autoStart.setBounds(16, 72, 390, 22);
    Label2.setCaption("每次列表傳送數量:");
    Label2.setBounds(16, 104, 144, 20);
    maxCount.setText("25");
    maxCount.setBounds(164, 100, 100, 24);
    Label4.setCaption("員工信息保留日數:");
    Label4.setBounds(16, 136, 144, 20);
    remainDay.setText("30");
    remainDay.setBounds(164, 132, 100, 24);
    Label5.setCaption("(0代表永遠保留)");
    Label5.setBounds(274, 136, 150, 20);
    Label6.setCaption("Web伺服器Port:");
    Label6.setBounds(16, 168, 144, 20);
    webPort.setText("0");
    webPort.setBounds(164, 164, 100, 24);
    Label7.setCaption("同時登入用戶數:");
    Label7.setBounds(16, 200, 144, 20);
    maxClient.setText("1");
    maxClient.setBounds(164, 196, 100, 24);
    // This range is plain text, while the check goes by settingRanges: a change of the limits
    // there has to be repeated here.
    Label8.setCaption("(1 至 1000, 重新執行系統後生效)");
    Label8.setBounds(274, 200, 252, 20);

    YesAction.setCaption("儲存 F2");
    YesAction.setShortCut(vkF2);
    YesAction.OnExecute = [this] { YesActionExecute(); };
    NoAction.setCaption("取消 Esc");
    NoAction.setShortCut(vkEscape);
    NoAction.OnExecute = [this] { NoActionExecute(); };
    startAction.setCaption("開啟伺服器 F5");
    startAction.setShortCut(vkF5);
    startAction.OnExecute = [this] { startActionExecute(); };
    YesButton.setAction(&YesAction);
    YesButton.setBounds(16, 238, 120, 30);
    NoButton.setAction(&NoAction);
    NoButton.setBounds(148, 238, 120, 30);
    startServerButton.setAction(&startAction);
    startServerButton.setBounds(280, 238, 124, 30);
}

void TServerSetupForm::YesActionExecute() { setModalResult(mrOk); }
void TServerSetupForm::NoActionExecute() { setModalResult(mrCancel); }
// Means save and start; mrOk only saves.
void TServerSetupForm::startActionExecute() { setModalResult(mrYes); }

void TServerSetupForm::recordToForm(TServerSetupForm& form, const ServerSetup& record) {
    form.port.setText(std::to_string(record.port));
    form.maxCount.setText(std::to_string(record.maxCount));
    form.remainDay.setText(std::to_string(record.remainDay));
    form.webPort.setText(std::to_string(record.webPort));
    form.maxClient.setText(std::to_string(record.maxClient));
    // As a start reads it: any byte but 0, one of a damaged file too, starts the server.
    unsigned char autoStart;
    // The byte is copied out because reading a bool that holds anything but 0 or 1 is undefined. A
    // stored 2 thus shows as checked.
    memcpy(&autoStart, &record.autoStart, 1);
    form.autoStart.setChecked(autoStart != 0);
}

// Gives the first error, or an empty text when all is well. Every field is parsed before any range
// is checked, so letters in the last field are reported ahead of a port out of range.
std::string TServerSetupForm::formError(TServerSetupForm& form) {
    int32_t number;
    for (const TEdit* edit : {&form.port, &form.maxCount, &form.remainDay, &form.webPort, &form.maxClient}) {
        if (!editNumber(*edit, number)) {
            return "請輸入整數.";
        }
    }
    // In the order of settingRanges, which the assertion cannot check: it compares only the
    // counts. remainDay is left out, so any integer passes for it.
    const TEdit* const edits[] = {&form.port, &form.maxCount, &form.webPort, &form.maxClient};
    static_assert(std::size(edits) == std::tuple_size_v<decltype(settingRanges)>);
    for (size_t i = 0; i < settingRanges.size(); i++) {
        editNumber(*edits[i], number);
        if (number < settingRanges[i].lowest || number > settingRanges[i].highest) {
            return rangeMessage(settingRanges[i]);
        }
    }
    return "";
}

// Checks everything before the first write, so a refused form leaves the record as it was.
bool TServerSetupForm::formToRecord(TServerSetupForm& form, ServerSetup& record) {
    if (!formError(form).empty()) {
        return false;
    }
    editNumber(form.port, record.port);
    editNumber(form.maxCount, record.maxCount);
    editNumber(form.remainDay, record.remainDay);
    editNumber(form.webPort, record.webPort);
    editNumber(form.maxClient, record.maxClient);
    record.autoStart = form.autoStart.checked();
    return true;
}

// Writes the value only when it gives true. Leading blanks and a sign are accepted, as strtol
// takes them: " 80 " gives 80, while an empty text, "80a" and "80 1" are refused.
bool editNumber(const TEdit& edit, int32_t& value) {
    std::string text = edit.text();
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise count as one here.
    errno = 0;
    long number = strtol(start, &end, 10);
    // Where long has 64 bits, 3000000000 parses without an error and only the int32_t limits stop
    // it; where it has 32, errno does.
    if (end == start || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    // Only spaces may follow the digits; a trailing tab is refused.
    while (*end == ' ') {
        end++;
    }
    if (*end != '\0') {
        return false;
    }
    value = int32_t(number);
    return true;
}
