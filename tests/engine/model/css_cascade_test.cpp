// The cascade: a style sheet and an element (name, classes, style attribute)
// to the style words of its stack level.
#include <gtest/gtest.h>

#include "css_test_support.h"

namespace lm {
namespace {

using lmtest::styleElement;
using lmtest::TestSheets;

// The stack level an element starts from: a copy of the base level.
constexpr uint64_t kBaseChar = kCharSize100;

// One lookup and the style words it must produce. The expected words are compared whole, so a case
// also fails when a declaration sets a bit it should not. The size defaults to 100, which makes
// cases that do not mention it check that it stays unchanged.
struct CascadeCase {
  const char* what;
  const char* sheet;      // sheet 0
  const char* bookSheet;  // a book style block put in use, or null
  const char16_t* element;
  const char16_t* classes;
  const char16_t* style;
  LmStyleWords expected;
  float size = 100.0f;
};

// Builds fresh sheets for each case, so neither rules nor cached answers pass from one case to the
// next. Mismatches are reported with the case's label and the run goes on.
void runCascade(const CascadeCase* begin, const CascadeCase* end) {
  for (const CascadeCase* c = begin; c != end; ++c) {
    TestSheets sheets(c->sheet);
    // The book block is added after sheet 0 and therefore counts as the later sheet, which the
    // cases on sheet order depend on.
    if (c->bookSheet) sheets.addBlock(c->bookSheet);
    lmtest::ElementStyle got = styleElement(sheets, c->element, c->classes, c->style);
    EXPECT_EQ(got.words.charStyle, c->expected.charStyle) << c->what << std::hex;
    EXPECT_EQ(got.words.paraStyle, c->expected.paraStyle) << c->what << std::hex;
    EXPECT_EQ(got.words.boxStyle, c->expected.boxStyle) << c->what << std::hex;
    EXPECT_FLOAT_EQ(got.fontSize, c->size) << c->what;
  }
}

// Puts an alignment code in its place in the paragraph word, to be combined with other fields by a
// bitwise or.
uint64_t align(uint64_t code) { return kParaAlign.value(code); }

TEST(CssCascade, PropertyFamilies) {
  // Lengths are stored in units that depend on the field. A percentage margin counts three per
  // percent, so 10% is 30; auto margins around a width of 60% leave 20% on each side, stored as
  // 60. For 1em the top margin holds 5, the left padding 3 and the indent 8, with the indent's
  // minus sign in a flag of its own. A size in rem comes back with an extra half, 1.5rem as 150.5,
  // while 150% gives 150.
  const CascadeCase cases[] = {
      {"attributes", "p {font-weight:bold; font-style:italic; text-decoration:underline}",
       nullptr, u"p", u"", u"",
       {kBaseChar | kCharBold | kCharItalic | kCharUnderline, 0, 0}},
      {"hidden and no hyphens", "p {display:none; hyphens:none}", nullptr, u"p", u"", u"",
       {kBaseChar | kCharHidden | kCharNoHyphens, 0, 0}},
      {"family and colour slot", "p {font-family:firstletter; reader-color:firstletter}",
       nullptr, u"p", u"", u"",
       {kBaseChar | kCharFamily.value(kFamilyFirstLetter) | kCharColourSlot.value(7), 0, 0}},
      {"monospace and pre", "code {font-family:monospace; white-space:pre}", nullptr, u"code",
       u"", u"", {kBaseChar | kCharMonospace | kCharPreformatted, 0, 0}},
      {"relative size", "p {font-size:150%}", nullptr, u"p", u"", u"", {kBaseChar, 0, 0}, 150.0f},
      {"size from the base", "p {font-size:1.5rem}", nullptr, u"p", u"", u"", {kBaseChar, 0, 0},
       150.5f},
      {"alignment", "p {text-align:center; text-align-last:right}", nullptr, u"p", u"", u"",
       {kBaseChar, align(kAlignCenter) | kParaLastLineAlign.value(kAlignRight), 0}},
      {"margins", "p {margin:1em 10%}", nullptr, u"p", u"", u"",
       {kBaseChar,
        kParaMarginTop.value(5) | kParaMarginBottom.value(5) | kParaMarginLeftPct.value(30) |
            kParaMarginRightPct.value(30),
        0}},
      {"centred block", "p {margin:0 auto; width:60%}", nullptr, u"p", u"", u"",
       {kBaseChar, kParaMarginLeftPct.value(60) | kParaMarginRightPct.value(60), 0}},
      {"page breaks", "h1 {page-break-before:always; page-break-after:always}", nullptr, u"h1",
       u"", u"", {kBaseChar, kParaPageBreakBefore | kParaPageBreakAfter, 0}},
      {"paddings and indent", "p {padding:1em; text-indent:-1em}", nullptr, u"p", u"", u"",
       {kBaseChar, 0,
        kBoxPaddingTop.value(5) | kBoxPaddingBottom.value(5) | kBoxPaddingLeftEm.value(3) |
            kBoxPaddingRightEm.value(3) | kBoxIndent.value(8) | kBoxIndentNegative |
            kBoxIndentEm}},
      {"shadow and letter spacing", "p {text-shadow:1; letter-spacing:2px}", nullptr, u"p", u"",
       u"", {kBaseChar | kCharTextShadow | kCharLetterSpacing, 0, 0}},
      {"unknown element", "p {font-weight:bold}", nullptr, u"q", u"", u"", {kBaseChar, 0, 0}},
  };
  runCascade(std::begin(cases), std::end(cases));
}

TEST(CssCascade, RuleOrder) {
  // Within one sheet an element rule gives way to a class rule, that to element.class, and all of
  // them to the style attribute. Between sheets the later one wins whatever the kind of rule. A
  // winning rule replaces just the properties it sets: in the mixed case right comes from p.x,
  // bold from .x and italic from p.
  const CascadeCase cases[] = {
      {"element", "p {text-align:left}", nullptr, u"p", u"", u"", {kBaseChar, align(kAlignLeft), 0}},
      {"element names fold case", "P {text-align:left}", nullptr, u"p", u"", u"",
       {kBaseChar, align(kAlignLeft), 0}},
      {"class", ".x {text-align:right}", nullptr, u"div", u"x", u"",
       {kBaseChar, align(kAlignRight), 0}},
      {"class names keep case", ".Note {text-align:right}", nullptr, u"p", u"note", u"",
       {kBaseChar, 0, 0}},
      {"element.class only for its element", "p.x {text-align:right}", nullptr, u"div", u"x", u"",
       {kBaseChar, 0, 0}},
      {"element.class > class > element, whatever the order",
       "p.x {text-align:right} .x {text-align:center; font-weight:bold} "
       "p {text-align:left; font-style:italic}",
       nullptr, u"p", u"x", u"", {kBaseChar | kCharBold | kCharItalic, align(kAlignRight), 0}},
      {"inline style over every rule", "p.x {font-weight:bold; text-align:right}", nullptr, u"p",
       u"x", u"font-weight:normal", {kBaseChar, align(kAlignRight), 0}},
      {"!important keeps the value", "p {font-weight:bold !important; text-align: right !important}",
       nullptr, u"p", u"", u"", {kBaseChar | kCharBold, align(kAlignRight), 0}},
      {"no importance beyond the value: the later rule wins",
       "p {text-align:right !important} p {text-align:center}", nullptr, u"p", u"", u"",
       {kBaseChar, align(kAlignCenter), 0}},
      {"two classes: each class counts",
       "p {text-align:justify} .center {text-align:center}", nullptr, u"p", u"center x", u"",
       {kBaseChar, align(kAlignCenter), 0}},
      {"two classes: the later class wins", ".a {text-align:left} .b {text-align:right}", nullptr,
       u"p", u"a b", u"", {kBaseChar, align(kAlignRight), 0}},
      {"two classes: the later class wins (reversed)",
       ".a {text-align:left} .b {text-align:right}", nullptr, u"p", u"b a", u"",
       {kBaseChar, align(kAlignLeft), 0}},
      {"two classes: element.class beats either class",
       "p.a {text-align:right} .b {text-align:center}", nullptr, u"p", u"a b", u"",
       {kBaseChar, align(kAlignRight), 0}},
      {"a book sheet in use wins over sheet 0", "p {text-align:left}", "p {text-align:right}",
       u"p", u"", u"", {kBaseChar, align(kAlignRight), 0}},
      {"a later sheet's element rule beats an earlier sheet's class rule",
       ".x {text-align:center}", "p {text-align:right}", u"p", u"x", u"",
       {kBaseChar, align(kAlignRight), 0}},
      {"bit by bit across sheets", "p {font-weight:bold; text-align:left}",
       "p {text-align:right}", u"p", u"", u"", {kBaseChar | kCharBold, align(kAlignRight), 0}},
  };
  runCascade(std::begin(cases), std::end(cases));
}

TEST(CssCascade, RelativeSizesCountFromTheParentLevel) {
  // With a parent size of 120, 150% gives 180. The rem rule ignores the parent and gives the same
  // 150.5 as from a parent of 100.
  TestSheets sheets("p {font-size:150%} q {font-size:1.5rem}");
  EXPECT_FLOAT_EQ(styleElement(sheets, u"p", {}, {}, 120.0f).fontSize, 180.0f);
  EXPECT_FLOAT_EQ(styleElement(sheets, u"q", {}, {}, 120.0f).fontSize, 150.5f);
}

// Applies one rule twice, first as a book block and then as sheet 0, with the book's layout
// ignored in both runs. Just the origin of the rule differs, so the difference in the results
// comes from that.
TEST(CssCascade, IgnoringTheBookLayoutStripsBookRulesAndAttributesOnly) {
  const char* rule = "p {margin-left:2em; font-weight:bold; text-indent:1em; text-align:right}";
  TestSheets book;
  book.ignoreBookLayout = 1;
  book.addBlock(rule);
  lmtest::ElementStyle fromBook =
      styleElement(book, u"p", {}, u"padding-left:1em; font-style:italic");
  // Margin, indent and alignment from the block and the padding from the style attribute are gone,
  // while bold and italic stay.
  EXPECT_EQ(fromBook.words, (LmStyleWords{kBaseChar | kCharBold | kCharItalic, 0, 0}));

  // As sheet 0 the same rule keeps its layout: 2em of left margin is stored as 6 and 1em of indent
  // as 8.
  TestSheets defaults(rule);
  defaults.ignoreBookLayout = 1;
  lmtest::ElementStyle fromDefaults = styleElement(defaults, u"p");
  EXPECT_EQ(fromDefaults.words.paraStyle,
            kParaMarginLeftEm.value(6) | align(kAlignRight));
  EXPECT_EQ(fromDefaults.words.boxStyle, kBoxIndent.value(8) | kBoxIndentEm);
}

// Lookups are repeated around changes to the sheets, since an answer remembered from before a
// change must not be given after it. The order of the steps matters: q has to be looked up and
// missed before a block adds a rule for it.
TEST(CssCascade, CacheAnswersFollowTheSheetsInUse) {
  TestSheets sheets("p {font-weight:bold}");
  EXPECT_TRUE(styleElement(sheets, u"p").matched);
  EXPECT_FALSE(styleElement(sheets, u"q").matched);
  EXPECT_FALSE(styleElement(sheets, u"q").matched);  // cached miss
  // A block read later in the same document counts for elements looked up
  // before it.
  sheets.addBlock("q {font-style:italic}");
  EXPECT_EQ(styleElement(sheets, u"q").words.charStyle, kBaseChar | kCharItalic);
  EXPECT_EQ(styleElement(sheets, u"q", u"a b").words.charStyle, kBaseChar | kCharItalic);
  // The pair of classes was already looked up with one result. The new q.b rule has to join it, so
  // bold is added to the italic from the earlier block.
  sheets.addBlock("q.b {font-weight:bold}");
  EXPECT_EQ(styleElement(sheets, u"q", u"a b").words.charStyle,
            kBaseChar | kCharItalic | kCharBold);
  // A new document starts without the book's sheets.
  sheets.clearSheetsInUse();
  // q matched just before, through rules from the added blocks. Once those sheets are out of use
  // the remembered match must go with them.
  EXPECT_FALSE(styleElement(sheets, u"q").matched);
}

// Calls getStyle directly with hashed names. The words and the size are passed by reference and
// changed in place, so what the caller put there before the call matters.
TEST(CssCascade, GetStyleFillsTheCallersWords) {
  TestSheets sheets("body.x {font-size:2rem; text-align:left} body {font-size:50%}");
  // The character word starts with a paragraph value in it, so the check for 0 below shows that a
  // matching rule clears old bits as well as setting new ones.
  uint64_t c = kCharParagraph.value(5), p = 0, b = 0;
  float size = 100.0f;
  ASSERT_TRUE(sheets.getStyle(hashCSSName(u"body"), hashClassName(u"x"), c, p, b, size));
  EXPECT_EQ(c, 0u);  // bits 40-62 cleared by the rule
  EXPECT_EQ(p, align(kAlignLeft));
  // Both rules match, and the size from body.x wins over the 50% of the plain body rule, although
  // that one comes later in the sheet.
  EXPECT_FLOAT_EQ(size, 200.5f);
  // The size has to be reset, because the percentage counts from the value passed in: 50% of 100
  // is 50, but from the 200.5 left by the first call it would be 100.25.
  size = 100.0f;
  // A class hash of 0 stands for an element without a class, so body.x no longer applies and the
  // plain body rule sets the size.
  ASSERT_TRUE(sheets.getStyle(hashCSSName(u"body"), 0, c, p, b, size));
  EXPECT_FLOAT_EQ(size, 50.0f);
  // When no rule matches, getStyle returns false and must leave the caller's character word as it
  // was.
  uint64_t untouched = 7;
  EXPECT_FALSE(sheets.getStyle(hashCSSName(u"div"), 0, untouched, p, b, size));
  EXPECT_EQ(untouched, 7u);
}

}  // namespace
}  // namespace lm
