// Reading style-sheet text: selectors, comments, strings, escapes, @-rules
// and broken input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "css_test_support.h"

namespace lm {
namespace {

using lmtest::TestSheets;
using Strings = std::vector<std::string>;

struct SelectorCase {
  const char* sheet;
  Strings selectors;  // the rules stored, in dump order
};

TEST(CssSheet, SelectorShapesAndTextHandling) {
  const SelectorCase cases[] = {
      {"p { color: red }", {}},  // no recognised property, no rule
      {"p { font-weight: bold }", {"p"}},
      {"h3, h4, h5, h6 {font-size:1.1rem}", {"h3", "h4", "h5", "h6"}},
      {".chapter p.first {font-weight:bold}", {"p.first"}},
      {"div p {font-weight:bold}", {}},
      {"p.Note {font-weight:bold} .a, *.b {font-style:italic}", {".a", ".b", "p.Note"}},
      {"a:hover, p > q, #id, [lang], p.a.b, *, p+q, p~q {font-weight:bold}", {}},
      {"@media print { p { font-weight: bold } } q {font-style:italic}", {"q"}},
      {"@charset \"utf-8\"; @import 'x.css'; q {font-style:italic}", {"q"}},
      {"@font-face { font-family: x; src: url(a.ttf) } q {font-style:italic}", {"q"}},
      {"p /* c { } */ { font-weight /* x */ : bold }", {"p"}},
      {"<!-- p {font-weight:bold} -->", {"p"}},
      {"\\41 bc {font-weight:bold}", {"Abc"}},
      {"\\0000417 {font-weight:bold}", {"A7"}},
      {"\\70\\2e x {font-weight:bold}", {"p.x"}},
      {"\"p\" {font-weight:bold}", {"p"}},
      {"p {font-weight:bold} q {font-style:italic", {"p"}},  // unclosed block is lost
      {"p ) {font-weight:bold} q {font-style:italic}", {"q"}},
      {"P {font-weight:bold} p {font-style:italic}", {"P"}},  // one key, merged
      {"p, , q {font-weight:bold}", {"p", "q"}},
      {"/* unclosed comment p {font-weight:bold}", {}},
  };
  for (const SelectorCase& c : cases) {
    TestSheets sheets(c.sheet);
    EXPECT_EQ(sheets.selectors(), c.selectors) << c.sheet;
  }
}

// A '}' at the top level spoils only the rule it stands in: a selector up to
// the end of the next block, an @-rule up to its ';' or block. The rest of
// the sheet is read.
TEST(CssSheet, AStrayCloseBraceSpoilsOnlyItsOwnRule) {
  struct Case {
    const char* sheet;
    Strings selectors;  // the rules stored, in dump order
    bool imports;       // whether x.css was asked for
  };
  const Case cases[] = {
      {"p {font-weight:bold} } q {font-style:italic} r {font-style:italic}", {"p", "r"}, false},
      {"} p {font-weight:bold} q {font-style:italic}", {"q"}, false},
      {"} } } p {font-weight:bold} q {font-style:italic}", {"q"}, false},
      {"p {font-weight:bold} }", {"p"}, false},
      {"p } , q {font-weight:bold} r {font-style:italic}", {"r"}, false},  // the whole list
      {"p ) } q {font-weight:bold} r {font-style:italic}", {"r"}, false},
      {"} p {font-weight:bold; x { y } } q {font-style:italic}", {"q"}, false},
      {"} p[title='}'] {font-weight:bold} q {font-style:italic}", {"q"}, false},
      {"} @import 'x.css'; p {font-weight:bold} q {font-style:italic}", {"q"}, false},
      {"@import 'x.css' } ; q {font-style:italic}", {"q"}, false},
      {"@import} 'x.css'; q {font-style:italic}", {"q"}, false},
      {"@import 'x.css'; q {font-style:italic}", {"q"}, true},
      {"@font-face } p {font-weight:bold} q {font-style:italic}", {"q"}, false},
      {"@media print { p {font-weight:bold} } } q {font-weight:bold} r {font-style:italic}",
       {"r"}, false},
  };
  for (const Case& c : cases) {
    TestSheets sheets;
    EXPECT_TRUE(sheets.addBlock(c.sheet));
    ASSERT_GE(sheets.sheets.size(), 2u) << c.sheet;
    EXPECT_EQ(sheets.selectors(1), c.selectors) << c.sheet;
    EXPECT_EQ(sheets.sheets.size(), c.imports ? 3u : 2u) << c.sheet;
  }
  // A style attribute's declarations read on past one.
  TestSheets sheets;
  const LmCSSResult* r = sheets.declarations(u"font-weight:bold;} font-style:italic");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->charMask, kCharBold | kCharItalic);
}

TEST(CssSheet, DeclarationsMergeWithinABlockAndAcrossRules) {
  TestSheets sheets("p {font-weight:bold; font-weight:normal} p {font-style:italic}");
  ASSERT_EQ(sheets.sheets[0].byElement.size(), 1u);
  const LmCSSResult& w = sheets.sheets[0].byElement[0].words;
  EXPECT_EQ(w.charMask, kCharBold | kCharItalic);
  EXPECT_EQ(w.charValue, kCharItalic);
  EXPECT_EQ(w.widthPercent, 0);  // stored rules never keep a width
  EXPECT_EQ(sheets.sheets[0].byElement[0].elementHash, hashCSSName(u"p"));

  TestSheets values("p {font-family: 'Courier New', monospace; margin:0 auto; width:50%}");
  const LmCSSResult& v = values.sheets[0].byElement[0].words;
  EXPECT_EQ(v.charMask, kCharMonospace);
  EXPECT_EQ(kParaMarginLeftPct.get(v.paraValue), 75u);
  EXPECT_EQ(kParaMarginRightPct.get(v.paraValue), 75u);

  // "a/b" reads as "ab"; a '<' is dropped.
  TestSheets slash("p {font-family: fan/tasy} q {font-family: fan<tasy}");
  EXPECT_EQ(kCharFamily.get(slash.sheets[0].byElement[0].words.charValue), kFamilyFantasy);
  EXPECT_EQ(kCharFamily.get(slash.sheets[0].byElement[1].words.charValue), kFamilyFantasy);
}

TEST(CssSheet, CodePagesAndByteOrderMarks) {
  // UTF-16 with a byte-order mark and U+FEFF in the middle of a name.
  std::u16string text = u"\uFEFFp\uFEFF {font-weight:bold}";
  TestSheets sheets;
  sheets.parseCSS(0, reinterpret_cast<const uint8_t*>(text.data()),
                  static_cast<int32_t>(text.size() * 2), 0, 1200, nullptr, -1);
  EXPECT_EQ(sheets.selectors(), Strings{"p"});

  // Length -1: up to the 16-bit NUL.
  std::u16string terminated = u"q {font-weight:bold}";
  TestSheets sized;
  sized.parseCSS(0, reinterpret_cast<const uint8_t*>(terminated.c_str()), -1, 0, 1200, nullptr,
                 -1);
  EXPECT_EQ(sized.selectors(), Strings{"q"});

  // Cyrillic class names in code page 1251.
  const uint8_t cp1251[] = {'.', 0xE0, 0xE1, ' ', '{', 'f', 'o', 'n', 't', '-', 's', 't', 'y',
                            'l', 'e', ':', 'i', 't', 'a', 'l', 'i', 'c', '}'};
  TestSheets cyrillic;
  cyrillic.parseCSS(0, cp1251, sizeof cp1251, 0, 1251, nullptr, -1);
  ASSERT_EQ(cyrillic.sheets[0].byClass.size(), 1u);
  EXPECT_EQ(cyrillic.sheets[0].byClass[0].className, u"\u0430\u0431");
}

TEST(CssSheet, LoneBackslashEndsTheTextWithNoResult) {
  TestSheets sheets;
  EXPECT_EQ(sheets.readInto(0, "p {font-weight:bold} q {font-style:italic\\"), nullptr);
  EXPECT_EQ(sheets.selectors(), Strings{"p"});
  EXPECT_EQ(sheets.declarations(u"font-weight:bold\\"), nullptr);
  EXPECT_NE(sheets.declarations(u"font-weight:bold\\\\"), nullptr);
}

TEST(CssSheet, SelectorListBeyondTheBufferDropsOnlyTheCutPiece) {
  std::string list;
  while (list.size() < 1100) list += "abcdefgh, ";
  list += "em {font-weight:bold}";
  TestSheets sheets(list);
  Strings got = sheets.selectors();
  ASSERT_FALSE(got.empty());
  for (const std::string& s : got) EXPECT_EQ(s, "abcdefgh");  // no truncated name
  EXPECT_EQ(sheets.sheets[0].byElement.size(), 1u);
}

TEST(CssSheet, StyleAttributesResolveAutoMarginsHoweverTheyEnd) {
  TestSheets sheets;
  const std::u16string_view texts[] = {
      u"margin-left:auto;margin-right:auto;width:50%",
      u"margin-left:auto;margin-right:auto;width:50%;",
      u"margin-left:auto;margin-right:auto;width:50%; ",
      u"width:50%; margin: 0 auto ;  ",
      u"width:50%; margin: 0 auto; x:y) z",  // ends in the skip state
  };
  for (std::u16string_view text : texts) {
    const LmCSSResult* r = sheets.declarations(text);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kParaMarginLeftPct.get(r->paraValue), 75u) << toUtf8(text);
    EXPECT_EQ(kParaMarginRightPct.get(r->paraValue), 75u) << toUtf8(text);
  }
  // Without a width the auto sides are removed: no reserved 255 is left.
  for (std::u16string_view text :
       {u"margin:0 auto; ", u"margin-left:auto ; ", u"margin-right:autoitw;d,h:50%;) "}) {
    const LmCSSResult* r = sheets.declarations(text);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(kParaMarginLeftPct.get(r->paraValue), kMarginAuto) << toUtf8(text);
    EXPECT_NE(kParaMarginRightPct.get(r->paraValue), kMarginAuto) << toUtf8(text);
  }
  // Superscript drops the size also after a final ';'.
  const LmCSSResult* sup = sheets.declarations(u"vertical-align:super; font-size:50%;");
  EXPECT_EQ(sup->charMask, kCharSuperscript);
}

TEST(CssSheet, OddLengthUtf16AttributeIsReadUpToItsLastWholeUnit) {
  TestSheets sheets;
  std::u16string text = u"font-weight:bold";
  const LmCSSResult* r = sheets.parseCSS(-1, reinterpret_cast<const uint8_t*>(text.data()),
                                         static_cast<int32_t>(text.size() * 2 - 1),
                                         LmCSSStyles::kStateDeclarations, 1200, nullptr, -1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->charMask, kCharBold);  // "bol" plus a cut unit: decided, not bold
  EXPECT_EQ(r->charValue, 0u);
}

}  // namespace
}  // namespace lm
