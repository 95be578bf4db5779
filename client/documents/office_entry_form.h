// What the entry dialogs of cash, expenses and advanced expenses share: the branch, date, remark, amount
// and last employee fields, the save, cancel and print buttons and their keys. A dialog only converts
// between its fields and the record; the list that opened it sends the record.
#pragma once

#include <cstdint>
#include <string>

#include "client/shell/form_layout.h"
#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"
#include "tables/datetime.h"
#include "tables/office.h"

class WWWconnection;

// The text as a plain number, without thousands separators; a conversion error when it is none or one that
// an amount (a real4) cannot hold.
double plainNumber(const std::string& text);

class TOfficeEntryForm : public TForm {
  public:
    WWWconnection* connection = nullptr;  // the list's, set by the list
    int8_t version = 0;                   // of the record shown

    TLabel branchLabel;
    TComboBox branch;  // filled by the list, in the order of branchIds
    TLabel transDateLabel;
    TDateTimePicker transDate;
    TLabel descriptionLabel;
    TEdit description;
    TLabel amountLabel;
    TEdit amount;
    TLabel employeeLabel;
    TEdit employee;  // the employee who saved the record last
    TButton saveButton;
    TButton cancelButton;
    TButton printButton;
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;

    // F2: nothing while the save button is hidden (a record only shown); else the checks, then OK.
    void saveActionExecute();
    void cancelActionExecute();
    // F10: the dialog as it stands, on the print preview.
    void printActionExecute();
    void helpActionExecute();
    // Enter in a list field moves on to the next field.
    void comboKeyPress(TComboBox& combo, char& key);

  protected:
    TOfficeEntryForm(TForm* owner, const char* caption, const char* helpPage);

    // The rows of the dialog: each label at rowLeft, 120 wide, its field right after it, rows 36 apart.
    static constexpr TFieldLayout rowLayout{120};
    static constexpr int rowLeft = 16;
    static constexpr int rowTop(int row) { return 16 + row * 36; }
    // Places the buttons below the rows and sizes the dialog to them.
    void placeButtons(int rows);
    // The checks of the fields before the dialog closes with OK; false after telling what is wrong.
    virtual bool fieldsChecked() = 0;
    // Shows the name of the record's employee, asked of the server; the field stays as it is when the
    // server does not know the employee.
    void showEmployee(const dbReference<Employee>& who);
    // A branch is chosen; else the message, and the focus on the branch list.
    bool branchChosen();
    // The date, remark and version that every entry has, from the fields into the record and back; the
    // record's employee is shown by name.
    template <class Record>
    void entryToRecord(Record& record);
    template <class Record>
    void recordToEntry(const Record& record);

    quelmBuffer textPool;  // the remark handed to the record

  private:
    const char* help;
};

template <class Record>
void TOfficeEntryForm::entryToRecord(Record& record)
{
    textPool.reset();
    record.transDate = makeDbDateTime(transDate.dateTime());
    record.description = textPool.copyString(description.text().c_str());
    record.version = version;
}

template <class Record>
void TOfficeEntryForm::recordToEntry(const Record& record)
{
    transDate.setDateTime(toTDateTime(record.transDate));
    description.setText(record.description);
    version = record.version;
    showEmployee(record.employee);
}
