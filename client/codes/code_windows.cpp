/*
 * Fills in the openers through which the shell and the message dialog show the code lists. Each
 * opener builds its form on the stack, hands it the connection, shows it modally and drops it on
 * return, so no form is kept between two openings. The employee picker also hides the action panel
 * and gives the chosen oid and name back to its caller.
 */
#include "client/codes/code_windows.h"

#include "client/codes/branch_list_form.h"
#include "client/codes/code_list_form.h"
#include "client/codes/employee_list_form.h"
#include "client/codes/palette_list_form.h"
#include "client/codes/product_category_list_form.h"
#include "client/documents/document_windows.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "helpers/number_text.h"

namespace {

// Opens the list in managing mode; loadsFirst: the list is loaded before it shows (the others load
// themselves when shown).
template <class List, bool loadsFirst>
void openList(TForm& owner, WWWconnection& connection)
{
    List list(&owner);
    // The connection has to be set first: loadList sends its request through it, whether called
    // here or when the form shows.
    list.connection = &connection;
    if constexpr (loadsFirst)
        list.loadList();
    list.showModal();
}

}  // namespace

void installCodeWindows()
{
    TShellWindows& windows = shellWindows();
    windows.employeeList = openList<TEmployeeListForm, true>;
    windows.branchList = openList<TBranchListForm, true>;
    windows.productCategoryList = openList<TProductCategoryListForm, true>;
    windows.customerCategoryList = openList<TCustomerCategoryListForm, true>;
    windows.paymentMethodList = openList<TPaymentMethodListForm, true>;
    windows.expenseCategoryList = openList<TExpenseCategoryListForm, true>;
    windows.aExpenseCategoryList = openList<TAExpenseCategoryListForm, true>;
    windows.soCategoryList = openList<TSOCategoryListForm, true>;
    windows.soStatusList = openList<TSOStatusListForm, true>;
    windows.productRemarkList = openList<TProductRemarkListForm, true>;
    windows.roCategoryList = openList<TROCategoryListForm, true>;
    windows.factoryList = openList<TFactoryListForm, true>;
    windows.surnameList = openList<TSurnameListForm, false>;
    windows.markUseList = openList<TMarkUseListForm, false>;
    windows.couponBuyList = openList<TCouponBuyListForm, false>;
    windows.brandList = openList<TProductBrandListForm, false>;
    windows.instructionList = openList<TProductInstructionListForm, false>;
    windows.partList = openList<TProductPartListForm, false>;
    windows.takeTimeList = openList<TTakeTimeListForm, false>;
    windows.colorList = [](TForm& owner, WWWconnection& connection) {
        // The two rights must be set before showModal, because FormShow copies the state of
        // insertAction to the import button.
        TProductColorListForm list(&owner);
        list.connection = &connection;
        // Adding (and importing) colours is right 1 of the insert mask, deleting them right 1 of the
        // delete mask.
        list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 1));
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 1));
        list.showModal();
    };

    // "選擇員工" of the message dialog: every employee, whatever branch.
    documentWindows().pickEmployee = [](TForm& owner, WWWconnection& connection, int32_t& employeeOid,
                                        std::string& name) {
        TEmployeeListForm list(&owner);
        list.connection = &connection;
        // The branch filter sits on this panel and has no items before the form shows, so loadList
        // asks for the employees without a branch condition.
        list.actionPanel.setVisible(false);
        list.loadList();
        // When the list closes with anything but OK, employeeOid and name keep the values the
        // caller gave them.
        if (list.showModal() != mrOk)
            return false;
        // The form is closed but still alive, so its grid can be read: column 0 holds the oid and
        // column 3 the name, as loadList wrote them.
        int row = list.grid.selection().top;
        employeeOid = textToInt(list.grid.cell(0, row));
        name = list.grid.cell(3, row);
        return true;
    };
}
