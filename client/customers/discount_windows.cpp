/*
 * Installs the shell's discount opener, which builds a fresh list per call, loads it over the
 * caller's connection and shows it modally.
 */
#include "client/customers/discount_windows.h"

#include "client/customers/discount_list_form.h"
#include "client/shell/shell_windows.h"

void installDiscountWindows()
{
    shellWindows().discountList = [](TForm& owner, WWWconnection& connection) {
        TDiscountListForm list(&owner);
        list.connection = &connection;
        list.loadList();
        list.showModal();
    };
}
