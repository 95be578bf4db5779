// What the dialogs of the chain's settings share (the branch, the employee and the system options): the
// buttons "儲存 F2" and "取消 Esc", help on F1, and the checks of their fields. A dialog only converts
// between its controls and the record; the window that opened it fetches and stores the record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

// The number in a field that wholeNumberAccepted took: a whole decimal number with blanks around it.
int32_t wholeNumber(std::string_view text);

class TSettingDialogForm : public TForm {
  public:
    TButton saveButton;
    TButton cancelButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction helpAction;

    // F2: closes with OK when the fields pass the dialog's checks.
    void saveActionExecute();
    void cancelActionExecute();
    // F1: the settings page of the help folder.
    void helpActionExecute();

  protected:
    TSettingDialogForm(TForm* owner, const char* caption);

    // The dialog's checks of its fields; false after the message, with the focus on the field.
    virtual bool accepted() = 0;
    // The two buttons side by side from the left at the top, the dialog's height after them, and the tab
    // order: the fields as listed, then save and cancel.
    void finishLayout(int left, int top, std::initializer_list<TWinControl*> fields);
    // The field holds more than blanks; else the message and the focus on the field.
    bool textEntered(TEdit& field, const char* message);
    // The field holds a whole decimal number from 0 to highest, with nothing but blanks around it (no
    // sign, fraction or separator); else "數值錯誤." and the focus on the field.
    bool wholeNumberAccepted(TEdit& field, int32_t highest);

    // Owns the texts that formToRecord puts into a record; rewound by every formToRecord.
    quelmBuffer textPool;
    // Of the record last shown; 0 before any.
    int8_t version = 0;
};
