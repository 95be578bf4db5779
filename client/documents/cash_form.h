// The cash entry dialog "現金資料": money put into (a positive amount) or taken out of (a negative amount)
// a branch's till.
#pragma once

#include "client/documents/office_entry_form.h"

class TCashForm : public TOfficeEntryForm {
  public:
    explicit TCashForm(TForm* owner);

    TLabel hint;

    // The date, the remark, the amount and the version; the list sets the branch and the employee.
    void formToRecord(Cash& record);
    void recordToForm(const Cash& record);

  protected:
    bool fieldsChecked() override;
};
