// The advanced receipt ("Design Form"): three bands of fields, the head, one order line and the tail,
// printed one below the other on the print preview, the head again at the top of every page. Its own
// designer keeps the layout in the local FieldRecord rows of "Receipt2Form".
#pragma once

#include "client/printing/field_layout_form.h"

class TPrintPreviewForm;

class TReceipt2Form : public TFieldLayoutForm {
  public:
    explicit TReceipt2Form(TForm* owner);

    TPanel head;
    TImage headerImage;
    TLabel company;
    TMemo address;
    TLabel title;
    TLabel Label1, Label2, Label3, Label4, Label5, Label6, Label7;
    TLabel customer, tel, employee, invoiceNo, date, time, takeDate;
    TImage barcode;
    TLabel urgentLabel;
    TShape Shape1;
    TPanel headerPanel;
    TLabel Label8, Label9, Label10, Label11, Label12, Label13, Label14;
    TShape Shape2;

    TPanel body;
    TALEdit id, quantity, price, amount;
    TMemo name, color, brand, itemRemark, instruction, part;

    TPanel tail;
    TLabel Label15, Label16;
    TALEdit total;
    TLabel otherLabel;
    TALEdit other;
    TLabel payment1;
    TALEdit receive;
    TLabel payment2;
    TALEdit receive2;
    TLabel arLabel;
    TALEdit ar;
    TALEdit totalQuantity;
    TLabel payLabel;
    TALEdit pay;
    TLabel couponBuyLabel;
    TALEdit couponBuy;
    TLabel couponUseLabel;
    TALEdit couponUse;
    TLabel couponDiscountLabel;
    TALEdit couponDiscount;
    TLabel markDiscountLabel;
    TALEdit markDiscount;
    TMemo remark;
    TMemo footer;
    TShape Shape11;

    TOpenDialog OpenDialog1;

    // The placeholders of the shop's name and address that the built-in design shows until the shop sets
    // its own.
    static constexpr const char* sampleCompany = "公司名稱 Company Name";
    static constexpr const char* sampleAddress = "地址 Address\r\n電話 Telephone";
    // The name or address field still shows its placeholder.
    bool showsSampleHeading(const TControl& control) const;
    // The same, or the address shows the sample lines of the A4 layout: printed, neither shows.
    bool showsPlaceholder(const TControl& control) const;
    // Puts the chain's name as its A4 layout holds it into the name field: the Chinese, then the English,
    // each left out while it is still the A4 layout's sample name.
    void showChainName(const std::string& chinese, const std::string& english);

    // Puts the ticket number's barcode (Code 128 B, bars one pixel wide) into the `barcode` picture.
    void drawBarcode(const std::string& number);
    // Places a band on the preview's pages at the running position y (pixels of 1/96 inch), on a new page
    // headed by `head` when it would end within 80 of the page's foot; y moves below it.
    void printBand(TPrintPreviewForm& preview, TPanel& band, int& y);
    // The three bands on a preview, shown.
    void Print1Click() override;
    // A picture for `headerImage`: a ".jpg" or ".bmp" file.
    void headerImageDblClick();

  protected:
    void loadLayout() override;
    void saveLayout() override;
    void removeLayout() override;

  private:
    // The height a band takes on the page: an order line only what its filled fields need.
    int printedHeight(TPanel& band) const;
    // The head band with the shop, the ticket's facts and the column titles; one order line; the tail's
    // amounts, remark and footer, each with its sample.
    void placeHead();
    void placeLine();
    void placeTail();
    // The designer's fields, in the order of creation.
    void nameFields();
};
