// "供應商表格": one supplier entered or changed. The supplier list opens it and sends the supplier; the form
// converts between its controls and the record. Its address lines can be filled from the address lists, its
// contact person from the surname palette; it prints itself, and for a stored supplier "供應商採購" opens
// the supplier's goods-in report.
#pragma once

#include <cstdint>

#include "engine/core/quelm_database.h"
#include "platform/ui/toolkit.h"

class WWWconnection;
struct Supplier;

class TSupplierForm : public TForm {
  public:
    explicit TSupplierForm(TForm* owner);

    WWWconnection* connection = nullptr;  // the list's
    int32_t supplierOid = 0;              // the supplier shown; 0 for a new one
    int8_t version = 0;                   // as recordToForm found it

    TLabel headLabel;
    TLabel idLabel;
    TEdit id;
    TLabel nameLabel;
    TEdit name;
    TLabel addressLabel;
    TEdit address1;
    TEdit address2;
    TEdit address3;
    TEdit address4;
    TButton addButton;  // "地址表"
    TLabel personLabel;
    TEdit person;
    TButton XiButton1;  // "姓氏表"
    TLabel telephoneLabel;
    TEdit telephone;
    TLabel faxLabel;
    TEdit fax;
    TLabel emailLabel;
    TEdit email;
    TLabel remarkLabel;
    TMemo remark;
    TLabel payDayLabel;
    TEdit payDay;
    TLabel lastUpdateLabel;
    TDateTimePicker lastUpdate;
    TLabel employeeLabel;
    TEdit employee;
    TButton uSave;
    TButton cancelButton;
    TButton printButton;
    TButton supplierReport;  // "供應商採購"
    TActionList ActionList1;
    TAction saveAction;
    TAction cancelAction;
    TAction printAction;
    TAction helpAction;

    // The texts, payment days, last change and version into the record; its texts live in the form until
    // the next call. Payment days that are no whole number from -128 to 127 throw EConvertError.
    void formToRecord(Supplier& record);
    // Shows the supplier, and the name of the employee who changed it last.
    void recordToForm(const Supplier& record);

    void saveActionExecute();
    void cancelActionExecute();
    void printActionExecute();
    void helpActionExecute();
    void supplierReportClick();
    void addButtonClick();
    void XiButton1Click();

  private:
    quelmBuffer textPool;
};
