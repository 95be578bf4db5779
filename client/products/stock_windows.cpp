#include "client/products/stock_windows.h"

#include "client/products/product_list_form.h"
#include "client/products/shift_list_form.h"
#include "client/products/sr_list_form.h"
#include "client/products/stock_list_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

namespace {

// "調貨管理": transfers added by insert right 1, cancelled by delete right 2, of the employee's own branch
// when he has one; the products are picked, not kept.
void openShiftList(TForm& owner, WWWconnection& connection)
{
    if (productListForm != nullptr)
        productListForm->actionPanel.setVisible(false);
    TShiftListForm list(&owner);
    list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 1));
    list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 2));
    list.connection = &connection;
    prepareBranchList(list.branch);
    list.showModal();
}

// The transfer offered to a new order short of stock, stored when the user saves it.
void shiftWithBarcode(TForm& owner, WWWconnection& connection, int32_t fromBranch, int32_t toBranch,
                      const std::string& barcode)
{
    TShiftListForm list(&owner);
    list.connection = &connection;
    addBranchNames(list.branch);
    list.insertWithBarcode(fromBranch, toBranch, barcode);
}

// "庫存調整" and "退貨管理" of the settings menu: every branch, "所有" chosen, no right tested.
template <class List>
void openSettingsList(TForm& owner, WWWconnection& connection)
{
    List list(&owner);
    list.connection = &connection;
    addBranchNames(list.branch);
    list.branch.setItemIndex(0);
    list.showModal();
}

}  // namespace

void installStockWindows()
{
    TShellWindows& windows = shellWindows();
    windows.shiftList = openShiftList;
    windows.shiftWithBarcode = shiftWithBarcode;
    windows.stockList = openSettingsList<TStockListForm>;
    windows.srList = openSettingsList<TSRListForm>;
}
