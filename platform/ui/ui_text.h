// Texts cross into the widgets here: the system's texts are Big5, the widgets' are UTF-16.
#pragma once

#include <QString>

#include <string>
#include <string_view>

QString toQString(std::string_view big5);
std::string fromQString(const QString& text);
