/*
 * Edits one employee: the texts, the terminal number and four masks of rights, each shown as a
 * list of ticks. A table for each list pairs a right's name with its bit, and the constructor,
 * maskOf and tick walk that table by row, so row i of a list always means entry i of its table.
 * recordToForm keeps the masks it showed in shownMasks, and formToRecord lays the ticks over them,
 * so a bit that has no row survives an edit. For an existing employee recordToForm must therefore
 * run before formToRecord.
 */
#include "client/documents/employee_form.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "client/shell/form_layout.h"
#include "tables/office.h"

namespace {

constexpr int rowTop = 16;
constexpr int listsLeft = 370;
constexpr int listWidth = 116;
constexpr int listGap = 6;
constexpr int listItemHeight = 20;

// An item of a list of rights: the right's name and its bit in the mask.
struct TRightItem {
    const char* name;
    int bit;
};
// Every bit a window tests, under that window's name: the supplier list adds with insert bit 6 and
// deletes with delete bit 7, the purchase list with insert bit 8 and delete bit 10.
const TRightItem functionItems[] = {{"建立洗衣單", 0}, {"送貨列表", 1}, {"貨品管理", 2},  {"更改狀況", 3},
                                    {"支出管理", 4},   {"現金管理", 5}, {"客戶管理", 6},  {"進階管理", 7},
                                    {"員工管理", 8},   {"進階報表", 9}, {"營業簡報", 10}, {"分店報表", 11}};
// A row's place is not its bit: "供應商管理" stands in row 4 but means bit 6. A new right needs only an
// entry here, with the bit its window tests.
const TRightItem insertItems[] = {{"貨品管理", 0}, {"支出管理", 1},   {"現金管理", 2},
                                  {"客戶管理", 3}, {"供應商管理", 6}, {"採購管理", 8}};
const TRightItem changeItems[] = {{"貨品管理", 0}, {"支出管理", 1}, {"現金管理", 2},
                                  {"客戶管理", 3}, {"洗衣記錄", 4}, {"付款日期", 5}};
const TRightItem deleteItems[] = {{"貨品管理", 0}, {"支出管理", 1}, {"現金管理", 2},   {"客戶管理", 3},
                                  {"洗衣記錄", 4}, {"員工信息", 5}, {"供應商管理", 7}, {"採購管理", 10}};

// The mask with the list's ticks in the bits of its items, the other bits as they were.
int32_t maskOf(const TCheckListBox& list, const TRightItem* items, int32_t was)
{
    // Starting from the old mask keeps the bits without a row. With insertItems and an old mask of
    // 128 (bit 7), all rows ticked give 335 + 128 = 463, and none ticked give 128.
    int32_t mask = was;
    // Counts the rows of the list and not of the table, so the list must have been filled from
    // this same table.
    for (int i = 0; i < list.itemCount(); ++i) {
        int32_t bit = int32_t(1) << items[i].bit;
        mask = list.checked(i) ? mask | bit : mask & ~bit;
    }
    return mask;
}

// The reverse of maskOf: with insertItems a mask of 68 (64 + 4) ticks row 2 for bit 2 and row 4
// for bit 6. Bits without a row show nowhere, which is why the mask itself is kept as well.
void tick(TCheckListBox& list, const TRightItem* items, int32_t mask)
{
    for (int i = 0; i < list.itemCount(); ++i)
        list.setChecked(i, (mask & (int32_t(1) << items[i].bit)) != 0);
}

}  // namespace

TEmployeeForm::TEmployeeForm(TForm* owner)
    : TSettingDialogForm(owner, "員工資料"), idLabel(*this), id(*this), passwordLabel(*this), password(*this),
      nameLabel(*this), name(*this), telephoneLabel(*this), telephone(*this), emailLabel(*this), email(*this),
      remarkLabel(*this), remark(*this), branchLabel(*this), branch(*this), hdsnLabel(*this), hdsn(*this),
      hdsnNote(*this), productCost(*this), permissionLabel(*this), permissionTitle(*this), permission(*this),
      insertTitle(*this), insertPermission(*this), updateTitle(*this), updatePermission(*this),
      deleteTitle(*this), deletePermission(*this)
{
    placeFields({.labelWidth = 90, .gap = 4}, {
        {idLabel, "登入編號:", id, 16, 16, 230},
        {passwordLabel, "登入密碼:", password, 16, 50, 230},
        {nameLabel, "員工名稱:", name, 16, 84, 230},
        {telephoneLabel, "聯絡電話:", telephone, 16, 118, 230},
        {emailLabel, "電郵:", email, 16, 152, 230},
    });
    placeControls({
        {remarkLabel, 16, 189, 90, 22, "備註:"},
        {remark, 110, 186, 230, 80},
    });
    placeFields({.labelWidth = 90, .gap = 4}, {
        {branchLabel, "分店:", branch, 16, 274, 230},
        {hdsnLabel, "硬碟編號:", hdsn, 16, 308, 230},
    });
    placeControls({
        {hdsnNote, 16, 338, 324, 44, "註: 硬碟編號是員工可以登入的硬碟編號, 0 代表任何電腦可以登入."},
        {productCost, 110, 388, 230, 24, "查看貨品成本"},
        {permissionLabel, listsLeft, rowTop + 3, 80, 22, "權限:"},
    });
    hdsnNote.setWordWrap(true);

    id.setCharCase(ecUpperCase);
    password.setCharCase(ecUpperCase);
    password.setPasswordChar('*');
    hdsn.setCharCase(ecUpperCase);
    // By the note under the field, 0 lets the employee log in at any computer, so a new employee
    // is not tied to one.
    hdsn.setText("0");
    branch.setStyle(csDropDownList);

    // Ties each list to its title and its table in one place. formToRecord and recordToForm repeat
    // the pairing of list and table, so a change here has to be made there too.
    const struct {
        TLabel& title;
        const char* caption;
        TCheckListBox& list;
        const TRightItem* items;
        size_t count;
    } lists[] = {
        {permissionTitle, "使用", permission, functionItems, std::size(functionItems)},
        {insertTitle, "加入", insertPermission, insertItems, std::size(insertItems)},
        {updateTitle, "更改", updatePermission, changeItems, std::size(changeItems)},
        {deleteTitle, "刪除/注消", deletePermission, deleteItems, std::size(deleteItems)},
    };
    // The lists begin at 16 + 60 = 76 and their titles at 50, just below the "權限:" label, which
    // ends at 41.
    int listTop = rowTop + 2 * 30;
    int left = listsLeft;
    for (const auto& l : lists) {
        l.title.setBounds(left, listTop - 26, listWidth, 22);
        l.title.setCaption(l.caption);
        l.list.setItemHeight(listItemHeight);
        // All four take the height of the longest table, 12 * 20 + 6 = 246, so they end on one
        // line at 322.
        l.list.setBounds(left, listTop, listWidth, int(std::size(functionItems)) * listItemHeight + 6);
        // A new employee starts with every right the lists offer.
        for (size_t i = 0; i < l.count; ++i) {
            // Added in the order of the table, on which maskOf and tick rely.
            l.list.addItem(l.items[i].name);
            l.list.setChecked(int(i), true);
        }
        // The lists stand at 370, 492, 614 and 736, and left ends at 858.
        left += listWidth + listGap;
    }
    // Takes back the gap after the last list and adds a margin: 858 - 6 + 16 = 868.
    setClientWidth(left - listGap + 16);

    finishLayout(110, 426,
                 {&id, &password, &name, &telephone, &email, &remark, &branch, &hdsn, &productCost, &permission,
                  &insertPermission, &updatePermission, &deletePermission});
}

// The checks run in turn and stop at the first that fails, so the later fields are not looked at
// until the earlier ones are right.
bool TEmployeeForm::accepted()
{
    // The login compares the terminal number, which is never negative.
    return textEntered(id, "請輸入編號") && textEntered(name, "請輸入名稱") && wholeNumberAccepted(hdsn, INT32_MAX);
}

// Neither this method nor recordToForm touches the branch; whoever calls them has to carry it.
void TEmployeeForm::formToRecord(Employee& record)
{
    // The record's texts point into the pool, so a record filled earlier must not be used after
    // this, nor outlive the form.
    textPool.reset();
    record.id = textPool.copyString(id.text().c_str());
    record.password = textPool.copyString(password.text().c_str());
    record.name = textPool.copyString(name.text().c_str());
    record.telephone = textPool.copyString(telephone.text().c_str());
    record.email = textPool.copyString(email.text().c_str());
    record.remark = textPool.copyString(remark.text().c_str());
    record.hdsn = wholeNumber(hdsn.text());
    // Goes back as recordToForm read it, so the record still carries the version that was edited.
    record.version = version;
    record.productCost = productCost.checked();
    // The index into shownMasks follows the order in recordToForm: use, insert, update, delete.
    record.permission = maskOf(permission, functionItems, shownMasks[0]);
    record.insertPermission = maskOf(insertPermission, insertItems, shownMasks[1]);
    record.updatePermission = maskOf(updatePermission, changeItems, shownMasks[2]);
    record.deletePermission = maskOf(deletePermission, deleteItems, shownMasks[3]);
}

void TEmployeeForm::recordToForm(const Employee& record)
{
    id.setText(record.id);
    password.setText(record.password);
    name.setText(record.name);
    telephone.setText(record.telephone);
    email.setText(record.email);
    remark.setText(record.remark);
    hdsn.setText(std::to_string(record.hdsn));
    productCost.setChecked(record.productCost);
    version = record.version;
    // This order fixes the meaning of the indexes 0 to 3 that formToRecord uses.
    const int32_t masks[] = {record.permission, record.insertPermission, record.updatePermission,
                             record.deletePermission};
    // Copied whole, with the bits that have no row; later ticking changes only the lists and never
    // this copy.
    std::copy(std::begin(masks), std::end(masks), shownMasks);
    tick(permission, functionItems, record.permission);
    tick(insertPermission, insertItems, record.insertPermission);
    tick(updatePermission, changeItems, record.updatePermission);
    tick(deletePermission, deleteItems, record.deletePermission);
}
