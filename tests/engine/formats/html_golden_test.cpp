// HTML fixtures, each read in the encoding its meta element or its
// byte-order mark gives, against the golden dumps of their models.
#include <gtest/gtest.h>

#include "formats/LmFormatHTML.h"
#include "golden_support.h"

namespace {

using Page = lmtest::DiskBook<lm::LmFormatHTML>;

TEST(HtmlGolden, FixturesMatchTheirGoldenDumps) {
  for (const char* name :
       {"html_full", "html_meta_charset", "html_meta_content", "html_utf16le"}) {
    Page page(std::string(name) + ".html");
    ASSERT_TRUE(page.opened) << name;
    lmtest::expectGolden(name, lmtest::readableDump(*page.book));

    lmtest::ExportedBook exported(std::string(name) + ".html");
    ASSERT_TRUE(exported.opened()) << name;
    lmtest::expectGolden(name, exported.readableDump(u"HTML", page->styleSheets()->dumpCSSText()));
  }
}

TEST(HtmlGolden, EveryEncodingGivesTheSameText) {
  const Page reference("html_meta_charset.html");
  EXPECT_EQ(reference->title, u"\u0421\u0442\u0440\u0430\u043D\u0438\u0446\u0430");
  for (const char* name : {"html_meta_content.html", "html_utf16le.html"}) {
    const Page page(name);
    EXPECT_EQ(lmtest::paragraphTexts(*page.book), lmtest::paragraphTexts(*reference.book)) << name;
  }
}

TEST(HtmlGolden, LinkedAndInlineSheetsApply) {
  const Page page("html_full.html");
  // The paragraph styled by the linked sheet is bold; the one by the sheet
  // inside a comment is centred.
  bool bold = false, centred = false;
  for (int32_t i = 0; i < page->getParagraphCount(); ++i) {
    const lm::LmOneParagraph& p = *page->store.getParagraph(i);
    const std::u16string text = lmtest::withoutCodes(p.text);
    if (text.rfind(u"Led by", 0) == 0) bold = p.style.charStyle & lm::kCharBold;
    if (text.rfind(u"Centred by the sheet", 0) == 0)
      centred = lm::kParaAlign.get(p.style.paraStyle) == lm::kAlignCenter;
  }
  EXPECT_TRUE(bold);
  EXPECT_TRUE(centred);
}

}  // namespace
