// The windows of the other parts of the counter program that the main window and the settings menu
// open. Each part installs the openers of its windows before the main window is created (SudoraClient's
// main() calls the part's install function); a control whose window has no opener stays disabled, and
// one whose right the employee lacks as well.
//
// An opener creates its window with the given owner, gives it the connection, shows it modally and
// frees it. What else a window needs (rights of its actions, a prepared branch list) is the opener's to
// apply, through hasRight() of the session and the branch-list helpers of the main window, as the note
// of each opener says. Checks that belong to the opening control itself (its right, a branch list that
// must not be empty) are made before the opener runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TForm;
class WWWconnection;
struct BarcodeSetup;
struct SystemOption;

using TWindowOpener = std::function<void(TForm& owner, WWWconnection& connection)>;

// The statements of one customer: of points, of what the orders left owing and of stored value.
enum class TCustomerStatementKind { points, outstanding, storedValue };

// The employee-message list stays reachable while it is open: the poll reloads it in place of announcing
// new messages. The main window shows and frees what create made.
struct TEmpMsgListWindow {
    // Creates the list with the connection, its delete action enabled by delete right 5.
    std::function<std::unique_ptr<TForm>(TForm& owner, WWWconnection& connection)> create;
    // Reloads a list that create made.
    std::function<void(TForm& list)> loadList;
};

// The program's one product list, which every form that handles products searches and picks from: the
// main window makes it once the employee is logged in and frees it when it closes.
struct TProductListHooks {
    // Makes it with the branches, the product categories and the employee's rights, and loads it.
    std::function<void(TForm& owner, WWWconnection& connection)> create;
    // Its categories again from the server, after "貨品類別" closed.
    std::function<void()> categoriesChanged;
    // Its branches again from the main window's list, after "分店管理" closed.
    std::function<void()> branchesChanged;
    // The settings menu opens: its windows pick products without adding, changing or deleting them.
    std::function<void()> hideActions;
    // Frees it; its column widths are kept.
    std::function<void()> free;
};

struct TShellWindows {
    // ---- the main window ----

    // "建立洗衣單 F2" and TMainForm::newOrder: takes in a new order for the customer (0: none) with the
    // remark, and sends it.
    std::function<void(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& remark)>
        newOrder;
    // A stock transfer of one product, preset from one branch to another with the product's barcode; it is
    // stored when the user confirms it (the order form's offer on a stock shortage).
    std::function<void(TForm& owner, WWWconnection& connection, int32_t fromBranch, int32_t toBranch,
                       const std::string& barcode)>
        shiftWithBarcode;
    // "送貨列表 F3": the order list, its branch list prepared, its delete action by delete right 4.
    TWindowOpener orderList;
    // "貨品管理 F4": the product list in managing mode.
    TWindowOpener productList;
    // The shared product list's editor on one product, for the check list's product mode.
    std::function<void(TForm& owner, int32_t productOid)> editProduct;
    // "貨品報表" of the product form: the in-and-out report of one product, by its oid and name.
    std::function<void(TForm& owner, WWWconnection& connection, int32_t productOid, const std::string& name)>
        productReport;
    TProductListHooks productListHooks;
    // "更改狀況 F5": status changes by barcode.
    TWindowOpener changeStatus;
    // "收貨管理 F6": the collection list, its branch list prepared.
    TWindowOpener roList;
    // "現金管理 F9": the cash list, its branch list prepared; insert, update and delete by right 2 of the
    // insert, update and delete masks.
    TWindowOpener cashList;
    // "支出管理 F10": the expense list, its branch list prepared; insert, update and delete by right 1.
    TWindowOpener expenseList;
    // "客戶管理 F11": the customer list; insert, update and delete by right 3.
    TWindowOpener customerList;
    // A customer's statement ("詳表" of the customer form, the amounts of the order form): the customer's
    // orders that moved the amount, each row with the amount after it, the last row with the present
    // amount (the text of the amount as the calling form shows it). No window opens without such orders.
    std::function<void(TForm& owner, WWWconnection& connection, int32_t customerOid, const std::string& name,
                       TCustomerStatementKind kind, const std::string& present)>
        customerStatement;
    // "分行報表": the branch report, its branch list prepared (it has no "所有" item); its "營業簡報"
    // button shown only with function right 10.
    TWindowOpener branchReport;
    // "觸控更改狀況": status changes on the touch screen.
    TWindowOpener touch;
    // "員工信息".
    TEmpMsgListWindow empMsgList;
    // "供應商管理": the supplier list; insert by insert right 6, update by update right 4, delete by delete
    // right 7.
    TWindowOpener supplierList;
    // "供應商採購" of the supplier form and "供應商報表" of the branch report: the supplier report, for
    // the supplier with the oid and name with its goods-in report run, or (oid 0) for a supplier still to
    // be chosen.
    std::function<void(TForm& owner, WWWconnection& connection, int32_t supplierOid, const std::string& name)>
        supplierReport;
    // The address lists as the supplier dialog's picker: court, building, block and floor preset with the
    // four address lines; true when "完成" closed it, with the court, building, block, floor and room shown.
    std::function<bool(TForm& owner, WWWconnection& connection, const std::array<std::string, 4>& lines,
                       std::array<std::string, 5>& picked)>
        pickAddress;
    // "採購管理": the procurement orders; insert by insert right 8, cancel by delete right 10.
    TWindowOpener purchaseList;
    // "入貨管理": the goods-in notes, their branch list prepared; insert by insert right 0, cancel by delete
    // right 1. The button asks for a branch first.
    TWindowOpener poList;
    // "調貨管理": the transfers between branches; insert by insert right 1, cancel by delete right 2. The
    // button asks for two branches first.
    TWindowOpener shiftList;
    // The order list as a picker of one order, for the sales return: with a number, the orders of the last
    // year with that number in every branch, one taken at once and several shown to choose from; without,
    // the orders of the last year shown, the main window's branches listed with the employee's own branch
    // chosen and fixed. The oid of the order chosen, 0 when none was.
    std::function<int32_t(TForm& owner, WWWconnection& connection, const std::string& number)> pickOrder;
    // Creates the customer display (not shown) that the main window keeps.
    std::function<std::unique_ptr<TForm>(TForm& owner)> customerDisplay;

    // ---- the settings menu ----

    // "員工管理", "貨品類別", "分店管理", "客戶類別", "付款方式", "支出類別", "進階支出類別", "取貨方式",
    // "銷售備註", "貨品備註", "收衫地點", "工場設定": the list is loaded (its loadList) before it shows.
    TWindowOpener employeeList;
    TWindowOpener productCategoryList;
    TWindowOpener branchList;
    TWindowOpener customerCategoryList;
    TWindowOpener paymentMethodList;
    TWindowOpener expenseCategoryList;
    TWindowOpener aExpenseCategoryList;
    TWindowOpener soCategoryList;
    TWindowOpener soStatusList;
    TWindowOpener productRemarkList;
    TWindowOpener roCategoryList;
    TWindowOpener factoryList;
    // "報表": the head-office reports.
    TWindowOpener report;
    // "收據和收銀機設定": the device settings of this machine.
    TWindowOpener receiptSetting;
    // "進階支出管理": the advanced expense list, its branch list prepared but left enabled.
    TWindowOpener aExpenseList;
    // "姓氏設定", "地址設定", "積分使用設定", "儲值購買設定", "牌子管理", "洗衣指示管理", "配件管理",
    // "取衣時間": each list loads itself.
    TWindowOpener surnameList;
    TWindowOpener addressList;
    TWindowOpener markUseList;
    TWindowOpener couponBuyList;
    TWindowOpener brandList;
    TWindowOpener instructionList;
    TWindowOpener partList;
    TWindowOpener takeTimeList;
    // "顏色管理": loads itself; its insert action by insert right 1, its delete action by delete right 1.
    TWindowOpener colorList;
    // "庫存調整": the stock adjustments, every branch name after "所有", "所有" selected.
    TWindowOpener stockList;
    // "退貨管理": the sales returns, every branch name after "所有", "所有" selected.
    TWindowOpener srList;
    // "優惠設定": the discount schemes; the list is loaded before it shows.
    TWindowOpener discountList;
    // "條碼設定": shows this machine's label layout in its form (the record, its paper size and preview;
    // the form's own defaults when none is stored), lets the user change it and writes the form back
    // into the record however the form was closed.
    std::function<void(TForm& owner, WWWconnection& connection, BarcodeSetup& layout, bool stored)> barcodeLayout;
    // "系統選項": shows the options in their form; on OK writes the form back into them and answers true.
    std::function<bool(TForm& owner, WWWconnection& connection, SystemOption& options)> systemOptions;
};

// The one set of openers of the program.
TShellWindows& shellWindows();
