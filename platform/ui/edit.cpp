#include "edit.h"

#include "handler_guard.h"
#include "ui_text.h"

#include <QLineEdit>
#include <QValidator>

namespace {

class CaseValidator : public QValidator {
  public:
    CaseValidator(TEditCharCase letterCase, QObject* parent) : QValidator(parent), letterCase(letterCase) {}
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

TEdit::TEdit(TWinControl& parent) : TWinControl(new QLineEdit(parent.widget()), &parent, true)
{
    setDefaultColor(clWindow);
    widget()->resize(121, 21);
    QObject::connect(lineEdit(*this), &QLineEdit::textChanged, [this] { callHandler(OnChange); });
}

std::string TEdit::text() const { return fromQString(lineEdit(*this)->text()); }
void TEdit::setText(std::string_view text) { lineEdit(*this)->setText(toQString(text)); }
bool TEdit::readOnly() const { return lineEdit(*this)->isReadOnly(); }
void TEdit::setReadOnly(bool readOnly) { lineEdit(*this)->setReadOnly(readOnly); }
void TEdit::selectAll() { lineEdit(*this)->selectAll(); }

void TEdit::setCharCase(TEditCharCase charCase)
{
    letterCase = charCase;
    QLineEdit* edit = lineEdit(*this);
    delete edit->validator();
    edit->setValidator(charCase == ecNormal ? nullptr : new CaseValidator(charCase, edit));
    if (charCase != ecNormal)
        edit->setText(charCase == ecUpperCase ? edit->text().toUpper() : edit->text().toLower());
}

void TEdit::setPasswordChar(char passwordChar)
{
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
