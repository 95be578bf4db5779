// The employee dialog "員工資料": login id and password, name and contacts, the terminal the employee may
// log in from, the cost right and the four masks of rights as check lists. The employee list fills the
// branch list, sets the branch itself and sends the record.
#pragma once

#include <cstdint>

#include "client/documents/setting_dialog_form.h"

struct Employee;

class TEmployeeForm : public TSettingDialogForm {
  public:
    explicit TEmployeeForm(TForm* owner);

    TLabel idLabel;
    TEdit id;  // upper case
    TLabel passwordLabel;
    TEdit password;  // upper case, shown as "*"
    TLabel nameLabel;
    TEdit name;
    TLabel telephoneLabel;
    TEdit telephone;
    TLabel emailLabel;
    TEdit email;
    TLabel remarkLabel;
    TMemo remark;
    TLabel branchLabel;
    TComboBox branch;  // filled and read by the list
    TLabel hdsnLabel;
    TEdit hdsn;  // the terminal number; 0: any terminal
    TLabel hdsnNote;
    TCheckBox productCost;
    TLabel permissionLabel;
    TLabel permissionTitle;
    TCheckListBox permission;  // item i stands for bit i of its mask
    TLabel insertTitle;
    TCheckListBox insertPermission;
    TLabel updateTitle;
    TCheckListBox updatePermission;
    TLabel deleteTitle;
    TCheckListBox deletePermission;

    // Every field but the branch, which the list sets. Each mask takes the bits of its list's items; its
    // bits without an item stay as the record shown had them (none for a new employee).
    void formToRecord(Employee& record);
    void recordToForm(const Employee& record);

  protected:
    // An id and a name, and a terminal number as the login knows it.
    bool accepted() override;

  private:
    // The four masks of the record shown, in the order of the lists.
    int32_t shownMasks[4] = {};
};
