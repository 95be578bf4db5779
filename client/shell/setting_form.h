// The settings menu "進階設定": the door to the chain's master data and code tables, the employees, the
// head-office reports, this machine's device settings and label layout, and the system options.
#pragma once

#include "platform/ui/toolkit.h"

class WWWconnection;

class TSettingForm : public TForm {
  public:
    explicit TSettingForm(TForm* owner);

    // The main window's connection, handed to every form the menu opens.
    WWWconnection* connection = nullptr;

    TButton employeeButton;
    TButton productCategoryButton;
    TButton branchButton;
    TButton reportButton;
    TButton customerCategoryButton;
    TButton paymentButton;
    TButton expenseButton;
    TButton receiptButton;
    TButton barcodeButton;
    TButton aExpenseCatButton;
    TButton aExpenseButton;
    TButton optionButton;
    TButton XiButton3;
    TButton XiButton4;
    TButton XiButton5;
    TButton XiButton6;
    TButton soButton;
    TButton statusButton;
    TButton XiButton7;
    TButton coloriButton;
    TButton brandButton;
    TButton instructionButton;
    TButton partButton;
    TButton XiButton8;
    TButton XiButton9;
    TButton XiButton10;
    TButton stockButton;
    TButton srButton;
    TButton discountButton;
    TButton helpButton;
    TButton closeButton;
    TActionList ActionList1;
    TAction helpAction;
    TAction exitAction;

    // After the product category list closes: the product list's categories again.
    void productCategoryButtonClick();
    // After the employee list closes: "員工管理" and "報表" by the rights the employee holds now, which
    // the list changes when the employee changed the own record.
    void employeeButtonClick();
    // After the branch list closes: the session's branch lists and the company name again from the server.
    void branchButtonClick();
    // After the receipt settings close: the company name of the branch's layout as it stands now.
    void receiptButtonClick();
    // This machine's label layout, kept in the local database.
    void barcodeButtonClick();
    // The chain's options, fetched, edited and stored on the server; the session takes the edit once the
    // server has stored it.
    void optionButtonClick();
    void helpActionExecute();
    void exitActionExecute();
};
