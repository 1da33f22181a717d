// The property parser: one declaration to rule words, by property family.
#include <gtest/gtest.h>

#include <string>

#include "model/LmCSSProperty.h"
#include "model/LmClassList.h"

namespace lm {
namespace {

// Parses one declaration into a result that starts out dirty, so a row expecting nothing also
// proves that the parser resets its output.
LmCSSResult parse(const char16_t* name, const char16_t* value, uint32_t accept = kAcceptAll) {
  LmCSSResult out;
  out.charValue = 0xDEAD;  // must be cleared by the parser
  // The parser takes the hash of the name, and the hash folds case, which is why FONT-WEIGHT finds
  // the same property as font-weight.
  parseCSSProperty(hashCSSName(name), value, accept, out);
  return out;
}

// Rule words with one field or flag decided.
LmCSSResult charRule(uint64_t value, uint64_t mask) { return {value, mask, 0, 0, 0, 0, 0}; }
// The initialisers are positional: character value and mask, paragraph value and mask, box value
// and mask, then the width. Reordering the members of LmCSSResult would still compile but make
// these helpers build wrong expectations.
LmCSSResult paraRule(uint64_t value, uint64_t mask) { return {0, 0, value, mask, 0, 0, 0}; }
LmCSSResult boxRule(uint64_t value, uint64_t mask) { return {0, 0, 0, 0, value, mask, 0}; }
LmCSSResult charField(LmBitField f, uint64_t v) { return charRule(f.value(v), f.mask()); }
LmCSSResult paraField(LmBitField f, uint64_t v) { return paraRule(f.value(v), f.mask()); }
LmCSSResult boxField(LmBitField f, uint64_t v) { return boxRule(f.value(v), f.mask()); }
// Off is a decision too: the value bits are 0 but the mask bits are set, so the rule clears the
// flag. That differs from kNothing, where the mask is 0 and the flag is left alone.
LmCSSResult flag(uint64_t bits, bool on) { return charRule(on ? bits : 0, bits); }
// Sizes are in hundredths of a percent, so 10000 is 100 %. The extra bit marks a size counted from
// the base size, as px, pt and rem are, while em and % leave it clear.
LmCSSResult size(uint64_t hundredths, bool fromBase) {
  return charRule(kRuleSize.value(hundredths) | (fromBase ? kRuleSizeFromBase : 0), kRuleSizeMask);
}
// A horizontal length lives in either the percent field or the em field, yet the mask covers both.
// Setting one therefore also zeroes the other, and a 10% margin replaces an earlier 2em instead of
// adding to it.
LmCSSResult horizontal(LmBitField pct, LmBitField em, uint64_t pctValue, uint64_t emValue,
                       bool para = true) {
  uint64_t value = pct.value(pctValue) | em.value(emValue);
  uint64_t mask = pct.mask() | em.mask();
  return para ? paraRule(value, mask) : boxRule(value, mask);
}
// The count, the sign and the unit are separate parts of the box word, and the mask covers them
// together, so a later indent cannot inherit the sign or unit of an earlier one.
LmCSSResult indent(uint64_t n, bool negative, bool em) {
  return boxRule(kBoxIndent.value(n) | (negative ? kBoxIndentNegative : 0) |
                     (em ? kBoxIndentEm : 0),
                 kBoxIndentBits);
}
// No mask bit set: the declaration was ignored and whatever earlier rules decided stays.
const LmCSSResult kNothing{};

// One row of a table: a declaration and the whole result it must give. Comparing the whole result
// also catches bits set in a word that the property should not touch.
struct PropertyCase {
  const char16_t* name;
  const char16_t* value;
  LmCSSResult expected;
  // Rows name this only to switch a property group off; the same declaration must then give
  // kNothing or lose that group's part.
  uint32_t accept = kAcceptAll;
};

// Narrow text for the failure messages, since a char stream does not print char16_t strings as
// text. Characters outside ASCII become a question mark.
std::string ascii(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return out;
}

void runCases(const PropertyCase* begin, const PropertyCase* end) {
  // A failed row does not stop the loop, so one run reports every wrong row of the table.
  for (const PropertyCase* c = begin; c != end; ++c) {
    LmCSSResult got = parse(c->name, c->value, c->accept);
    // The words print in hexadecimal to be compared with the masks; the stream goes back to
    // decimal for the width, which is a plain percentage.
    EXPECT_EQ(got, c->expected) << ascii(c->name) << ": " << ascii(c->value) << std::hex
                                << "\n got char " << got.charValue << "/" << got.charMask
                                << " para " << got.paraValue << "/" << got.paraMask << " box "
                                << got.boxValue << "/" << got.boxMask << " width "
                                << std::dec << got.widthPercent;
  }
}

// Keywords that decide flags. For font-weight just bold and 700 turn the flag on, and other values
// such as 600 or bolder turn it off. An !important is cut off before the comparison, with or
// without blanks around the mark; without the mark the word remains part of the value, so "bold
// important" is not bold. Elsewhere an unsupported value such as "vertical-align: middle" decides
// nothing.
TEST(CssProperty, CharacterKeywords) {
  // "text-decoration: none" clears underline and line-through together, while two keywords in one
  // value match neither and are ignored. Letter spacing is kept as a flag and not as a length: 1px
  // turns it on, 0.1em turns it off.
  const PropertyCase cases[] = {
      {u"font-weight", u"bold", flag(kCharBold, true)},
      {u"FONT-WEIGHT", u"Bold ", flag(kCharBold, true)},
      {u"font-weight", u"700", flag(kCharBold, true)},
      {u"font-weight", u"normal", flag(kCharBold, false)},
      {u"font-weight", u"600", flag(kCharBold, false)},
      {u"font-weight", u"bolder", flag(kCharBold, false)},
      {u"font-weight", u"bold !important", flag(kCharBold, true)},
      {u"font-weight", u"bold!IMPORTANT ", flag(kCharBold, true)},
      {u"font-weight", u"bold ! important", flag(kCharBold, true)},
      {u"font-weight", u"bold important", flag(kCharBold, false)},
      {u"font-style", u"italic !important", flag(kCharItalic, true)},
      {u"font-style", u"italic", flag(kCharItalic, true)},
      {u"font-style", u"oblique", flag(kCharItalic, true)},
      {u"font-style", u"normal", flag(kCharItalic, false)},
      {u"font-style", u"inherit", kNothing},
      {u"text-decoration", u"underline", flag(kCharUnderline, true)},
      {u"text-decoration-line", u"line-through", flag(kCharLineThrough, true)},
      {u"text-decoration", u"strike", flag(kCharLineThrough, true)},
      {u"text-decoration", u"none", flag(kCharUnderline | kCharLineThrough, false)},
      {u"text-decoration", u"underline line-through", kNothing},
      {u"vertical-align", u"super", flag(kCharSuperscript, true)},
      {u"vertical-align", u"sub", flag(kCharSubscript, true)},
      {u"vertical-align", u"middle", kNothing},
      {u"visibility", u"hidden", flag(kCharHidden, true)},
      {u"visibility", u"collapse", flag(kCharHidden, true)},
      {u"visibility", u"visible", flag(kCharHidden, false)},
      {u"visibility", u"inherit", kNothing},
      {u"display", u"none", flag(kCharHidden, true)},
      {u"display", u"block", kNothing},
      {u"hyphens", u"none", flag(kCharNoHyphens, true)},
      {u"hyphens", u"auto", flag(kCharNoHyphens, false)},
      {u"white-space", u"pre", flag(kCharPreformatted, true)},
      {u"white-space", u"pre-wrap", flag(kCharPreformatted, true)},
      {u"white-space", u"nowrap", flag(kCharPreformatted, false)},
      {u"white-space", u"break-spaces", kNothing},
      {u"reader-color", u"firstletter", charField(kCharColourSlot, 7)},
      {u"reader-color", u"text", charField(kCharColourSlot, 0)},
      {u"text-shadow", u"1", flag(kCharTextShadow, true)},
      {u"text-shadow", u"on", flag(kCharTextShadow, true)},
      {u"text-shadow", u"0", flag(kCharTextShadow, false)},
      {u"text-shadow", u"1", kNothing, kAcceptAll & ~kAcceptDecoration},
      {u"letter-spacing", u"0.1em", flag(kCharLetterSpacing, false)},
      {u"letter-spacing", u"1px", flag(kCharLetterSpacing, true)},
      {u"letter-spacing", u"1", flag(kCharLetterSpacing, true)},
      {u"letter-spacing", u"normal", flag(kCharLetterSpacing, false)},
      {u"letter-spacing", u"inherit", kNothing},
      {u"color", u"red", kNothing},
      {u"font-stretch", u"condensed", kNothing},
  };
  runCases(std::begin(cases), std::end(cases));
}

// Generic names choose a value of the family field, but the list ending in monospace sets a flag
// of its own and leaves that field undecided. "initial" writes family 0 with the full mask,
// whereas "inherit" writes no mask at all.
TEST(CssProperty, FontFamily) {
  const PropertyCase cases[] = {
      {u"font-family", u"Courier, monospace", flag(kCharMonospace, true)},
      {u"font-family", u"Monospace", charField(kCharFamily, kFamilyText)},
      {u"font-family", u"fantasy", charField(kCharFamily, kFamilyFantasy)},
      {u"font-family", u"firstletter", charField(kCharFamily, kFamilyFirstLetter)},
      {u"font-family", u"Georgia, serif", charField(kCharFamily, kFamilyText)},
      {u"font-family", u"initial", charField(kCharFamily, 0)},
      {u"font-family", u"inherit", kNothing},
      {u"font-family", u"fantasy", kNothing, kAcceptAll & ~kAcceptFontFamily},
  };
  runCases(std::begin(cases), std::end(cases));
}

// Keyword sizes are powers of 1.2: xx-large is 1.2 cubed, or 172.80 %, and xx-small its inverse,
// 57.87 %. "larger" and "smaller" are one such step, 120 % and 83.33 %, but not from the base.
// Absolute lengths are measured against 16px: 12pt is 16px and gives 100 %, 24px gives 150 %.
TEST(CssProperty, FontSize) {
  // Results are held between 20 % and 511 %, so 1% becomes 2000 and 1000% becomes 51100. Even
  // 1e300em is a finite number and is clamped, but 1e999em overflows while being read and counts
  // as no size. Zero and negative sizes are ignored, not clamped.
  const PropertyCase cases[] = {
      {u"font-size", u"medium", size(10000, true)},
      {u"font-size", u"XX-Small", size(5787, true)},
      {u"font-size", u"xx-large", size(17280, true)},
      {u"font-size", u"larger", size(12000, false)},
      {u"font-size", u"smaller", size(8333, false)},
      {u"font-size", u"12pt", size(10000, true)},
      {u"font-size", u"24px", size(15000, true)},
      {u"font-size", u"70%", size(7000, false)},
      {u"font-size", u"1.5em", size(15000, false)},
      {u"font-size", u"1.2", size(12000, false)},
      {u"font-size", u"1.44rem", size(14400, true)},
      {u"font-size", u"1000%", size(51100, false)},
      {u"font-size", u"1%", size(2000, false)},
      {u"font-size", u"1e300em", size(51100, false)},
      {u"font-size", u"0", kNothing},
      {u"font-size", u"-2em", kNothing},
      {u"font-size", u"auto", kNothing},
      {u"font-size", u"nan", kNothing},
      {u"font-size", u"1e999em", kNothing},
      {u"font-size", u"2em", kNothing, kAcceptAll & ~kAcceptFontSize},
  };
  runCases(std::begin(cases), std::end(cases));
}

// The logical names map to fixed sides, start to left and end to right. For page breaks "auto"
// clears the bit with its mask set, so it can undo an "always" from an earlier rule.
TEST(CssProperty, AlignmentAndBreaks) {
  const PropertyCase cases[] = {
      {u"text-align", u"center", paraField(kParaAlign, kAlignCenter)},
      {u"text-align", u"Left", paraField(kParaAlign, kAlignLeft)},
      {u"text-align", u"start", paraField(kParaAlign, kAlignLeft)},
      {u"text-align", u"end", paraField(kParaAlign, kAlignRight)},
      {u"text-align", u"justify", paraField(kParaAlign, kAlignJustify)},
      {u"text-align", u"right !important", paraField(kParaAlign, kAlignRight)},
      {u"text-align", u"inherit", kNothing},
      {u"text-align", u"center", kNothing, kAcceptAll & ~kAcceptAlign},
      {u"text-align-last", u"right", paraField(kParaLastLineAlign, kAlignRight)},
      {u"page-break-before", u"always", paraRule(kParaPageBreakBefore, kParaPageBreakBefore)},
      {u"page-break-before", u"auto", paraRule(0, kParaPageBreakBefore)},
      {u"page-break-after", u"always", paraRule(kParaPageBreakAfter, kParaPageBreakAfter)},
  };
  runCases(std::begin(cases), std::end(cases));
}

// Vertical lengths are stored in fifths of an em, rounded to the nearest: 1.5em is 7.5 and becomes
// 8. By the column width 10% is 3 em, so 15, and 5% is 1.5 em, so 8. Negative values become 0 and
// large ones stop at 254. A word that is no length still decides 0, but "auto" decides nothing.
TEST(CssProperty, LengthsOfMarginsPaddingsIndentAndWidth) {
  LmCSSResult width50;
  width50.widthPercent = 50;
  // Horizontal lengths are stored in thirds, of a percent or of an em: 10% is 30, 2em is 6, and
  // 12px is 0.75 em, so 2.25 and then 2. In the percent field 255 stands for an auto margin, which
  // is why lengths stop at 254. Indents count eighths: 1em is 8, 2% is 16, and 10em would be 80
  // but stops at 63. A width sets no mask; 50% is recorded, 9% and 95% are not.
  const PropertyCase cases[] = {
      {u"margin-top", u"2em", paraField(kParaMarginTop, 10)},
      // A vertical percentage is a share of the text width (a column of 30 em).
      {u"margin-top", u"2%", paraField(kParaMarginTop, 3)},
      {u"margin-top", u"10%", paraField(kParaMarginTop, 15)},
      {u"padding-bottom", u"5%", boxField(kBoxPaddingBottom, 8)},
      {u"margin-top", u"16px", paraField(kParaMarginTop, 5)},
      {u"margin-top", u"5vh", paraField(kParaMarginTop, 25)},
      {u"margin-top", u"big", paraField(kParaMarginTop, 0)},
      {u"margin-top", u"auto", kNothing},
      {u"margin-top", u"-3em", paraField(kParaMarginTop, 0)},
      {u"margin-top", u"1e300em", paraField(kParaMarginTop, 254)},
      {u"margin-bottom", u"1.5em", paraField(kParaMarginBottom, 8)},
      {u"padding-top", u"1em", boxField(kBoxPaddingTop, 5)},
      {u"padding-bottom", u"1em", boxField(kBoxPaddingBottom, 5)},
      {u"margin-top", u"2em", kNothing, kAcceptAll & ~kAcceptVertical},
      {u"margin-left", u"10%", horizontal(kParaMarginLeftPct, kParaMarginLeftEm, 30, 0)},
      {u"margin-left", u"12px", horizontal(kParaMarginLeftPct, kParaMarginLeftEm, 0, 2)},
      {u"margin-left", u"12 px", horizontal(kParaMarginLeftPct, kParaMarginLeftEm, 0, 2)},
      {u"margin-right", u"2em", horizontal(kParaMarginRightPct, kParaMarginRightEm, 0, 6)},
      {u"margin-right", u"auto", horizontal(kParaMarginRightPct, kParaMarginRightEm, 255, 0)},
      {u"margin-left", u"1rem", kNothing},
      {u"margin-left", u"1e300%", horizontal(kParaMarginLeftPct, kParaMarginLeftEm, 254, 0)},
      {u"padding-left", u"auto", kNothing},
      {u"padding-left", u"1em",
       horizontal(kBoxPaddingLeftPct, kBoxPaddingLeftEm, 0, 3, false)},
      {u"padding-right", u"1cm",
       horizontal(kBoxPaddingRightPct, kBoxPaddingRightEm, 0, 7, false)},
      {u"margin-left", u"10%", kNothing, kAcceptAll & ~kAcceptHorizontal},
      {u"text-indent", u"1em", indent(8, false, true)},
      {u"text-indent", u"-1em", indent(8, true, true)},
      {u"text-indent", u"10em", indent(63, false, true)},
      {u"text-indent", u"2%", indent(16, false, false)},
      {u"text-indent", u"0", indent(0, false, true)},
      {u"text-indent", u"-1rem", indent(0, true, false)},
      {u"text-indent", u"auto", kNothing},
      {u"text-indent", u"1em", kNothing, kAcceptAll & ~kAcceptIndent},
      {u"width", u"50%", width50},
      {u"width", u"95%", kNothing},
      {u"width", u"9%", kNothing},
      {u"width", u"300px", kNothing},
  };
  runCases(std::begin(cases), std::end(cases));
}

// The same 2% counts as 2 em in one mode, 2 * 5 = 10, and as 0.6 em of the column in the other,
// 0.6 * 5 = 3. The shorthand has to pass the mode on to its parts.
TEST(CssProperty, TheDefaultSheetsCountAVerticalPercentageAsEm) {
  for (const char16_t* name : {u"margin-top", u"margin"}) {
    LmCSSResult out;
    parseCSSProperty(hashCSSName(name), u"2%", kAcceptAll, out, LmVerticalPercent::AsEm);
    EXPECT_EQ(kParaMarginTop.get(out.paraValue), 10u);
    // The result is reused on purpose: if the parser did not clear it, the bits of 10 and 3 would
    // mix to 11.
    parseCSSProperty(hashCSSName(name), u"2%", kAcceptAll, out, LmVerticalPercent::OfWidth);
    EXPECT_EQ(kParaMarginTop.get(out.paraValue), 3u);
  }
}

// Parts go to top, right, bottom and left. A missing bottom is copied from the top and a missing
// left from the right, so "1em 2em 3em" gives 5, 6, 15 and 6.
TEST(CssProperty, MarginAndPaddingShorthand) {
  const uint64_t topMask = kParaMarginTop.mask(), bottomMask = kParaMarginBottom.mask();
  const uint64_t leftMask = kParaMarginLeftPct.mask() | kParaMarginLeftEm.mask();
  const uint64_t rightMask = kParaMarginRightPct.mask() | kParaMarginRightEm.mask();
  const uint64_t all = topMask | bottomMask | leftMask | rightMask;
  // With a bad third part, "2em 3em xyz" keeps top and right, decides a bottom of 0 and leaves the
  // left undecided. "auto" is stored for the sides of a margin but ignored for those of a padding.
  // Switching off the horizontal group removes the left and right masks and keeps the vertical
  // half.
  const PropertyCase cases[] = {
      {u"margin", u"1em",
       paraRule(kParaMarginTop.value(5) | kParaMarginBottom.value(5) |
                    kParaMarginLeftEm.value(3) | kParaMarginRightEm.value(3),
                all)},
      {u"margin", u"1em 10%",
       paraRule(kParaMarginTop.value(5) | kParaMarginBottom.value(5) |
                    kParaMarginLeftPct.value(30) | kParaMarginRightPct.value(30),
                all)},
      {u"margin", u"1em 2em 3em",
       paraRule(kParaMarginTop.value(5) | kParaMarginBottom.value(15) |
                    kParaMarginLeftEm.value(6) | kParaMarginRightEm.value(6),
                all)},
      {u"margin", u" 1em  2em 3em 4em ",
       paraRule(kParaMarginTop.value(5) | kParaMarginRightEm.value(6) |
                    kParaMarginBottom.value(15) | kParaMarginLeftEm.value(12),
                all)},
      {u"margin", u"0 auto",
       paraRule(kParaMarginLeftPct.value(255) | kParaMarginRightPct.value(255), all)},
      // After a part that is no length nothing is copied.
      {u"margin", u"2em 3em xyz",
       paraRule(kParaMarginTop.value(10) | kParaMarginRightEm.value(9),
                topMask | rightMask | bottomMask)},
      {u"margin", u"inherit", paraRule(0, topMask | bottomMask)},
      {u"margin", u"10px 0 !important",
       paraRule(kParaMarginTop.value(3) | kParaMarginBottom.value(3), all)},
      {u"margin", u"", kNothing},
      {u"margin", u"1em", paraRule(kParaMarginTop.value(5) | kParaMarginBottom.value(5),
                                   topMask | bottomMask),
       kAcceptAll & ~kAcceptHorizontal},
      {u"margin", u"1em", kNothing, kAcceptAll & ~(kAcceptHorizontal | kAcceptVertical)},
      {u"padding", u"0 auto",
       boxRule(0, kBoxPaddingTop.mask() | kBoxPaddingBottom.mask())},
  };
  runCases(std::begin(cases), std::end(cases));
}

// Some declarations can be settled only once the whole block is known: an auto margin needs the
// width, which may follow it, and a font size depends on whether the block also sets a
// superscript.
TEST(CssProperty, EndOfBlockResolvesAutoMarginsAndScriptSizes) {
  auto block = [](std::initializer_list<std::pair<const char16_t*, const char16_t*>> decls) {
    LmCSSResult merged;
    for (auto [name, value] : decls) {
      // Each declaration needs its own result, because the parser clears what it is given;
      // mergeRule then gathers them in source order.
      LmCSSResult one;
      parseCSSProperty(hashCSSName(name), value, kAcceptAll, one);
      mergeRule(merged, one);
    }
    // Has to run after the last merge, when width and vertical-align are known.
    finishCSSBlock(merged);
    return merged;
  };
  // Covers the left and right margin fields, percent and em, in the low half of the paragraph
  // word.
  const uint64_t horizontalMask = 0xFFFFFFFFull;
  LmCSSResult centred = block({{u"margin", u"0 auto"}, {u"width", u"50%"}});
  // The 50 % left over is split between two auto sides: 25 % each, stored as 25 * 3 = 75.
  EXPECT_EQ(centred.paraValue & horizontalMask,
            kParaMarginLeftPct.value(75) | kParaMarginRightPct.value(75));
  EXPECT_EQ(centred.paraMask & horizontalMask, horizontalMask);
  EXPECT_EQ(kParaMarginTop.get(centred.paraValue), 0u);

  LmCSSResult noWidth = block({{u"margin", u"0 auto"}});
  // With no width to work from, the auto margins lose their masks, so margins from earlier rules
  // stay in force.
  EXPECT_EQ(noWidth.paraMask, kParaMarginTop.mask() | kParaMarginBottom.mask());
  EXPECT_EQ(noWidth.paraValue, 0u);

  LmCSSResult oneSide = block({{u"margin-left", u"auto"}, {u"width", u"20%"}});
  // A single auto side takes all that is left: 100 - 20 = 80 %, stored as 240.
  EXPECT_EQ(kParaMarginLeftPct.get(oneSide.paraValue), 240u);
  LmCSSResult narrow = block({{u"margin-right", u"auto"}, {u"width", u"10%"}});
  // 90 % would be 270, so it is cut to 254, one below the mark for auto.
  EXPECT_EQ(kParaMarginRightPct.get(narrow.paraValue), 254u);

  LmCSSResult sup = block({{u"font-size", u"50%"}, {u"vertical-align", u"super"}});
  // The font size is dropped, mask and all, when the block sets a superscript.
  EXPECT_EQ(sup.charMask, kCharSuperscript);
  EXPECT_EQ(sup.charValue, kCharSuperscript);
}

TEST(CssProperty, ValuesAndHelpers) {
  LmCSSLength len = parseCSSValue(u"2em 3em");
  EXPECT_EQ(len.unit, LmCSSUnit::Em);
  EXPECT_DOUBLE_EQ(len.value, 2.0);
  // Three characters of the length and the blank after it, so a caller can read the next part from
  // there.
  EXPECT_EQ(len.consumed, 4);
  EXPECT_EQ(parseCSSValue(u"1e2px").value, 100.0);
  // An e with no digits after it is not an exponent but the start of the unit, and ex counts as
  // em.
  EXPECT_EQ(parseCSSValue(u"2ex").unit, LmCSSUnit::Em);
  EXPECT_EQ(parseCSSValue(u"+.5").value, 0.5);
  EXPECT_EQ(parseCSSValue(u"1in").value, 96.0);
  // Units are matched in lower case only; the number is still returned when the unit is not known.
  EXPECT_EQ(parseCSSValue(u"2PX").unit, LmCSSUnit::None);
  EXPECT_EQ(parseCSSValue(u"2PX").value, 2.0);
  EXPECT_EQ(parseCSSValue(u"autox").unit, LmCSSUnit::Auto);
  EXPECT_EQ(parseCSSValue(u"0x10").unit, LmCSSUnit::None);
  // Too large for a double means no value, while the too small number on the next line simply
  // becomes 0.
  EXPECT_EQ(parseCSSValue(u"1e400").unit, LmCSSUnit::None);
  EXPECT_EQ(parseCSSValue(u"1e-400").value, 0.0);
  EXPECT_EQ(parseCSSValue(u"").unit, LmCSSUnit::None);

  EXPECT_TRUE(equalsNoCase(u"CENTER", u"center"));
  EXPECT_FALSE(equalsNoCase(u"centre", u"center"));
  // A null text compares equal to an empty one.
  EXPECT_TRUE(equalsNoCase(static_cast<const char16_t*>(nullptr), u""));
  EXPECT_TRUE(isBlankChar(u' '));
  // No-break and zero-width spaces count as blanks too.
  EXPECT_TRUE(isBlankChar(u'\u00A0'));
  EXPECT_TRUE(isBlankChar(u'\u200B'));
  EXPECT_FALSE(isBlankChar(u'a'));
}

}  // namespace
}  // namespace lm
