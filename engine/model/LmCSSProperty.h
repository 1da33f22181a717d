// The CSS property parser: one declaration (property name hash and value
// text) becomes rule words, value and mask bits of the three style words.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/LmStyleWords.h"

namespace lm {

// Property groups the engine's settings may switch off (acceptFlags).
constexpr uint32_t kAcceptFontSize = 0x2;
constexpr uint32_t kAcceptFontFamily = 0x4;
constexpr uint32_t kAcceptVertical = 0x100;    // top and bottom margins and paddings
constexpr uint32_t kAcceptHorizontal = 0x200;  // left and right margins and paddings, width
constexpr uint32_t kAcceptIndent = 0x400;
constexpr uint32_t kAcceptAlign = 0x1000;
constexpr uint32_t kAcceptDecoration = 0x100000;  // text-shadow, letter-spacing
constexpr uint32_t kAcceptAll = 0x0FFFFFFF;

enum class LmCSSUnit : uint8_t { None, Px, Percent, Em, Number, Rem, Auto };

// A length as parseCSSValue reads it. A text that is no length (None) still
// carries the number read before its unknown unit, or 0.
struct LmCSSLength {
  LmCSSUnit unit = LmCSSUnit::None;
  double value = 0.0;
  int32_t consumed = 0;  // characters read, trailing blanks included
};

LmCSSLength parseCSSValue(std::u16string_view text);

// Same length and equal units after toLowerChar.
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
// NUL-terminated form; a null text counts as empty.
bool equalsNoCase(const char16_t* a, const char16_t* b);

// Space separators and the zero-width space and joiners.
bool isBlankChar(char16_t c);

// What a percentage of a vertical margin or padding means: a share of the
// text width, as in CSS (book sheets), or that many em (the reader's own
// default sheets are written so).
enum class LmVerticalPercent : uint8_t { OfWidth, AsEm };

// One declaration into `out` (cleared first). `value` is the text after the
// colon; trailing blanks and a trailing !important are cut. Unknown names
// leave `out` all zero.
void parseCSSProperty(uint32_t nameHash, std::u16string_view value, uint32_t acceptFlags,
                      LmCSSResult& out,
                      LmVerticalPercent verticalPercent = LmVerticalPercent::OfWidth);

// End of a declaration block: superscript or subscript drops the font size,
// then auto margins are resolved against the block's width.
void dropScriptFontSize(LmCSSResult& block);
void resolveAutoMargins(LmCSSResult& block);
void finishCSSBlock(LmCSSResult& block);

}  // namespace lm
