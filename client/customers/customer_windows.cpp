/*
 * Gives the shell its openers for the customer windows. The two list openers build their form as a
 * local, lend it the caller's connection and run it modally, so the form is gone once the opener
 * returns.
 */
#include "client/customers/customer_windows.h"

#include "client/customers/address_list_form.h"
#include "client/customers/customer_list_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

void installCustomerWindows()
{
    TShellWindows& windows = shellWindows();
    windows.customerList = [](TForm& owner, WWWconnection& connection) {
        TCustomerListForm list(&owner);
        // The customer right of the employee's masks, as they are now.
        list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 3));
        list.updateAction.setEnabled(hasRight(loginEmployee.updatePermission, 3));
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 3));
        // Set before showModal, because showing the list already sends requests.
        list.connection = &connection;
        list.showModal();
    };
    windows.addressList = [](TForm& owner, WWWconnection& connection) {
        TAddressListForm list(&owner);
        list.connection = &connection;
        list.showModal();
    };
    windows.pickAddress = pickAddress;
}
