/*
 * Converts between Big5 bytes and QString, with a UTF-16 standard string in between.
 */
#include "platform/ui/ui_text.h"

#include "platform/big5.h"

QString toQString(std::string_view big5)
{
    return QString::fromStdU16String(big5ToUtf16(big5));
}

std::string fromQString(const QString& text)
{
    return utf16ToBig5(text.toStdU16String());
}
