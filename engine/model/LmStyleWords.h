// Style words: the three 64-bit words that carry the style of every piece of
// text (charStyle, paraStyle, boxStyle), the value/mask rule words of the
// style sheets, and the two ways rule words combine.
//
// Every bit of the three words is fixed here; the model, the style sheets,
// the layout and the font cache all read them through these names.
#pragma once

#include <cstdint>

namespace lm {

// A field of a style word: `width` bits from bit `shift` up.
struct LmBitField {
  int shift;
  int width;

  constexpr uint64_t mask() const {
    return (width >= 64 ? ~0ull : ((1ull << width) - 1)) << shift;
  }
  constexpr uint64_t get(uint64_t word) const { return (word & mask()) >> shift; }
  // The field's bits for value v (v cut to the field's width).
  constexpr uint64_t value(uint64_t v) const { return (v << shift) & mask(); }
  constexpr uint64_t set(uint64_t word, uint64_t v) const {
    return (word & ~mask()) | value(v);
  }
};

constexpr uint64_t bit(int n) { return 1ull << n; }

// ---- charStyle (word 0) ----------------------------------------------------

constexpr uint64_t kCharBold = bit(0);
constexpr uint64_t kCharItalic = bit(1);
constexpr uint64_t kCharLink = bit(2);
constexpr uint64_t kCharSuperscript = bit(3);
constexpr uint64_t kCharSubscript = bit(4);
constexpr uint64_t kCharUnderline = bit(5);
constexpr uint64_t kCharLineThrough = bit(6);
constexpr uint64_t kCharMonospace = bit(7);
constexpr uint64_t kCharLetterSpacing = bit(8);
constexpr uint64_t kCharHidden = bit(9);
constexpr uint64_t kCharTextShadow = bit(10);
// Per-character words only (text windows): the unit is an object character
// (closing mark of an image or a table row).
constexpr uint64_t kCharObject = bit(11);
// Per-character words of a laid-out page only: highlighted and selected.
constexpr uint64_t kCharHighlighted = bit(12);
constexpr uint64_t kCharNoHyphens = bit(13);
constexpr uint64_t kCharSelected = bit(14);
// Per-character words only: the unit starts a line (paragraph start, after a
// line break).
constexpr uint64_t kCharLineStart = bit(15);
// Font size in whole percent of the reader's base size, 0..511.
constexpr LmBitField kCharSize{16, 9};
constexpr uint64_t kCharSize100 = 100ull << 16;  // 0x640000
// Table content: set by the parsers while they read a table.
constexpr uint64_t kCharTable = bit(25);
// Font family: 0 text, 1 monospace, 2 first letter, 3 fantasy. On image
// characters of a laid-out line bit 26 marks a picture of known size.
constexpr LmBitField kCharFamily{26, 2};
constexpr uint64_t kFamilyText = 0, kFamilyMonospace = 1, kFamilyFirstLetter = 2,
                   kFamilyFantasy = 3;
constexpr uint64_t kCharKnownImageSize = bit(26);
// Colour slot 0..7 of the engine's style colours (0 text, 7 first letter).
constexpr LmBitField kCharColourSlot{28, 3};
constexpr uint64_t kSlotText = 0, kSlotLink = 2, kSlotBold = 3, kSlotItalic = 4,
                   kSlotBoldItalic = 5, kSlotMonospace = 6, kSlotFirstLetter = 7;
// Block markers the parsers set; the style sheets never set them and keep
// them when they merge. Bit 32 marks the cover and description pages of a
// FictionBook 2 book; bit 33 sets a block apart (quotations, titles,
// epigraphs, poems) and keeps it out of the book-wide minimum margins.
constexpr uint64_t kCharCover = bit(32);
constexpr uint64_t kCharSetApart = bit(33);
constexpr uint64_t kCharPreformatted = bit(34);
// Per-character words only: automatic first letter of a paragraph.
constexpr uint64_t kCharFirstLetter = bit(35);
// Per-character words of a laid-out page only: highlight colour slot
// (1 search hits, 2..7 bookmark kinds).
constexpr LmBitField kCharHighlightSlot{36, 3};
// Per-character words only: last visible unit of a link.
constexpr uint64_t kCharLinkEnd = bit(39);
// Per-character words: number of the paragraph the unit belongs to, cut to
// its low 24 bits (a laid-out line keeps 23 of them). Never set in a stack
// or paragraph word.
constexpr LmBitField kCharParagraph{40, 24};
// Laid-out lines only: a justification point.
constexpr uint64_t kCharJustifyPoint = bit(63);
// Rule words only: font size in hundredths of a percent, and whether it
// counts from the base size rather than from the parent element.
constexpr LmBitField kRuleSize{44, 16};
constexpr uint64_t kRuleSizeFromBase = bit(60);
constexpr uint64_t kRuleSizeMask = kRuleSize.mask() | kRuleSizeFromBase;  // bits 44-60

// The bits that choose a unit's font: bold, italic, superscript,
// subscript, line-through, monospace, size, table, family and first letter.
// Words equal in these bits are drawn in one font.
constexpr uint64_t kCharFontBits = 0x000000080FFF00DBull;

// The ten attribute bits an in-band style code carries.
constexpr uint64_t kCharCodeBits = 0x3FF;
// Bits 40-62: what applying a rule clears from a stack word.
constexpr uint64_t kCharRuleOnlyBits = 0x7FFFFF0000000000ull;

// ---- paraStyle (word 1) ----------------------------------------------------

// Horizontal margins: percentage part in thirds of a percent of the text
// width (255 = auto, rule words only), em part in thirds of an em.
constexpr LmBitField kParaMarginLeftPct{0, 8};
constexpr LmBitField kParaMarginRightPct{8, 8};
constexpr LmBitField kParaMarginLeftEm{16, 8};
constexpr LmBitField kParaMarginRightEm{24, 8};
constexpr uint64_t kMarginAuto = 255;
// Vertical margins in fifths of an em.
constexpr LmBitField kParaMarginTop{32, 8};
constexpr LmBitField kParaMarginBottom{40, 8};
// First paragraph of a body or section (drop-cap mode 2 reads it).
constexpr uint64_t kParaSectionStart = bit(48);
// Text alignment and last-line alignment: 0 justified, 1 left, 2 right,
// 3 centred.
constexpr LmBitField kParaAlign{50, 2};
constexpr uint64_t kAlignJustify = 0, kAlignLeft = 1, kAlignRight = 2, kAlignCenter = 3;
// Bit 51 alone is set for right and centred alignment.
constexpr uint64_t kParaAlignRightOrCenter = bit(51);
constexpr uint64_t kParaLineBreak = bit(52);
constexpr uint64_t kParaPageBreakBefore = bit(53);
constexpr LmBitField kParaLastLineAlign{54, 2};
constexpr LmBitField kParaNestLevel{56, 4};
// The "after" counterparts of bits 52 and 53: an element that closes moves
// them to the next paragraph as a line or page break before it.
constexpr uint64_t kParaLineBreakAfter = bit(60);
constexpr uint64_t kParaPageBreakAfter = bit(61);
// Inside a list whose items carry their own marker text (numbers) or none:
// no bullet is drawn before its paragraphs.
constexpr uint64_t kParaListNoBullet = bit(62);

constexpr uint64_t kHorizontalBits = 0xFFFFFFFFull;  // the four margin or padding bytes

// ---- boxStyle (word 2) -----------------------------------------------------

constexpr LmBitField kBoxPaddingLeftPct{0, 8};
constexpr LmBitField kBoxPaddingRightPct{8, 8};
constexpr LmBitField kBoxPaddingLeftEm{16, 8};
constexpr LmBitField kBoxPaddingRightEm{24, 8};
constexpr LmBitField kBoxPaddingTop{32, 8};
constexpr LmBitField kBoxPaddingBottom{40, 8};
// First-line indent: magnitude 0..63 in eighths of an em (bit 55 set) or of
// a percent of the text width; bit 54 makes it a hanging indent.
constexpr LmBitField kBoxIndent{48, 6};
constexpr uint64_t kBoxIndentNegative = bit(54);
constexpr uint64_t kBoxIndentEm = bit(55);
constexpr uint64_t kBoxIndentBits = 0xFFull << 48;  // bits 48-55
// The element's own list-style-type (not inherited by the parsers' levels).
constexpr LmBitField kBoxListStyle{56, 3};
enum : uint64_t {
  kListStyleUnset = 0,
  kListStyleBullet = 1,
  kListStyleDecimal = 2,
  kListStyleLowerAlpha = 3,
  kListStyleUpperAlpha = 4,
  kListStyleLowerRoman = 5,
  kListStyleUpperRoman = 6,
  kListStyleNone = 7,
};

// ---- records ---------------------------------------------------------------

struct LmStyleWords {
  uint64_t charStyle = 0;
  uint64_t paraStyle = 0;
  uint64_t boxStyle = 0;
  friend bool operator==(const LmStyleWords&, const LmStyleWords&) = default;
};

// A value and a mask word per style word: a set mask bit means the rule
// decides that bit, the value word gives its state. A numeric or coded field
// is always masked whole. In a rule's charStyle the size sits only in bits
// 44-60, never in 16-24.
struct LmCSSResult {
  uint64_t charValue = 0;
  uint64_t charMask = 0;
  uint64_t paraValue = 0;
  uint64_t paraMask = 0;
  uint64_t boxValue = 0;
  uint64_t boxMask = 0;
  int32_t widthPercent = 0;  // 0: no usable width; else 10..90
  friend bool operator==(const LmCSSResult&, const LmCSSResult&) = default;
};

// Helpers for a rule that decides one field or flag.
inline void ruleSetField(uint64_t& value, uint64_t& mask, LmBitField f, uint64_t v) {
  value = f.set(value, v);
  mask |= f.mask();
}
inline void ruleSetFlag(uint64_t& value, uint64_t& mask, uint64_t flag, bool on) {
  value = on ? (value | flag) : (value & ~flag);
  mask |= flag;
}

// Merges a later value/mask pair over an earlier one (no change when the
// later mask is zero).
inline void mergeRuleWord(uint64_t& value, uint64_t& mask, uint64_t laterValue,
                          uint64_t laterMask) {
  if (laterMask == 0) return;
  mask |= laterMask;
  value = (value & ~laterMask) | laterValue;
}

// A later rule or declaration `later` over an earlier one `into`, word by
// word; a non-zero width of the later one replaces the earlier one's.
inline void mergeRule(LmCSSResult& into, const LmCSSResult& later, bool withWidth = true) {
  mergeRuleWord(into.charValue, into.charMask, later.charValue, later.charMask);
  mergeRuleWord(into.paraValue, into.paraMask, later.paraValue, later.paraMask);
  mergeRuleWord(into.boxValue, into.boxMask, later.boxValue, later.boxMask);
  if (withWidth && later.widthPercent != 0) into.widthPercent = later.widthPercent;
}

// Applies rule words to a set of style words with its float font size
// `size` (percent of the base size). `parentSize` is the size the relative
// form counts from: the parent level's size for a stack level, 100.0 for a
// caller's three words. Bits 16-24 of charStyle are not touched here: the
// style stack derives them from the float size.
inline void applyRuleToWords(const LmCSSResult& rule, LmStyleWords& words, float& size,
                             float parentSize) {
  if (rule.charMask != 0) {
    words.charStyle = (words.charStyle & ~rule.charMask) | rule.charValue;
    words.charStyle &= ~kCharRuleOnlyBits;
    if (rule.charMask & kRuleSizeMask) {
      const uint64_t n = kRuleSize.get(rule.charValue);
      if (rule.charValue & kRuleSizeFromBase)
        size = static_cast<float>(n) / 100.0f + 0.5f;
      else
        size = parentSize * static_cast<float>(n) / 10000.0f;
    }
  }
  if (rule.paraMask != 0) words.paraStyle = (words.paraStyle & ~rule.paraMask) | rule.paraValue;
  if (rule.boxMask != 0) words.boxStyle = (words.boxStyle & ~rule.boxMask) | rule.boxValue;
}

// Whole percent from a float size: rounded, 0..511. Huge or non-finite
// sizes (deep nesting of relative sizes) clamp before any conversion.
inline uint32_t sizePercent(float size) {
  const float s = size + 0.5f;
  if (!(s >= 0.0f)) return 0;  // negative or NaN
  if (s >= 511.0f) return 511;
  return static_cast<uint32_t>(s);
}

// ---- in-band codes inside paragraph text -----------------------------------

constexpr char16_t kStyleCodeBase = 0xE400;  // + charStyle bits 0-9
constexpr char16_t kSizeCodeBase = 0xEC00;   // + font size in percent, 0..511
constexpr char16_t kColourCodeBase = 0xEE00;  // + colour slot (read, never written)

// Any unit whose top six bits are 111001 or 111011: 0xE400-0xE7FF, 0xEC00-0xEFFF.
constexpr bool isInBandCode(char16_t u) { return (u & 0xF400) == 0xE400; }
constexpr bool isStyleCode(char16_t u) { return (u & 0xFC00) == 0xE400; }
constexpr bool isSizeCode(char16_t u) { return (u & 0xFC00) == 0xEC00; }

constexpr char16_t styleCodeOf(uint64_t charStyle) {
  return static_cast<char16_t>(kStyleCodeBase | (charStyle & kCharCodeBits));
}
constexpr char16_t sizeCodeOf(uint32_t percent) {
  return static_cast<char16_t>(kSizeCodeBase | (percent > 511 ? 511 : percent));
}

// Object marks: control units that enclose hidden names in paragraph text.
enum : char16_t {
  kMarkLinkOpen = 1,     // 1 target 4: a link whose target is the name
  kMarkImageOpen = 2,    // 2 name 3: an image reference ('*' the cover)
  kMarkImageClose = 3,
  kMarkLinkClose = 4,
  kMarkBell = 7,         // passes into the text windows, a space for search
  kMarkLineBreak = 10,
  kMarkCaptionOpen = 11,  // 11 title 12: an image caption
  kMarkCaptionClose = 12,
  kMarkRowOpen = 14,      // 14 id ':' row 15: a table row reference
  kMarkRowClose = 15,
};

constexpr bool isHiddenOpen(char16_t u) {
  return u == kMarkLinkOpen || u == kMarkImageOpen || u == kMarkRowOpen;
}
constexpr bool isHiddenClose(char16_t u) {
  return u == kMarkImageClose || u == kMarkLinkClose || u == kMarkRowClose;
}

}  // namespace lm
