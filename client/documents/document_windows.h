// The windows of other parts that the document lists and their dialogs open. The supplier's edit form
// belongs to the purchasing part and the employee list to the code tables, which stand above this part:
// each part installs its openers at start (as shell_windows.h says); a button whose window has no opener
// stays disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TForm;
class WWWconnection;
struct Supplier;

// The supplier's edit form "供應商表格", as the supplier list drives it.
struct TSupplierFormWindow {
    // Creates the form with the connection, for the supplier with the oid (0: a new supplier, whose
    // "供應商採購" button is hidden). The list shows it modally until it is cancelled or the server takes
    // the supplier, and frees it.
    std::function<std::unique_ptr<TForm>(TForm& owner, WWWconnection& connection, int32_t supplierOid)> create;
    // The supplier's texts, payment days and last change from the form (texts live with the form).
    std::function<void(TForm& form, Supplier& record)> formToRecord;
    // Shows the supplier, with the name of the employee who changed it last.
    std::function<void(TForm& form, const Supplier& record)> recordToForm;
};

struct TDocumentWindows {
    TSupplierFormWindow supplierForm;
    // The employee list as a picker ("選擇員工" of the message dialog): true when an employee was chosen,
    // whose oid and name it then gives.
    std::function<bool(TForm& owner, WWWconnection& connection, int32_t& employeeOid, std::string& name)>
        pickEmployee;
};

// The one set of openers of the document part.
TDocumentWindows& documentWindows();

// Installs the windows of this part among the main window's and the settings menu's openers: the cash,
// expense and advanced-expense lists, the supplier list, the employee messages and the system options.
void installDocumentWindows();
