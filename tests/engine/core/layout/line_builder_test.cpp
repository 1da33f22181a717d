// Line building with exact metrics: a character is 10 pixels wide, a space
// 5, a hyphen 4 (layout_fixture.h).
#include <gtest/gtest.h>

#include "core/base/LmStrings.h"
#include "layout_fixture.h"

namespace {

using lmtest::LayoutBench;
using namespace lm;

std::vector<std::string> utf8(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(toUtf8(l));
  return out;
}

// The book's text as laid out: characters of the lines with their own
// positions, in order.
std::u16string placedText(const LmPageLayout& column) {
  // Characters the layout inserts, such as a break hyphen, have a negative position and drop out,
  // so the result can be compared with the source text.
  std::u16string out;
  for (int32_t i = 0; i < column.lineIndex; ++i) {
    const LmLine& line = column.line(i);
    for (int32_t k = 0; k < line.count(); ++k)
      if (line.positions[k] >= 0) out.push_back(line.chars[k]);
  }
  return out;
}

// One paragraph laid out in a column `width` pixels wide, and the lines expected as drawn, added
// hyphens included.
struct BreakCase {
  const char* what;
  int32_t width;
  std::u16string text;
  std::vector<std::string> lines;
};

TEST(LineBuilder, WordsAreBrokenAsTheRulesSay) {
  // Widths decide the cases: "aaaa bbbb" takes 40 + 5 + 40 = 85 and a third word would need 130 of
  // 100. "ab-" takes 24 of 25. "a-" takes 14 of 12 and is still placed, since a line without a
  // character would make no progress. "abcdef-" takes 64 of 70, while one more letter would make
  // 74. "xxxxx well-" takes 99 of 100.
  const BreakCase cases[] = {
      {"words fill lines with one space between", 100, u"aaaa bbbb cccc dd ee",
       {"aaaa bbbb", "cccc dd ee"}},
      {"a one-character word wider than the line stays whole", 8, u"W x", {"W", "x"}},
      {"a three-character word is cut where it fits, with a hyphen", 25, u"abc", {"ab-", "c"}},
      {"the first character is placed even when it alone does not fit", 12, u"ab",
       {"a-", "b"}},
      {"a short word that does not fit moves whole", 100, u"aaaaaaa bbb", {"aaaaaaa", "bbb"}},
      {"a long word breaks at a plain boundary as a last resort", 70, u"abcdefghij",
       {"abcdef-", "ghij"}},
      {"a hyphen inside a word is a break without an added hyphen", 100,
       u"xxxxx well-known", {"xxxxx well-", "known"}},
      {"a right-to-left word breaks between its letters, not one a line", 70,
       u"\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5\u05D6\u05D7\u05D8\u05D9",
       // shown right to left: the break hyphen stands at the line's left end
       {"-\u05D0\u05D1\u05D2\u05D3\u05D4\u05D5", "\u05D6\u05D7\u05D8\u05D9"}},
  };
  for (const BreakCase& c : cases) {
    LayoutBench bench(c.width, 300);
    bench.book.paragraph(c.text);
    bench.book.finishParse();
    bench.page();
    EXPECT_EQ(utf8(bench.lines()), c.lines) << c.what;
  }
}

TEST(LineBuilder, ALongRunWithoutSpacesIsCutIntoWordsThatBreakAcrossLines) {
  LayoutBench bench(1000, 2000);
  std::u16string run(400, u'x');
  bench.book.paragraph(run);
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  // No letter may be lost or doubled where the run is cut or where a line breaks.
  EXPECT_EQ(placedText(column), run);
  for (int32_t i = 0; i < column.lineIndex; ++i) {
    EXPECT_LE(column.line(i).usedWidth, 1000);
    // A hundred letters fill the 1000 pixels; the limit of 101 leaves room for one inserted
    // hyphen.
    EXPECT_LE(column.line(i).count(), 101);
  }
  // The run was cut after 384 characters: the rest did not fit beside the
  // cut word's last part and starts a line.
  bool startsAtCut = false;
  // Full lines hold 99 letters and a hyphen, 994 pixels. Three of them take 297 of the first 384
  // letters, which leaves 87, or 870 pixels; the 16 letters after the cut would bring that line to
  // 1030.
  for (int32_t i = 0; i < column.lineIndex; ++i) startsAtCut |= column.line(i).firstPosition == 384;
  EXPECT_TRUE(startsAtCut);
}

TEST(LineBuilder, SoftHyphensShowOnlyWhereTheWordBreaks) {
  // The whole text needs 20 + 5 + 80 = 105 pixels, so it fits in 200 and the soft hyphen stays
  // hidden. At 70 "xx abcd-" would fit with 69, yet the break comes after "abc", because the soft
  // hyphen sets the place and not the space left.
  for (int32_t width : {200, 70}) {
    LayoutBench bench(width, 300);
    bench.book.paragraph(u"xx abc\u00ADdefgh");
    bench.book.finishParse();
    bench.book.softHyphenFlag = 1;  // the book hyphenates itself
    bench.page();
    if (width == 200)
      EXPECT_EQ(utf8(bench.lines()), (std::vector<std::string>{"xx abcdefgh"}));
    else
      EXPECT_EQ(utf8(bench.lines()), (std::vector<std::string>{"xx abc-", "defgh"}));
  }
}

TEST(LineBuilder, HangingIndentHangsOnlyAsFarAsTheLeftIndent) {
  LayoutBench bench(400, 300);
  bench.book.setParaBits(kParaMarginLeftEm.value(3));  // one em: 20 px
  // The -40 pixels asked for are limited to -20, so the first line starts at the column's edge and
  // not to the left of it.
  bench.book.setBoxBits(kBoxIndentEm | kBoxIndentNegative | kBoxIndent.value(16));  // -2 em
  bench.book.paragraph(u"hanging");
  // Clearing the bits keeps the margin and the indent of the first paragraph off the plain one.
  bench.book.clearParaBits(~0ull);
  bench.book.clearBoxBits(~0ull);
  bench.book.paragraph(u"plain");  // the book-wide minimum margins are 0
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  EXPECT_EQ(column.line(0).leftIndent, 20);
  EXPECT_EQ(column.line(0).firstIndent, -20);
}

TEST(LineBuilder, IndentsOverSixtyPercentAreScaledTogether) {
  LayoutBench bench(400, 300);
  // Three units make an em of 20 pixels, as in the test above: 30 is 200 pixels and 15 is 100.
  bench.book.setParaBits(kParaMarginLeftEm.value(30) | kParaMarginRightEm.value(15));
  bench.book.paragraph(u"narrow");
  bench.book.clearParaBits(~0ull);
  // This paragraph without margins keeps the book-wide minimum at 0, so the margins above count in
  // full.
  bench.book.paragraph(u"plain");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  const LmLine& line = column.line(0);
  // 200 + 100 px asked, 240 px allowed: both scaled by 0.8.
  EXPECT_EQ(line.leftIndent, 160);
  EXPECT_EQ(line.rightIndent, 80);
  EXPECT_EQ(line.availableWidth, 400 - 240);
}

TEST(LineBuilder, PageBreakBeforeNeedsTheSectionSettingAndAnEarlierLine) {
  for (bool section : {false, true}) {
    LayoutBench bench(400, 300);
    bench.book.settings.sectionOnNewPage = section ? 1 : 0;
    bench.book.paragraph(u"first");
    bench.book.setParaBits(kParaPageBreakBefore);
    bench.book.paragraph(u"second");
    bench.book.finishParse();
    LmPageLayout& column = bench.page();
    EXPECT_EQ(column.lineIndex, section ? 1 : 2);
    if (section) {
      // "first" holds positions 0 to 4 and the paragraph's end takes none, so "second" starts at
      // 5.
      EXPECT_EQ(column.end, 5);
      // The page that starts there is not pushed again.
      bench.page(5);
      EXPECT_EQ(utf8(bench.lines()), (std::vector<std::string>{"second"}));
    }
  }
}

TEST(LineBuilder, APageThatReachesTheBookEndEndsAtTheSymbolCount) {
  LayoutBench bench(400, 300);
  bench.book.paragraph(u"last words");
  bench.book.paragraph(u"   ");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  // The closing paragraph of spaces belongs to the page too. An end short of the symbol count
  // would leave a remainder for one more, blank page.
  EXPECT_EQ(column.end, bench.book.getSymbolCount());
}

TEST(LineBuilder, PagesEndAtTheFirstLineThatDoesNotFit) {
  LayoutBench bench(100, 100);  // four lines of 20 px (the slack lets the fifth in)
  for (int i = 0; i < 10; ++i) bench.book.paragraph(u"line");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  ASSERT_GT(column.lineIndex, 0);
  EXPECT_LE(column.y, 100 + 2);
  // current() is the line that was begun but not closed. Its first position is where the next page
  // must start, so no text is skipped or shown twice.
  EXPECT_EQ(column.end, column.current().firstPosition);
  EXPECT_EQ(column.end, 4 * column.lineIndex);
}

}  // namespace
