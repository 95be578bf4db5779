/*
 * Fills the shell's table of window openers and hooks, through which the product list is made,
 * opened and refreshed. One shared list serves them: the login hook sets its rights and loads it,
 * and the F4 opener shows the same list with its action and branch panels. The hooks for an
 * already made list test productListForm first, so they do nothing while there is none.
 */
#include "client/products/product_windows.h"

#include "client/products/product_list_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "tables/office.h"

namespace {

// Made at the login: the branches and categories, adding, changing and deleting by right 0 of the three
// masks, the first page of every branch's products.
void makeProductList(TForm& owner, WWWconnection& connection)
{
    TProductListForm& list = sharedProductList(owner, connection);
    list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 0));
    list.updateAction.setEnabled(hasRight(loginEmployee.updatePermission, 0));
    list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 0));
    list.priceBranch = 0;
    list.loadList();
}

// "貨品管理 F4": the list keeps the products, of the employee's own branch when he has one.
void openProductList(TForm& owner, WWWconnection& connection)
{
    TProductListForm& list = sharedProductList(owner, connection);
    list.actionPanel.setVisible(true);
    list.branchPanel.setVisible(true);
    if (list.priceBranch != 0) {
        list.priceBranch = 0;
        list.loadList();
    }
    oid_t own = loginEmployee.branch.getOid();
    // Item 0 of the list is not one of branchIds, so the branch at index 2 is item 3. An employee
    // with a branch is held to it, since the choice is disabled; without one, own is 0 and the
    // loop does not run.
    for (size_t i = 0; own != 0 && i < branchIds.length(); ++i) {
        if (oid_t(*branchIds.at(i)) == own) {
            list.branchList.setItemIndex(int(i) + 1);
            list.branchList.setEnabled(false);
            list.loadList();
        }
    }
    list.showModal();
    list.branchPanel.setVisible(false);
    list.canSale.setChecked(true);
}

}  // namespace

void installProductWindows()
{
    TShellWindows& windows = shellWindows();
    windows.productList = openProductList;
    windows.editProduct = [](TForm&, int32_t productOid) {
        if (productListForm != nullptr)
            productListForm->editProduct(productOid, -1);
    };
    TProductListHooks& hooks = windows.productListHooks;
    hooks.create = makeProductList;
    hooks.categoriesChanged = [] {
        if (productListForm != nullptr)
            productListForm->loadCategories();
    };
    hooks.branchesChanged = [] {
        if (productListForm != nullptr)
            productListForm->loadBranches();
    };
    hooks.hideActions = [] {
        if (productListForm != nullptr)
            productListForm->actionPanel.setVisible(false);
    };
    hooks.free = freeProductList;
}
