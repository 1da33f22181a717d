// The built-in default sheets, the host's replacements, sheet 0 of a
// parser's set and the engine's default styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "css_test_support.h"
#include "model/CSS_DefaultProperty.h"
#include "model/LmCSSDefaultSheets.h"

namespace lm {
namespace {

class CssDefaults : public ::testing::Test {
 protected:
  void TearDown() override { resetCSSTexts(); }

  static LmDefaultStyles defaults() {
    LmDefaultStyles out;
    CSS_DefaultProperty property;
    property.getDefaultStyles(out);
    EXPECT_TRUE(property.sheets.empty());
    return out;
  }

  static std::vector<std::string> sheet0Selectors(int32_t formatType, uint32_t accept = kAcceptAll) {
    lmtest::TestSheets probe;  // only for its selector listing
    LmCSSHtml set;
    set.initCSS(nullptr, 65001, formatType, accept);
    probe.sheets = set.sheets;
    return probe.selectors();
  }

  static bool has(const std::vector<std::string>& list, const char* s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  }
};

TEST_F(CssDefaults, BuiltInSheetsGiveTheEngineDefaults) {
  LmDefaultStyles d = defaults();
  EXPECT_EQ(d.bodyCharStyle, 0u);
  EXPECT_EQ(d.bodyParaStyle, 0u);  // justified
  EXPECT_EQ(d.bodyBoxStyle, 0x88ull << 48);  // one em indent
  EXPECT_EQ(d.notesCharStyle, kCharSize100);  // shadow off, size 100
  EXPECT_EQ(d.notesParaStyle, kParaMarginLeftEm.value(6));  // two em
  EXPECT_EQ(d.notesBoxStyle, 0xC8ull << 48);  // hanging indent of one em
  // 2.0rem gives 200.5, rounded again to 201.
  EXPECT_EQ(d.firstLetterCharStyle, kCharSize.value(201) | kCharColourSlot.value(7) |
                                        kCharFamily.value(kFamilyFirstLetter) | kCharTextShadow);
  EXPECT_EQ(d.supRatio, static_cast<double>(0.7f));
}

TEST_F(CssDefaults, ReaderDefaultSheetOverridesTheBuiltInOne) {
  EXPECT_TRUE(replaceCSSText(LmCSSText::Default,
                             "body { text-align: left } body.reader-sup { font-size: 10% }"));
  LmDefaultStyles d = defaults();
  EXPECT_EQ(kParaAlign.get(d.bodyParaStyle), kAlignLeft);
  EXPECT_EQ(d.bodyBoxStyle, 0x88ull << 48);  // the base sheet's indent stays
  EXPECT_EQ(d.supRatio, static_cast<double>(0.2f));  // clamped from 10 %
}

TEST_F(CssDefaults, SheetZeroTakesThePerFormatSheet) {
  const std::vector<std::string> plain = sheet0Selectors(5);
  EXPECT_TRUE(has(plain, "body.reader-notes"));
  EXPECT_TRUE(has(plain, "title"));
  EXPECT_FALSE(has(plain, "pre"));
  for (int32_t type : {0, 6, 8, -1}) EXPECT_EQ(sheet0Selectors(type), plain) << type;

  for (int32_t type : {2, 3, 4}) {
    const auto html = sheet0Selectors(type);
    EXPECT_TRUE(has(html, "tt")) << type;
    EXPECT_TRUE(has(html, ".book-title")) << type;
    EXPECT_TRUE(has(html, "body.reader-first-letter")) << type;
  }
  const auto fb2 = sheet0Selectors(1);
  EXPECT_TRUE(has(fb2, "sequence"));
  EXPECT_FALSE(has(fb2, "tt"));
  const auto fb3 = sheet0Selectors(7);
  EXPECT_TRUE(has(fb3, "subscription"));
  EXPECT_FALSE(has(fb3, "sequence"));
}

TEST_F(CssDefaults, InitCSSSettings) {
  LmCSSHtml set;
  EXPECT_EQ(set.acceptFlags, kAcceptAll);
  EXPECT_EQ(set.codePage, 65001);
  set.initCSS(nullptr, 1200, 3, kAcceptAll & ~kAcceptFontSize);
  EXPECT_EQ(set.sheets.size(), 1u);
  EXPECT_EQ(set.sheets[0].name, u"::default");
  EXPECT_EQ(set.mobiFlag, 1);
  EXPECT_EQ(set.enabled, 1);
  EXPECT_EQ(set.codePage, 1200);
  EXPECT_EQ(set.acceptFlags, kAcceptAll & ~kAcceptFontSize);
  // The default sheets were read with every property group...
  uint64_t c = 0, p = 0, b = 0;
  float size = 100.0f;
  ASSERT_TRUE(set.getStyle(hashCSSName(u"h1"), 0, c, p, b, size));
  EXPECT_FLOAT_EQ(size, 144.5f);
  // ...the book's sheets only with the groups allowed.
  std::string block = "h1 {font-size:3em; font-weight:bold}";
  set.addInlineCSS(reinterpret_cast<const uint8_t*>(block.data()),
                   static_cast<int32_t>(block.size()), 65001, u"\\a.html");
  size = 100.0f;
  ASSERT_TRUE(set.getStyle(hashCSSName(u"h1"), 0, c, p, b, size));
  EXPECT_FLOAT_EQ(size, 144.5f);
  EXPECT_TRUE(c & kCharBold);

  LmCSSHtml fb2;
  fb2.initCSS(nullptr, 65001, 1, kAcceptAll);
  EXPECT_EQ(fb2.mobiFlag, 0);
}

TEST_F(CssDefaults, HostTextsReplaceTheWorkingCopies) {
  LmCSSText which;
  ASSERT_TRUE(cssTextByName("def", which));
  EXPECT_EQ(which, LmCSSText::Default);
  for (const char* name : {"fb2", "fb3", "html", "epub", "mobi"})
    EXPECT_TRUE(cssTextByName(name, which)) << name;
  EXPECT_FALSE(cssTextByName("css", which));

  EXPECT_FALSE(replaceCSSText(LmCSSText::Base, "p {font-weight:bold}"));
  EXPECT_FALSE(replaceCSSText(LmCSSText::FB2, ""));  // empty: the built-in stays
  EXPECT_FALSE(replaceCSSText(LmCSSText::FB2, static_cast<const char*>(nullptr)));
  EXPECT_EQ(*cssText(LmCSSText::FB2), builtInCSSText(LmCSSText::FB2));
  EXPECT_EQ(*cssText(LmCSSText::EPUB), builtInCSSText(LmCSSText::HTML));

  auto before = cssText(LmCSSText::EPUB);
  ASSERT_TRUE(replaceCSSText(LmCSSText::EPUB, "p {font-weight:bold}"));
  EXPECT_EQ(*before, builtInCSSText(LmCSSText::HTML));  // an older snapshot stays valid
  LmCSSHtml epub;
  epub.initCSS(nullptr, 65001, 2, kAcceptAll);
  lmtest::TestSheets probe;
  probe.sheets = epub.sheets;
  EXPECT_TRUE(has(probe.selectors(), "p"));
  EXPECT_FALSE(has(probe.selectors(), "tt"));
}

// The reader ships a sheet of each family for its users to change. As
// shipped they are the engine's own: a sheet written apart had rules of
// shapes the engine does not store ("title p"), so its "p" rule left every
// FB2 title indented and justified.
TEST_F(CssDefaults, TheReadersShippedSheetsAreTheBuiltInOnes) {
  const struct {
    const char* file;
    LmCSSText text;
  } sheets[] = {{"fb2.css", LmCSSText::FB2},   {"fb3.css", LmCSSText::FB3},
                {"html.css", LmCSSText::HTML}, {"epub.css", LmCSSText::EPUB},
                {"mobi.css", LmCSSText::MOBI}, {"def.css", LmCSSText::Default}};
  for (const auto& sheet : sheets) {
    std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/reader/assets/" + sheet.file);
    ASSERT_TRUE(in) << sheet.file;
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), builtInCSSText(sheet.text)) << sheet.file;
  }
}

}  // namespace
}  // namespace lm
