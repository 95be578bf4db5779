#include "client/orders/si_form.h"

#include <charconv>
#include <cmath>

#include "client/products/product_list_form.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

// The edit's number, false when it is none that the order line can keep (a real4).
bool numberOf(const TEdit& edit, double& value)
{
    try {
        value = textToReal4(edit.text());
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// A number in its shortest general form: 135.5.
std::string generalNumber(double value)
{
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

TSIForm::TSIForm(TForm* owner)
    : TForm(owner), barcodeLabel(*this), barcode(*this), idLabel(*this), id(*this), nameLabel(*this), name(*this),
      stockLabel(*this), stock(*this), customerLabel(*this), customer(*this), gridLabel(*this), grid(*this),
      imagePanel(*this), image(imagePanel), quantityLabel(*this), quantity(*this), priceLabel(*this), price(*this),
      discountRateLabel(*this), discountRate(*this), selectProductButton(*this), Panel1(*this), yesButton(Panel1),
      noButton(Panel1), ActionList1(*this), YesAction(ActionList1), NoAction(ActionList1)
{
    setCaption("銷售貨品");
    setPosition(poOwnerFormCenter);
    setFontName("細明體");
    setFontHeight(16);
    setBounds(0, 0, 800, 600);
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    const struct {
        TLabel& label;
        const char* caption;
        TEdit& edit;
        int top;
    } fields[] = {
        {barcodeLabel, "貨品條碼:", barcode, 10},  {idLabel, "編號:", id, 42},       {nameLabel, "名稱:", name, 74},
        {stockLabel, "庫存量:", stock, 106},       {customerLabel, "客戶名稱:", customer, 138},
    };
    for (const auto& f : fields) {
        f.label.setBounds(10, f.top + 3, 90, 22);
        f.label.setCaption(f.caption);
        f.edit.setBounds(100, f.top, 300, 26);
        f.edit.setReadOnly(true);
    }
    barcode.setCharCase(ecUpperCase);
    id.setCharCase(ecUpperCase);
    stock.setText("0");
    selectProductButton.setBounds(420, 8, 120, 32);
    selectProductButton.setCaption("選擇貨品");
    selectProductButton.OnClick = [this] { selectProductButtonClick(); };
    imagePanel.setBounds(570, 10, 204, 204);
    image.setBounds(2, 2, 200, 200);
    image.setStretch(true);

    gridLabel.setBounds(10, 173, 90, 22);
    gridLabel.setCaption("以往售價:");
    grid.setBounds(100, 170, 440, 230);
    grid.setColCount(4);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    const struct {
        const char* title;
        int width;
    } columns[] = {{"客戶", 200}, {"銷售日期", 70}, {"數量", 40}, {"單價", 60}};
    for (int col = 0; col < 4; ++col) {
        grid.setCell(col, 0, columns[col].title);
        grid.setColWidth(col, columns[col].width);
    }
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };

    const struct {
        TLabel& label;
        const char* caption;
        TEdit& edit;
        int top;
    } entries[] = {
        {quantityLabel, "數量:", quantity, 414},
        {priceLabel, "單價:", price, 446},
        {discountRateLabel, "折扣%:", discountRate, 478},
    };
    for (const auto& e : entries) {
        e.label.setBounds(10, e.top + 3, 90, 22);
        e.label.setCaption(e.caption);
        e.edit.setBounds(100, e.top, 150, 26);
    }
    discountRate.setText("0");
    quantity.OnKeyPress = [this](char& key) {
        if (key != '\r')
            return;
        key = 0;
        selectNext(quantity);
    };
    price.OnKeyPress = [this](char& key) {
        if (key != '\r')
            return;
        key = 0;
        selectNext(price);
    };
    discountRate.OnKeyPress = [this](char& key) { discountRateKeyPress(key); };

    Panel1.setAlign(alBottom);
    Panel1.setHeight(50);
    YesAction.setCaption("確定 F4");
    YesAction.setShortCut(shortCut(vkF4));
    YesAction.OnExecute = [this] { YesActionExecute(); };
    NoAction.setCaption("取消 Esc");
    NoAction.setShortCut(shortCut(vkEscape));
    NoAction.OnExecute = [this] { NoActionExecute(); };
    yesButton.setBounds(10, 6, 120, 38);
    yesButton.setAction(&YesAction);
    noButton.setBounds(140, 6, 120, 38);
    noButton.setAction(&NoAction);
    OnShow = [this] { FormShow(); };
}

void TSIForm::FormShow()
{
    if (selectProductButton.visible())
        selectProductButtonClick();
}

void TSIForm::selectProductButtonClick()
{
    if (productListForm == nullptr || productListForm->showModal() != mrOk)
        return;
    TStringGrid& list = productListForm->grid;
    int row = list.row() > 0 ? list.row() : 1;
    quantity.setText("1");
    price.setText(list.cell(4, row));
    loadProduct(textToInt(list.cell(0, row)));
    quantity.selectAll();
    quantity.setFocus();
}

void TSIForm::loadProduct(int32_t productOid)
{
    if (requestRecord(*connection, "Product", productOid) != statusDone)
        return;
    Product record;
    if (!record.unpack(*connection))
        return;
    std::string productId = record.id;
    std::string productBarcode = record.barcode;
    std::string productName = record.name;
    int32_t branchLines = connection->readInt4();
    int16_t branchStock = 0;
    for (int32_t line = 0; line < branchLines && !connection->readFailed(); ++line) {
        connection->readString();
        BranchInfo info;
        if (info.unpack(*connection) && int32_t(info.branch.getOid()) == branchOid)
            branchStock = info.quantity;
    }
    int32_t breaks = connection->readInt4();
    for (int32_t line = 0; line < breaks && !connection->readFailed(); ++line) {
        ProductPrice productPrice;
        productPrice.unpack(*connection);
    }
    int32_t photoSize = connection->readInt4();
    if (connection->readFailed())
        return;
    image.clear();
    if (photoSize > 0) {
        std::string photo(size_t(photoSize), '\0');
        if (connection->readBytes(photo.data(), photo.size()) == photo.size()) {
            TPicture picture;
            if (picture.loadFromBytes(photo))
                image.setPicture(picture);
        }
    }
    productRef = dbReference<Product>(oid_t(productOid));
    stock.setText(formatAmount(branchStock, true));
    id.setText(productId);
    barcode.setText(productBarcode);
    name.setText(productName);

    connection->appendString("ProductSale");
    connection->appendInt4(productOid);
    connection->appendInt4(int32_t(customerRef.getOid()));
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    grid.setFixedRows(0);
    grid.setRowCount(1);
    for (;;) {
        std::string who = connection->readString();
        if (who.empty() || connection->readFailed())
            break;
        int row = grid.rowCount();
        grid.setRowCount(row + 1);
        grid.setCell(0, row, who);
        for (int col = 1; col < 4; ++col)
            grid.setCell(col, row, connection->readString());
    }
    if (grid.rowCount() > 1)
        grid.setFixedRows(1);
}

void TSIForm::gridSelectCell(int, int row, bool&)
{
    if (row > 0)
        price.setText(grid.cell(3, row));
}

void TSIForm::discountRateKeyPress(char& key)
{
    if (key != '\r')
        return;
    key = 0;
    double unit, rate;
    // A rate or a price that is not a number leaves the price as it was.
    if (!numberOf(price, unit) || !numberOf(discountRate, rate))
        return;
    double discounted = unit * (100 - rate) * 0.01;
    double cents = std::trunc(discounted * 100);
    if (cents <= 10000) {
        price.setText(formatNumber(discounted));
        return;
    }
    // From 100.01 on the price goes to ten cents, a last digit of 5 or more up.
    double rest = std::fmod(cents, 10);
    cents = rest >= 5 ? cents - rest + 10 : cents - rest;
    price.setText(generalNumber(cents / 100));
    price.selectAll();
    price.setFocus();
}

void TSIForm::YesActionExecute()
{
    double value;
    if (productRef.getOid() == 0) {
        showMessageBox("未選擇貨品", this);
        return;
    }
    if (!numberOf(price, value)) {
        showMessageBox("單價錯誤", this);
        return;
    }
    if (!numberOf(quantity, value)) {
        showMessageBox("數量錯誤", this);
        quantity.setFocus();
        return;
    }
    if (value < 0) {
        showMessageBox("數量必須是正數.", this);
        quantity.setFocus();
        return;
    }
    setModalResult(mrOk);
}

void TSIForm::NoActionExecute() { setModalResult(mrCancel); }
