// The engine's text helpers on UTF-16 strings. Case folding goes through the
// engine's own character table, never through the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lm {

// Lower-cases every upper-case letter in place; answers the length.
size_t toLowerInPlace(std::u16string& text);
std::u16string toLowerCopy(std::u16string_view text);

// Appends the pieces between separators, the last piece included. A text
// without the separator appends nothing.
void splitByChar(std::u16string_view text, char16_t separator,
                 std::vector<std::u16string>& pieces);

void replaceChar(std::u16string& text, char16_t from, char16_t to);

// Removes blanks, tabs, LF and CR from both ends.
void trimWhitespace(std::u16string& text);

// Digits of the value in the radix (2..36); a minus sign only in radix 10.
std::u16string int64ToWide(int64_t value, int radix = 10);

// The leading number in the radix read as a 32-bit signed value (leading
// blanks and a sign allowed), saturated to the 32-bit range and
// sign-extended; 0 when there is no number.
int64_t wstringToInt(std::u16string_view text, int radix = 10);
int64_t wcsToInt(const char16_t* text, int radix = 10);

// The leading decimal floating-point number, independent of the locale; 0
// when there is none.
double parseFloat(std::u16string_view text);

size_t strLength(const char* text);
size_t wideStrLength(const char16_t* text);

// First occurrence of needle in text, or null.
const char16_t* wideStrFind(const char16_t* text, const char16_t* needle);

// Copies the text with its terminator.
void copyWideText(char16_t* target, const char16_t* text);

void copyBytes(const uint8_t* source, size_t sourceOffset, uint8_t* target, size_t targetOffset,
               size_t count);

// UTF-8 <-> UTF-16. Malformed input becomes U+FFFD; the conversion never
// reads past the input.
std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

// ASCII-only widening, for the engine's own fixed texts.
std::u16string fromAscii(std::string_view text);

}  // namespace lm
