// The customer list's import: the customers of a workbook's first sheet, one insert a row, as the dialog
// would add them but without its checks, the card question or the employee.
#include <iterator>
#include <string>

#include "client/customers/customer_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/core/quelm_database.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "platform/spreadsheet/kor_excel.h"
#include "tables/customers.h"

void TCustomerListForm::ImportButtonClick()
{
    // Importing adds customers: it goes with the add right.
    if (!actionPanel.visible() || !insertAction.enabled() || !OpenDialog1.execute(this))
        return;
    if (category.itemCount() <= 1) {
        showMessageBox("請先按 [進階管理] 鈕設定客戶類別.", this);
        return;
    }
    std::string path = OpenDialog1.fileName;
    TKorExcel excel(path);
    // A file that cannot be read would leave an empty workbook in its place.
    if (excel.fileName.empty()) {
        showMessageBox("無法開啟檔案: " + path, this);
        return;
    }
    excel.setVisible(false);
    // Row 1 holds the titles; the cells come without the blanks around them. An empty row is passed over.
    // Columns 2 to 12 are the texts below; column 1 names the category.
    const char* Customer::*const columns[] = {
        &Customer::id,       &Customer::name,   &Customer::address1,  &Customer::address2,
        &Customer::address3, &Customer::address4, &Customer::person,  &Customer::telephone,
        &Customer::fax,      &Customer::email,  &Customer::remark,
    };
    std::string stop;  // the message of the row that ended the import
    int stored = 0;
    {
        THourGlass hourGlass;
        quelmBuffer texts;
        Customer record;
        int last = excel.lastRow();
        for (int row = 2; row <= last && stop.empty(); ++row) {
            texts.reset();
            std::string categoryName = excel.getCell(1, row);
            bool empty = categoryName.empty();
            for (size_t col = 0; col < std::size(columns); ++col) {
                std::string text = excel.getCell(int(col) + 2, row);
                empty = empty && text.empty();
                record.*columns[col] = texts.copyString(text.c_str());
            }
            if (empty)
                continue;
            int entry = -1;
            for (int i = 1; i < category.itemCount() && entry < 0; ++i)
                if (!categoryName.empty() && category.item(i) == categoryName)
                    entry = i;
            if (entry < 0) {
                stop = "第" + std::to_string(row) + "行找不到類別" + categoryName + ", 匯入到這行停止了.";
                break;
            }
            record.category = dbReference<CustomerCategory>(oid_t(categoryOid(entry - 1)));
            connection->appendString("Customer");
            record.pack(*connection);
            connection->sendCommand(insertCommand);
            connection->receiveMessage();
            if (connection->readInt4() < -1)
                stop = "第" + std::to_string(row) + "行編號己存在, 匯入到這行停止了.";
            else
                ++stored;
        }
        excel.close();
        // The rows stored before a stop are listed too.
        loadList();
    }
    showMessageBox(stop.empty() ? std::to_string(stored) + "資料已成功由" + path + "輸入." : stop, this);
}
