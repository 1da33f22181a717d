/*
 * Checks the bit layout of the style words and the functions that work on them. A rule carries
 * value and mask pairs for the char, para and box words: the mask names the bits it decides, the
 * value says how. Rules are merged in order, later ones winning, and then applied to a stack's
 * words, while the exact font size travels beside them as a float. The first tests pin single bits
 * and fields, the next the codes and rounding built on them, and the last ones merging and
 * applying.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/LmStyleWords.h"

namespace {

using namespace lm;

// One row of the flag table; the name appears only in the failure message.
struct FlagCase {
  const char* name;
  uint64_t flag;
  int bitNumber;
};

// Every single-bit flag at the bit the layout, the sheets and the model agree on.
TEST(StyleWords, FlagsSitAtTheirBits) {
  // Char, para and box flags live in separate words, so a bit number may occur twice: bit 60 is
  // kRuleSizeFromBase in a char word and kParaLineBreakAfter in a para word.
  const FlagCase cases[] = {
      {"bold", kCharBold, 0},
      {"italic", kCharItalic, 1},
      {"link", kCharLink, 2},
      {"superscript", kCharSuperscript, 3},
      {"subscript", kCharSubscript, 4},
      {"underline", kCharUnderline, 5},
      {"line-through", kCharLineThrough, 6},
      {"monospace", kCharMonospace, 7},
      {"letter spacing", kCharLetterSpacing, 8},
      {"hidden", kCharHidden, 9},
      {"text shadow", kCharTextShadow, 10},
      {"object", kCharObject, 11},
      {"highlighted", kCharHighlighted, 12},
      {"no hyphens", kCharNoHyphens, 13},
      {"selected", kCharSelected, 14},
      {"line start", kCharLineStart, 15},
      {"table", kCharTable, 25},
      {"cover", kCharCover, 32},
      {"set apart", kCharSetApart, 33},
      {"preformatted", kCharPreformatted, 34},
      {"first letter", kCharFirstLetter, 35},
      {"link end", kCharLinkEnd, 39},
      {"size from base", kRuleSizeFromBase, 60},
      {"justify point", kCharJustifyPoint, 63},
      {"section start", kParaSectionStart, 48},
      {"line break", kParaLineBreak, 52},
      {"page break before", kParaPageBreakBefore, 53},
      {"line break after", kParaLineBreakAfter, 60},
      {"page break after", kParaPageBreakAfter, 61},
      {"indent negative", kBoxIndentNegative, 54},
      {"indent em", kBoxIndentEm, 55},
  };
  // The shift needs a 64-bit one, as the bit numbers go up to 63 and shifting an int that far is
  // undefined.
  for (const auto& c : cases) EXPECT_EQ(c.flag, 1ull << c.bitNumber) << c.name;
}

// One row of the field table: the mask is written out as width and position, apart from the
// field's own arithmetic.
struct FieldCase {
  const char* name;
  LmBitField field;
  uint64_t mask;
};

TEST(StyleWords, FieldsCoverTheirBits) {
  // Fields of one word can overlap when they serve different uses: kRuleSize, bits 44 to 59, lies
  // inside kCharParagraph, bits 40 to 63. That is why applying a char rule has to clear the rule's
  // own bits from the stack word.
  const FieldCase cases[] = {
      {"size", kCharSize, 0x1FFull << 16},
      {"family", kCharFamily, 0x3ull << 26},
      {"colour slot", kCharColourSlot, 0x7ull << 28},
      {"highlight slot", kCharHighlightSlot, 0x7ull << 36},
      {"paragraph", kCharParagraph, 0xFFFFFFull << 40},
      {"rule size", kRuleSize, 0xFFFFull << 44},
      {"margin left %", kParaMarginLeftPct, 0xFFull},
      {"margin right %", kParaMarginRightPct, 0xFFull << 8},
      {"margin left em", kParaMarginLeftEm, 0xFFull << 16},
      {"margin right em", kParaMarginRightEm, 0xFFull << 24},
      {"margin top", kParaMarginTop, 0xFFull << 32},
      {"margin bottom", kParaMarginBottom, 0xFFull << 40},
      {"align", kParaAlign, 0x3ull << 50},
      {"last line align", kParaLastLineAlign, 0x3ull << 54},
      {"nest level", kParaNestLevel, 0xFull << 56},
      {"padding left %", kBoxPaddingLeftPct, 0xFFull},
      {"padding right %", kBoxPaddingRightPct, 0xFFull << 8},
      {"padding left em", kBoxPaddingLeftEm, 0xFFull << 16},
      {"padding right em", kBoxPaddingRightEm, 0xFFull << 24},
      {"padding top", kBoxPaddingTop, 0xFFull << 32},
      {"padding bottom", kBoxPaddingBottom, 0xFFull << 40},
      {"indent", kBoxIndent, 0x3Full << 48},
  };
  for (const auto& c : cases) EXPECT_EQ(c.field.mask(), c.mask) << c.name;
}

TEST(StyleWords, FieldHelpersReadAndWriteOnlyTheirBits) {
  EXPECT_EQ(kCharSize100, 0x640000u);
  EXPECT_EQ(kCharSize.get(0x640000 | kCharBold), 100u);
  // Starting from all ones shows that set() clears the field before writing: left is 1, so bit 50
  // stays and bit 51 goes. Merely or-ing the value in would leave 3, which is centre.
  EXPECT_EQ(kParaAlign.set(~0ull, kAlignLeft), ~0ull & ~(2ull << 50));
  // Right and centre share kParaAlignRightOrCenter, so one test of it finds both; centre has bit
  // 50 as well.
  EXPECT_EQ(kParaAlign.value(kAlignCenter), kParaAlignRightOrCenter | (1ull << 50));
  EXPECT_EQ(kParaAlign.value(kAlignRight), kParaAlignRightOrCenter);
  // A value wider than the field is cut to it.
  EXPECT_EQ(kBoxIndent.value(64), 0u);
  EXPECT_EQ(kBoxIndent.value(63), 63ull << 48);
  // The largest indent magnitude never reaches the negative flag.
  EXPECT_EQ(kBoxIndent.value(63) & kBoxIndentNegative, 0u);
  EXPECT_EQ(kBoxIndentBits, kBoxIndent.mask() | kBoxIndentNegative | kBoxIndentEm);
  // Bits 40 to 62. Bit 63 is left out because it is kCharJustifyPoint, which has to outlive the
  // applying of a rule.
  EXPECT_EQ(kCharRuleOnlyBits, ((1ull << 63) - 1) & ~((1ull << 40) - 1));
}

TEST(StyleWords, InBandCodeRanges) {
  // Both sides of every border are listed. Style codes fill 0xE400 to 0xE7FF and size codes 0xEC00
  // to 0xEFFF, with a gap between them that belongs to neither. Units from 0xEE00 still count as
  // size codes, although the largest size written is 0xEDFF.
  struct Case {
    char16_t unit;
    bool inBand, style, size;
  } cases[] = {
      {0xE3FF, false, false, false}, {0xE400, true, true, false},
      {0xE7FF, true, true, false},   {0xE800, false, false, false},
      {0xEBFF, false, false, false}, {0xEC00, true, false, true},
      {0xEDFF, true, false, true},   {0xEE00, true, false, true},
      {0xEFFF, true, false, true},   {0xF000, false, false, false},
      {0xF400, false, false, false}, {u'a', false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isInBandCode(c.unit), c.inBand) << std::hex << int(c.unit);
    EXPECT_EQ(isStyleCode(c.unit), c.style) << std::hex << int(c.unit);
    EXPECT_EQ(isSizeCode(c.unit), c.size) << std::hex << int(c.unit);
  }
  // Bold and hidden are bits 0 and 9, so 0xE400 + 0x201. Text shadow is bit 10, just past the ten
  // bits a style code has room for, and is dropped along with the size.
  EXPECT_EQ(styleCodeOf(kCharBold | kCharHidden | kCharTextShadow | kCharSize100), 0xE601);
  EXPECT_EQ(sizeCodeOf(600), 0xEDFF);
  EXPECT_EQ(sizeCodeOf(100), 0xEC64);
}

TEST(StyleWords, SizePercentRoundsAndClamps) {
  EXPECT_EQ(sizePercent(99.5f), 100u);
  EXPECT_EQ(sizePercent(99.4f), 99u);
  // The size field has nine bits, so 511 is the most it holds; 600 cut to nine bits instead would
  // come out as 88.
  EXPECT_EQ(sizePercent(600.0f), 511u);
  EXPECT_EQ(sizePercent(-5.0f), 0u);
  EXPECT_EQ(sizePercent(std::numeric_limits<float>::infinity()), 511u);
  // NaN compares false with everything, so it can slip through a clamp, and converting it to an
  // integer is undefined. It has to end as 0.
  EXPECT_EQ(sizePercent(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(sizePercent(1e30f), 511u);
}

// With `on` false the mask bit is set and the value bit clear: the rule says "not bold", which
// differs from not mentioning the weight at all.
LmCSSResult boldRule(bool on) {
  LmCSSResult r;
  ruleSetFlag(r.charValue, r.charMask, kCharBold, on);
  return r;
}

TEST(StyleWords, MergeLetsTheLaterRuleDecideItsBits) {
  // Later bold over earlier not-bold: bold.
  LmCSSResult a = boldRule(false);
  mergeRule(a, boldRule(true));
  EXPECT_EQ(a.charValue & kCharBold, kCharBold);
  // Both rules decide the same bit, so the merged mask still has just that one.
  EXPECT_EQ(a.charMask, kCharBold);

  // A later rule that does not mention the weight leaves it.
  LmCSSResult b = boldRule(true);
  LmCSSResult italic;
  ruleSetFlag(italic.charValue, italic.charMask, kCharItalic, true);
  mergeRule(b, italic);
  EXPECT_EQ(b.charValue, kCharBold | kCharItalic);
  EXPECT_EQ(b.charMask, kCharBold | kCharItalic);

  // Width: a later non-zero width wins, a later zero keeps the earlier one.
  LmCSSResult w;
  // The width has no mask, so zero stands for "not set".
  w.widthPercent = 40;
  LmCSSResult none;
  mergeRule(w, none);
  EXPECT_EQ(w.widthPercent, 40);
  LmCSSResult w2;
  w2.widthPercent = 60;
  mergeRule(w, w2);
  EXPECT_EQ(w.widthPercent, 60);
  // The last field is the width. With false as the third argument even a non-zero 80 does not
  // replace the 60.
  mergeRule(w, LmCSSResult{0, 0, 0, 0, 0, 0, 80}, false);
  EXPECT_EQ(w.widthPercent, 60);
}

TEST(StyleWords, ApplyingAParaOnlyRuleLeavesCharStyleAlone) {
  // The 0x12345 lies in bits a char rule would clear. It must survive here, because a rule with an
  // empty char mask leaves the whole word as it is.
  LmStyleWords words{kCharBold | (0x12345ull << 40) | kCharSize100, 0, 0};
  float size = 120.0f;
  LmCSSResult r;
  ruleSetField(r.paraValue, r.paraMask, kParaAlign, kAlignCenter);
  applyRuleToWords(r, words, size, 100.0f);
  EXPECT_EQ(words.charStyle, kCharBold | (0x12345ull << 40) | kCharSize100);
  EXPECT_EQ(kParaAlign.get(words.paraStyle), kAlignCenter);
  EXPECT_EQ(size, 120.0f);
}

TEST(StyleWords, ApplyingACharRuleClearsRuleOnlyBitsAndKeepsSize) {
  // The 0xFF sits in bits 40 to 47, among the rule-only bits, and goes; cover, set apart and
  // justify point, bits 32, 33 and 63, lie outside them and stay.
  LmStyleWords words{kCharCover | kCharSetApart | (0xFFull << 40) | kCharJustifyPoint, 0, 0};
  float size = 130.0f;
  applyRuleToWords(boldRule(true), words, size, 100.0f);
  EXPECT_EQ(words.charStyle, kCharBold | kCharCover | kCharSetApart | kCharJustifyPoint);
  EXPECT_EQ(size, 130.0f);
}

TEST(StyleWords, ApplyingSizes) {
  struct Case {
    const char* name;
    // Hundredths of a percent: 15000 is 150 %. Relative to the parent, 120 * 1.5 gives 180. From
    // the base, the parent is ignored and a half is added: 15000 / 100 + 0.5 is 150.5, whether the
    // parent is 120 or 50.
    uint64_t hundredths;
    bool fromBase;
    float parent;
    float expected;
  } cases[] = {
      {"150% of 120", 15000, false, 120.0f, 180.0f},
      {"1.5rem", 15000, true, 120.0f, 150.5f},
      {"2.0rem", 20000, true, 50.0f, 200.5f},
      {"caller's words, 70%", 7000, false, 100.0f, 70.0f},
  };
  for (const auto& c : cases) {
    LmCSSResult r;
    ruleSetField(r.charValue, r.charMask, kRuleSize, c.hundredths);
    ruleSetFlag(r.charValue, r.charMask, kRuleSizeFromBase, c.fromBase);
    LmStyleWords words{kCharSize100, 0, 0};
    float size = 100.0f;
    // The new size comes back only through the float; the size bits of the char word keep their
    // 100.
    applyRuleToWords(r, words, size, c.parent);
    EXPECT_FLOAT_EQ(size, c.expected) << c.name;
    // The rule-only size never stays in the stack word.
    EXPECT_EQ(words.charStyle, kCharSize100) << c.name;
  }
  // 2.0rem rounds again when it becomes whole percent: 201.
  EXPECT_EQ(sizePercent(200.5f), 201u);
}

// Merging two rules and applying the result gives what applying them one
// after the other gives.
TEST(StyleWords, MergeThenApplyEqualsApplyTwice) {
  // A fixed, non-zero seed: the runs repeat, and the shifts and xors would turn a zero into zeros
  // for ever.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 1000; ++i) {
    // And-ing two random words leaves about a quarter of the mask bits set, so bits decided by
    // neither rule, by one or by both all occur. The char words and the width are zero, which
    // limits the check to para and box.
    LmCSSResult a{0, 0, next(), next() & next(), next(), next() & next(), 0};
    LmCSSResult b{0, 0, next(), next() & next(), next(), next() & next(), 0};
    // Random values are cut to their masks, so that a rule carries no bit it does not decide.
    a.paraValue &= a.paraMask;
    a.boxValue &= a.boxMask;
    b.paraValue &= b.paraMask;
    b.boxValue &= b.boxMask;
    LmStyleWords start{0, next(), next()};
    LmStyleWords twice = start, merged = start;
    float s1 = 100, s2 = 100;
    applyRuleToWords(a, twice, s1, 100);
    applyRuleToWords(b, twice, s1, 100);
    LmCSSResult m = a;
    mergeRule(m, b);
    // Take a bit that is 1 at the start, cleared by a and not mentioned by b: it ends as 0 both
    // ways only if merging keeps a's mask bit even where its value is 0.
    applyRuleToWords(m, merged, s2, 100);
    ASSERT_EQ(twice, merged);
  }
}

}  // namespace
