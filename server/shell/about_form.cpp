/*
 * Builds a small fixed dialog with an icon, two right-aligned lines of text, two labels that act
 * as links, and a close button. The constructor does the layout and connects the clicks; the links
 * go to the desktop's browser through one helper, and closing ends the dialog with mrOk.
 */
#include "server/shell/about_form.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStyle>
#include <QUrl>

#include "platform/ui/ui_text.h"

namespace {

const char makerWebsite[] = "https://sudora.example/";
const char enquiryPage[] = "https://sudora.example/enquiry";

void openWebPage(const std::string& address) { QDesktopServices::openUrl(QUrl(toQString(address))); }

}  // namespace

TAboutForm::TAboutForm(TForm* owner)
    : TForm(owner), picture(*this), title(*this), version(*this), contactLabel(*this), email(*this),
      websiteLabel(*this), website(*this), closeButton(*this), ActionList1(*this), closeAction(ActionList1) {
    setCaption("關於我們");
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);
    setFontName("新細明體");
    setFontHeight(16);
    setClientWidth(440);
    setClientHeight(220);

    TPicture icon;
    // The icon comes from the current Qt style, so the QApplication must exist before this form is
    // built.
    icon.setImage(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64).toImage());
    picture.setBounds(16, 16, 64, 64);
    picture.setStretch(true);
    picture.setProportional(true);
    picture.setPicture(icon);
    // The class sets no caption for these two labels, so their text has to come from outside.
    for (TLabel* line : {&title, &version}) {
        line->setAlignment(taRightJustify);
    }
    title.setBounds(96, 20, 328, 22);
    title.setFontBold(true);
    version.setBounds(96, 48, 328, 22);

    contactLabel.setCaption("聯絡方法: ");
    contactLabel.setBounds(96, 96, 90, 20);
    email.setCaption("請按此填寫咨詢表格");
    email.setBounds(186, 96, 238, 20);
    email.OnClick = [this] { emailClick(); };
    websiteLabel.setCaption("公司網站: ");
    websiteLabel.setBounds(96, 124, 90, 20);
    website.setCaption(makerWebsite);
    website.setBounds(186, 124, 238, 20);
    website.OnClick = [this] { websiteClick(); };
    for (TLabel* link : {&email, &website}) {
        link->setFontColor(clBlue);
        link->widget()->setCursor(Qt::PointingHandCursor);
    }

    closeAction.setCaption("關閉 Esc");
    closeAction.setShortCut(shortCut(vkEscape));
    closeAction.OnExecute = [this] { closeActionExecute(); };
    closeButton.setBounds(164, 168, 112, 36);
    // The button has no caption or handler of its own; the action supplies both and also answers
    // Escape.
    closeButton.setAction(&closeAction);
}

// Opens the caption itself, so changing the shown text changes the page that opens.
void TAboutForm::websiteClick() { openWebPage(website.caption()); }

void TAboutForm::emailClick() { openWebPage(enquiryPage); }

void TAboutForm::closeActionExecute() { setModalResult(mrOk); }
