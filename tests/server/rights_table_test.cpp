// The server's rights table pinned to the counter program's windows. The table below is written from the
// windows, not read from the server: for every request that the windows send only after testing a right
// of the employee's masks, the rights of the actions that send it (one of them is enough). A request that
// some window sends without testing a right (a picker, the order form, the start-up) has no row. The
// server's table must hold exactly these rows with exactly these rights.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/core/employee_rights.h"

namespace {

// A right as the employee dialog's four lists hold it: "F" function ("使用"), "I" insert ("加入"), "U"
// update ("更改"), "D" delete ("刪除/注消"), then the bit.
typedef std::vector<std::string> Rights;

// Requests of one name and the rights their windows test. Commands: G get, I insert, U update, D delete,
// L list, R report.
struct WindowRequests {
    const char* commands;
    const char* name;
    Rights rights;
};

// "進階管理" (F7), the settings menu.
const Rights settingsMenu = {"F7"};
// The product history ("貨品進銷" of the branch report, "貨品報表" of the product dialog). The product dialog
// opens from the product list ("貨品管理" F2), from the rows of the supplier report (which the head-office
// report F9 and the supplier's form U4 open) and from the lines and the product list of a new purchase
// order (I8) or goods-in note (I0); from a stored one's lines its report keeps to the same right.
const Rights productHistory = {"F11", "F2", "F9", "U4", "I8", "I0"};
// Documents that the product history shows and the settings menu's lists keep.
const Rights keptOrShown = {"F7", "F11", "F2", "F9", "U4", "I8", "I0"};
// The supplier report: from the branch report, the head-office report and the supplier's form.
const Rights supplierReport = {"F11", "F9", "U4"};

const WindowRequests windows[] = {
    // The lists of the settings menu, whose actions test no further right.
    {"GIUDL", "AExpense", settingsMenu},          // "進階支出管理"
    {"GIUDL", "AExpenseCategory", settingsMenu},  // "進階支出類別"
    {"U", "BarcodeSetup", settingsMenu},          // "條碼設定"
    {"IUD", "Branch", settingsMenu},              // "分店管理"
    {"GIUD", "CouponBuy", settingsMenu},          // "儲值購買設定"
    {"IUD", "CustomerCategory", settingsMenu},    // "客戶類別"
    {"GIUD", "Discount", settingsMenu},           // "優惠設定"
    {"GIUD", "ExpenseCategory", settingsMenu},    // "支出類別"
    {"GIUD", "Factory", settingsMenu},            // "工場設定"
    {"GIUD", "MarkUse", settingsMenu},            // "積分使用設定"
    {"GIUD", "PaymentMethod", settingsMenu},      // "付款方式"
    {"UD", "ProductCategory", settingsMenu},      // "貨品類別"
    {"UD", "ProductType", settingsMenu},          // the types of the category dialog
    {"IUDL", "ReceiptSetup", settingsMenu},       // "收據和收銀機設定", the layouts of the branch dialog
    {"GIUD", "ROCategory", settingsMenu},         // "收衫地點"
    {"GIUD", "SOCategory", settingsMenu},         // "取貨方式"
    {"GIUD", "SOStatus", settingsMenu},           // "銷售備註"
    {"GIUD", "Surname", settingsMenu},            // "姓氏設定"
    {"U", "SystemOption", settingsMenu},          // "系統選項"
    {"GIUD", "TakeTime", settingsMenu},           // "取衣時間"
    {"LID", "Stock", settingsMenu},               // "庫存調整"
    {"LID", "SR", settingsMenu},                  // "退貨管理"
    // Categories and types also come in with the product list's import, which its insert right enables.
    {"I", "ProductCategory", {"F7", "I0"}},
    {"I", "ProductType", {"F7", "I0"}},
    // The expense list's dialog ("支出管理" F4) picks expense categories.
    {"L", "ExpenseCategory", {"F4", "F7"}},
    // "員工管理" of the settings menu (F8); every employee changes the own password.
    {"IUD", "Employee", {"F8"}},

    // The product list: add, copy and import I0; change and import names U0; delete D0.
    {"I", "Product", {"I0"}},
    {"U", "Product", {"U0"}},
    {"D", "Product", {"D0"}},
    {"U", "ProductName", {"U0"}},
    // The customer list: change U3, delete D3 (the order form adds customers without a right).
    {"U", "Customer", {"U3"}},
    {"D", "Customer", {"D3"}},
    // The order list: a stored order saved again U4, cancelled with "注消 F4" D4.
    {"U", "SO", {"U4"}},
    {"D", "SO", {"D4"}},
    // "現金管理" (F5) and "支出管理" (F4): add, change (after a get) and delete by right 2 and right 1.
    {"L", "Cash", {"F5"}},
    {"I", "Cash", {"I2"}},
    {"GU", "Cash", {"U2"}},
    {"D", "Cash", {"D2"}},
    {"L", "Expense", {"F4"}},
    {"I", "Expense", {"I1"}},
    {"GU", "Expense", {"U1"}},
    {"D", "Expense", {"D1"}},
    // The message list: delete D5 (everybody reads, sends and changes the own messages).
    {"D", "EmpMsg", {"D5"}},
    // "採購管理": add I8, cancel D10. "入貨管理": add I0, cancel D1, "付款 F6" with either.
    // "調貨管理": add I1 (also the transfer offered to a new order short of stock), cancel D2.
    // "供應商管理": add I6, change U4, delete D7.
    {"I", "Purchase", {"I8"}},
    {"D", "Purchase", {"D10"}},
    {"I", "PO", {"I0"}},
    {"D", "PO", {"D1"}},
    {"U", "PO", {"I0", "D1"}},
    // A new purchase order or goods-in note alone scans a barcode ("BP") and starts from the latest rate.
    {"G", "BP", {"I8", "I0"}},
    {"L", "PORatio", {"I8", "I0"}},
    {"I", "Shift", {"I1"}},
    // "自動補貨" fills a new transfer: a stored one shows one branch in each list, which it refuses as the same.
    {"L", "ShiftAuto", {"I1"}},
    {"D", "Shift", {"D2"}},
    {"I", "Supplier", {"I6"}},
    {"U", "Supplier", {"U4"}},
    {"D", "Supplier", {"D7"}},

    // The product history and the adjustments and returns it shows.
    {"R", "B_PRODUCT", productHistory},
    {"R", "B_PRODUCT_PO", productHistory},
    {"R", "B_PRODUCT_SO", productHistory},
    {"R", "B_PRODUCT_STOCK", productHistory},
    {"G", "Stock", keptOrShown},
    {"G", "SR", keptOrShown},
    {"L", "SRItem", keptOrShown},
    {"L", "SItemR", keptOrShown},

    // The branch report ("分店報表" F11) with its product stock form; "營業簡報" shows with F10. No window
    // sends "B_SHIFT", a branch report like the others.
    {"R", "B_CASH", {"F11"}},
    {"R", "B_DAILY", {"F11"}},
    {"R", "B_LACK", {"F11"}},
    {"R", "B_NOACTION", {"F11"}},
    {"R", "B_NOSALE", {"F11"}},
    {"R", "B_PAYMENT", {"F11"}},
    {"R", "B_PO", {"F11"}},
    {"R", "B_SHIFT", {"F11"}},
    {"R", "B_SO", {"F11"}},
    {"R", "B_SO_DETAIL", {"F11"}},
    {"R", "B_SO_NO_COMPLETE", {"F11"}},
    {"R", "B_SO_Product", {"F11"}},
    {"R", "B_SO_UPDATE", {"F11"}},
    {"R", "B_STOCK", {"F11"}},
    {"R", "B_TODAY", {"F11"}},
    {"R", "SmsMsg", {"F11"}},
    {"R", "B_TURNOVER", {"F10"}},
    // The head-office report ("報表" of the settings menu, F9) with its daily sales by branch.
    {"R", "PO_A", {"F9"}},
    {"R", "SO_A", {"F9"}},
    {"R", "SO_ANALYSE", {"F9"}},
    {"R", "SO_CATEGORY", {"F9"}},
    {"R", "SO_COMMISSION", {"F9"}},
    {"R", "SO_CUSTOMER", {"F9"}},
    {"R", "SO_CUSTOMER_PRODUCT", {"F9"}},
    {"R", "SO_P", {"F9"}},
    {"R", "SO_PAYMENT", {"F9"}},
    {"R", "SO_Q", {"F9"}},
    {"R", "STOCK", {"F9"}},
    {"R", "TURNOVER", {"F9"}},
    // Both report forms: the sales chart, an employee's commission, a product's orders.
    {"R", "SO_ANALYSE_BAR", {"F11", "F9"}},
    {"R", "SO_COMMISSION_EMP", {"F11", "F9"}},
    {"R", "SO_PRODUCT", {"F11", "F9"}},
    {"R", "SO_START", {"F11", "F9"}},
    // The supplier report; its shortage lists also fill a new purchase order.
    {"R", "Purchase", supplierReport},
    {"R", "SO_Q_ALL", supplierReport},
    {"R", "SUPPLIER", supplierReport},
    {"R", "B_LACK_ALL", {"F11", "F9", "U4", "I8"}},
    {"R", "B_LACK_SALE", {"F11", "F9", "U4", "I8"}},
};

// Reads that look as if a right's window alone sent them, but that a window testing no right sends too: they
// have no row.
const char* const openReads[] = {
    "L DiscountItem",        // the order form's discount offer reads the scheme's lines
    "G ProductShift",        // the order form looks up a product's branch stock
    "G Purchase",            // a stored purchase order, shown from the purchase list
    "G ProductPurchase",     // the lines of a stored purchase order show their purchasing figures
    "R SO_CUSTOMER_AR",      // the customer form's statements, also of the order form's customer
    "R SO_CUSTOMER_COUPON",
    "R SO_CUSTOMER_MARK",
};

// The password change that every employee may make of the own record.
const char* const ownPassword = "own password";

std::string commandOf(char letter) {
    const std::map<char, int32_t> codes = {{'G', getCommandCode},    {'I', insertCommandCode},
                                           {'U', updateCommandCode}, {'D', deleteCommandCode},
                                           {'L', listCommandCode},   {'R', reportCommandCode}};
    return std::to_string(codes.at(letter));
}

std::string textOf(Right right) {
    const std::map<RightMask, const char*> masks = {{RightMask::function, "F"},
                                                    {RightMask::insert, "I"},
                                                    {RightMask::update, "U"},
                                                    {RightMask::remove, "D"}};
    return masks.at(right.mask) + std::to_string(right.bit);
}

std::string joined(const std::set<std::string>& rights) {
    std::string all;
    for (const std::string& right : rights) {
        all += (all.empty() ? "" : " ") + right;
    }
    return all;
}

TEST(RightsTable, EveryRowNamesTheRightsThatItsWindowsTest) {
    // "command name" and the rights of the row.
    std::map<std::string, std::set<std::string>> pinned, served;
    for (const WindowRequests& w : windows) {
        for (const char* c = w.commands; *c != '\0'; c++) {
            std::set<std::string>& row = pinned[commandOf(*c) + " " + w.name];
            EXPECT_TRUE(row.empty()) << "twice: " << *c << " " << w.name;
            row.insert(w.rights.begin(), w.rights.end());
        }
    }
    pinned[commandOf('U') + " Employee"].insert(ownPassword);

    for (const GuardedRequest* row = rightsTableBegin(); row != rightsTableEnd(); ++row) {
        const std::string request = std::to_string(row->command) + " " + row->name;
        EXPECT_EQ(served.count(request), 0u) << "two rows: " << request;
        std::set<std::string>& rights = served[request];
        for (Right right : row->anyOf) {
            if (right.mask != RightMask::none) {
                rights.insert(textOf(right));
            }
        }
        if (row->ownPasswordAllowed) {
            rights.insert(ownPassword);
        }
    }

    for (const auto& [request, rights] : pinned) {
        auto row = served.find(request);
        if (row == served.end()) {
            ADD_FAILURE() << "no row guards " << request;
        } else {
            EXPECT_EQ(joined(row->second), joined(rights)) << request;
        }
    }
    for (const char* read : openReads) {
        const std::string request = commandOf(read[0]) + (read + 1);
        EXPECT_EQ(served.count(request), 0u) << "a window without a right also sends " << read;
    }
    for (const auto& [request, rights] : served) {
        EXPECT_EQ(pinned.count(request), 1u) << "no window tests a right before " << request << ": "
                                             << joined(rights);
    }
}

}  // namespace
