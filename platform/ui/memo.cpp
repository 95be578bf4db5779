/*
 * Edits several lines of text in a QPlainTextEdit, where each line is one block of the document.
 * Text is converted between CR LF outside and single line feeds inside. Changes of text through
 * setText(), addLine() and clear() run inside byProgram(), so that the textChanged connection
 * reports only the others as the user's.
 */
#include "platform/ui/memo.h"

#include "platform/ui/ui_text.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QTextBlock>

namespace {

QPlainTextEdit* textEdit(const TMemo& memo) { return static_cast<QPlainTextEdit*>(memo.widget()); }

// Set while the program, not the user, changes a memo's text.
bool settingText = false;

// Runs a change of the text that the program makes.
template <class Change>
void byProgram(Change change)
{
    // One flag serves all memos; it works because textChanged is raised before the change returns.
    settingText = true;
    change();
    settingText = false;
}

}  // namespace

TMemo::TMemo(TWinControl& parent) : TWinControl(new QPlainTextEdit(parent.widget()), &parent, true)
{
    setDefaultColor(clWindow);
    widget()->resize(185, 89);
    QObject::connect(textEdit(*this), &QPlainTextEdit::textChanged, [this] {
        if (!settingText)
            userChanged();
    });
}

std::string TMemo::text() const
{
    std::string joined;
    // The last line gets its CR LF too: lines "a" and "b" give "a\r\nb\r\n".
    for (int i = 0; i < lineCount(); ++i)
        joined += line(i) + "\r\n";
    return joined;
}

void TMemo::setText(std::string_view text)
{
    QString plain = toQString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Drops one closing line break, so that what text() returned does not gain an empty line when
    // set again: "a\r\nb\r\n" becomes "a\nb", two lines.
    if (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    byProgram([&] { textEdit(*this)->setPlainText(plain); });
}

int TMemo::lineCount() const
{
    const QTextDocument* document = textEdit(*this)->document();
    // An empty document still has one block, which is not counted as a line.
    return document->isEmpty() ? 0 : document->blockCount();
}

std::string TMemo::line(int index) const
{
    if (index < 0 || index >= lineCount())
        return {};
    return fromQString(textEdit(*this)->document()->findBlockByNumber(index).text());
}

void TMemo::addLine(std::string_view line)
{
    byProgram([&] {
        if (lineCount() == 0)
            textEdit(*this)->setPlainText(toQString(line));
        else
            textEdit(*this)->appendPlainText(toQString(line));
    });
}

// A negative number becomes 0, which Qt takes as no limit.
void TMemo::setMostLines(int lines) { textEdit(*this)->setMaximumBlockCount(std::max(lines, 0)); }

void TMemo::clear()
{
    byProgram([&] { textEdit(*this)->clear(); });
}
bool TMemo::readOnly() const { return textEdit(*this)->isReadOnly(); }
void TMemo::setReadOnly(bool readOnly) { textEdit(*this)->setReadOnly(readOnly); }
