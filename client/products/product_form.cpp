#include "client/products/product_form.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <vector>

#include "client/documents/supplier_list_form.h"
#include "client/printing/barcode_net_form.h"
#include "client/shell/barcode_start_form.h"
#include "client/shell/help_pages.h"
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/office.h"
#include "tables/print_layout.h"
#include "tables/products.h"
#include "tables/purchasing.h"

namespace {

// Branch grid columns.
enum { branchOidColumn, branchNameColumn, monthSaleColumn, stockColumn, boundColumn, priceColumn, vipColumn };

// A stored real4 as the dialog shows it: at the decimals setting when that text reads back as the same
// real4, otherwise as its shortest text, so that saving the dialog unchanged stores the same number.
std::string storedText(float value)
{
    std::string shown = formatNumber(value);
    if (textToReal4(shown) == value)
        return shown;
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool isReal4(const std::string& text)
{
    try {
        textToReal4(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool isWholeWithin(const std::string& text, int lowest, int highest)
{
    try {
        int value = textToInt(text);
        return value >= lowest && value <= highest;
    } catch (const EConvertError&) {
        return false;
    }
}

bool isInt16(const std::string& text) { return isWholeWithin(text, INT16_MIN, INT16_MAX); }

bool endsWithNoCase(const std::string& text, const char* ending)
{
    std::string tail = text.size() >= 4 ? text.substr(text.size() - 4) : text;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return tail == ending;
}

}  // namespace

void addProductTypes(WWWconnection& connection, int32_t categoryOid, TComboBox& type, dbArray<int>& typeOids)
{
    connection.appendString("ProductType");
    connection.appendInt4(categoryOid);
    if (!connection.sendCommand(listCommand) || !connection.receiveMessage())
        return;
    int32_t rows = connection.readInt4();
    for (int32_t row = 0; row < rows; ++row) {
        std::string typeName = connection.readString();
        int32_t oid = connection.readInt4();
        if (connection.readFailed())
            break;
        type.addItem(typeName);
        typeOids.append(oid);
    }
}

TProductForm::TProductForm(TForm* owner)
    : TForm(owner), categoryLabel(*this), category(*this), typeLabel(*this), type(*this), idLabel(*this), id(*this),
      idNote(*this), barcodeLabel(*this), barcode(*this), nameLabel(*this), name(*this), description1Label(*this),
      description1(*this), description2Label(*this), description2(*this), printCountLabel(*this), printCount(*this),
      pieceLabel(*this), piece(*this), canSale(*this), needScale(*this), noStock(*this), employeeLabel(*this),
      employee(*this), lastUpdateLabel(*this), lastUpdate(*this), printBarcode(*this), purchaseCostLabel(*this),
      purchaseCost(*this), commissionLabel(*this), commission(*this), purchaseLabel(*this), purchase(*this),
      miniOrderLabel(*this), miniOrder(*this), poDateLabel(*this), poDate(*this), supplierLabel(*this),
      supplier(*this), searchButton(*this), lowestSupplierLabel(*this), lowestSupplier(*this), quantityLabel(*this),
      quantity(*this), averageCostLabel(*this), averageCost(*this), totalCostLabel(*this), totalCost(*this),
      gridLabel(*this), grid(*this), gridHint(*this), priceGridLabel(*this), priceGrid(*this), insertButton(*this),
      updateButton(*this), deleteButton(*this), ImportButton(*this), photoPanel(*this), photo(photoPanel),
      uSave(*this), cancelButton(*this), printButton(*this), helpButton(*this), barcodeButton(*this),
      reportButton(*this), previousButton(*this), nextButton(*this), ActionList1(*this), saveAction(ActionList1),
      cancelAction(ActionList1), printAction(ActionList1), helpAction(ActionList1), prevAction(ActionList1),
      nextAction(ActionList1)
{
    askBeforeClosing(*this);
    setCaption("貨品表格");
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);
    setKeyPreview(true);

    // The product's own fields on the left.
    const struct {
        TLabel& label;
        const char* caption;
        TWinControl& field;
        int top, width;
    } fields[] = {
        {categoryLabel, "類別:", category, 10, 200},     {typeLabel, "類型:", type, 42, 200},
        {idLabel, "編號:", id, 74, 150},                 {barcodeLabel, "條碼:", barcode, 106, 200},
        {nameLabel, "名稱:", name, 138, 290},            {description1Label, "摘要一:", description1, 170, 290},
        {description2Label, "摘要二:", description2, 202, 290},
    };
    for (const auto& f : fields) {
        f.label.setBounds(10, f.top + 3, 80, 22);
        f.label.setCaption(f.caption);
        f.field.setBounds(90, f.top, f.width, 26);
    }
    description2.setHeight(58);
    category.setStyle(csDropDownList);
    type.setStyle(csDropDownList);
    category.OnChange = [this] { categoryChange(); };
    category.OnKeyPress = [this](char& key) { idKeyPress(category, key); };
    type.OnKeyPress = [this](char& key) { idKeyPress(type, key); };
    for (TEdit* field : {&id, &barcode, &name})
        field->setCharCase(ecUpperCase);
    idNote.setBounds(250, 77, 140, 22);
    idNote.setCaption("編號有#不走流程");

    printCountLabel.setBounds(10, 271, 80, 22);
    printCountLabel.setCaption("色帶張數:");
    printCount.setBounds(90, 268, 60, 26);
    printCount.setText("1");
    pieceLabel.setBounds(170, 271, 50, 22);
    pieceLabel.setCaption("件頭:");
    piece.setBounds(220, 268, 60, 26);
    piece.setText("0");
    canSale.setBounds(10, 302, 90, 24);
    canSale.setCaption("可銷售");
    canSale.setChecked(true);
    needScale.setBounds(110, 302, 100, 24);
    needScale.setCaption("需要磅重");
    noStock.setBounds(220, 302, 110, 24);
    noStock.setCaption("非存貨類");
    noStock.setChecked(true);
    employeeLabel.setBounds(10, 337, 120, 22);
    employeeLabel.setCaption("最近更改員工:");
    employee.setBounds(130, 334, 250, 26);
    employee.setReadOnly(true);
    lastUpdateLabel.setBounds(10, 369, 120, 22);
    lastUpdateLabel.setCaption("最近更改時間:");
    lastUpdate.setBounds(130, 366, 250, 26);
    lastUpdate.setReadOnly(true);

    // The purchasing and cost figures travel with the record without being shown.
    const struct {
        TLabel& label;
        const char* caption;
        TWinControl& field;
        const char* text;
    } hidden[] = {
        {purchaseCostLabel, "入貨成本:", purchaseCost, "0"},
        {commissionLabel, "銷售佣金:", commission, "0"},
        {purchaseLabel, "採購數量:", purchase, "0"},
        {miniOrderLabel, "最小訂量:", miniOrder, "0"},
        {poDateLabel, "採購日期:", poDate, nullptr},
        {supplierLabel, "供應商:", supplier, ""},
        {lowestSupplierLabel, "最平供應商:", lowestSupplier, "90天內沒有入貨"},
        {quantityLabel, "總庫存量:", quantity, "0"},
        {averageCostLabel, "平均成本:", averageCost, "0"},
        {totalCostLabel, "總成本:", totalCost, "0"},
    };
    int top = 10;
    for (const auto& h : hidden) {
        h.label.setBounds(405, top + 3, 100, 22);
        h.label.setCaption(h.caption);
        h.label.setVisible(false);
        h.field.setBounds(505, top, 150, 26);
        h.field.setVisible(false);
        if (h.text != nullptr)
            static_cast<TEdit&>(h.field).setText(h.text);
        top += 32;
    }
    for (TEdit* field : {&supplier, &lowestSupplier, &quantity, &averageCost, &totalCost})
        field->setReadOnly(true);
    printBarcode.setBounds(405, top, 160, 24);
    printBarcode.setCaption("採購時列印條碼");
    printBarcode.setVisible(false);
    searchButton.setBounds(660, 170, 60, 26);
    searchButton.setCaption("選擇");
    searchButton.setVisible(false);
    searchButton.OnClick = [this] { searchButtonClick(); };
    poDate.setDateTime(toTDateTime(dbDateTime::currentDate()));

    // The photo at the top right, the prices by quantity below it.
    photoPanel.setBounds(576, 10, 204, 204);
    photoPanel.setBevelOuter(bvLowered);
    photoPanel.setCaption("按下選擇圖案 200X200");
    photo.setBounds(2, 2, 200, 200);
    photo.OnClick = [this] { photoClick(); };

    priceGridLabel.setBounds(405, 222, 120, 22);
    priceGridLabel.setCaption("售價列表:");
    priceGrid.setBounds(405, 246, 240, 146);
    priceGrid.setColCount(3);
    priceGrid.setRowCount(1);
    priceGrid.setFixedCols(0);
    priceGrid.setDefaultRowHeight(28);
    priceGrid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    const struct {
        const char* header;
        int width;
    } priceColumns[] = {{"數量", 50}, {"售價", 80}, {"VIP價", 80}};
    for (int col = 0; col < 3; ++col) {
        priceGrid.setCell(col, 0, priceColumns[col].header);
        priceGrid.setColWidth(col, priceColumns[col].width);
    }
    priceGrid.OnDblClick = [this] { updateButtonClick(); };
    const struct {
        TButton& button;
        const char* caption;
        void (TProductForm::*click)();
    } priceButtons[] = {
        {insertButton, "加入", &TProductForm::insertButtonClick},
        {updateButton, "更改", &TProductForm::updateButtonClick},
        {deleteButton, "刪除", &TProductForm::deleteButtonClick},
        {ImportButton, "匯入", &TProductForm::ImportButtonClick},
    };
    int buttonTop = 246;
    for (const auto& b : priceButtons) {
        b.button.setBounds(660, buttonTop, 120, 32);
        b.button.setCaption(b.caption);
        b.button.OnClick = [this, click = b.click] { (this->*click)(); };
        buttonTop += 38;
    }

    // The branches across the bottom.
    gridLabel.setBounds(10, 403, 100, 22);
    gridLabel.setCaption("分店資料:");
    grid.setBounds(10, 427, 390, 96);
    grid.setColCount(7);
    grid.setRowCount(1);
    grid.setDefaultRowHeight(21);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing);
    const struct {
        const char* header;
        int width;
    } branchColumns[] = {{"ID", 1},        {"名稱", 120},      {"今月銷售", 0}, {"庫存量", 0},
                         {"最低存量", 0}, {"銷售價格", 80}, {"VIP價格", 80}};
    for (int col = 0; col < 7; ++col) {
        grid.setCell(col, 0, branchColumns[col].header);
        grid.setColWidth(col, branchColumns[col].width);
    }
    grid.OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        gridMouseDown(button, shift, x, y);
    };
    gridHint.setBounds(410, 427, 370, 48);
    gridHint.setWordWrap(true);
    gridHint.setCaption("(按 [最低庫存] 或 [銷售價格]標題可以一次更改所有分店的資料.)");

    const struct {
        TAction& action;
        const char* caption;
        int key;
        void (TProductForm::*handler)();
    } actions[] = {
        {saveAction, "儲存 F2", vkF2, &TProductForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TProductForm::cancelActionExecute},
        {printAction, "列印 F10", vkF10, &TProductForm::printActionExecute},
        {helpAction, "說明 F1", vkF1, &TProductForm::helpActionExecute},
        {prevAction, "上行", 0, &TProductForm::prevActionExecute},
        {nextAction, "下行", 0, &TProductForm::nextActionExecute},
    };
    for (const auto& a : actions) {
        a.action.setCaption(a.caption);
        a.action.setShortCut(a.key != 0 ? shortCut(a.key) : 0);
        a.action.OnExecute = [this, handler = a.handler] { (this->*handler)(); };
    }
    const struct {
        TButton& button;
        TAction* action;
        const char* caption;
        void (TProductForm::*click)();
    } buttons[] = {
        {uSave, &saveAction, nullptr, nullptr},
        {cancelButton, &cancelAction, nullptr, nullptr},
        {printButton, &printAction, nullptr, nullptr},
        {helpButton, &helpAction, nullptr, nullptr},
        {barcodeButton, nullptr, "列印條碼", &TProductForm::barcodeButtonClick},
        {reportButton, nullptr, "貨品報表", &TProductForm::reportButtonClick},
        {previousButton, &prevAction, nullptr, nullptr},
        {nextButton, &nextAction, nullptr, nullptr},
    };
    int left = 10;
    for (const auto& b : buttons) {
        b.button.setBounds(left, 531, 92, 34);
        if (b.action) {
            b.button.setAction(b.action);
        } else {
            b.button.setCaption(b.caption);
            b.button.OnClick = [this, click = b.click] { (this->*click)(); };
        }
        left += 97;
    }
    // The list shows the neighbours' buttons when it has neighbours to go to.
    prevAction.setVisible(false);
    nextAction.setVisible(false);
    reportButton.setEnabled(bool(shellWindows().productReport));

    OpenDialog1.filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
    OnShow = [this] { FormShow(); };
    OnKeyDown = [this](int& key, TShiftState shift) { FormKeyDown(key, shift); };
}

void TProductForm::formToRecord(Product& record)
{
    texts.reset();
    record.category = dbReference<ProductCategory>(oid_t(category.itemIndex()));
    record.id = texts.copyString(id.text().c_str());
    record.barcode = texts.copyString(barcode.text().c_str());
    record.name = texts.copyString(name.text().c_str());
    record.description1 = texts.copyString(description1.text().c_str());
    record.description2 = texts.copyString(description2.text().c_str());
    record.purchaseCost = textToReal4(purchaseCost.text());
    record.commission = textToReal4(commission.text());
    record.purchase = int16_t(textToInt(purchase.text()));
    record.miniOrder = int16_t(textToInt(miniOrder.text()));
    record.printCount = int8_t(textToInt(printCount.text()));
    record.piece = int8_t(textToInt(piece.text()));
    record.printBarcode = printBarcode.checked();
    record.noStock = noStock.checked();
    record.canSale = canSale.checked();
    record.needScale = needScale.checked();
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.lastUpdate = dbDateTime::current();
    record.poDate = hasPoDate ? makeDbDateTime(poDate.dateTime()) : dbDateTime();
    record.supplier = dbReference<Supplier>(oid_t(supplierOid));
    record.version = version;
}

void TProductForm::recordToForm(const Product& record)
{
    id.setText(record.id);
    barcode.setText(record.barcode);
    name.setText(record.name);
    description1.setText(record.description1);
    description2.setText(record.description2);
    printCount.setText(std::to_string(record.printCount));
    piece.setText(std::to_string(record.piece));
    quantity.setText(std::to_string(record.quantity));
    purchase.setText(std::to_string(record.purchase));
    miniOrder.setText(std::to_string(record.miniOrder));
    purchaseCost.setText(storedText(record.purchaseCost));
    commission.setText(storedText(record.commission));
    averageCost.setText(formatAmount(record.averageCost));
    totalCost.setText(formatAmount(record.quantity * record.averageCost));
    printBarcode.setChecked(record.printBarcode);
    noStock.setChecked(record.noStock);
    canSale.setChecked(record.canSale);
    needScale.setChecked(record.needScale);
    noStock.setEnabled(record.quantity == 0);
    version = record.version;
    supplierOid = int32_t(record.supplier.getOid());
    hasPoDate = record.poDate.getStamp() >= 0;
    if (hasPoDate)
        poDate.setDateTime(toTDateTime(record.poDate));
    lastUpdate.setText(record.lastUpdate.getStamp() >= 0
                           ? formatDate(record.lastUpdate) + " " + formatTimeHHMM(record.lastUpdate)
                           : std::string());
    int32_t lowestOid = int32_t(record.lowestSupplier.getOid());
    float lowestCost = record.lowestCost;
    int32_t employeeOid = int32_t(record.employee.getOid());

    // The names, each asked of the server; a name not found leaves its field as it was.
    if (supplierOid == 0) {
        supplier.setText("");
    } else if (requestRecord(*connection, "Supplier", supplierOid) == statusDone) {
        Supplier found;
        if (found.unpack(*connection))
            supplier.setText(found.name);
    }
    if (lowestOid != 0 && requestRecord(*connection, "Supplier", lowestOid) == statusDone) {
        Supplier found;
        if (found.unpack(*connection))
            lowestSupplier.setText(std::string(found.name) + ": " + formatAmount(lowestCost));
    }
    if (requestRecord(*connection, "Employee", employeeOid) == statusDone) {
        Employee found;
        if (found.unpack(*connection))
            employee.setText(found.name);
    }
}

void TProductForm::categoryChange()
{
    type.clearItems();
    typeOids.clear();
    int index = category.itemIndex();
    if (index >= 0 && size_t(index) < categoryOids.length())
        addProductTypes(*connection, *categoryOids.at(index), type, typeOids);
    type.setItemIndex(type.itemCount() > 0 ? 0 : -1);
}

bool TProductForm::loadProduct(Product& record, bool readPhoto)
{
    WWWconnection& reply = *connection;
    if (!record.unpack(reply))
        return false;
    int32_t lines = reply.readInt4();
    if (reply.readFailed())
        return false;
    grid.setRowCount(1);
    for (int32_t line = 0; line < lines; ++line) {
        std::string branchName = reply.readString();
        BranchInfo info;
        if (!info.unpack(reply) || reply.readFailed())
            return false;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        const std::string cells[] = {std::to_string(info.branch.getOid()), branchName,
                                     std::to_string(info.monthSale),       std::to_string(info.quantity),
                                     std::to_string(info.bound),           storedText(info.price),
                                     storedText(info.vip)};
        for (int col = 0; col < 7; ++col)
            grid.setCell(col, row, cells[col]);
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setFixedCols(4);
    }
    int32_t prices = reply.readInt4();
    if (reply.readFailed())
        return false;
    priceGrid.setRowCount(1);
    for (int32_t line = 0; line < prices; ++line) {
        ProductPrice price;
        if (!price.unpack(reply))
            return false;
        int row = priceGrid.rowCount();
        priceGrid.setRowCount(row + 1);
        priceGrid.setCell(0, row, storedText(price.quantity));
        priceGrid.setCell(1, row, storedText(price.price));
        priceGrid.setCell(2, row, storedText(price.vip));
    }
    if (priceGrid.rowCount() > 1)
        priceGrid.setFixedRows(1);
    if (readPhoto) {
        int32_t size = reply.readInt4();
        if (reply.readFailed())
            return false;
        photo.clear();
        if (size > 0) {
            std::string bytes(size_t(size), '\0');
            TPicture stored;
            // A stored photo that does not decode leaves the product without a picture; it stays as it is
            // on the server unless the user picks another.
            if (reply.readBytes(bytes.data(), bytes.size()) == bytes.size() && stored.loadFromBytes(bytes)) {
                TPicture bitmap;
                bitmap.setImage(stored.image());
                photo.setPicture(bitmap);
            }
        }
    }
    recordToForm(record);
    return true;
}

void TProductForm::selectCategoryAndType(const Product& record)
{
    int chosen = 0;
    for (size_t i = 0; i < categoryOids.length(); ++i)
        if (oid_t(*categoryOids.at(i)) == record.category.getOid())
            chosen = int(i);
    category.setItemIndex(category.itemCount() > 0 ? chosen : -1);
    categoryChange();
    for (size_t i = 0; i < typeOids.length(); ++i)
        if (oid_t(*typeOids.at(i)) == record.type.getOid())
            type.setItemIndex(int(i));
}

bool TProductForm::loadBranches()
{
    connection->appendString("Branch");
    if (!connection->sendCommand(listCommand) || !connection->receiveMessage())
        return false;
    int32_t rows = connection->readInt4();
    grid.setRowCount(1);
    for (int32_t i = 0; i < rows; ++i) {
        int32_t oid = connection->readInt4();
        connection->readString();  // the branch's code
        std::string branchName = connection->readString();
        connection->readString();  // its cash
        if (connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(branchOidColumn, row, std::to_string(oid));
        grid.setCell(branchNameColumn, row, branchName);
        for (int col = monthSaleColumn; col <= vipColumn; ++col)
            grid.setCell(col, row, "0");
    }
    if (grid.rowCount() > 1) {
        grid.setFixedRows(1);
        grid.setFixedCols(2);
    }
    return true;
}

void TProductForm::finishRecord(Product& record)
{
    int index = category.itemIndex();
    record.category = dbReference<ProductCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
    index = type.itemIndex();
    record.type = dbReference<ProductType>(
        oid_t(index >= 0 && size_t(index) < typeOids.length() ? *typeOids.at(index) : 0));
}

void TProductForm::appendLines(WWWconnection& request, bool update)
{
    int lines = grid.rowCount() - 1;
    if (!update)
        request.appendInt4(lines);
    for (int row = 1; row <= lines; ++row) {
        BranchInfo line;
        line.branch = dbReference<Branch>(oid_t(textToInt(grid.cell(branchOidColumn, row))));
        line.monthSale = int16_t(textToInt(grid.cell(monthSaleColumn, row)));
        line.quantity = int16_t(textToInt(grid.cell(stockColumn, row)));
        line.bound = int16_t(textToInt(grid.cell(boundColumn, row)));
        line.price = textToReal4(grid.cell(priceColumn, row));
        line.vip = textToReal4(grid.cell(vipColumn, row));
        line.pack(request);
    }
    int prices = priceGrid.rowCount() - 1;
    request.appendInt4(prices);
    for (int row = 1; row <= prices; ++row) {
        ProductPrice price;
        price.quantity = textToReal4(priceGrid.cell(0, row));
        price.price = textToReal4(priceGrid.cell(1, row));
        price.vip = textToReal4(priceGrid.cell(2, row));
        price.pack(request);
    }
    if (update)
        request.appendInt1(photoChanged);
    if (!update || photoChanged != 0) {
        std::string bytes = photoBytes();
        request.appendInt4(int32_t(bytes.size()));
        request.appendBytes(bytes.data(), bytes.size());
    }
}

std::string TProductForm::photoBytes() const
{
    const TPicture& picture = photo.picture();
    if (picture.empty())
        return std::string();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.write(picture.image().convertToFormat(QImage::Format_RGB32));
    return std::string(data.constData(), size_t(data.size()));
}

void TProductForm::saveActionExecute()
{
    if (category.itemIndex() < 0) {
        showMessageBox("請選擇類別.", this);
        category.setFocus();
        return;
    }
    if (type.itemIndex() < 0) {
        showMessageBox("請選擇類型.", this);
        type.setFocus();
        return;
    }
    if (trimmedText(name.text()).empty()) {
        showMessageBox("名稱錯誤", this);
        name.setFocus();
        return;
    }
    if (!isReal4(purchaseCost.text())) {
        showMessageBox("入貨成本錯誤.", this);
        return;
    }
    // Every number the request carries must fit its field before anything is sent.
    const struct {
        TEdit& field;
        bool valid;
    } numbers[] = {
        {commission, isReal4(commission.text())},
        {purchase, isInt16(purchase.text())},
        {miniOrder, isInt16(miniOrder.text())},
        {printCount, isWholeWithin(printCount.text(), 0, INT8_MAX)},
        {piece, isWholeWithin(piece.text(), 0, INT8_MAX)},
    };
    for (const auto& number : numbers) {
        if (!number.valid) {
            showMessageBox("數值錯誤.", this);
            number.field.setFocus();
            return;
        }
    }
    auto badCell = [this](TStringGrid& cells, int col, int row) {
        showMessageBox("數值錯誤.", this);
        cells.setFocus();
        cells.setRow(row);
        cells.setCol(col);
    };
    for (int row = 1; row < grid.rowCount(); ++row) {
        for (int col = monthSaleColumn; col <= vipColumn; ++col) {
            const std::string cell = grid.cell(col, row);
            if (!(col <= boundColumn ? isInt16(cell) : isReal4(cell))) {
                badCell(grid, col, row);
                return;
            }
        }
    }
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        for (int col = 0; col < 3; ++col) {
            if (!isReal4(priceGrid.cell(col, row))) {
                badCell(priceGrid, col, row);
                return;
            }
        }
    }
    if (noStock.checked() && quantity.text() != "0") {
        showMessageBox("有存貨量的貨品, 不能設定為非存貨類.", this);
        return;
    }
    id.setText(trimmedText(id.text()));
    barcode.setText(trimmedText(barcode.text()));
    name.setText(trimmedText(name.text()));
    setModalResult(mrOk);
}

void TProductForm::cancelActionExecute() { setModalResult(mrCancel); }

void TProductForm::prevActionExecute()
{
    if (previousButton.visible())
        setModalResult(6);
}

void TProductForm::nextActionExecute()
{
    if (nextButton.visible())
        setModalResult(7);
}

void TProductForm::printActionExecute()
{
    TPrintPreviewForm preview(this);
    // The dialog is wider than an upright page.
    if (50 + clientWidth() > preview.GmPreview1.pageWidth())
        preview.GmPreview1.setOrientation(poLandscape);
    preview.drawControls(*this, 50, 50, false);
    preview.showModal();
}

void TProductForm::helpActionExecute() { openHelpPage("product.htm"); }

void TProductForm::FormShow()
{
    if (loginEmployee.productCost)
        return;
    for (TControl* cost : std::initializer_list<TControl*>{&purchaseCostLabel, &purchaseCost, &averageCostLabel,
                                                            &averageCost, &totalCostLabel, &totalCost})
        cost->setVisible(false);
}

void TProductForm::FormKeyDown(int& key, TShiftState)
{
    if (key == vkPrior) {
        key = 0;
        prevActionExecute();
    } else if (key == vkNext) {
        key = 0;
        nextActionExecute();
    }
}

void TProductForm::idKeyPress(TWinControl& field, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    selectNext(field);
}

void TProductForm::gridMouseDown(TMouseButton, TShiftState, int x, int y)
{
    int col, row;
    grid.mouseToCell(x, y, col, row);
    if (row != 0 || col < boundColumn || col > vipColumn)
        return;
    std::string value;
    if (!askInput("請輸入所有分行的" + grid.cell(col, 0) + ":", value, this))
        return;
    for (int line = 1; line < grid.rowCount(); ++line)
        grid.setCell(col, line, value);
}

void TProductForm::insertButtonClick()
{
    std::string quantityText, priceText, vipText;
    if (!askInput("請輸入數量: ", quantityText, this) || !askInput("請輸入售價: ", priceText, this) ||
        !askInput("請輸入VIP價: ", vipText, this))
        return;
    float newQuantity = textToReal4(quantityText);
    float newPrice = textToReal4(priceText);
    float newVip = textToReal4(vipText);
    int at = priceGrid.rowCount();
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        if (isReal4(priceGrid.cell(0, row)) && textToReal4(priceGrid.cell(0, row)) > newQuantity) {
            at = row;
            break;
        }
    }
    priceGrid.setRowCount(priceGrid.rowCount() + 1);
    for (int row = priceGrid.rowCount() - 1; row > at; --row)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, row, priceGrid.cell(col, row - 1));
    priceGrid.setCell(0, at, formatNumber(newQuantity));
    priceGrid.setCell(1, at, formatNumber(newPrice));
    priceGrid.setCell(2, at, formatNumber(newVip));
    priceGrid.setFixedRows(1);
}

void TProductForm::updateButtonClick()
{
    int row = priceGrid.row();
    if (row < 1 || row >= priceGrid.rowCount())
        return;
    std::string value = priceGrid.cell(1, row);
    if (askInput("請輸入售價: ", value, this))
        priceGrid.setCell(1, row, formatNumber(textToReal4(value)));
    value = priceGrid.cell(2, row);
    if (askInput("請輸VIP售價: ", value, this))
        priceGrid.setCell(2, row, formatNumber(textToReal4(value)));
}

void TProductForm::deleteButtonClick()
{
    int row = priceGrid.row();
    if (row < 1 || row >= priceGrid.rowCount())
        return;
    if (!askYesNo("刪除數量 '" + priceGrid.cell(0, row) + "' 的設定嗎?", this))
        return;
    for (int below = row; below + 1 < priceGrid.rowCount(); ++below)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, below, priceGrid.cell(col, below + 1));
    priceGrid.setRowCount(priceGrid.rowCount() - 1);
}

void TProductForm::ImportButtonClick()
{
    TPrintPreviewForm sheet(this);
    sheet.importExcelSheet(3);
    // Row 1 of the sheet is its heading.
    int rows = std::max(sheet.eGrid.rowCount(), 1);
    priceGrid.setRowCount(rows);
    for (int row = 1; row < rows; ++row)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, row, sheet.eGrid.cell(col, row));
    priceGrid.setFixedRows(rows > 1 ? 1 : 0);
    sortPrices();
}

void TProductForm::sortPrices()
{
    struct Row {
        bool number;
        float quantity;
        std::string cells[3];
    };
    std::vector<Row> rows;
    for (int row = 1; row < priceGrid.rowCount(); ++row) {
        Row line{isReal4(priceGrid.cell(0, row)), 0, {}};
        if (line.number)
            line.quantity = textToReal4(priceGrid.cell(0, row));
        for (int col = 0; col < 3; ++col)
            line.cells[col] = priceGrid.cell(col, row);
        rows.push_back(std::move(line));
    }
    // Quantities that are not numbers stay after the others, for the save to point out.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.number != b.number)
            return a.number;
        return a.number && a.quantity < b.quantity;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        for (int col = 0; col < 3; ++col)
            priceGrid.setCell(col, int(i) + 1, rows[i].cells[col]);
}

void TProductForm::photoClick()
{
    if (!OpenDialog1.execute(this)) {
        if (askYesNo("是否刪除圖片?", this)) {
            photo.clear();
            photoChanged = 1;
        }
        return;
    }
    const std::string& file = OpenDialog1.fileName;
    if (!endsWithNoCase(file, ".BMP") && !endsWithNoCase(file, ".JPG"))
        return;
    TPicture picked;
    if (!picked.loadFromFile(file))
        throw std::runtime_error("\"" + file + "\" 不是有效的圖片檔案.");
    TPicture bitmap;
    bitmap.setImage(picked.image());
    photo.setPicture(bitmap);
    photoChanged = 1;
}

void TProductForm::barcodeButtonClick()
{
    TBarcodeNetForm labels(this);
    if (localDatabase.isOpen()) {
        {
            dbCursor<BarcodeSetup> layouts;
            if (layouts.selectAll() != 0)
                labels.recordToForm(*layouts.get());
        }
        localDatabase.commit();
    }
    int cols = textToInt(labels.col.text());
    int rows = textToInt(labels.row.text());
    if (cols < 1 || rows < 1)
        return;
    int col = 0, row = 0;
    if (cols > 1 || rows > 1) {
        TBarcodeStartForm start(this);
        start.grid.setColCount(cols);
        start.grid.setRowCount(rows);
        start.grid.setDefaultColWidth((start.grid.width() - 20) / cols);
        start.grid.setDefaultRowHeight((start.grid.height() - 20) / rows);
        if (start.showModal() != mrOk)
            return;
        col = start.startColumn;
        row = start.startRow;
    }

    labels.refreshClick();
    labels.GmPreview1.clear();
    labels.string1.setText(name.text());
    labels.string2.setText(description1.text());
    if (labels.printPrice.checked()) {
        std::string price = grid.rowCount() > 1 ? grid.cell(priceColumn, 1) : std::string();
        if (!askInput("請輸入售價:", price, this))
            return;
        labels.string3.setText(labels.string3.text() + formatAmount(textToFloat(price)));
    } else {
        labels.string3.setText(description2.text());
    }
    std::string countText;
    if (!askInput("請輸入列印數量:", countText, this))
        return;
    if (!isWholeWithin(countText, 1, INT_MAX)) {
        showMessageBox("數值錯誤.", this);
        return;
    }
    int count = textToInt(countText);
    labels.barcode.setText(barcode.text());
    bool newPage = false;
    for (int label = 0; label < count; ++label) {
        if (newPage) {
            labels.GmPreview1.newPage();
            newPage = false;
        }
        labels.drawLabel(col, row);
        if (++col >= cols) {
            col = 0;
            if (++row >= rows) {
                row = 0;
                newPage = true;
            }
        }
    }
    labels.printActionExecute();
}

void TProductForm::reportButtonClick()
{
    const auto& report = shellWindows().productReport;
    if (productOid != 0 && report)
        report(*this, *connection, productOid, name.text());
}

void TProductForm::searchButtonClick()
{
    TSupplierListForm suppliers(this);
    suppliers.connection = connection;
    suppliers.actionPanel.setVisible(false);
    suppliers.loadList();
    if (suppliers.showModal() != mrOk)
        return;
    int row = suppliers.grid.row();
    supplierOid = textToInt(suppliers.grid.cell(0, row));
    supplier.setText(suppliers.grid.cell(2, row));
}
