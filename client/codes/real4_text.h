// Numbers typed into the code tables that travel as real4: amounts, points, values.
#pragma once

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "helpers/number_text.h"

// The text as textToFloat reads it; a number that a real4 cannot hold ("1e39") raises EConvertError as
// a text that is not a number does.
inline float textToReal4(std::string_view text)
{
    double value = textToFloat(text);
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return float(value);
}
