/*
 * Builds a page receipt from three bands, head, one order line and tail, whose fields start with
 * sample texts and are then overlaid by the layout stored locally. To print, printBand draws one
 * band at a running height y, takes its size from printedHeight, and starts a new page under a
 * repeated head when the band would not fit. Empty memos of a line and headings still holding
 * placeholders are hidden only while their band is drawn.
 */
#include "client/printing/receipt2_form.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cctype>
#include <utility>

#include "client/shell/form_layout.h"
#include "client/shell/local_database.h"
#include "client/shell/print_preview_form.h"
#include "helpers/default_layouts.h"
#include "helpers/text_trim.h"
#include "platform/print/barcode.h"
#include "tables/local_layout.h"

// Members are constructed in the order the class declares them, not the order written here, so
// each band has to be declared ahead of the fields that take it as parent. The cast on head makes
// it the parent of headerPanel: both are TPanel, and without it the call would mean a copy.
TReceipt2Form::TReceipt2Form(TForm* owner)
    : TFieldLayoutForm(owner, "Receipt2Form"), head(*this), headerImage(head), company(head), address(head),
      title(head), Label1(head), Label2(head), Label3(head), Label4(head), Label5(head), Label6(head),
      Label7(head), customer(head), tel(head), employee(head), invoiceNo(head), date(head), time(head),
      takeDate(head), barcode(head), urgentLabel(head), Shape1(head), headerPanel(static_cast<TWinControl&>(head)), Label8(headerPanel),
      Label9(headerPanel), Label10(headerPanel), Label11(headerPanel), Label12(headerPanel), Label13(headerPanel),
      Label14(headerPanel), Shape2(headerPanel), body(*this), id(body), quantity(body), price(body), amount(body),
      name(body), color(body), brand(body), itemRemark(body), instruction(body), part(body), tail(*this),
      Label15(tail), Label16(tail), total(tail), otherLabel(tail), other(tail), payment1(tail), receive(tail),
      payment2(tail), receive2(tail), arLabel(tail), ar(tail), totalQuantity(tail), payLabel(tail), pay(tail),
      couponBuyLabel(tail), couponBuy(tail), couponUseLabel(tail), couponUse(tail), couponDiscountLabel(tail),
      couponDiscount(tail), markDiscountLabel(tail), markDiscount(tail), remark(tail), footer(tail), Shape11(tail)
{
    setCaption("Design Form");
    setBounds(0, 0, 800, 600);
    setFontName("新細明體");
    setFontHeight(13);

    for (TPanel* band : {&head, &body, &tail, &headerPanel}) {
        band->setBevelOuter(bvNone);
        band->setColor(clWhite);
        addSurface(*band);
    }
    placeHead();
    placeLine();
    placeTail();
    nameFields();
    headerImage.OnDblClick = [this] { headerImageDblClick(); };
    barcode.OnDblClick = [this] { headerImageDblClick(); };

    // Comes last so that stored rows apply over the built-in places and samples. With no local
    // database open, those stay as set above.
    if (localDatabase.isOpen())
        loadLayout();
}

// Each entry gives left, top, width and height, counted from the control's own parent. The numbers
// interlock: headerPanel at 157 with height 20 ends at 177, the head's height, and the head's 28 +
// 177 is the body's top, 205.
void TReceipt2Form::placeHead()
{
    // The bands, and in the head the shop, the ticket's facts with their samples and the column titles.
    placeControls({
        {head, 0, 28, 784, 177},
        {body, 0, 205, 784, 120},
        {tail, 0, 400, 784, 158},
        {headerImage, 8, 4, 120, 60},
        {company, 140, 4, 400, 22, sampleCompany},
        {address, 140, 28, 400, 44, sampleAddress},
        {title, 560, 8, 200, 24, "銷售發票"},
        {barcode, 520, 40, 200, 30},
        {urgentLabel, 520, 76, 80, 34, "急單"},
        {Shape1, 0, 138, 780, 1},
        {headerPanel, 0, 157, 784, 20},
        {Shape2, 0, 19, 780, 1},
        {Label1, 8, 76, 70, 18, "客戶名稱:"},
        {customer, 80, 76, 170, 18, "陳大文"},
        {Label2, 8, 96, 70, 18, "客戶電話:"},
        {tel, 80, 96, 170, 18, "91234567"},
        {Label3, 8, 116, 70, 18, "營業員"},
        {employee, 80, 116, 170, 18, "ADMIN"},
        {Label4, 280, 76, 70, 18, "發票編號:"},
        {invoiceNo, 352, 76, 170, 18, "A00001234"},
        {Label5, 280, 96, 70, 18, "洗衣日期:"},
        {date, 352, 96, 170, 18, "2012/8/24"},
        {Label6, 280, 116, 70, 18, "洗衣時間:"},
        {time, 352, 116, 170, 18, "10:30"},
        {Label7, 520, 116, 70, 18, "取衣時間:"},
        {takeDate, 592, 116, 170, 18, "2012/8/27"},
        {Label8, 8, 1, 60, 17, "編號"},
        {Label9, 80, 1, 180, 17, "項目"},
        {Label10, 270, 1, 110, 17, "數量/磅/平方呎"},
        {Label11, 390, 1, 70, 17, "費用"},
        {Label12, 470, 1, 60, 17, "折扣"},
        {Label13, 540, 1, 110, 17, "顏色"},
        {Label14, 660, 1, 110, 17, "牌子"},
    });
    head.setAlign(alTop);
    body.setAlign(alTop);
    tail.setAlign(alBottom);
    headerPanel.setAlign(alBottom);
    // The two flags together fit a logo into its 120 by 60 box with its proportions kept.
    headerImage.setStretch(true);
    headerImage.setProportional(true);
    company.setFontHeight(18);
    company.setFontBold(true);
    title.setFontBold(true);
    title.setFontHeight(21);
    urgentLabel.setFontColor(TColor(255));
    urgentLabel.setFontBold(true);
    urgentLabel.setFontHeight(32);
}

// The lefts 8, 80, 270, 390, 470, 540 and 660 repeat those of the column titles Label8 to Label14
// in placeHead. Move one without the other and a column no longer stands under its title.
void TReceipt2Form::placeLine()
{
    // One order line.
    placeControls({
        {id, 8, 4, 64, 22, "12345"},
        {name, 80, 4, 180, 40, "恤衫"},
        {quantity, 270, 4, 110, 22, "2"},
        {price, 390, 4, 70, 22, "60"},
        {amount, 470, 4, 60, 22, "0"},
        {color, 540, 4, 110, 40, "白色"},
        {brand, 660, 4, 110, 40, "ABC"},
        {instruction, 80, 48, 220, 32, "洗衣提示:"},
        {part, 310, 48, 220, 32, "配件:"},
        {itemRemark, 540, 48, 230, 32, "備註:"},
    });
    for (TALEdit* figure : {&quantity, &price, &amount})
        figure->setAlignment(taRightJustify);
}

// Rows are 24 apart, and each caption sits 2 lower than its figure to level the texts. The lowest
// box, the footer, ends at 78 + 76 = 154, inside the band's 158.
void TReceipt2Form::placeTail()
{
    // The amounts and payments with their samples, the remark and the shop's footer.
    placeControls({
        {Shape11, 0, 2, 780, 1},
        {Label15, 540, 10, 80, 18, "總金額:"},
        {total, 622, 8, 140, 22, "120"},
        {otherLabel, 540, 34, 80, 18, "其他付款:"},
        {other, 622, 32, 140, 22, "0"},
        {payment1, 540, 58, 80, 18, "現金:"},
        {receive, 622, 56, 140, 22, "120"},
        {payment2, 540, 82, 80, 18, "信用卡:"},
        {receive2, 622, 80, 140, 22, "0"},
        {arLabel, 540, 106, 80, 18, "尚欠:"},
        {ar, 622, 104, 140, 22, "0"},
        {Label16, 8, 10, 80, 18, "總數量:"},
        {totalQuantity, 90, 8, 140, 22, "2"},
        {payLabel, 280, 10, 80, 18, "支付金額:"},
        {pay, 362, 8, 140, 22, "0"},
        {couponBuyLabel, 280, 34, 80, 18, "購買儲值:"},
        {couponBuy, 362, 32, 140, 22, "0"},
        {couponUseLabel, 280, 58, 80, 18, "使用儲值:"},
        {couponUse, 362, 56, 140, 22, "0"},
        {couponDiscountLabel, 280, 82, 80, 18, "代用券:"},
        {couponDiscount, 362, 80, 140, 22, "0"},
        {markDiscountLabel, 280, 106, 80, 18, "積分折扣:"},
        {markDiscount, 362, 104, 140, 22, "0"},
        {remark, 8, 32, 260, 40, "備註:"},
        {footer, 8, 78, 520, 76,
         "顧客注意事項:\r\n(1) 所有退還之貨品, 請於七天內, 帶同發票到任何分店辦理\r\n"
         "(2) 所有貨品概不退回現金, 只能換同等價值貨品"},
    });
    for (TALEdit* figure : {&total, &other, &receive, &receive2, &ar, &totalQuantity, &pay, &couponBuy, &couponUse,
                            &couponDiscount, &markDiscount})
        figure->setAlignment(taRightJustify);
}

// Pairs each control with its member's name, a parent ahead of the controls it holds. Nothing
// derives this list from the members, so a new field has to be entered here as well as placed.
void TReceipt2Form::nameFields()
{
    addFields({
        {&head, "head"},
        {&headerImage, "headerImage"},
        {&company, "company"},
        {&address, "address"},
        {&title, "title"},
        {&Label1, "Label1"},
        {&Label2, "Label2"},
        {&Label3, "Label3"},
        {&Label4, "Label4"},
        {&Label5, "Label5"},
        {&Label6, "Label6"},
        {&Label7, "Label7"},
        {&customer, "customer"},
        {&tel, "tel"},
        {&employee, "employee"},
        {&invoiceNo, "invoiceNo"},
        {&date, "date"},
        {&time, "time"},
        {&takeDate, "takeDate"},
        {&barcode, "barcode"},
        {&urgentLabel, "urgentLabel"},
        {&Shape1, "Shape1"},
        {&headerPanel, "headerPanel"},
        {&Label8, "Label8"},
        {&Label9, "Label9"},
        {&Label10, "Label10"},
        {&Label11, "Label11"},
        {&Label12, "Label12"},
        {&Label13, "Label13"},
        {&Label14, "Label14"},
        {&Shape2, "Shape2"},
        {&body, "body"},
        {&id, "id"},
        {&quantity, "quantity"},
        {&price, "price"},
        {&amount, "amount"},
        {&name, "name"},
        {&color, "color"},
        {&brand, "brand"},
        {&itemRemark, "itemRemark"},
        {&instruction, "instruction"},
        {&part, "part"},
        {&tail, "tail"},
        {&Label15, "Label15"},
        {&Label16, "Label16"},
        {&total, "total"},
        {&otherLabel, "otherLabel"},
        {&other, "other"},
        {&payment1, "payment1"},
        {&receive, "receive"},
        {&payment2, "payment2"},
        {&receive2, "receive2"},
        {&arLabel, "arLabel"},
        {&ar, "ar"},
        {&totalQuantity, "totalQuantity"},
        {&payLabel, "payLabel"},
        {&pay, "pay"},
        {&couponBuyLabel, "couponBuyLabel"},
        {&couponBuy, "couponBuy"},
        {&couponUseLabel, "couponUseLabel"},
        {&couponUse, "couponUse"},
        {&couponDiscountLabel, "couponDiscountLabel"},
        {&couponDiscount, "couponDiscount"},
        {&markDiscountLabel, "markDiscountLabel"},
        {&markDiscount, "markDiscount"},
        {&remark, "remark"},
        {&footer, "footer"},
        {&Shape11, "Shape11"},
    });
}

// Loading, saving and removing have to name the same record type, or a saved layout would not be
// the one loaded or removed.
void TReceipt2Form::loadLayout() { applyRows<FieldRecord>(); }
void TReceipt2Form::saveLayout() { insertRows<FieldRecord>(); }
void TReceipt2Form::removeLayout() { removeRows<FieldRecord>(); }

// Draws the number at one pixel a module, so the picture is as wide as the symbol. Code 128 takes
// 11 modules a character plus 35 for start, check and stop: nine characters need 134, before any
// quiet zone. The global drawBarcode has to be called with its leading colons, since this method
// hides it.
void TReceipt2Form::drawBarcode(const std::string& number)
{
    // Cleared before encoding, so that a number which yields no symbol leaves an empty box and not
    // the bars of the number before.
    barcode.clear();
    std::optional<TBarcodeSymbol> symbol = encodeBarcode(bcCode128B, number);
    if (!symbol)
        return;
    // An image of height 0 would be null in Qt and could not be painted on.
    const int height = std::max(barcode.height(), 1);
    QImage image(symbol->modules(), height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; the gaps between the bars need this white.
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is copied into the picture below.
        QPainter painter(&image);
        TPainterCanvas canvas(painter);
        ::drawBarcode(canvas, *symbol, 0, 0, 1, height, false);
    }
    TPicture picture;
    picture.setImage(image);
    // Without stretching, and with the box as wide as the symbol, no bar is scaled to an uneven
    // width.
    barcode.setStretch(false);
    barcode.setPicture(picture);
    barcode.setWidth(symbol->modules());
}

namespace {

// Line breaks compared apart from their carriage returns, a last one not at all.
std::string lines(std::string text)
{
    // For example "A\r\nB\r\n" and "A\nB" both become "A\nB", while a break between two lines
    // still counts.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

// Controls are told apart by address, and only these two can hold a sample heading. Any edit to
// the text itself, even of one character, makes it the shop's own.
bool TReceipt2Form::showsSampleHeading(const TControl& control) const
{
    if (&control == &company)
        return company.caption() == sampleCompany;
    if (&control == &address)
        return lines(address.text()) == lines(sampleAddress);
    return false;
}

bool TReceipt2Form::showsPlaceholder(const TControl& control) const
{
    // The A4 layout's sample branches and telephones are no address of the chain's either.
    return showsSampleHeading(control) ||
           (&control == &address && lines(address.text()) == lines(receiptLayoutDesign.address.text));
}

// Joins the two names with a space, leaving out one that is blank or still the design's sample. If
// neither remains the caption becomes empty, which also removes this form's sample company name.
void TReceipt2Form::showChainName(const std::string& chinese, const std::string& english)
{
    // The locals name and part hide the form's fields of the same names within this method.
    std::string name;
    for (auto [text, sample] : {std::pair{&chinese, receiptLayoutDesign.chinese.text},
                                std::pair{&english, receiptLayoutDesign.english.text}}) {
        std::string part(trimmedText(*text));
        if (!part.empty() && part != sample)
            name += (name.empty() ? "" : " ") + part;
    }
    company.setCaption(name);
}

int TReceipt2Form::printedHeight(TPanel& band) const
{
    // An order line takes the height of what it shows: a line without washing hints, parts or remark does
    // not keep the room of their row.
    if (&band != &body)
        return band.height();
    int bottom = 0;
    for (TControl* control : band.controls()) {
        if (!control->visible())
            continue;
        // With a font height of 13, a memo at top 48 showing one line ends at 48 + 16 = 64, so the
        // band prints 68 high. Three lines would need 48 but are cut to the box's 32, giving 84.
        if (auto* memo = dynamic_cast<TMemo*>(control)) {
            // A memo prints its lines one under another, whatever room its box has.
            if (!memo->text().empty())
                bottom = std::max(bottom, memo->top() + std::min(memo->height(), memo->lineCount() *
                                                                                     (3 + memo->font().height)));
            continue;
        }
        // Besides memos, only edits are tested for being empty; another visible control counts
        // with its whole box even when blank.
        if (auto* edit = dynamic_cast<TEdit*>(control); edit && edit->text().empty())
            continue;
        bottom = std::max(bottom, control->top() + control->height());
    }
    // Leaves a gap of 4 under the lowest field, never exceeding the band's own height.
    return std::min(band.height(), bottom + 4);
}

// On entry y is the band's top on the current page, on return the top for the next band; callers
// pass the same variable from band to band.
void TReceipt2Form::printBand(TPrintPreviewForm& preview, TPanel& band, int& y)
{
    TPreview& pages = preview.GmPreview1;
    const int pageHeight = int(pages.pageHeight());
    const int height = printedHeight(band);
    // A band that would end within 80 of the foot goes to a new page headed by the head, and the tail to
    // one when it does not fit on the page; a fresh page takes a band whatever its height.
    const int room = &band == &tail ? pageHeight : pageHeight - 80;
    // On a page 1100 high, a line of 84 at y 950 would end at 1034, past 1020, and moves on. A
    // tail of 158 at 940 ends at 1098 and stays. At y 0 nothing moves, so an oversized band cannot
    // open pages endlessly.
    if (y > 0 && y + height > room) {
        pages.newPage();
        preview.toPage.setText(std::to_string(pages.pageCount()));
        y = 0;
        // The nested call starts at y 0 and so cannot break the page again; it leaves y just below
        // the repeated head. The head is not repeated above itself.
        if (&band != &head)
            printBand(preview, head, y);
    }
    // The fields left empty on a line are not drawn (an empty memo keeps its frame), nor a heading that
    // still holds a placeholder: the customer would read it as the shop's.
    std::vector<TControl*> hidden;
    // Only controls visible now are noted, so showing them again does not reveal a field the
    // layout keeps hidden.
    for (TControl* control : band.controls()) {
        auto* memo = dynamic_cast<TMemo*>(control);
        if (control->visible() && ((&band == &body && memo && memo->text().empty()) || showsPlaceholder(*control))) {
            control->setVisible(false);
            hidden.push_back(control);
        }
    }
    preview.drawControls(band, 0, y, false);
    // Shown again because the form still uses these controls, and the head may be drawn once more
    // on a later page.
    for (TControl* control : hidden)
        control->setVisible(true);
    y += height;
}

// Previews the sample receipt with a single order line. Starting at y 0 puts the head on the first
// page, and the tail follows the line directly instead of standing at the page's foot.
void TReceipt2Form::Print1Click()
{
    TPrintPreviewForm preview(this);
    int y = 0;
    for (TPanel* band : {&head, &body, &tail})
        printBand(preview, *band, y);
    preview.showModal();
}

void TReceipt2Form::headerImageDblClick()
{
    OpenDialog1.filter = "JPeg Image (*.jpg)|*.jpg|Bitmap (*.bmp)|*.bmp";
    OpenDialog1.fileMustExist = true;
    if (!OpenDialog1.execute(this))
        return;
    // The length is tested first because size() is unsigned: for a shorter name the subtraction
    // would wrap and substr would throw. Such a name gets an empty ending and is turned down
    // below.
    std::string ending = OpenDialog1.fileName.size() >= 4 ? OpenDialog1.fileName.substr(OpenDialog1.fileName.size() - 4)
                                                          : std::string();
    // "logo.Jpg" thus passes as ".JPG". The cast matters for bytes above 127 in a file name, since
    // toupper is undefined for negative values.
    for (char& c : ending)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ending != ".BMP" && ending != ".JPG")
        return;
    // Loaded into a local picture first, so a file that cannot be read throws while the present
    // logo stays in place.
    TPicture picture;
    if (!picture.loadFromFile(OpenDialog1.fileName))
        throw std::runtime_error("\"" + OpenDialog1.fileName + "\" 不是有效的圖片檔案.");
    headerImage.setPicture(picture);
}
