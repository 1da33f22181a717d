// Numbers in settings text, parsed without the process locale.
#pragma once

#include <QStringView>
#include <cstdint>

namespace lm {

// A signed decimal integer filling the whole text (surrounding blanks
// allowed) that fits 32 bits.
bool parseDecimalInt(QStringView text, int32_t& value);

// As parseDecimalInt, and "0x" followed by hexadecimal digits.
bool parseIntOrHex(QStringView text, int32_t& value);

// A decimal number whose separator may be '.' or ',': every character other
// than '+', '-', digits and 'E'/'e' counts as the separator, so "1,234.5",
// with two, fails. Infinite and NaN results fail.
bool parseFloatEitherSeparator(QStringView text, double& value);

}  // namespace lm
