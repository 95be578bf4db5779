// The message dialog "員工信息": shows or takes one message between employees, to one employee or to all,
// and prints itself. The message list sends it.
#pragma once

#include <cstdint>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"
#include "tables/office.h"

class WWWconnection;

class TEmpMsgForm : public TForm {
  public:
    explicit TEmpMsgForm(TForm* owner);

    WWWconnection* connection = nullptr;  // the list's
    dbReference<Employee> receiver;       // null: every employee
    int8_t version = 0;                   // of the message shown

    TLabel fromLabel;
    TEdit from;
    TLabel toLabel;
    TEdit to;
    TButton searchButton;
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel transTimeLabel;
    TEdit transTime;
    TLabel messageLabel;
    TMemo message;
    TButton saveButton;
    TButton replyButton;
    TButton cancelButton;
    TButton printButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;

    // "選擇員工" is offered while the message can be saved; the cancel button reads "退出".
    void FormShow();
    // F2: an empty message is not sent.
    void saveActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    // "選擇員工": the receiver from the employee list.
    void searchButtonClick();
    // "回覆": closes with OK, for the list to turn the message into the answer.
    void replyButtonClick();
    void helpActionExecute();
    // The memo's text, the date, the receiver and the version; the list sets the sender.
    void formToRecord(EmpMsg& record);
    void recordToForm(const EmpMsg& record);

  private:
    quelmBuffer textPool;
};
