// The face of the rewritable member card ("Card Design Form"): the member's points and stored value as
// labels on a white card, printed on the card in the reader/writer. Its own designer keeps the layout in
// the local FieldRecordCard rows of "ReceiptCardForm".
#pragma once

#include "client/printing/field_layout_form.h"

class TPrintPreviewForm;
class TRewriteForm;

class TReceiptCardForm : public TFieldLayoutForm {
  public:
    // The card printer is a position in the system's list of printers.
    TReceiptCardForm(TForm* owner, int cardPrinter = 0);

    TPanel card;  // the face, below the designer's menu
    TLabel Label1, Label2, Label3, Label4, Label5, Label6, Label7;
    TLabel customer, customerId, mark, markBalance, coupon, couponUse, couponBalance, lastUpdate;
    TShape Shape1;
    TMemo footer;

    int cardPrinter = 0;

    // Places the face on the preview at the running position y, which moves below it.
    void placeCard(TPrintPreviewForm& preview, int& y);
    // Prints the face on the card in the device: the caller has the card in and takes it out.
    void printCard(TRewriteForm& device);
    // Prints the face on a card taken in and put out again, on the card printer.
    void Print1Click() override;

  protected:
    void loadLayout() override;
    void saveLayout() override;
    void removeLayout() override;

  private:
    // The designer's fields, in the order of creation.
    void nameFields();
};
