// The system options "系統選項設定": the chain-wide option flags and the surcharge rate of urgent orders,
// kept by the server as its one SystemOption record. The settings menu fetches the record and stores it.
#pragma once

#include "client/documents/setting_dialog_form.h"

struct SystemOption;

class TSystemOptionForm : public TSettingDialogForm {
  public:
    explicit TSystemOptionForm(TForm* owner);

    TCheckBox sameBarcode;
    TCheckBox sameProductId;
    TCheckBox barcodeInsert;
    TCheckBox updatePrice;
    TCheckBox allowNegative;
    TCheckBox updatePurchaseCost;
    TCheckBox quickShow;
    TCheckBox needInputEmployee;
    TCheckBox hideMark;
    TLabel urgentRateLabel;
    TEdit urgentRate;  // percent

    void recordToForm(const SystemOption& record);
    // Only after the dialog closed with OK, whose check took the rate.
    void formToRecord(SystemOption& record);

  protected:
    // The rate must be a number that the record holds.
    bool accepted() override;
};
