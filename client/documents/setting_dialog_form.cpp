/*
 * Gives the settings dialogs their save, cancel and help actions, the layout of their buttons and
 * the checks of single fields. F2 runs the derived dialog's accepted(), which can be built from
 * textEntered and wholeNumberAccepted, and closes with mrOk only if it passes. wholeNumberAccepted
 * and wholeNumber share one parser, so a number that passed the check is read back as the same
 * value.
 */
#include "client/documents/setting_dialog_form.h"

#include <algorithm>
#include <string>

#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "helpers/dialogs.h"
#include "helpers/text_trim.h"

namespace {

constexpr int buttonWidth = 120;
constexpr int buttonHeight = 38;

// A whole decimal number with blanks around it: its value, cut to one above the int32 range; -1 when the
// text is no such number.
int64_t wholeNumberValue(std::string_view text)
{
    std::string_view digits = trimmedText(text);
    if (digits.empty())
        return -1;
    int64_t value = 0;
    // Builds the value digit by digit: " 120 " gives 1, 12, 120. A sign, point or inner blank ends
    // it with -1.
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        // The cut holds the value at 2147483648, so the next step is at most 21474836489 and
        // int64_t cannot overflow however long the text is. Further digits leave it at the cut,
        // still above every int32_t limit.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT32_MAX) + 1);
    }
    return value;
}

}  // namespace

int32_t wholeNumber(std::string_view text)
{
    int64_t value = wholeNumberValue(text);
    // Unreadable or too large text gives 0, the same as a typed "0", so the result means something
    // only after wholeNumberAccepted passed.
    return value >= 0 && value <= INT32_MAX ? int32_t(value) : 0;
}

TSettingDialogForm::TSettingDialogForm(TForm* owner, const char* caption)
    : TForm(owner), saveButton(*this), cancelButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), helpAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption(caption);
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontName("新細明體");
    setFontHeight(16);

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TSettingDialogForm::saveActionExecute, &saveButton},
        {cancelAction, "取消 Esc", vkEscape, &TSettingDialogForm::cancelActionExecute, &cancelButton},
        {helpAction, "說明 F1", vkF1, &TSettingDialogForm::helpActionExecute},
    });
    saveButton.setHint("儲存資料");
}

void TSettingDialogForm::saveActionExecute()
{
    if (accepted())
        setModalResult(mrOk);
}

void TSettingDialogForm::cancelActionExecute() { setModalResult(mrCancel); }

void TSettingDialogForm::helpActionExecute() { openHelpPage("setting.htm"); }

void TSettingDialogForm::finishLayout(int left, int top, std::initializer_list<TWinControl*> fields)
{
    placeControls({
        {saveButton, left, top, buttonWidth, buttonHeight},
        {cancelButton, left + buttonWidth + 10, top, buttonWidth, buttonHeight},
    });
    // Only the height is set, to top + 54; the width stays with the derived dialog.
    setClientHeight(top + buttonHeight + 16);
    // With three fields they get 0, 1 and 2, save gets 3 and cancel 4, so the order of the list is
    // the order of the Tab key.
    int order = 0;
    for (TWinControl* field : fields)
        field->setTabOrder(order++);
    saveButton.setTabOrder(order++);
    cancelButton.setTabOrder(order);
}

bool TSettingDialogForm::textEntered(TEdit& field, const char* message)
{
    // Only the test trims; the text in the field keeps its blanks.
    if (!trimmedText(field.text()).empty())
        return true;
    showMessageBox(message, this);
    field.setFocus();
    return false;
}

bool TSettingDialogForm::wholeNumberAccepted(TEdit& field, int32_t highest)
{
    int64_t value = wholeNumberValue(field.text());
    // The lower bound catches the parser's -1. Even with highest at INT32_MAX a longer number
    // fails, because the cut value is one above it.
    if (value >= 0 && value <= highest)
        return true;
    showMessageBox("數值錯誤.", this);
    field.setFocus();
    return false;
}
