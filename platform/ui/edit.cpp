/*
 * Builds the one-line edits on QLineEdit: plain, aligned and masked. Each change of text reaches
 * OnChange, but typing alone marks the form as changed. Letter case is enforced by a validator
 * that rewrites the input, and an edit mask is translated character by character into Qt's mask
 * notation.
 */
#include "platform/ui/edit.h"

#include "platform/big5.h"
#include "platform/ui/click_widgets.h"
#include "platform/ui/handler_guard.h"
#include "platform/ui/ui_text.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class CaseValidator : public QValidator {
  public:
    CaseValidator(TEditCharCase letterCase, QObject* parent) : QValidator(parent), letterCase(letterCase) {}
    // Rejects nothing: the converted text is written back through input, and the line edit takes
    // it over.
    State validate(QString& input, int&) const override
    {
        input = letterCase == ecUpperCase ? input.toUpper() : input.toLower();
        return Acceptable;
    }

  private:
    TEditCharCase letterCase;
};

QLineEdit* lineEdit(const TEdit& edit) { return static_cast<QLineEdit*>(edit.widget()); }

}  // namespace

TEdit::TEdit(TWinControl& parent) : TWinControl(new Clickable<QLineEdit>(parent.widget()), &parent, true)
{
    // Hands over the address of OnClick, not a copy, so a handler assigned later is found.
    static_cast<Clickable<QLineEdit>*>(widget())->onClick = &OnClick;
    setDefaultColor(clWindow);
    widget()->resize(121, 21);
    QObject::connect(lineEdit(*this), &QLineEdit::textChanged, [this] { callHandler(OnChange); });
    QObject::connect(lineEdit(*this), &QLineEdit::textEdited, [this] { userChanged(); });
}

std::string TEdit::text() const { return fromQString(lineEdit(*this)->text()); }
void TEdit::setText(std::string_view text) { lineEdit(*this)->setText(toQString(text)); }
bool TEdit::readOnly() const { return lineEdit(*this)->isReadOnly(); }
void TEdit::setReadOnly(bool readOnly) { lineEdit(*this)->setReadOnly(readOnly); }
void TEdit::selectAll() { lineEdit(*this)->selectAll(); }
std::string TEdit::selText() const { return fromQString(lineEdit(*this)->selectedText()); }

void TEdit::setCharCase(TEditCharCase charCase)
{
    letterCase = charCase;
    QLineEdit* edit = lineEdit(*this);
    // The line edit does not delete a validator it is given a replacement for, so the old one goes
    // here; deleting null does nothing.
    delete edit->validator();
    edit->setValidator(charCase == ecNormal ? nullptr : new CaseValidator(charCase, edit));
    // Converts the text already there at once, which calls OnChange if it alters.
    if (charCase != ecNormal)
        edit->setText(charCase == ecUpperCase ? edit->text().toUpper() : edit->text().toLower());
}

void TEdit::setPasswordChar(char passwordChar)
{
    // The character itself is not used; Qt hides the text with its own.
    lineEdit(*this)->setEchoMode(passwordChar ? QLineEdit::Password : QLineEdit::Normal);
}

void TALEdit::setAlignment(TAlignment alignment)
{
    textAlignment = alignment;
    lineEdit(*this)->setAlignment((alignment == taRightJustify ? Qt::AlignRight
                                   : alignment == taCenter     ? Qt::AlignHCenter
                                                               : Qt::AlignLeft) |
                                  Qt::AlignVCenter);
}

namespace {

// The Qt input mask of a mask in our notation.
QString inputMask(std::string_view mask)
{
    // In "!99/99/0000;1;_" the pattern ends at the first semicolon and the blank is the character
    // after the second. The middle field is skipped, and without a third field the blank is a
    // space.
    std::string_view pattern = mask.substr(0, mask.find(';'));
    char blank = ' ';
    std::size_t second = mask.find(';');
    if (second != std::string_view::npos) {
        std::size_t third = mask.find(';', second + 1);
        if (third != std::string_view::npos && third + 1 < mask.size())
            blank = mask[third + 1];
    }
    // Characters with a meaning in Qt's masks; to stand as literals they need a backslash before
    // them.
    const std::string_view qtSpecial = "AaNnXx90Dd#HhBb><!\\;[]{}";
    QString qt;
    bool escaped = false;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        char c = pattern[at];
        // Checked before anything else, since the second byte of a Big5 character can equal a
        // backslash or a letter and would be read as a mask character.
        if (big5CharLength(pattern, at) == 2) {  // a Chinese character stands as it is
            qt += toQString(pattern.substr(at, 2));
            ++at;
            escaped = false;
            continue;
        }
        if (escaped) {
            if (qtSpecial.find(c) != std::string_view::npos)
                qt += QLatin1Char('\\');
            qt += QLatin1Char(c);
            escaped = false;
            continue;
        }
        switch (c) {
        case '\\': escaped = true; break;
        case '!': break;
        case '>': qt += QLatin1Char('>'); break;
        case '<':
            if (at + 1 < pattern.size() && pattern[at + 1] == '>') {  // "<>": no case conversion
                qt += QLatin1Char('!');
                ++at;
            } else {
                qt += QLatin1Char('<');
            }
            break;
        case 'L': qt += QLatin1Char('A'); break;
        case 'l': qt += QLatin1Char('a'); break;
        case 'A': qt += QLatin1Char('N'); break;
        case 'a': qt += QLatin1Char('n'); break;
        case 'C': qt += QLatin1Char('X'); break;
        case 'c': qt += QLatin1Char('x'); break;
        // The two notations use 0 and 9 the opposite way round: a required digit is 0 here and 9
        // in Qt. So "!99/99/0000;1;_" becomes "00/00/9999;_".
        case '0': qt += QLatin1Char('9'); break;
        case '9': qt += QLatin1Char('0'); break;
        case '#': qt += QLatin1Char('#'); break;
        case '_': qt += QLatin1Char(' '); break;
        default:
            if (qtSpecial.find(c) != std::string_view::npos)
                qt += QLatin1Char('\\');
            qt += QLatin1Char(c);
        }
    }
    // An empty pattern stays empty, which takes the mask off the line edit; adding the blank would
    // turn it into a mask.
    if (!qt.isEmpty()) {
        qt += QLatin1Char(';');
        qt += QLatin1Char(blank);
    }
    return qt;
}

}  // namespace

void TMaskEdit::setEditMask(std::string_view editMask)
{
    // Kept in our notation, so editMask() returns what was set and not the Qt form.
    mask = editMask;
    lineEdit(*this)->setInputMask(inputMask(editMask));
}
