// Book style sheets as published books write them: important values, vertical
// percentages, alternate sheets, rules over a tag's own style and a book-wide
// body margin.
#include <gtest/gtest.h>

#include "formats/LmFormatHTML.h"
#include "golden_support.h"

namespace {

using lm::LmOneParagraph;
using Page = lmtest::DiskBook<lm::LmFormatHTML>;

const LmOneParagraph* paragraphStarting(const Page& page, std::u16string_view start) {
  for (int32_t i = 0; i < page->getParagraphCount(); ++i) {
    const LmOneParagraph* p = page->store.getParagraph(i);
    if (lmtest::withoutCodes(p->text).rfind(start, 0) == 0) return p;
  }
  return nullptr;
}

uint64_t leftMargin(const LmOneParagraph& p) {
  return lm::kParaMarginLeftEm.get(p.style.paraStyle) + lm::kParaMarginLeftPct.get(p.style.paraStyle);
}
uint64_t rightMargin(const LmOneParagraph& p) {
  return lm::kParaMarginRightEm.get(p.style.paraStyle) +
         lm::kParaMarginRightPct.get(p.style.paraStyle);
}

TEST(HtmlSheets, BookSheetsAsPublishedBooksWriteThem) {
  const Page page("html_sheets.html");
  ASSERT_TRUE(page.opened);
  const LmOneParagraph* heading = paragraphStarting(page, u"Centred heading");
  const LmOneParagraph* plain = paragraphStarting(page, u"Plain paragraph");
  const LmOneParagraph* right = paragraphStarting(page, u"Right by");
  const LmOneParagraph* gap = paragraphStarting(page, u"A gap");
  const LmOneParagraph* words = paragraphStarting(page, u"Some unbold");
  ASSERT_TRUE(heading && plain && right && gap && words);

  // !important keeps the value, also on every side of a shorthand.
  EXPECT_EQ(lm::kParaAlign.get(heading->style.paraStyle), lm::kAlignCenter);
  EXPECT_EQ(lm::kParaAlign.get(right->style.paraStyle), lm::kAlignRight);
  EXPECT_EQ(lm::kParaMarginTop.get(right->style.paraStyle), 3u);

  // The body's margin is common to every paragraph and dropped, from the
  // centred heading too, so it is centred on the page.
  EXPECT_EQ(leftMargin(*plain), 0u);
  EXPECT_EQ(rightMargin(*plain), 0u);
  EXPECT_EQ(lm::kParaMarginLeftEm.get(heading->style.paraStyle), 0u);
  EXPECT_EQ(lm::kParaMarginRightEm.get(heading->style.paraStyle), 0u);
  EXPECT_EQ(leftMargin(*heading), rightMargin(*heading));

  // 10% of a typical column of 30 em: 3 em, not 10.
  EXPECT_EQ(lm::kParaMarginTop.get(gap->style.paraStyle), 15u);

  // The alternate sheet is not in use; the book's rules undo b and em.
  EXPECT_EQ(lm::kParaAlign.get(plain->style.paraStyle), lm::kAlignJustify);
  for (const LmOneParagraph* p : {plain, words}) {
    EXPECT_EQ(p->style.charStyle & (lm::kCharBold | lm::kCharItalic), 0u);
    for (char16_t u : p->text) {
      if (lm::isStyleCode(u)) {
        EXPECT_EQ(u & (lm::kCharBold | lm::kCharItalic), 0u);
      }
    }
  }
}

}  // namespace
