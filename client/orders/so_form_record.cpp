// Between the order form and the order record: the check before saving, the record built from the form,
// a stored order shown in the form, and the drawing of the line grid.
#include "client/orders/so_form.h"

#include <cmath>
#include <vector>

#include "client/shell/server_connection.h"
#include "client/shell/time_text.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "helpers/order_totals.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"
#include "tables/orders.h"

namespace {

// A field's text read as a number; the checks and the record below both go through it, so they
// judge and store the same figure.
double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

template <class T>
dbReference<T> referenceAt(const dbArray<int>& oids, int index)
{
    // A list with nothing chosen has index -1. That, or an index past the end of the array, gives
    // an empty reference instead of a read outside it.
    return index >= 0 && size_t(index) < oids.length() ? dbReference<T>(oid_t(*oids.at(index))) : dbReference<T>();
}

}  // namespace

// Stops at the first refusal. The first group judges the totals as last shown and closes up the
// lines; recompute then adds up again, and checkAmounts and checkTakeTime judge the result. Run it
// before formToOrder, which takes the category and take time that these checks settle.
bool TSOForm::checkOrder()
{
    if (offerPending() || !checkChoices() || !checkCredit() || !closeUpLines())
        return false;
    // A quantity or charge still in the cell editor counts from here on: it may bring an offer.
    if (!recompute() || offerPending() || !checkAmounts() || !checkTakeTime())
        return false;
    // An order without lines (stored value bought) is taken and paid as it is stored. Only then: a refused
    // save of an empty form must not leave the next order marked as taken and paid.
    if (lines.lineCount() == 0)
        status.setItemIndex(7);
    return true;
}

// Focus moves only to a field that can take it, as one on a hidden page cannot. The result is
// false so that a check can return the refusal directly.
bool TSOForm::refuse(const std::string& text, TWinControl* field)
{
    showMessageBox(text, this);
    if (field != nullptr && field->enabled() && field->widget()->isVisibleTo(widget()))
        field->setFocus();
    return false;
}

// A fault in the lines names its cell, and the clerk is put into the editor of that cell.
bool TSOForm::refuse(const LineFault& fault)
{
    showMessageBox(fault.message, this);
    editCell(fault.col, fault.row);
    return false;
}

bool TSOForm::checkChoices()
{
    if (branch.itemIndex() < 0)
        return refuse("未選擇分行.", &branch);
    if (payment.itemIndex() < 0)
        return refuse("未選擇付款方式, 請到進階管理設定付款方式.", &payment);
    // The category is picked in the grid, while formToOrder reads it from soCategory. The grid has
    // no header row here: row 0 is the first category, so the row serves as the list index and is
    // copied over below.
    int categoryRow = socatGrid.row();
    if (categoryRow < 0 || categoryRow >= soCategory.itemCount())
        return refuse("未選擇銷售類別, 請到進階管理設定銷售類別.", &socatGrid);
    soCategory.setItemIndex(categoryRow);
    if (factory.itemIndex() < 0)
        return refuse("未選擇工場, 請到進階管理設定工場設定.", &factory);
    if (amountOf(markUse) > amountOf(markLeft))
        return refuse("使用積分不能多過可用積分.", &markUse);
    if (amountOf(couponUse) > amountOf(couponLeft))
        return refuse("使用儲值不能多過可用儲值.", &couponUse);
    return true;
}

// Judges the shown balance, where owes tells debt from change. A debt needs a customer to carry
// it, a first payment of 0 and a status that allows debt; change needs the first payment method.
bool TSOForm::checkCredit()
{
    const bool change = !shownTotals.owes;
    const bool outstanding = shownTotals.ar != 0;
    if (!change && outstanding) {
        if (customerRef.getOid() == 0)
            return refuse("必須選擇客戶才能輸入賒帳金額.", &customerId);
        if (receive.text() != "0")
            return refuse("必須全單支付或未付, 才能儲存.", &receive);
        // Indexes up to 4 pass, in line with the server's refusal of a state beyond "已取未付" to an
        // order that still owes.
        if (status.itemIndex() > 4)
            return refuse("還有款項未付, 狀況不能完成.", &status);
    }
    if (change && outstanding && payment.itemIndex() != 0)
        return refuse("有找贖的付款分式必須是現金.", &payment);
    return true;
}

// Closing up comes before the count, so that the count and the later appendLines see the rows as
// they will be sent. A fault stops here with its cell opened.
bool TSOForm::closeUpLines()
{
    LineFault fault;
    if (!lines.closeUp(fault))
        return refuse(fault);
    // An order without lines still passes when something is payable, as when only stored value is
    // bought.
    if (lines.lineCount() == 0 && shownTotals.payable == 0)
        return refuse("必須輸入貨品或金額必須大過0.", &barcode);
    return true;
}

bool TSOForm::checkAmounts()
{
    for (TEdit* money : {&receive2, &couponUse, &couponDiscount, &pay})
        if (amountOf(*money) < 0)
            return refuse("金額不能少於0.", money);
    // The first payment is below 0 only as the change given back in cash on an order that owes nothing,
    // as when 10 in cash and 100 by card pay 50.
    const bool owes = shownTotals.owes && shownTotals.ar != 0;
    // In that example the change is 60, so the first payment stands at 10 - 60 = -50. It passes
    // because nothing is owed and -50 + 100 = 50; at -120 the sum would be -20 and be refused.
    if ((amountOf(receive) < 0 && owes) || amountOf(receive) + amountOf(receive2) < 0)
        return refuse("金額不能少於0.", &receive);
    if (shownTotals.payable < 0)
        return refuse("必須輸入貨品或金額必須大過0.", &barcode);
    return true;
}

bool TSOForm::checkTakeTime()
{
    if (!isTimeOfDay(takeTime.text()))
        return refuse("時間錯誤.", &takeTime);
    // The date picker may carry a time of day as a fraction of a day. It is dropped, and the time
    // comes from takeTime alone, just as formToOrder builds the stored date.
    dbDateTime take = makeDbDateTime(std::floor(takeDate.dateTime()));
    setTimeOfDay(take, takeTime.text().c_str());
    // The order's date may exceed the take time by up to 3600 on the stamp before it is refused.
    if (makeDbDateTime(transDate.dateTime()).getStamp() > take.getStamp() + 3600)
        return refuse("洗衣日期不能大過取衣日期.", &takeDate);
    return true;
}

// Fills the record from the fields and from shownTotals, so the totals must be up to date. It does
// no checking of its own.
void TSOForm::formToOrder(SO& order)
{
    // The remark is copied into the pool and the record refers to that copy. The record must be
    // used before the next call empties the pool.
    textPool.reset();
    order.remark = textPool.copyString(remark.text().c_str());
    // The oid arrays run parallel to the lists' items, so a list index finds its record. A second
    // payment method left unchosen is stored as an empty reference.
    order.payment = referenceAt<PaymentMethod>(paymentOids, payment.itemIndex());
    order.payment2 = referenceAt<PaymentMethod>(paymentOids, payment2.itemIndex());
    order.soCategory = referenceAt<SOCategory>(soCategoryOids, soCategory.itemIndex());
    order.factory = referenceAt<Factory>(factoryOids, factory.itemIndex());
    order.transDate = makeDbDateTime(transDate.dateTime());
    const bool change = !shownTotals.owes;
    // A form stays open through a run of quick sales: the date it was made with is no order's payment date.
    if (change && orderOid == 0 && !payDateTyped)
        payDate.setDateTime(nowDateTime());
    // An order that still owes has no payment date and stores 0.
    order.payDate = change ? makeDbDateTime(payDate.dateTime()) : dbDateTime(0);
    order.pickDate = makeDbDateTime(pickDate.dateTime());
    order.takeDate = makeDbDateTime(std::floor(takeDate.dateTime()));
    setTimeOfDay(order.takeDate, takeTime.text().c_str());
    order.customer = customerRef;
    // Change is not a debt: ar is stored as 0 and the change comes off the first payment below.
    order.ar = change ? 0 : float(shownTotals.ar);
    order.couponUse = float(amountOf(couponUse));
    order.couponDiscount = float(amountOf(couponDiscount));
    order.markDiscount = float(amountOf(markDiscount));
    order.markUse = float(amountOf(markUse));
    order.couponBuy = float(amountOf(couponBuy));
    order.couponValue = float(amountOf(couponValue));
    order.urgentAmount = float(shownTotals.urgentAmount);
    order.mark = float(amountOf(mark));
    // The clerk's collection of old debt: the server lowers the customer's balance by it.
    order.pay = float(amountOf(pay));
    // What is stored is the money kept, not the money handed over. For 80 due and 100 received the
    // change is 20, and 100 - 20 = 80 is stored; a debt is not subtracted.
    order.receive1 = float(amountOf(receive) - (change ? shownTotals.ar : 0));
    order.receive2 = float(amountOf(receive2));
    order.status = int8_t(status.itemIndex() < 0 ? 0 : status.itemIndex());
    order.isDry = isDry;
}

// Sends the number of lines, then each line packed in grid order.
void TSOForm::appendLines(WWWconnection& con) const
{
    // After the order's check every row holds a line.
    const std::vector<OrderLine> rows = lines.rows();
    con.appendInt4(int32_t(rows.size()));
    for (const OrderLine& row : rows) {
        // The texts set below point into the strings of rows, so the line must be packed while
        // rows exists.
        SItem line;
        line.product = dbReference<Product>(oid_t(row.productOid()));
        line.quantity = float(textToFloat(row.quantity));
        line.price = float(textToFloat(row.charge));
        line.oPrice = float(textToFloat(row.regular));
        // The brand travels as the line's colour and the colour as its brand, both ways.
        line.productColor = row.brand.c_str();
        line.productBrand = row.colour.c_str();
        line.productInstruction = row.instruction.c_str();
        line.productPart = row.part.c_str();
        line.remark = row.remark.c_str();
        line.cost = 0;
        line.pack(con);
    }
}

// Fields are filled in an order that matters: the customer before the balance and the available
// points and stored value are corrected, the payments before the payment date is chosen, and all
// amounts before the closing recompute.
void TSOForm::orderToForm(const SO& order)
{
    printTagButton.setVisible(true);
    remark.setText(order.remark);
    if (order.customer.getOid() != 0)
        loadCustomer(order.customer);
    showOutstanding(toCents(order.ar));
    // With a balance of 150, a debt of 50 from this order and 20 of old debt collected, the field
    // shows 150 - 50 + 20 = 120.
    id.setVisible(true);
    // The balance as it stood before the order: its own debt taken back, the old debt it collected added.
    balance.setText(floatText(float(amountOf(balance) - order.ar + order.pay)));
    const struct {
        TEdit& field;
        float value;
    } amounts[] = {
        {couponUse, order.couponUse}, {couponDiscount, order.couponDiscount}, {markDiscount, order.markDiscount},
        {markUse, order.markUse},     {couponBuy, order.couponBuy},           {couponValue, order.couponValue},
        {receive, order.receive1},    {receive2, order.receive2},             {pay, order.pay},
    };
    for (const auto& a : amounts)
        a.field.setText(formatAmount(a.value));
    payDate.setDateTime(toTDateTime(order.payDate));
    pickDate.setDateTime(toTDateTime(order.pickDate));
    // With nothing received there is no payment date worth showing, so the field gets the present
    // time. The test reads the texts set in the loop above.
    if (receive.text() == "0" && receive2.text() == "0")
        payDate.setDateTime(nowDateTime());
    mark.setText(formatAmount(order.mark));
    shownTotals.urgentAmount = order.urgentAmount;
    urgentAmount.setCaption(wholeAmountText(order.urgentAmount));
    if (order.urgentAmount > 0)
        setUrgent(true);
    mark.setVisible(true);
    markLabel.setVisible(true);
    transDate.setDateTime(toTDateTime(order.transDate));
    takeDate.setDateTime(toTDateTime(order.takeDate));
    takeTime.setText(formatTimeHHMM(order.takeDate));
    presetPaymentOid = int32_t(order.payment.getOid());
    presetPayment2Oid = int32_t(order.payment2.getOid());
    presetSoCategoryOid = int32_t(order.soCategory.getOid());
    presetFactoryOid = int32_t(order.factory.getOid());
    // A stored status outside the list falls back to the first entry.
    status.setItemIndex(order.status >= 0 && order.status < status.itemCount() ? order.status : 0);
    isDry = order.isDry;
    if (order.employee.getOid() != 0 &&
        requestRecord(*connection, "Employee", int32_t(order.employee.getOid())) == statusDone) {
        Employee record;
        if (record.unpack(*connection))
            employee.setText(record.name);
    }
    // The points and stored value this order used are added back, so that saving it again can use
    // them. With 40 left and 10 used, 50 is shown, and checkChoices accepts the 10 again.
    markLeft.setText(formatNumber(amountOf(markLeft) + order.markUse));
    couponLeft.setText(formatNumber(amountOf(couponLeft) + order.couponUse));
    soId.setText(std::to_string(order.id));
    // recompute does not settle, so the stored payments and status shown above stay as loaded.
    recompute();
}

void TSOForm::loadOrderLines(int32_t oid)
{
    connection->appendString("SItem");
    connection->appendInt4(oid);
    connection->sendCommand(listCommand);
    connection->receiveMessage();
    lines.read(*connection);
    // Row 0 is the header; it is fixed only once there is a line below it.
    if (grid.rowCount() > 1)
        grid.setFixedRows(1);
    // Taken straight after the read, so it is the text of the lines as stored.
    loadedLines = linesText();
    recompute();
}

void TSOForm::gridDrawCell(TCanvas& canvas, int col, int row, const TRect& rect, TGridDrawState)
{
    const bool shaded = col == orderColumn::name || col == orderColumn::discount || col == orderColumn::status;
    if (row == 0)
        canvas.brush.color = grid.fixedColor();
    else if (row == currentRow)
        canvas.brush.color = clYellow;
    else if (shaded)
        canvas.brush.color = 0xF0F0F0;
    else
        canvas.brush.color = clWhite;
    canvas.brush.style = bsSolid;
    canvas.fillRect(rect);
    canvas.font.color = clBlack;
    // The font is set before the text is measured, since bold changes the width that right
    // alignment needs.
    canvas.font.setBold(col == orderColumn::charge);
    // Only the header text is held by the grid; the other rows are read from lines, so a changed
    // line needs no copying into cells.
    const std::string text = row == 0 ? grid.cell(col, 0) : lines.line(row).text(col);
    double height = canvas.textHeight(text);
    double y = rect.top + (rect.bottom - rect.top - height) / 2;
    double x = col <= orderColumn::name ? rect.left + 1 : rect.right - 5 - canvas.textWidth(text);
    canvas.textOut(x, y, text);
}
