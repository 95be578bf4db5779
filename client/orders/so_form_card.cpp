// The member card at the counter: a card put into the reader names the order's customer, and after the save
// the member's new points and stored value are printed on its face before it is ejected.
#include "client/orders/so_form.h"

#include <ctime>

#include "client/orders/order_list_form.h"
#include "client/orders/order_services.h"
#include "client/printing/rewrite_form.h"
#include "helpers/number_text.h"

namespace {

double amountOf(const TEdit& edit) { return textToFloat(edit.text()); }

// What an order added and took away: "a/-b", "a", "-b" or "0", by the texts as they stand.
std::string addedAndUsed(const TEdit& added, const TEdit& used)
{
    std::string plus = formatNumber(amountOf(added), 0);
    std::string minus = formatNumber(amountOf(used), 0);
    bool gained = added.text() != "0";
    bool spent = used.text() != "0";
    if (gained && spent)
        return plus + "/-" + minus;
    if (gained)
        return plus;
    if (spent)
        return formatNumber(-amountOf(used), 0);
    return "0";
}

// Now in the short date and long time formats.
std::string nowText()
{
    dbDateTime now = dbDateTime::current();
    std::time_t stamp = now.getStamp();
    std::tm local{};
    localtime_r(&stamp, &local);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return formatDate(now) + " " + time;
}

}  // namespace

void TSOForm::Timer1Timer()
{
    Timer1.setEnabled(false);
    refreshCustomerDisplay();
    displayReady = true;
    if (cardForm == nullptr || customerRef.getOid() != 0)
        return;
    cardForm->statusButtonClick();
    std::string status = cardForm->status.text();
    if (status == "00") {
        cardLoaded = false;
        cardArmed = true;
    } else if (cardArmed && !cardLoaded && status == "10") {
        readMemberCard();
    }
}

void TSOForm::readMemberCard()
{
    cardForm->ciButtonClick();
    cardLoaded = true;
    cardArmed = false;
    cardForm->readButtonClick();
    std::string number = cardForm->readEdit.text();
    if (number.empty())
        return;
    customerId.setText(number);
    searchCustomer();
}

void TSOForm::cardButtonClick()
{
    if (cardForm != nullptr && cardButton.caption() == "讀入")
        readMemberCard();
    else
        showCustomerOrders(0, false);
}

void TSOForm::printMemberCard()
{
    if (cardForm == nullptr)
        return;
    cardForm->statusButtonClick();
    if (!cardLoaded && cardForm->status.text() == "00")
        return;
    if (customerRef.getOid() != 0 && orderServices().printCardFace) {
        TMemberCardFace face;
        face.customer = customer.text() + "(" + customerCategoryName + ")";
        std::string id = customerId.text();
        face.customerId = id.size() > 4 ? id.substr(id.size() - 4) : id;
        face.mark = addedAndUsed(mark, markUse);
        face.markBalance = formatNumber(amountOf(markLeft) + amountOf(mark) - amountOf(markUse), 0);
        face.coupon = formatAmount(amountOf(couponLeft) - amountOf(couponValue));
        face.couponUse = addedAndUsed(couponValue, couponUse);
        face.couponBalance = formatNumber(amountOf(couponLeft) - amountOf(couponUse));
        face.lastUpdate = nowText();
        orderServices().printCardFace(*this, face, *cardForm);
    }
    cardForm->coButtonClick();
    cardLoaded = false;
}
