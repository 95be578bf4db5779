#include "client/codes/code_windows.h"

#include "client/codes/code_list_form.h"
#include "client/codes/palette_list_form.h"
#include "client/codes/product_category_list_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

namespace {

// Opens the list in managing mode; loadsFirst: the list is loaded before it shows (the others load
// themselves when shown).
template <class List, bool loadsFirst>
void openList(TForm& owner, WWWconnection& connection)
{
    List list(&owner);
    list.connection = &connection;
    if constexpr (loadsFirst)
        list.loadList();
    list.showModal();
}

}  // namespace

void installCodeWindows()
{
    TShellWindows& windows = shellWindows();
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
        TProductColorListForm list(&owner);
        list.connection = &connection;
        // Adding (and importing) colours is right 1 of the insert mask, deleting them right 1 of the
        // delete mask.
        list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 1));
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 1));
        list.showModal();
    };
}
