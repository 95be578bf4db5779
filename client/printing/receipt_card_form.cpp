/*
 * Builds the face of a member card from labels, a frame and a memo, and prints it through a card
 * device. The constructor places a built-in design with sample values, names the fields and then
 * applies the saved rows to them. Both ways of printing draw the face on a preview whose page has
 * the card's own size and hand that preview to the device: printCard works with a device the
 * caller has made ready, while Print1Click sets up its own and moves the card in and out around
 * the printing.
 */
#include "client/printing/receipt_card_form.h"

#include "client/printing/rewrite_form.h"
#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "engine/query/typed_cursor.h"
#include "tables/local_layout.h"
#include "tables/local_settings.h"

// The controls take `card` as their parent in the initialiser list, which works because `card` is
// declared ahead of them and so is constructed first.
TReceiptCardForm::TReceiptCardForm(TForm* owner, int cardPrinter)
    : TFieldLayoutForm(owner, "ReceiptCardForm"), card(*this), Label1(card), Label2(card), Label3(card),
      Label4(card), Label5(card), Label6(card), Label7(card), customer(card), customerId(card), mark(card),
      markBalance(card), coupon(card), couponUse(card), couponBalance(card), lastUpdate(card), Shape1(card),
      footer(card), cardPrinter(cardPrinter)
{
    setCaption("Card Design Form");
    setBounds(0, 0, 431, 444);
    setFontName("新細明體");
    setFontHeight(13);
    card.setBevelOuter(bvNone);
    card.setColor(clWhite);
    card.setAlign(alClient);
    addSurface(card);

    // The member's name, his points and stored value with their samples, and the shop's words below.
    placeControls({
        {customer, 16, 12, 390, 20, "陳大文 VIP"},
        {Label1, 16, 40, 200, 18, "會員 Member #"},
        {customerId, 220, 40, 180, 18, "5678"},
        {Label2, 16, 66, 200, 18, "賺取/使用積分 +/- pts"},
        {mark, 220, 66, 180, 18, "+12"},
        {Label3, 16, 92, 200, 18, "剩餘積分 Total pts"},
        {markBalance, 220, 92, 180, 18, "120"},
        {Label4, 16, 118, 200, 18, "儲值金額 Card Value"},
        {coupon, 220, 118, 180, 18, "500"},
        {Label5, 16, 144, 200, 18, "增加/使用儲值 +/- Value"},
        {couponUse, 220, 144, 180, 18, "-60"},
        {Label6, 16, 170, 200, 18, "餘額 Balance "},
        {couponBalance, 220, 170, 180, 18, "440"},
        {Label7, 16, 196, 200, 18, "更新日期 Updated on"},
        {lastUpdate, 220, 196, 180, 18, "2012/8/24 10:30"},
        {Shape1, 12, 236, 396, 160},
        {footer, 24, 248, 372, 136, "多謝惠顧\r\nThank you\r\n本卡只限本店使用\r\nValid at our shops only"},
    });
    customer.setFontBold(true);
    for (TLabel* value : {&customerId, &mark, &markBalance, &coupon, &couponUse, &couponBalance, &lastUpdate})
        value->setAlignment(taRightJustify);
    Shape1.setShape(stRoundRect);
    // The fields are registered before the saved layout is applied, and the built-in positions
    // above stay in force while the local database is closed.
    nameFields();
    if (localDatabase.isOpen())
        loadLayout();
}

void TReceiptCardForm::nameFields()
{
    addFields({
        {&card, "card"},
        {&Label1, "Label1"},
        {&Label2, "Label2"},
        {&Label3, "Label3"},
        {&Label4, "Label4"},
        {&Label5, "Label5"},
        {&Label6, "Label6"},
        {&Label7, "Label7"},
        {&customer, "customer"},
        {&customerId, "customerId"},
        {&mark, "mark"},
        {&markBalance, "markBalance"},
        {&coupon, "coupon"},
        {&couponUse, "couponUse"},
        {&couponBalance, "couponBalance"},
        {&lastUpdate, "lastUpdate"},
        {&Shape1, "Shape1"},
        {&footer, "footer"},
    });
}

void TReceiptCardForm::loadLayout() { applyRows<FieldRecordCard>(); }
void TReceiptCardForm::saveLayout() { insertRows<FieldRecordCard>(); }
void TReceiptCardForm::removeLayout() { removeRows<FieldRecordCard>(); }

void TReceiptCardForm::placeCard(TPrintPreviewForm& preview, int& y)
{
    preview.drawControls(card, 0, y, false);
    y += card.height();
}

namespace {

// A page of the card's size.
void cardPage(TPrintPreviewForm& preview, const TControl& card)
{
    // The height goes first, then the width. At 96 pixels to the inch, a face 96 pixels wide makes
    // a page 25.4 mm wide.
    preview.GmPreview1.setCustomPaper(pixelsToMillimetres(card.height()), pixelsToMillimetres(card.width()));
}

}  // namespace

void TReceiptCardForm::printCard(TRewriteForm& device)
{
    TPrintPreviewForm preview(this);
    cardPage(preview, card);
    int y = 0;
    placeCard(preview, y);
    device.printPreview(preview.GmPreview1);
}

void TReceiptCardForm::Print1Click()
{
    TPrintPreviewForm preview(this);
    cardPage(preview, card);
    int y = 0;
    placeCard(preview, y);
    TRewriteForm device(this);
    // The card's port of this counter's settings, as every other use of the card takes it.
    if (localDatabase.isOpen()) {
        {
            // The inner block ends the cursor before the commit. With no settings row, or a port
            // of 0 or less, the device form keeps the port it came with.
            dbCursor<ReceiptSetting> settings;
            if (settings.selectAll() != 0 && settings->rewrite_port > 0)
                device.port.setText(std::to_string(settings->rewrite_port));
        }
        localDatabase.commit();
    }
    device.openButtonClick();
    // A position past the end of the printer list becomes -1, no selection: with two printers, 1
    // selects the second and 2 gives -1.
    device.printer.setItemIndex(cardPrinter < device.printer.itemCount() ? cardPrinter : -1);
    device.ciButtonClick();
    device.printPreview(preview.GmPreview1);
    device.coButtonClick();
}
