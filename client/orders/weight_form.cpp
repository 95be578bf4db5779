/*
 * Gets a weight from the scale or the keypad and multiplies it by the hidden price into the hidden
 * amount. The constructor reads the scale port and starts the timer; each tick then takes a
 * reading or, without a usable scale, stops the timer and opens the keypad. The price must be set
 * before a weight arrives, since the amount is computed at that moment.
 */
#include "client/orders/weight_form.h"

#include <cmath>
#include <cstdlib>

#include "client/orders/order_devices.h"
#include "client/shell/form_actions.h"
#include "client/shell/form_layout.h"
#include "client/shell/keypads.h"
#include "client/shell/local_database.h"
#include "engine/query/typed_cursor.h"
#include "helpers/dialogs.h"
#include "helpers/number_text.h"
#include "tables/local_settings.h"

TWeightForm::TWeightForm(TForm* owner)
    : TForm(owner), name(*this), Label5(*this), weight(*this), price(*this), amount(*this), Panel1(*this),
      yesButton(Panel1), noButton(Panel1), ActionList1(*this), YesAction(ActionList1), NoAction(ActionList1)
{
    setCaption("取重量表");
    setPosition(poOwnerFormCenter);
    setBorderStyle(bsDialog);
    setFontName("細明體");
    setFontHeight(24);
    setBounds(0, 0, 420, 260);

    placeControls({
        {name, 20, 20, 380, 32, "貨品名"},
        {Label5, 20, 80, 140, 32, "重量/件數:"},
        {weight, 170, 76, 220, 36, nullptr, psReadOnly},
    });
    Label5.OnClick = [this] { Label5Click(); };
    weight.setAlignment(taRightJustify);
    weight.setText("0");
    price.setVisible(false);
    price.setText("0");
    amount.setVisible(false);
    amount.setText("0");

    Panel1.setAlign(alBottom);
    Panel1.setHeight(70);
    placeControls({
        {yesButton, 40, 12, 160, 46},
        {noButton, 220, 12, 160, 46},
    });
    setActions(*this, {
        {YesAction, "確定 F10", vkF10, &TWeightForm::YesActionExecute, &yesButton},
        {NoAction, "取消 Esc", vkEscape, &TWeightForm::NoActionExecute, &noButton},
    });

    // Without an open database or a settings row scalePort stays 0, which sends the first tick to
    // the keypad.
    if (localDatabase.isOpen()) {
        dbCursor<ReceiptSetting> settings;
        if (settings.selectAll() != 0)
            scalePort = settings->weight_port;
        localDatabase.commit();
    }
    Timer1.setInterval(300);
    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer1.setEnabled(true);
}

void TWeightForm::computeAmount(double value)
{
    amount.setText(formatNumber(textToFloat(price.text()) * value));
}

void TWeightForm::Timer1Timer()
{
    if (scalePort == 0) {
        Timer1.setEnabled(false);
        keyWeight(false);
        // An amount still "0" means the keypad was cancelled or the product came to zero; the
        // dialog then stays open.
        if (amount.text() != "0")
            setModalResult(mrOk);
        return;
    }
    double reading = orderDevices().readScaleWeight(scalePort);
    // The negated test also catches NaN, for which reading > -1 is false.
    if (!(reading > -1)) {
        Timer1.setEnabled(false);
        showMessageBox("無法讀入, 請入數字.", this);
        keyWeight(false);
        return;
    }
    // The last three readings form a ring, compared from the third reading on. A difference is cut
    // to whole units and may be at most 4: 120 against 124.9 passes, against 125 it does not. A
    // rejected reading still stays in its slot, so a changed load is accepted once the old
    // readings are overwritten.
    int slot = readingCount % 3;
    readings[slot] = reading;
    if (readingCount >= 2) {
        for (int other = 0; other < 3; ++other) {
            if (other != slot && std::abs(std::trunc(readings[other] - reading)) > 4) {
                ++readingCount;
                return;
            }
        }
    }
    weight.setText(formatNumber(reading, 4));
    computeAmount(reading);
    ++readingCount;
}

void TWeightForm::keyWeight(bool restartTimer)
{
    // The timer stops so that no reading replaces the weight during typing. After OK it stays off
    // and the typed weight stands.
    Timer1.setEnabled(false);
    TNumPadForm pad(this);
    pad.num.setText(weight.text());
    if (pad.showModal() == mrOk) {
        weight.setText(pad.num.text());
        computeAmount(textToFloat(weight.text()));
    } else if (restartTimer) {
        Timer1.setEnabled(true);
    }
}

void TWeightForm::Label5Click() { keyWeight(true); }

void TWeightForm::YesActionExecute() { setModalResult(mrOk); }

void TWeightForm::NoActionExecute() { setModalResult(mrCancel); }
