// Page finishing, footnotes, pictures and table rows with exact metrics,
// and books made to hurt: huge paragraphs, no spaces, zero sizes, thousands
// of columns, absurd pictures.
#include <gtest/gtest.h>

#include "core/layout/LmPagination.h"
#include "core/base/LmStrings.h"
#include "layout_fixture.h"

namespace {

using lmtest::LayoutBench;
using namespace lm;

// Adds up the widths of the single characters, so space added by justification is included.
int32_t widthOf(const LmLine& line) {
  int32_t sum = 0;
  for (int32_t w : line.widths) sum += w;
  return sum;
}

// ---------------------------------------------------------------- alignment

TEST(PageFinish, JustificationSpreadsSpacesButLeavesLinesWithoutThem) {
  LayoutBench bench(100, 300);
  bench.book.paragraph(u"aaaaaaaaaaaaaaaaaaaaaaaaa");
  bench.book.paragraph(u"aa bb cc dd ee ff");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  const LmLine& unbroken = column.line(0);  // "aaaaaaaaa-"
  EXPECT_EQ(unbroken.leftIndent, 0);
  // Nine letters and the hyphen, 90 + 4. With no space to widen, the line keeps its 6 spare
  // pixels.
  EXPECT_EQ(widthOf(unbroken), 94);
  const LmLine& spaced = column.line(3);  // "aa bb cc dd"
  EXPECT_EQ(toUtf8(LayoutBench::text(spaced)), "aa bb cc dd");
  // Four words and three spaces take 95 pixels; the spaces take up the other 5.
  EXPECT_EQ(widthOf(spaced), 100);
  EXPECT_EQ(widthOf(column.line(4)), 45);  // the paragraph's last line is not stretched
}

TEST(PageFinish, AnIdeographicLineIsSpreadOverItsIdeographs) {
  LayoutBench bench(230, 300);  // ideographs are 20 px
  bench.book.paragraph(std::u16string(12, u'\u4E00'));
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  const LmLine& line = column.line(0);
  // Eleven ideographs take 220 pixels and a twelfth would need 240. The 10 left over are spread
  // inside the line, which has no spaces to widen.
  EXPECT_EQ(line.count(), 11);
  EXPECT_EQ(widthOf(line), 230);
  EXPECT_TRUE(line.styles[1] & kCharJustifyPoint);  // drawn apart from the one before
}

TEST(PageFinish, ARightAlignedLineHangsItsCommaIntoTheMargin) {
  LayoutBench bench(100, 300);
  bench.applied.hangingPunctuation = true;
  // The constructor prepared the metrics under the old setting; refresh() raises the generation
  // and prepares them again.
  bench.refresh();
  bench.book.setParaBits(kParaAlign.value(kAlignRight));
  bench.book.paragraph(u"abc,");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  const int32_t hang = bench.layout.metrics().hangRight;
  EXPECT_GT(hang, 0);
  // The text is 40 pixels wide and would start at 60. The hang moves it further right, so the
  // comma ends past the column's edge.
  EXPECT_EQ(column.line(0).leftIndent, hang + 100 - 40);
}

TEST(PageFinish, TheLastLineOfARightToLeftParagraphIsRightAligned) {
  LayoutBench bench(100, 300);
  bench.book.paragraph(u"\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5 \u05D0\u05D1 \u05D2\u05D3");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  ASSERT_EQ(column.lineIndex, 2);
  // Three words take 90 pixels and the fourth would make 115, so the last line holds two letters.
  // The paragraph sets no alignment; the line still ends at the right edge, starting at 80.
  const LmLine& last = column.line(1);
  EXPECT_TRUE(last.reordered);
  EXPECT_EQ(last.leftIndent + last.usedWidth, 100);
}

TEST(PageFinish, VerticalJustificationMovesNothingOnAPageWithMuchRoom) {
  LayoutBench bench(200, 300);
  bench.book.settings.verticalAlign = 1;
  bench.book.paragraph(u"one short paragraph");
  bench.book.paragraph(u"and another");
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  // Two lines of 20 pixels leave 260 of the 300 empty. Spreading that much would tear the
  // paragraphs apart, so neither the top offset nor the space between them changes.
  EXPECT_EQ(column.topOffset, 0);
  EXPECT_EQ(column.line(1).spaceAbove, 0);
}

// ---------------------------------------------------------------- pictures

TEST(PagePictures, APageOfOnePictureIsCentredBothWays) {
  LayoutBench bench(200, 300);
  bench.book.image(u"missing.png").newParagraph();
  bench.book.finishParse();
  LmPageLayout& column = bench.page();
  ASSERT_EQ(column.lineIndex, 1);
  const LmLine& line = column.line(0);
  EXPECT_EQ(line.widths[0], 16);  // an unknown picture takes 16 x 16
  EXPECT_EQ(line.leftIndent, (200 - 16) / 2);
  EXPECT_GT(line.spaceAbove, 100);
  // The page counts as full although the picture is 16 pixels high, so no text follows below it.
  EXPECT_EQ(column.y, column.height);
}

TEST(PagePictures, AbsurdSizesFitTheBox) {
  LayoutBench bench(300, 400);
  bench.book.image(u"p").newParagraph();  // the picture's mark 3 is at position 2
  bench.book.finishParse();
  LmPageLayout column;
  // Extreme ratios in both directions, sizes whose sum or product exceeds 32 bits, and an ordinary
  // small picture.
  const int32_t sizes[][2] = {{1000000000, 1}, {1, 1000000000}, {2000000000, 2000000000}, {3, 2}};
  for (const auto& size : sizes) {
    std::u16string name = u"p";
    LmOneImage* image = bench.book.getImage(name);
    ASSERT_NE(image, nullptr);
    // The sizes are written into the book's own image, where sizeInlineImage() finds them through
    // the mark at position 2.
    image->width = size[0];
    image->height = size[1];
    image->notLoaded = 0;
    image->encoding = kImageRaw;
    uint64_t style = 0;
    const LmImageSize fit = bench.layout.sizeInlineImage(2, style, column, 300, 0);
    EXPECT_TRUE(style & kCharKnownImageSize);
    // Scaling 1000000000 x 1 down to a width of 300 leaves far less than one pixel of height, so
    // the result has to be held at 1 or more.
    EXPECT_GE(fit.width, 1);
    EXPECT_GE(fit.height, 1);
    EXPECT_LE(fit.width, 300);
    EXPECT_LE(fit.height, 400);
  }
}

// ---------------------------------------------------------------- footnotes

// A paragraph that refers to note "n1", followed by the note itself.
void bookWithNote(lmtest::TestFormat& book, int noteWords) {
  // The fillers keep the note's own text off the page under test, so note lines there come from
  // the reference. The function ends with finishParse(): a caller adds its own paragraphs before
  // the call and does not finish the book again.
  book.text(u"see the ").link(u"n1").on(kCharLink).text(u"1").off(kCharLink);
  book.text(u" here").newParagraph();
  for (int i = 0; i < 12; ++i) book.paragraph(u"filler text of the page");
  const int32_t start = book.getSymbolCount();
  for (int i = 0; i < noteWords; ++i) book.text(i ? u" noteword" : u"noteword");
  book.newParagraph();
  book.addLinkAt(u"n1", start, 1);
  // The link is added with the note's start; its end is known once the note's paragraph is closed,
  // so it is set on the link just added.
  book.links.back()->end = book.getSymbolCount();
  book.finishParse();
}

TEST(Footnotes, ACutNoteEndsWithALinkColouredEllipsisToItsReference) {
  LayoutBench bench(200, 200);
  // Sixty words, two to a line at the base size, need 30 lines where the page has room for ten, so
  // the note has to be cut.
  bookWithNote(bench.book, 60);
  LmPageLayout& column = bench.page();
  const LmLine* last = nullptr;
  for (int32_t i = 0; i < column.lineIndex; ++i)
    if (column.line(i).noteLine) last = &column.line(i);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->chars.back(), 0x2026);
  EXPECT_EQ(kCharColourSlot.get(last->styles.back()), 2u);
  EXPECT_TRUE(last->styles.back() & kCharLink);
  const std::u16string_view first = bench.book.store.getParagraph(0)->text;
  // The search for "1" starts at the \x04 mark, so a "1" stored earlier in the paragraph is not
  // taken for the visible reference. Paragraph 0 starts the book, which makes the index in its
  // text a book position as well.
  const int32_t reference = static_cast<int32_t>(first.find(u'1', first.find(u'\x04')));
  EXPECT_EQ(last->positions.back(), reference);  // the reference "1"
}

TEST(Footnotes, ACutNoteOfOneRightToLeftWordEndsWithAnEllipsis) {
  LayoutBench bench(200, 200);
  bench.book.text(u"see the ").link(u"n1").on(kCharLink).text(u"1").off(kCharLink);
  bench.book.text(u" here").newParagraph();
  const int32_t start = bench.book.getSymbolCount();
  // At 10 pixels a letter the word needs ten full lines, more than the page has left below the
  // reference, and it offers no space at which to cut it.
  bench.book.text(std::u16string(200, u'\u05D0')).newParagraph();  // one word, no space
  bench.book.addLinkAt(u"n1", start, 1);
  bench.book.links.back()->end = bench.book.getSymbolCount();
  bench.book.finishParse();
  // The column is left unfinished, so the checks see the note's lines as layoutPage() leaves them,
  // before finishPage() changes anything.
  LmPageLayout& column = bench.page(0, -1, -1, false);
  const LmLine* last = nullptr;
  for (int32_t i = 0; i < column.lineIndex; ++i)
    if (column.line(i).noteLine) last = &column.line(i);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->chars.back(), 0x2026);
  // Characters and widths are parallel arrays: adding the ellipsis has to keep them the same
  // length, or later steps pair characters with the wrong widths.
  EXPECT_EQ(last->chars.size(), last->widths.size());
}

TEST(Footnotes, AReferenceWhoseNoteCannotStartMovesToTheNextPage) {
  LayoutBench bench(200, 66);  // three lines; the reference on the third
  bench.book.settings.footnoteLineLimit = 1;
  bench.book.paragraph(u"first line");
  bench.book.paragraph(u"second line");
  bookWithNote(bench.book, 3);
  LmPageLayout& column = bench.page();
  // Three lines of 20 pixels leave 6 of the 66, too few for a line of the note. The page therefore
  // ends before the line with the reference, and the two move on together.
  EXPECT_EQ(column.end, bench.book.store.getParagraph(2)->firstSymbol);
  // page() returns the bench's one column, so `next` is the same object as `column`; what concerns
  // the first page has to be checked before this call.
  LmPageLayout& next = bench.page(column.end);
  EXPECT_TRUE(next.hasNotes());
}

// ---------------------------------------------------------------- tables

// A table of one row: cells of the given texts, and the row mark.
LmOneTable& addRow(lmtest::TestFormat& book, int32_t id, const std::vector<std::u16string>& texts,
                   std::vector<int32_t> order = {}) {
  // The cells' texts go into the book as ordinary paragraphs, and each cell records the positions
  // it covers, from the first up to but not including lastPosition. The generated paragraph after
  // them names the table and row 0 and holds the \x0F mark by which the row is found.
  LmOneTable table;
  table.id = id;
  LmOneTableRow row;
  book.on(kCharTable);
  for (const std::u16string& text : texts) {
    LmOneTableCell cell;
    cell.firstPosition = book.getSymbolCount();
    book.paragraph(text);
    cell.lastPosition = book.getSymbolCount();
    cell.length = static_cast<int32_t>(text.size());
    row.cells.push_back(cell);
  }
  book.off(kCharTable);
  table.rows.push_back(row);
  if (order.empty())
    for (size_t i = 0; i < texts.size(); ++i) order.push_back(static_cast<int32_t>(i));
  // With no order given the cells are listed as they stand: 0, 1, 2 and so on.
  table.cellOrder = order;
  book.addTable(table);
  book.generated(u"\x0E" + fromAscii(std::to_string(id)) + u":0\x0F\x0A").newParagraph();
  return book.tables.back();
}

// Finds the first \x0F mark in the book, or -1 if there is none. An index within a paragraph
// becomes a book position by adding the paragraph's first symbol.
int32_t rowMarkPosition(lmtest::TestFormat& book) {
  for (int32_t n = 0; n < book.getParagraphCount(); ++n) {
    const LmOneParagraph* p = book.store.getParagraph(n);
    const size_t at = p->text.find(u'\x0F');
    if (at != std::u16string::npos) return p->firstSymbol + static_cast<int32_t>(at);
  }
  return -1;
}

TEST(TableRows, CellsShareTheWidthAndTheRowIsAsTallAsItsTallestCell) {
  LayoutBench bench(300, 300);
  addRow(bench.book, 7, {u"one", u"two words here and more to wrap around", u"three"});
  bench.book.finishParse();
  // Measuring also fills in the widths, places, heights and layouts of the row's cells, so the
  // checks below depend on this call coming first.
  const int32_t height = bench.layout.tableRowHeight(rowMarkPosition(bench.book), 300);
  LmOneTableRow& row = bench.book.tables.back().rows[0];
  EXPECT_EQ(row.cells[0].width, 100);
  EXPECT_EQ(row.cells[1].width, 100);
  EXPECT_EQ(row.cells[2].width, 100);
  EXPECT_EQ(row.cells[1].x, 100);
  // The height a cell's text uses, not the page height it was offered.
  const LmPageLayout& tall = *row.cellLayouts[1];
  EXPECT_GT(tall.lineIndex, 1);
  EXPECT_EQ(row.cells[1].height, tall.y + tall.topOffset);
  EXPECT_EQ(height, row.cells[1].height);
  EXPECT_LT(height, 150);
  // The first row starts lower by 0.6 base lines.
  EXPECT_EQ(tall.topOffset, static_cast<int32_t>(bench.layout.font().baseLineHeight * 0.6));
}

TEST(TableRows, AWideRowKeepsShortCellsNarrowAndMergedCellsGiveWidthLeft) {
  LayoutBench bench(300, 300);
  addRow(bench.book, 9, {std::u16string(500, u'x'), u"abcde", u"vwxyz"}, {1, 2, 0});
  addRow(bench.book, 10, {u"left", u"gone", u"right"});
  // Set on the table stored in the book and before the row is measured, since the widths are
  // worked out then.
  bench.book.tables.back().rows[0].cells[1].firstPosition = -1;  // merged into "left"
  bench.book.finishParse();
  const int32_t hyphen = bench.layout.font().baseHyphenWidth;
  bench.layout.tableRowHeight(rowMarkPosition(bench.book), 300);
  const LmOneTableRow& wide = bench.book.getTableById(9)->rows[0];
  // A short cell gets one hyphen width a character: five make 20 pixels at a hyphen of 4. The long
  // cell takes the remaining 260 of the 300.
  EXPECT_EQ(wide.cells[1].width, 5 * hyphen);
  EXPECT_EQ(wide.cells[2].width, 5 * hyphen);
  EXPECT_EQ(wide.cells[0].width, 300 - 10 * hyphen);

  // The second row's mark.
  int32_t mark = -1;
  // Searched from the end, because rowMarkPosition() would stop at the mark of table 9.
  for (int32_t n = bench.book.getParagraphCount() - 1; n >= 0 && mark < 0; --n) {
    const LmOneParagraph* p = bench.book.store.getParagraph(n);
    const size_t at = p->text.find(u'\x0F');
    if (at != std::u16string::npos) mark = p->firstSymbol + static_cast<int32_t>(at);
  }
  bench.layout.tableRowHeight(mark, 300);
  const LmOneTableRow& merged = bench.book.getTableById(10)->rows[0];
  EXPECT_EQ(merged.cells[1].width, 0);
  // The merged cell is placed outside the row and its third of the width goes to the cell on its
  // left: 100 + 100.
  EXPECT_EQ(merged.cells[1].x, -1000);
  EXPECT_EQ(merged.cells[0].width, 200);
}

TEST(TableRows, ACellSpanningDownMovesHeightIntoTheNextRow) {
  LayoutBench bench(300, 300);
  bench.book.paragraph(u"x");
  bench.book.finishParse();
  LmOneTable table;
  table.id = 42;
  LmOneTableRow above, below;
  above.cells = {LmOneTableCell{}, LmOneTableCell{}};
  above.cells[0].firstPosition = 0;
  // The cell reaches 80 pixels below its neighbour of 40, but the next row is 30 high, so no more
  // than 30 can overlap.
  above.cells[0].height = 120;  // spans down
  above.cells[1].firstPosition = 0;
  above.cells[1].height = 40;
  below.cells = {LmOneTableCell{}, LmOneTableCell{}};
  below.cells[0].firstPosition = -2;  // covered from above
  below.cells[1].firstPosition = 0;
  below.cells[1].height = 30;
  table.rows = {above, below};
  bench.book.addTable(table);
  LmPageLayout layout;
  layout.lines.resize(2);
  layout.lineIndex = 1;
  layout.line(0).push(15, 0, 0, 300);
  layout.line(0).tableId = 42;
  layout.line(0).tableRow = 0;
  LmLine& line = layout.line(1);
  line.push(15, 0, 0, 300);
  line.tableId = 42;
  line.tableRow = 1;
  EXPECT_EQ(bench.layout.rowSpanOverlap(layout, line, false), 30);  // limited by the row
  // Now both lines name row 0. A span carries over to the row that directly follows, so nothing
  // overlaps.
  line.tableRow = 0;  // not the next row
  EXPECT_EQ(bench.layout.rowSpanOverlap(layout, line, false), 0);
}

// ---------------------------------------------------------------- hostile books

TEST(HostileBooks, LayOutInBoundedWork) {
  struct Book {
    const char* what;
    void (*write)(lmtest::TestFormat&);
  };
  const Book books[] = {
      {"a huge paragraph",
       [](lmtest::TestFormat& b) {
         // 200000 characters in one paragraph; with six words to a line and about 20 lines to a
         // page that makes some 330 pages, far below the limit on turns.
         std::u16string text;
         for (int i = 0; i < 40000; ++i) text += u"word ";
         b.paragraph(text);
       }},
      {"no spaces at all", [](lmtest::TestFormat& b) { b.paragraph(std::u16string(100000, u'q')); }},
      {"zero-size text",
       [](lmtest::TestFormat& b) {
         b.generated(std::u16string(1, sizeCodeOf(0)));
         b.paragraph(u"tiny tiny text");
         b.generated(std::u16string(1, sizeCodeOf(511)));
         b.paragraph(u"huge text");
       }},
      {"thousands of columns",
       [](lmtest::TestFormat& b) {
         // Equal shares of 300 pixels among 3000 cells would be a tenth of a pixel each, which is
         // 0 in whole pixels.
         std::vector<std::u16string> cells(3000, u"cell text");
         addRow(b, 77, cells);
       }},
  };
  for (const Book& book : books) {
    LayoutBench bench(300, 400);
    book.write(bench.book);
    bench.book.finishParse();
    LmPagination pages(bench.layout);
    int32_t position = 0;
    pages.bindPosition(&position);
    // The count stops the loop if a page turn succeeds without moving on, so such an error fails
    // the test and does not hang it.
    int turns = 0;
    while (pages.gotoPosition(LmPagination::kNextPage, 0) == 0 && turns < 5000) ++turns;
    EXPECT_LT(turns, 5000) << book.what;
    // The turning may also stop too early; the last page has to reach the end of the book.
    EXPECT_GE(pages.currentPageEnd(), bench.book.getSymbolCount()) << book.what;
  }
}

}  // namespace
