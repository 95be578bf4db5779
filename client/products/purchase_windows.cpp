#include "client/products/purchase_windows.h"

#include <memory>

#include "client/documents/document_windows.h"
#include "client/products/po_list_form.h"
#include "client/products/product_list_form.h"
#include "client/products/purchase_list_form.h"
#include "client/products/supplier_form.h"
#include "client/shell/main_form.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"

namespace {

// The lists pick products without adding, changing or deleting them.
void productsForPicking()
{
    if (productListForm != nullptr)
        productListForm->actionPanel.setVisible(false);
}

// "採購管理": orders added by insert right 8, cancelled by delete right 10; the product list is loaded
// again afterwards, for the prices of every branch.
void openPurchaseList(TForm& owner, WWWconnection& connection)
{
    productsForPicking();
    {
        TPurchaseListForm list(&owner);
        list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 8));
        list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 10));
        list.connection = &connection;
        list.showModal();
    }
    if (productListForm != nullptr)
        productListForm->loadList();
}

// "入貨管理": notes added by insert right 0, cancelled by delete right 1 and marked paid with either, of
// the employee's own branch when he has one.
void openPOList(TForm& owner, WWWconnection& connection)
{
    productsForPicking();
    TPOListForm list(&owner);
    list.insertAction.setEnabled(hasRight(loginEmployee.insertPermission, 0));
    list.deleteAction.setEnabled(hasRight(loginEmployee.deletePermission, 1));
    list.payAction.setEnabled(list.insertAction.enabled() || list.deleteAction.enabled());
    list.connection = &connection;
    prepareBranchList(list.branch);
    list.showModal();
}

}  // namespace

void installPurchaseWindows()
{
    TShellWindows& windows = shellWindows();
    windows.purchaseList = openPurchaseList;
    windows.poList = openPOList;
    TSupplierFormWindow& supplierForm = documentWindows().supplierForm;
    supplierForm.create = [](TForm& owner, WWWconnection& connection, int32_t supplierOid) {
        auto form = std::make_unique<TSupplierForm>(&owner);
        form->connection = &connection;
        form->supplierOid = supplierOid;
        form->supplierReport.setVisible(supplierOid != 0);
        return std::unique_ptr<TForm>(std::move(form));
    };
    supplierForm.formToRecord = [](TForm& form, Supplier& record) {
        static_cast<TSupplierForm&>(form).formToRecord(record);
    };
    supplierForm.recordToForm = [](TForm& form, const Supplier& record) {
        static_cast<TSupplierForm&>(form).recordToForm(record);
    };
}
