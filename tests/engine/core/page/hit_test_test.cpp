// Hit testing on page columns laid out by hand: the character and word
// under a tap, tolerances and bands, words hyphenated across lines and
// columns, selection widening, table cells, what a hit resolves to, and the
// rectangle of a range.
#include <gtest/gtest.h>

#include <memory>

#include "engine/model/model_fixture.h"
#include "painted_page.h"

namespace {

using lm::LmHitTest;
using lmtest::PaintedColumn;

LmTapInfo tapAt(int32_t x, int32_t y) {
  LmTapInfo info{};
  LmHitTest::reset(info);
  info.x = x;
  info.y = y;
  return info;
}

struct Hit {
  bool hit;
  int32_t position, wordStart, wordEnd;
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Hit& h) {
  return out << (h.hit ? "hit " : "miss ") << h.position << " [" << h.wordStart << ", "
             << h.wordEnd << "]";
}

Hit tap(LmHitTest& test, PaintedColumn& column, int32_t x, int32_t y, int32_t type = 0) {
  LmTapInfo info = tapAt(x, y);
  const bool hit = test.hitTestColumn(info, column.column, column.column, nullptr, type);
  return {hit, info.position, info.wordStart, info.wordEnd};
}

TEST(HitTest, TheCharacterAndWordUnderATap) {
  PaintedColumn page(20, 100);
  page.line(u"Hello world, reader", 30, true);  // 100..118
  page.line(u"second line", 45);                // 120..130
  LmHitTest test({});
  struct Case {
    int32_t x, y;
    Hit expected;
  } cases[] = {
      {page.centreX(0, 0), page.centreY(0), {true, 100, 100, 104}},
      {page.centreX(0, 7), page.centreY(0), {true, 107, 106, 111}},   // "world,"
      {page.centreX(1, 8), page.centreY(1), {true, 128, 127, 130}},
      {20 + 10, 25, {true, 101, 100, 104}},  // on a boundary: the right-hand character
      {20 + 55, 25, {false, -100, 113, 118}},  // on the inserted space: no character
      {20 + 400, 25, {false, -100, 113, 118}},  // right of the line, in its band: no second sweep
      {20 + 5, 22, {true, 100, 100, 104}},   // top of the line (baseline 30 - ascent 8)
      // Below the last line, within the tolerance: with it every character
      // up to 15 px away matches, and the last one wins.
      {20 + 5, 60, {true, 122, 120, 125}},
      {20 + 5, 80, {false, -100, -100, -100}},  // far below
      {-50, -50, {false, -100, -100, -100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tap(test, page, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(HitTest, BandsBetweenLinesGoToTheUpperLine) {
  PaintedColumn page(0, 0);
  page.line(u"upper", 30);  // 22..32
  page.line(u"lower", 60);  // 52..62
  LmHitTest test({});       // tolerance 15
  EXPECT_LT(tap(test, page, 5, 40).position, 5);  // within the upper band
  EXPECT_LT(tap(test, page, 5, 47).position, 5);  // the band reaches 47
  EXPECT_GE(tap(test, page, 5, 49).position, 6);  // beyond it: the lower line's top tolerance
  PaintedColumn close(0, 0);
  close.line(u"upper", 30);
  close.line(u"lower", 38);  // 30..40: the upper band may reach only its bottom
  EXPECT_EQ(tap(test, close, 5, 33).position, 6);  // in the lower line itself (first sweep)
}

TEST(HitTest, LinksFoundWithinTheTolerance) {
  PaintedColumn page(0, 0);
  page.line(u"see ab here", 30);
  page.style(0, 4, 5, lm::kCharLink);  // "ab" at x 40..60
  LmHitTest test({});
  LmTapInfo info = tapAt(70, 30);  // 10 px right of the link
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.position, 5);
  EXPECT_EQ(info.internalLink, 1);
  EXPECT_EQ(info.wordStart, 5);
  // Selecting (type 1) looks for text, not links: the space there is no hit.
  info = tapAt(65, 30);
  EXPECT_FALSE(test.hitTestColumn(info, page.column, page.column, nullptr, 1));
  // 20 px away is too far.
  info = tapAt(81, 30);
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.internalLink, 0);  // "here"
  EXPECT_EQ(info.position, 8);
}

TEST(HitTest, HyphenatedWordsCoverBothHalves) {
  PaintedColumn page(0, 0);
  page.line(u"a beauti~", 30, true);  // "beauti" 2..7, hyphen
  page.line(u"ful day", 45);          // "ful" 8..10
  page.line(u"next~", 60);            // a hyphen, but "day" ends the word before
  page.line(u"para", 75, true);       // a paragraph start: no continuation into it
  LmHitTest test({});
  EXPECT_EQ(tap(test, page, page.centreX(0, 3), page.centreY(0)), (Hit{true, 3, 2, 10}));
  EXPECT_EQ(tap(test, page, page.centreX(1, 1), page.centreY(1)), (Hit{true, 9, 2, 10}));
  EXPECT_EQ(tap(test, page, page.centreX(1, 5), page.centreY(1)), (Hit{true, 13, 12, 14}));
  EXPECT_EQ(tap(test, page, page.centreX(2, 1), page.centreY(2)), (Hit{true, 17, 16, 19}));
}

TEST(HitTest, AWordBrokenOverThreeLines) {
  PaintedColumn page(0, 0);
  page.line(u"x super~", 30, true);
  page.line(u"cali~", 45);
  page.line(u"fragilistic yes", 60);
  LmHitTest test({});
  const Hit whole{true, 0, 2, 21};
  for (auto [line, i] : {std::pair{0, 3}, {1, 2}, {2, 4}}) {
    Hit h = tap(test, page, page.centreX(line, i), page.centreY(line));
    EXPECT_EQ(std::pair(h.wordStart, h.wordEnd), std::pair(whole.wordStart, whole.wordEnd))
        << line;
  }
}

TEST(HitTest, HyphenatedWordsAcrossTheColumnsOfASpread) {
  PaintedColumn left(20, 0);
  left.line(u"one two", 30, true);
  left.line(u"spread~", 45);  // 8..13
  PaintedColumn right(320, left.nextPosition());
  right.line(u"ing end", 30);  // 14..16, 18..20
  LmHitTest test({});
  LmTapInfo info = tapAt(right.centreX(0, 1), right.centreY(0));
  ASSERT_TRUE(test.hitTestColumn(info, right.column, left.column, &right.column, 0));
  EXPECT_EQ(info.position, 15);
  EXPECT_EQ(std::pair(info.wordStart, info.wordEnd), std::pair(8, 16));
  info = tapAt(left.centreX(1, 2), left.centreY(1));
  ASSERT_TRUE(test.hitTestColumn(info, left.column, left.column, &right.column, 0));
  EXPECT_EQ(std::pair(info.wordStart, info.wordEnd), std::pair(8, 16));
}

TEST(HitTest, NoteLinesAreSkippedWhileSelecting) {
  PaintedColumn page(0, 0);
  page.line(u"text", 30, true);
  page.line(u"note", 100, true, true);
  LmHitTest plain({});
  LmTapInfo info = tapAt(5, 98);
  ASSERT_TRUE(plain.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.lineKind, 1);
  LmSelectionRange selection{0, 3, -1};
  LmHitTest::Context context;
  context.selectionMode = 1;
  context.selection = &selection;
  LmHitTest selecting(context);
  info = tapAt(5, 98);
  EXPECT_FALSE(selecting.hitTestColumn(info, page.column, page.column, nullptr, 0));
}

TEST(HitTest, ATapInsideTheWordAtTheFixedEndWidensTheSelection) {
  PaintedColumn page(0, 0);
  page.line(u"alpha beta gamma", 30, true);  // alpha 0..4, beta 6..9, gamma 11..15
  LmSelectionRange selection{8, 13, -1};
  LmHitTest::Context context;
  context.selectionMode = 2;
  context.selection = &selection;
  LmHitTest test(context);
  EXPECT_TRUE(tap(test, page, page.centreX(0, 9), 27).hit);  // in "beta", after the start
  EXPECT_EQ(selection.start, 6);
  EXPECT_EQ(selection.end, 13);
  selection = {8, 13, -1};
  tap(test, page, page.centreX(0, 6), 27);  // before the start: no widening
  EXPECT_EQ(selection.start, 8);
  context.selectionMode = 1;
  LmHitTest moving(context);
  selection = {2, 13, -1};
  tap(moving, page, page.centreX(0, 12), 27);
  EXPECT_EQ(selection.end, 15);
}

// A model with one table of two rows; the second row's first cell
// continues the first row's.
struct TableBook {
  TableBook() {
    model.paragraph(u"before");
    model.generated(u"\x0E" u"7:0\x0F");  // row 0 mark
    model.newParagraph();
    model.generated(u"\x0E" u"7:1\x0F");
    model.newParagraph();
    model.finishParse();
    lm::LmOneTable table;
    table.id = 7;
    for (int r = 0; r < 2; ++r) {
      lm::LmOneTableRow row;
      for (int c = 0; c < 2; ++c) {
        lm::LmOneTableCell cell;
        cell.x = c * 100;
        cell.width = 100;
        cell.firstPosition = r == 1 && c == 0 ? -2 : 100 + r * 10 + c;
        row.cells.push_back(cell);
        row.cellLayouts.push_back(std::make_shared<lm::LmPageLayout>());
      }
      table.rows.push_back(row);
    }
    model.tables.push_back(table);
    rowMark[0] = 6 + 4;   // the 0x0F of "\x0E7:0\x0F" after "before"
    rowMark[1] = 11 + 4;
  }
  // Fills a cell's layout with one line drawn at the baseline.
  void cellLine(int row, int cell, const std::u16string& text, int32_t first, int32_t baseline) {
    lm::LmPageLayout& layout = *model.tables[0].rows[row].cellLayouts[cell];
    layout.lines.clear();
    lm::LmLine& line = layout.lines.emplace_back();
    line.baselineY = baseline;
    line.ascent = 8;
    line.descent = 2;
    for (size_t i = 0; i < text.size(); ++i)
      line.push(text[i], 0, text[i] == u' ' ? -1 : first + int32_t(i), 10);
    layout.lineIndex = 1;
  }
  lmtest::TestFormat model;
  int32_t rowMark[2];
};

TEST(HitTest, TableCells) {
  TableBook book;
  ASSERT_EQ(book.model.getTableById(7)->rows.size(), 2u);
  PaintedColumn page(10, 0);
  const int32_t mark0 = page.line(u"", 40);
  lm::LmLine& row0 = page.layout.lines[mark0];
  row0.push(0x0F, lm::kCharObject, book.rowMark[0], 200);
  const int32_t mark1 = page.line(u"", 70);
  page.layout.lines[mark1].push(0x0F, lm::kCharObject, book.rowMark[1], 200);
  book.cellLine(0, 0, u"ab cd", 200, 35);  // drawn at x 10 + 0 + inset 5
  book.cellLine(0, 1, u"ef", 300, 35);
  LmHitTest::Context context;
  context.book = &book.model;
  context.cellInset = 5;
  LmHitTest test(context);

  LmTapInfo info = tapAt(10 + 5 + 45, 33);  // "d"
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.tableCell, 1);
  EXPECT_EQ(info.target, 7);
  EXPECT_EQ(info.position, 204);
  EXPECT_EQ(std::pair(info.wordStart, info.wordEnd), std::pair(203, 204));

  info = tapAt(10 + 100 + 5 + 5, 33);  // "e" in the second cell
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.position, 300);

  // The second row's first cell continues the first row's: its lines answer.
  info = tapAt(10 + 5 + 5, 33);
  book.cellLine(0, 0, u"ab cd", 200, 65);  // as painted on this row's height
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  info = tapAt(10 + 5 + 5, 63);
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.tableCell, 1);
  EXPECT_EQ(info.position, 200);

  // Right of the cells: the row, no position.
  info = tapAt(10 + 199, 63);
  ASSERT_TRUE(test.hitTestColumn(info, page.column, page.column, nullptr, 0));
  EXPECT_EQ(info.tableCell, 1);
  EXPECT_EQ(info.position, -100);
}

TEST(HitTest, RowMarksWithoutTheirTable) {
  lmtest::TestFormat model;
  model.generated(u"\x0E" u"9:0\x0F");  // no table 9
  model.newParagraph();
  model.generated(u"\x0E" u"7:5\x0F");  // row out of range
  model.newParagraph();
  model.generated(u"\x0E" u"nocolon\x0F");
  model.newParagraph();
  lm::LmOneTable table;
  table.id = 7;
  table.rows.resize(1);
  model.tables.push_back(table);
  model.finishParse();
  LmHitTest::Context context;
  context.book = &model;
  LmHitTest test(context);
  int32_t row = -1;
  EXPECT_EQ(test.tableRowAt(4, row), nullptr);
  EXPECT_EQ(test.tableRowAt(9, row), nullptr);
  EXPECT_EQ(test.tableRowAt(18, row), nullptr);
  LmTapInfo info = tapAt(0, 0);
  EXPECT_TRUE(test.hitTestTableRow(info, 0, 0, 9));
  EXPECT_EQ(info.tableCell, 1);
  EXPECT_EQ(info.position, -100);
}

TEST(HitTest, HitsResolveToPicturesAndLinks) {
  lmtest::TestFormat model;
  model.text(u"A ").link(u"#n1").text(u"note").newParagraph();  // link text 5..8
  model.text(u"B ").link(u"#table:7").text(u"tab").newParagraph();
  model.text(u"C ").link(u"http://x.org/").text(u"web").newParagraph();
  model.text(u"D ").image(u"pic.png").newParagraph();
  model.text(u"E ").image(u"gone.png").newParagraph();
  model.noteFlag = 1;
  model.addLink(u"n1");
  model.paragraph(u"The note.");
  model.closeNoteLink();
  model.noteFlag = 0;
  auto image = std::make_unique<lm::LmOneImage>();
  image->name = u"pic.png";
  image->encoding = lm::kImageRaw;
  model.images.push_back(std::move(image));
  lm::LmOneTable table;
  table.id = 7;
  model.tables.push_back(table);
  model.finishParse();
  auto positionOf = [&](int paragraph, int offset) {
    return model.store.getParagraph(paragraph)->firstSymbol + offset;
  };
  LmHitTest::Context context;
  context.book = &model;
  LmHitTest test(context);
  auto resolve = [&](int32_t position, bool link, bool image, bool noteLine = false) {
    LmTapInfo info = tapAt(0, 0);
    info.position = position;
    info.internalLink = link;
    info.inlineImage = image;
    info.lineKind = noteLine;
    test.resolveHit(info);
    return info;
  };
  LmTapInfo note = resolve(positionOf(0, 7), true, false);
  EXPECT_EQ(note.internalLink, 1);
  EXPECT_EQ(note.noteLink, 1);
  EXPECT_EQ(note.target, model.store.getParagraph(5)->firstSymbol);
  EXPECT_EQ(note.linkTextString, u"n1");
  EXPECT_EQ(resolve(positionOf(0, 7), true, false, true).noteLink, 0);  // on a note line

  LmTapInfo tableLink = resolve(positionOf(1, 13), true, false);
  EXPECT_EQ(tableLink.internalLink, 0);
  EXPECT_EQ(tableLink.anchorLink, 1);
  EXPECT_EQ(tableLink.target, 7);

  LmTapInfo web = resolve(positionOf(2, 17), true, false);
  EXPECT_EQ(web.internalLink, 0);
  EXPECT_EQ(web.externalLink, 1);
  EXPECT_EQ(web.linkTextString, u"http://x.org/");

  const int32_t picture = positionOf(3, 2 + 1 + 7);  // the closing mark 3
  LmTapInfo pic = resolve(picture, false, true);
  EXPECT_EQ(pic.inlineImage, 1);
  EXPECT_EQ(pic.imageNameString, u"pic.png");
  EXPECT_EQ(resolve(positionOf(4, 2 + 1 + 8), false, true).inlineImage, 0);  // no such picture
  EXPECT_EQ(resolve(positionOf(0, 0), true, false).internalLink, 0);  // no name before it
}

TEST(HitTest, TextRectangles) {
  PaintedColumn left(20, 0);
  left.line(u"one two", 30, true);  // 0..2, 4..6
  left.line(u"three", 45);          // 8..12
  PaintedColumn right(320, left.nextPosition());
  right.line(u"four five", 30);  // 14..17, 19..22
  LmTextRect rect{};
  LmHitTest::textRect(left.column, &right.column, 4, 10, rect);
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
            (std::array{60, 22, 50, 47}));  // from the first character to the last
  LmHitTest::textRect(left.column, &right.column, 5, 5, rect);  // one character has a box
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
            (std::array{70, 22, 80, 32}));
  LmHitTest::textRect(left.column, &right.column, 9, 20, rect);  // over both columns
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
            (std::array{30, 37, 320 + 70, 32}));
  LmHitTest::textRect(left.column, &right.column, 100, 120, rect);
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
            (std::array{-1, -1, -1, -1}));
}

TEST(HitTest, BookmarkUnderAPosition) {
  LmBookmarkList marks(3);
  marks[0].id = 1, marks[0].start = 10, marks[0].end = 20;
  marks[1].id = 2, marks[1].start = 15, marks[1].end = 30;
  marks[2].id = 3, marks[2].start = 40, marks[2].end = 40;
  EXPECT_EQ(LmHitTest::bookmarkAt(marks, 15), 1);
  EXPECT_EQ(LmHitTest::bookmarkAt(marks, 25), 2);
  EXPECT_EQ(LmHitTest::bookmarkAt(marks, 40), 3);
  EXPECT_EQ(LmHitTest::bookmarkAt(marks, 41), -1);
}

TEST(HitTest, RightToLeftStretchesAreSearchedAsShown) {
  // "ab אבגד cd": the Hebrew word keeps its logical order in the line and is
  // shown reversed in its place, its first letter rightmost (60..70).
  PaintedColumn page(0, 0);
  page.line(u"ab \u05D0\u05D1\u05D2\u05D3 cd", 30, true);  // 0..1, 3..6, 8..9
  LmHitTest test({});
  struct Case {
    int32_t x;
    Hit expected;
  } cases[] = {
      {35, {true, 6, 3, 6}},  // the word's last letter, shown leftmost
      {55, {true, 4, 3, 6}},
      {65, {true, 3, 3, 6}},  // its first letter
      {5, {true, 0, 0, 1}},
      {85, {true, 8, 8, 9}},
  };
  for (const Case& c : cases) EXPECT_EQ(tap(test, page, c.x, 25), c.expected) << c.x;

  LmTextRect rect{};
  LmHitTest::textRect(page.column, nullptr, 4, 5, rect);  // two letters inside the word
  EXPECT_EQ((std::array{rect.left, rect.top, rect.right, rect.bottom}),
            (std::array{40, 22, 60, 32}));
  LmHitTest::textRect(page.column, nullptr, 1, 4, rect);  // from "b" into the word
  EXPECT_EQ((std::array{rect.left, rect.right}), (std::array{10, 70}));
}

}  // namespace
