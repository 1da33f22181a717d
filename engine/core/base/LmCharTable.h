// Character classes of UTF-16 code units: general categories of Unicode 6.0
// with simple case partners, and the line-breaking sets of the layout.
#pragma once

#include <cstdint>
#include <string_view>

namespace lm {

enum CharCategory : uint8_t {
  kCatUnassigned = 0,
  kCatUpperLetter = 1,
  kCatLowerLetter = 2,
  kCatTitleLetter = 3,
  kCatModifierLetter = 4,
  kCatOtherLetter = 5,
  kCatDecimalDigit = 9,
  kCatSpaceSeparator = 12,
  kCatControl = 15,
  kCatPrivateUse = 18,
  kCatSurrogate = 19,
  kCatDashPunctuation = 20,
  kCatConnectorPunctuation = 23,
  kCatModifierSymbol = 27,
  kCatOtherSymbol = 28,
  kCatFinalQuote = 30,
};

// The table entry: category in the low byte, case partner above it.
uint32_t charInfo(char16_t c);

inline uint8_t charCategory(char16_t c) { return static_cast<uint8_t>(charInfo(c) & 0xFF); }

inline bool isLetter(char16_t c) {
  uint8_t cat = charCategory(c);
  return cat >= kCatUpperLetter && cat <= kCatOtherLetter;
}

inline bool isLetterOrDigit(char16_t c) {
  return isLetter(c) || charCategory(c) == kCatDecimalDigit;
}

// Punctuation categories except connectors; symbols do not count.
inline bool isPunctuation(char16_t c) {
  uint8_t cat = charCategory(c);
  return cat >= kCatDashPunctuation && cat <= kCatFinalQuote &&
         cat != kCatConnectorPunctuation && cat != kCatModifierSymbol && cat != kCatOtherSymbol;
}

inline bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

inline bool isHexDigit(char16_t c) {
  return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The lower-case partner of an upper-case letter; any other unit unchanged.
inline char16_t toLowerChar(char16_t c) {
  uint32_t info = charInfo(c);
  return (info & 0xFF) == kCatUpperLetter ? static_cast<char16_t>(info >> 8) : c;
}

bool isCjk(char16_t c);
bool isNoLineStart(char16_t c);
bool isNoLineEnd(char16_t c);
bool isBreakAfter(char16_t c);

inline bool isRtlChar(char16_t c) {
  // Asked of every character laid out: most are below all three ranges.
  if (c < 0x0590) return false;
  return c <= 0x06FF || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Base-32 digits 0-9, A-V (either case), the last digit lowest. With
// skipLast the text's final character is not a digit. Any other character
// makes the result 0.
uint64_t parseBase32(std::u16string_view text, bool skipLast = false);

}  // namespace lm
