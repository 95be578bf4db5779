/*
 * Lets the clerk pick a product and settle the quantity and price of one order line. Showing the
 * dialog opens the product picker at once; the chosen row gives the starting price, and
 * loadProduct then makes two requests on the shared connection, one for the product itself and one
 * for its past sales. A click on a past sale or Enter in the discount field rewrites the price, so
 * the price field holds whatever was set last. YesActionExecute checks the fields and closes with
 * mrOk; the caller sets the connection, customer and branch before showing the dialog and reads
 * the fields afterwards.
 */
#include "client/orders/si_form.h"
#include "client/shell/list_cell.h"

#include <charconv>
#include <cmath>

#include "client/products/product_list_form.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/grid_columns.h"
#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"

namespace {

// The edit's number, false when it is none that the order line can keep (a real4).
bool numberOf(const TEdit& edit, double& value)
{
    // textToReal4 reports text it cannot convert by throwing. The catch turns that into false and
    // leaves value unassigned, so callers may use value only after true.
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
    // to_chars writes no terminating zero, so the string is built up to the returned pointer. The
    // shortest form of a double takes at most 24 characters, so 32 are enough.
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
    // The form is 800 x 600 itself, so on a screen of just that size it is maximized to fit.
    if (screenWidth() == 800 && screenHeight() == 600)
        setWindowState(wsMaximized);

    placeFields({.labelWidth = 90}, {
        {barcodeLabel, "貨品條碼:", barcode, 10, 10, 300, psReadOnly},
        {idLabel, "編號:", id, 10, 42, 300, psReadOnly},
        {nameLabel, "名稱:", name, 10, 74, 300, psReadOnly},
        {stockLabel, "庫存量:", stock, 10, 106, 300, psReadOnly},
        {customerLabel, "客戶名稱:", customer, 10, 138, 300, psReadOnly},
        {quantityLabel, "數量:", quantity, 10, 414, 150},
        {priceLabel, "單價:", price, 10, 446, 150},
        {discountRateLabel, "折扣%:", discountRate, 10, 478, 150},
    });
    placeControls({
        {selectProductButton, 420, 8, 120, 32, "選擇貨品"},
        {imagePanel, 570, 10, 204, 204},
        {image, 2, 2, 200, 200},
        {gridLabel, 10, 173, 90, 22, "以往售價:"},
        {grid, 100, 170, 440, 230},
    });
    barcode.setCharCase(ecUpperCase);
    id.setCharCase(ecUpperCase);
    stock.setText("0");
    discountRate.setText("0");
    selectProductButton.OnClick = [this] { selectProductButtonClick(); };
    image.setStretch(true);

    grid.setColCount(4);
    grid.setRowCount(1);
    grid.setFixedCols(0);
    grid.setFixedRows(0);
    grid.setOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRowSelect);
    // A date as "2026/12/16" whole.
    setGridColumns(grid, {{"客戶", 200}, {"銷售日期", 100}, {"數量", 40}, {"單價", 60}});
    stretchWidestColumn(grid);
    grid.OnSelectCell = [this](int col, int row, bool& canSelect) { gridSelectCell(col, row, canSelect); };

    quantity.OnKeyPress = [this](char& key) {
        if (key != '\r')
            return;
        // Clearing the key keeps the Enter from being handled again by the edit after the focus
        // has moved on.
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
    setActions(*this, {
        {YesAction, "確定 F4", vkF4, &TSIForm::YesActionExecute},
        {NoAction, "取消 Esc", vkEscape, &TSIForm::NoActionExecute},
    });
    placeControls({
        {yesButton, 10, 6, 120, 38},
        {noButton, 140, 6, 120, 38},
    });
    yesButton.setAction(&YesAction);
    noButton.setAction(&NoAction);
    OnShow = [this] { FormShow(); };
}

void TSIForm::FormShow()
{
    // A caller that hides the button, for instance to show a line that already has its product,
    // gets the dialog without the picker.
    if (selectProductButton.visible())
        selectProductButtonClick();
}

void TSIForm::selectProductButtonClick()
{
    if (productListForm == nullptr || productListForm->showModal() != mrOk)
        return;
    // Row 0 of the product list is its heading, so a current row of 0 falls back to row 1. Column
    // 4 gives the price and column 0 the product's oid.
    TStringGrid& list = productListForm->grid;
    int row = list.row() > 0 ? list.row() : 1;
    quantity.setText("1");
    price.setText(list.cell(4, row));
    loadProduct(textToInt(list.cell(0, row)));
    quantity.selectAll();
    quantity.setFocus();
}

// Reads the reply strictly in the order it is sent: the product, its branch lines, its price
// breaks, then the photo. Parts that are not shown are still read, because skipping one would
// shift everything after it. A failed request or read returns before productRef or a field is
// changed.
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
        // Each branch line starts with a string the dialog has no use for; it is read to reach the
        // BranchInfo behind it. Without a line for branchOid the stock stays 0.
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
    // The old picture is already cleared, so a product without a photo, or with one that cannot be
    // decoded, shows an empty image.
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

    // The second request may start only now that the first reply has been read. Without a customer
    // the oid sent is 0. The sales come as rows of four strings without a count, and an empty
    // customer name or a failed read ends them.
    connection->appendString("ProductSale");
    connection->appendInt4(productOid);
    connection->appendInt4(int32_t(customerRef.getOid()));
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    // The fixed row is released before the grid shrinks to its heading, as a grid needs more rows
    // than fixed ones. It is fixed again below once a sale follows it.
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
    // The checks share this variable and stop at the first failure with the dialog still open. The
    // quantity is read last, so the sign test below looks at the quantity and not the price.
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
