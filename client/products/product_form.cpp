/*
 * Holds one product while it is entered or changed, between a server reply and the request that a
 * caller sends. loadProduct reads the reply into the grids and the fields, and
 * selectCategoryAndType then sets the two lists. saveActionExecute checks the input and closes the
 * dialog; after that formToRecord, finishRecord and appendLines produce what is sent. Values
 * without a field of their own, such as version, supplierOid and hasPoDate, are kept from loading
 * to saving. Lookups of names and types share the one connection, so a reply must be read out
 * before they run.
 */
#include "client/products/product_form.h"

#include <cstdint>

#include "client/documents/supplier_list_form.h"
#include "client/products/product_numbers.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/help_pages.h"
#include "client/shell/print_preview_form.h"
#include "client/shell/server_connection.h"
#include "client/shell/session.h"
#include "client/shell/shell_windows.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/text_trim.h"
#include "tables/office.h"
#include "tables/products.h"
#include "tables/purchasing.h"

// Adds to both lists in step, so that an index in the box finds its oid in typeOids. It clears
// neither, so the caller must empty both first, as categoryChange does. A failed request adds
// nothing.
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
        // Tested before either list grows, so a reply that breaks off cannot leave a name without
        // its oid.
        if (connection.readFailed())
            break;
        type.addItem(typeName);
        typeOids.append(oid);
    }
}

// The photo is made on photoPanel and the actions on ActionList1. Members are built in the order
// the class declares them, whatever the order here, so those two must be declared before what is
// made on them.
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
    // Lets the form see keys before the focused control does, which FormKeyDown needs for Page Up
    // and Page Down.
    setKeyPreview(true);

    // What is on the form: the fields by their labels, then the other controls.
    placeFields({.labelWidth = 80}, {
        {categoryLabel, "類別:", category, 10, 10, 200},
        {typeLabel, "類型:", type, 10, 42, 200},
        {idLabel, "編號:", id, 10, 74, 150},
        {barcodeLabel, "條碼:", barcode, 10, 106, 200},
        {nameLabel, "名稱:", name, 10, 138, 290},
        {description1Label, "摘要一:", description1, 10, 170, 290},
        {description2Label, "摘要二:", description2, 10, 202, 290},
        {printCountLabel, "色帶張數:", printCount, 10, 268, 60},
    });
    placeFields({.labelWidth = 50}, {{pieceLabel, "件頭:", piece, 170, 268, 60}});
    placeFields({.labelWidth = 120}, {
        {employeeLabel, "最近更改員工:", employee, 10, 334, 250, psReadOnly},
        {lastUpdateLabel, "最近更改時間:", lastUpdate, 10, 366, 250, psReadOnly},
    });
    // The purchasing and cost figures travel with the record without being shown.
    placeFields({.labelWidth = 100}, {
        {purchaseCostLabel, "入貨成本:", purchaseCost, 405, 10, 150, psHidden},
        {commissionLabel, "銷售佣金:", commission, 405, 42, 150, psHidden},
        {purchaseLabel, "採購數量:", purchase, 405, 74, 150, psHidden},
        {miniOrderLabel, "最小訂量:", miniOrder, 405, 106, 150, psHidden},
        {poDateLabel, "採購日期:", poDate, 405, 138, 150, psHidden},
        {supplierLabel, "供應商:", supplier, 405, 170, 150, psHidden | psReadOnly},
        {lowestSupplierLabel, "最平供應商:", lowestSupplier, 405, 202, 150, psHidden | psReadOnly},
        {quantityLabel, "總庫存量:", quantity, 405, 234, 150, psHidden | psReadOnly},
        {averageCostLabel, "平均成本:", averageCost, 405, 266, 150, psHidden | psReadOnly},
        {totalCostLabel, "總成本:", totalCost, 405, 298, 150, psHidden | psReadOnly},
    });
    placeControls({
        {idNote, 250, 77, 140, 22, "編號有#不走流程"},
        {canSale, 10, 302, 90, 24, "可銷售"},
        {needScale, 110, 302, 100, 24, "需要磅重"},
        {noStock, 220, 302, 110, 24, "非存貨類"},
        {printBarcode, 405, 330, 160, 24, "採購時列印條碼", psHidden},
        {searchButton, 660, 170, 60, 26, "選擇", psHidden},
        // The photo at the top right, the prices by quantity below it, the branches across the bottom.
        {photoPanel, 576, 10, 204, 204, "按下選擇圖案 200X200"},
        {photo, 2, 2, 200, 200},
        {priceGridLabel, 405, 222, 120, 22, "售價列表:"},
        {priceGrid, 405, 246, 240, 146},
        {gridLabel, 10, 403, 100, 22, "分店資料:"},
        {grid, 10, 427, 390, 96},
        {gridHint, 410, 427, 370, 48, "(按 [最低庫存] 或 [銷售價格]標題可以一次更改所有分店的資料.)"},
        // The buttons along the bottom.
        {uSave, 10, 531, 92, 34},
        {cancelButton, 107, 531, 92, 34},
        {printButton, 204, 531, 92, 34},
        {helpButton, 301, 531, 92, 34},
        {barcodeButton, 398, 531, 92, 34, "列印條碼"},
        {reportButton, 495, 531, 92, 34, "貨品報表"},
        {previousButton, 592, 531, 92, 34},
        {nextButton, 689, 531, 92, 34},
    });
    // Set after placeFields, which has already given the field its bounds. From 202 the taller
    // field ends at 260, just above the next row at 268.
    description2.setHeight(58);
    canSale.setChecked(true);
    noStock.setChecked(true);

    category.setStyle(csDropDownList);
    type.setStyle(csDropDownList);
    // Choosing a category replaces the types on offer, since they belong to the category.
    category.OnChange = [this] { categoryChange(); };
    category.OnKeyPress = [this](char& key) { idKeyPress(category, key); };
    type.OnKeyPress = [this](char& key) { idKeyPress(type, key); };
    for (TEdit* field : {&id, &barcode, &name})
        field->setCharCase(ecUpperCase);
    // A new product is saved with these defaults unless the user changes them, so they must pass
    // the number checks.
    printCount.setText("1");
    piece.setText("0");
    // Most of these are hidden, yet saving converts them, so they need a number from the start.
    // The "0" in quantity also lets a new product be saved with the non-stock box ticked.
    for (TEdit* field : {&purchaseCost, &commission, &purchase, &miniOrder, &quantity, &averageCost, &totalCost})
        field->setText("0");
    // Stands until recordToForm finds the name of a cheapest supplier.
    lowestSupplier.setText("90天內沒有入貨");
    searchButton.OnClick = [this] { searchButtonClick(); };
    poDate.setDateTime(toTDateTime(dbDateTime::currentDate()));
    photoPanel.setBevelOuter(bvLowered);
    photo.OnClick = [this] { photoClick(); };
    setUpPriceGrid();
    setUpBranchGrid();

    setActions(*this, {
        {saveAction, "儲存 F2", vkF2, &TProductForm::saveActionExecute},
        {cancelAction, "取消 Esc", vkEscape, &TProductForm::cancelActionExecute},
        {printAction, "列印 F10", vkF10, &TProductForm::printActionExecute},
        {helpAction, "說明 F1", vkF1, &TProductForm::helpActionExecute},
        {prevAction, "上行", 0, &TProductForm::prevActionExecute},
        {nextAction, "下行", 0, &TProductForm::nextActionExecute},
    });
    uSave.setAction(&saveAction);
    cancelButton.setAction(&cancelAction);
    printButton.setAction(&printAction);
    helpButton.setAction(&helpAction);
    previousButton.setAction(&prevAction);
    nextButton.setAction(&nextAction);
    barcodeButton.OnClick = [this] { barcodeButtonClick(); };
    reportButton.OnClick = [this] { reportButtonClick(); };
    // The list shows the neighbours' buttons when it has neighbours to go to.
    prevAction.setVisible(false);
    nextAction.setVisible(false);
    // The report is a function that the shell may leave unset; without it the button is disabled.
    reportButton.setEnabled(bool(shellWindows().productReport));

    OpenDialog1.filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
    OnShow = [this] { FormShow(); };
    OnKeyDown = [this](int& key, TShiftState shift) { FormKeyDown(key, shift); };
}

// Fills the record from the fields, apart from the type. The number conversions throw or cut off
// on bad input, so this is for after saveActionExecute has accepted the form.
void TProductForm::formToRecord(Product& record)
{
    // The record's texts point to copies held in texts. Resetting it gives up the copies of an
    // earlier call, so a record filled by that call must no longer be used.
    texts.reset();
    // This is the index in the list, not an oid; finishRecord must run afterwards to put the real
    // category in and to set the type.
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
    // An int8_t ends at 127: a count of 200 would become -56 here, which the range check in
    // saveActionExecute prevents.
    record.printCount = int8_t(textToInt(printCount.text()));
    record.piece = int8_t(textToInt(piece.text()));
    record.printBarcode = printBarcode.checked();
    record.noStock = noStock.checked();
    record.canSale = canSale.checked();
    record.needScale = needScale.checked();
    record.employee = dbReference<Employee>(oid_t(loginEmployee.oid));
    record.lastUpdate = dbDateTime::current();
    // The date box shows a date even when the product has none, so hasPoDate decides whether that
    // date is sent.
    record.poDate = hasPoDate ? makeDbDateTime(poDate.dateTime()) : dbDateTime();
    record.supplier = dbReference<Supplier>(oid_t(supplierOid));
    // Goes back as it was read, since no field shows it.
    record.version = version;
}

// Shows a stored record and asks the server for the names behind its oids. Those requests use the
// same connection, so the reply that brought the record must have been read to its end, as
// loadProduct does.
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
    // Worked out here and not stored: 12 pieces at an average cost of 3.5 give 42.
    totalCost.setText(formatAmount(record.quantity * record.averageCost));
    printBarcode.setChecked(record.printBarcode);
    noStock.setChecked(record.noStock);
    canSale.setChecked(record.canSale);
    needScale.setChecked(record.needScale);
    // A product with stock cannot switch this box, in line with the check in saveActionExecute.
    noStock.setEnabled(record.quantity == 0);
    version = record.version;
    supplierOid = int32_t(record.supplier.getOid());
    // A negative stamp means no purchase date. The box then keeps its earlier date, and
    // formToRecord sends an empty one.
    hasPoDate = record.poDate.getStamp() >= 0;
    if (hasPoDate)
        poDate.setDateTime(toTDateTime(record.poDate));
    lastUpdate.setText(record.lastUpdate.getStamp() >= 0
                           ? formatDate(record.lastUpdate) + " " + formatTimeHHMM(record.lastUpdate)
                           : std::string());
    // Taken out before the first request below; after these lines the record is not read again.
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

// Rebuilds the types for the chosen category and picks the first one. The box and typeOids are
// emptied together to keep their indexes matched. With no category or no types the choice becomes
// -1, which saveActionExecute refuses.
void TProductForm::categoryChange()
{
    type.clearItems();
    typeOids.clear();
    int index = category.itemIndex();
    if (index >= 0 && size_t(index) < categoryOids.length())
        addProductTypes(*connection, *categoryOids.at(index), type, typeOids);
    type.setItemIndex(type.itemCount() > 0 ? 0 : -1);
}

// The reads follow the order of the reply: record, branch lines, prices, then the photo if one was
// asked for. The first failure stops the rest and leaves the fields alone, though the grids may
// already have changed. recordToForm comes last because it sends requests of its own.
bool TProductForm::loadProduct(Product& record, bool withPhoto)
{
    WWWconnection& reply = *connection;
    if (!record.unpack(reply) || !readBranchLines(reply) || !readPrices(reply) || (withPhoto && !readPhoto(reply)))
        return false;
    recordToForm(record);
    return true;
}

// The category is set first, because categoryChange replaces the types among which the second loop
// searches. A category that is not found falls back to the first one, and a type that is not found
// leaves the first type chosen.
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

// Replaces the list index from formToRecord with the category's oid and adds the type's. The third
// entry chosen has index 2 and gets the oid at position 2 of the array. No choice, or an index
// past the end, gives 0.
void TProductForm::finishRecord(Product& record)
{
    int index = category.itemIndex();
    record.category = dbReference<ProductCategory>(
        oid_t(index >= 0 && size_t(index) < categoryOids.length() ? *categoryOids.at(index) : 0));
    index = type.itemIndex();
    record.type = dbReference<ProductType>(
        oid_t(index >= 0 && size_t(index) < typeOids.length() ? *typeOids.at(index) : 0));
}

// Branch lines, prices and photo go out in the order in which loadProduct reads them. The update
// flag reaches the branch lines, which then leave out their count, and the photo.
void TProductForm::appendLines(WWWconnection& request, bool update)
{
    appendBranchLines(request, update);
    appendPrices(request);
    appendPhoto(request, update);
}

// Checks everything and closes the dialog with mrOk; it sends nothing itself. The first failure
// shows a message and keeps the dialog open. The checks guard the conversions in formToRecord and
// appendBranchLines, so a new numeric field needs one here too.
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
    // When the branch lines fail, the prices are not checked, so the user gets one message at a
    // time.
    if (!checkBranchLines() || !checkPrices())
        return;
    // The quantity field is read-only and holds a plain whole number, so comparing it with the
    // text "0" is enough.
    if (noStock.checked() && quantity.text() != "0") {
        showMessageBox("有存貨量的貨品, 不能設定為非存貨類.", this);
        return;
    }
    if (!photoFits())
        return;
    // Trimmed after the last check, so a refused save leaves the fields as the user typed them.
    // formToRecord then reads the trimmed texts.
    id.setText(trimmedText(id.text()));
    barcode.setText(trimmedText(barcode.text()));
    name.setText(trimmedText(name.text()));
    setModalResult(mrOk);
}

// Moves the focus to the grid and its cursor to the wrong cell, so the user can correct it at
// once. The grid is a parameter because the form has more than one.
void TProductForm::showBadCell(TStringGrid& cells, int col, int row)
{
    showMessageBox("數值錯誤.", this);
    cells.setFocus();
    cells.setRow(row);
    cells.setCol(col);
}

void TProductForm::cancelActionExecute() { setModalResult(mrCancel); }

// Closes with 6, and nextActionExecute with 7, so the code that showed the dialog can tell the two
// moves apart. Neither goes through the checks of saveActionExecute. Page Up and Page Down arrive
// here even when the buttons are hidden, hence the test.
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

// Hides the cost figures from an employee without the right to see them. It runs when the dialog
// is shown, so it also covers controls made visible after the constructor. The values stay in the
// hidden fields and are saved unchanged.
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
        // Clearing the key keeps the focused control from acting on it as well, for example by
        // scrolling a grid.
        key = 0;
        prevActionExecute();
    } else if (key == vkNext) {
        key = 0;
        nextActionExecute();
    }
}

// Enter goes on to the next control, so the lists can be left by keyboard. The key is cleared so
// that the control does not handle it too; other keys pass through.
void TProductForm::idKeyPress(TWinControl& field, char& key)
{
    if (key != '\r')
        return;
    key = 0;
    selectNext(field);
}

void TProductForm::reportButtonClick()
{
    const auto& report = shellWindows().productReport;
    // The report needs a product with an oid. The function is tested again here because calling an
    // empty one would throw.
    if (productOid != 0 && report)
        report(*this, *connection, productOid, name.text());
}

// Uses the supplier list as a picker, with its action buttons hidden. Cancelling leaves the
// present supplier as it is.
void TProductForm::searchButtonClick()
{
    TSupplierListForm suppliers(this);
    suppliers.connection = connection;
    suppliers.actionPanel.setVisible(false);
    suppliers.loadList();
    if (suppliers.showModal() != mrOk)
        return;
    int row = suppliers.grid.row();
    // Column 0 is the supplier's oid and column 2 the name. The oid is what formToRecord saves;
    // the text is for display, so both must be set together.
    supplierOid = textToInt(suppliers.grid.cell(0, row));
    supplier.setText(suppliers.grid.cell(2, row));
}
