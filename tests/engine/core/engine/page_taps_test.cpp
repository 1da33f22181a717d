// Taps on painted pages of real books: every word tapped at its centre
// answers itself, in one column and in a spread, hyphenated words whole;
// links, notes, pictures and tables answer what they are; margins and
// points off the page answer nothing.
#include <random>

#include "page_host.h"

namespace {

using lmtest::PageHost;
using lmtest::PaintedWord;

class PageTaps : public PageHost {
 protected:
  // A long book of ordinary and very long words, so that lines break with
  // hyphens.
  std::string longBook() {
    static const char* kWords[] = {"the", "reader", "incomprehensibilities", "of", "and",
                                   "characteristically", "a", "nevertheless,", "page",
                                   "internationalisation", "word", "light."};
    std::mt19937 random(3);
    std::string text;
    for (int p = 0; p < 80; ++p) {
      const int words = 5 + static_cast<int>(random() % 40);
      for (int w = 0; w < words; ++w) {
        if (w) text += ' ';
        text += kWords[random() % std::size(kWords)];
      }
      text += '\n';
    }
    return text;
  }

  // Taps the centre of the middle character of every word of the page.
  void tapEveryWord(const LmPageBitmap& bitmap) {
    const std::vector<PaintedWord> page = words();
    ASSERT_GT(page.size(), 100u);
    int hyphenated = 0;
    for (const PaintedWord& word : page) {
      // The word is drawn where the layout places it.
      const auto& f = word.chars.front();
      ASSERT_TRUE(inked(bitmap, f.left, f.top, f.right, f.bottom)) << "position " << f.position;
      const lmtest::PaintedChar& c = word.chars[word.chars.size() / 2];
      const int32_t x = (c.left + c.right) / 2, y = (c.top + c.bottom) / 2;
      const LmTapInfo* info = tlm_getInfoByTap(engine_, x, y, 0);
      ASSERT_NE(info, nullptr) << "position " << c.position;
      EXPECT_EQ(info->position, c.position);
      EXPECT_EQ(std::pair(info->wordStart, info->wordEnd), std::pair(word.start, word.end))
          << "position " << c.position;
      EXPECT_EQ(info->x, x);
      EXPECT_EQ(info->linkText, nullptr);
      if (word.chars.front().top != word.chars.back().top) ++hyphenated;
    }
    EXPECT_GT(hyphenated, 0) << "no word on the page is broken across lines";
  }
};

TEST_F(PageTaps, EveryWordAnswersItselfInOneColumn) {
  ASSERT_TRUE(openText(longBook()));
  const LmPageBitmap* bitmap = show(profile());
  ASSERT_NE(bitmap, nullptr);
  tapEveryWord(*bitmap);
  EXPECT_EQ(tlm_getSelectionMode(engine_), 0);  // plain taps select nothing
}

TEST_F(PageTaps, EveryWordAnswersItselfInASpread) {
  ASSERT_TRUE(openText(longBook()));
  LmProfile p = profile();
  p.twoColumns = 1;
  p.mright = 10;  // the right column starts at the middle plus this margin
  const LmPageBitmap* bitmap = show(p);
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(engine_->layout().twoColumns());
  const lm::LmPaintedColumn right = column(true);
  ASSERT_GT(right.lines, 0);
  ASSERT_EQ(right.x, kWidth / 2 + engine_->layout().metrics().right);
  // Nothing is drawn in the gap just before the right column's text.
  for (int32_t i = 0; i < right.lines; ++i) {
    const lm::LmLine& line = right.layout->line(i);
    EXPECT_FALSE(inked(*bitmap, right.x - 12, line.baselineY - line.ascent, right.x,
                       line.baselineY + line.descent))
        << i;
  }
  tapEveryWord(*bitmap);
}

TEST_F(PageTaps, MarginsAndPointsOffThePage) {
  ASSERT_TRUE(openText(longBook()));
  ASSERT_NE(show(profile()), nullptr);
  const lm::LmPaintedColumn left = column(false);
  const lm::LmLine& first = left.layout->line(0);
  const lm::LmLine& second = left.layout->line(1);
  // Beside a line in the left or right margin: the line's band holds the
  // tap, but no character does.
  EXPECT_EQ(tlm_getInfoByTap(engine_, 2, first.baselineY - 3, 0), nullptr);
  EXPECT_EQ(tlm_getInfoByTap(engine_, kWidth - 2, second.baselineY - 3, 0), nullptr);
  // Far below the text, and off the page.
  const lm::LmLine& last = left.layout->line(left.lines - 1);
  EXPECT_EQ(tlm_getInfoByTap(engine_, kWidth / 2, last.baselineY + 40, 0), nullptr);
  for (auto [x, y] : {std::pair{-10, -10}, {kWidth + 50, 100}, {100, kHeight + 50},
                      {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}})
    EXPECT_EQ(tlm_getInfoByTap(engine_, x, y, 0), nullptr) << x << "," << y;
  // In the top margin within the tolerance of the first line: that line.
  const int32_t x = left.x + first.leftIndent + first.firstIndent + first.widths[0] / 2;
  const LmTapInfo* info = tlm_getInfoByTap(engine_, x, first.baselineY - first.ascent - 10, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->wordStart, 0);
  // Without a ready book nothing answers.
  engine_->setBookStateForTests(TLM_STATE_BUSY);
  EXPECT_EQ(tlm_getInfoByTap(engine_, x, first.baselineY - 3, 0), nullptr);
  engine_->setBookStateForTests(TLM_STATE_READY);
}

class FixtureTaps : public PageHost {
 protected:
  void SetUp() override {
    PageHost::SetUp();
    ASSERT_TRUE(openFile(lmtest::fixturePath("select/taps.fb2")));
    ASSERT_NE(show(profile()), nullptr);
    page_ = words();
  }

  // The text of a painted word.
  static std::u16string textOf(const PaintedWord& word) {
    std::u16string text;
    for (const auto& c : word.chars) text += c.unit;
    return text;
  }
  const PaintedWord& word(const std::u16string& text, bool noteLine = false) {
    for (const PaintedWord& w : page_)
      if (textOf(w) == text && w.noteLine == noteLine) return w;
    ADD_FAILURE() << "no word " << lm::toUtf8(text);
    return page_.front();
  }
  const LmTapInfo* tapWord(const std::u16string& text, int32_t type = 0, bool noteLine = false) {
    const lmtest::PaintedChar& c = word(text, noteLine).chars.front();
    return tlm_getInfoByTap(engine_, (c.left + c.right) / 2, (c.top + c.bottom) / 2, type);
  }
  // The object character (picture or table row) with that unit.
  std::pair<int32_t, const lm::LmLine*> object(char16_t unit, int32_t& x) {
    const lm::LmPaintedColumn c = column(false);
    for (int32_t i = 0; i < c.lines; ++i) {
      const lm::LmLine& line = c.layout->line(i);
      x = c.x + line.leftIndent + line.firstIndent;
      for (int32_t k = 0; k < line.count(); ++k) {
        if (line.chars[k] == unit) return {k, &line};
        x += line.widths[k];
      }
    }
    return {-1, nullptr};
  }
  int32_t positionOf(const std::u16string& text) {
    const lm::LmFormat& book = *engine_->book();
    for (int32_t i = 0; i < book.getParagraphCount(); ++i) {
      const lm::LmOneParagraph& p = *book.store.getParagraph(i);
      const size_t at = p.text.find(text);
      if (at != std::u16string::npos) return p.firstSymbol + static_cast<int32_t>(at);
    }
    return -1;
  }

  std::vector<PaintedWord> page_;
};

TEST_F(FixtureTaps, ALinkIntoTheBook) {
  const LmTapInfo* info = tapWord(u"far");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->internalLink, 1);
  EXPECT_EQ(info->noteLink, 0);
  EXPECT_EQ(info->externalLink, 0);
  EXPECT_EQ(info->target, positionOf(u"The far section."));
  ASSERT_NE(info->linkText, nullptr);
  EXPECT_EQ(std::u16string(info->linkText), u"far");
  EXPECT_EQ(info->linkTextString, u"far");
  // A finger beside the link still finds it (15 px at scale 1).
  const lmtest::PaintedChar& last = word(u"section").chars.back();
  info = tlm_getInfoByTap(engine_, last.right + 10, (last.top + last.bottom) / 2, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->internalLink, 1);
  EXPECT_EQ(info->position, last.position);
}

TEST_F(FixtureTaps, ANoteReferenceAndItsNoteLine) {
  const LmTapInfo* info = tapWord(u"reference[1]");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->noteLink, 0);  // "reference" is plain text
  const lmtest::PaintedChar& mark = word(u"reference[1]").chars.back();
  info = tlm_getInfoByTap(engine_, mark.left, (mark.top + mark.bottom) / 2, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->internalLink, 1);
  EXPECT_EQ(info->noteLink, 1);
  EXPECT_EQ(info->lineKind, 0);
  EXPECT_EQ(str(info->linkText), u"n1");
  const int32_t note = info->target;
  EXPECT_GT(note, mark.position);
  EXPECT_EQ(str(tlm_getFootNoteTextSTD(engine_, info->linkText)), u"1\r\nThe note text.");
  // The note placed at the foot of the page is on a note line.
  info = tapWord(u"note", 0, true);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->lineKind, 1);
  EXPECT_EQ(info->internalLink, 0);
  // Selecting with a tap does not start on a note line.
  info = tapWord(u"note", 1, true);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(tlm_getSelectionMode(engine_), 0);
}

TEST_F(FixtureTaps, AnOutsideLink) {
  const LmTapInfo* info = tapWord(u"web");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->internalLink, 0);
  EXPECT_EQ(info->externalLink, 1);
  EXPECT_EQ(str(info->linkText), u"http://example.org/page");
}

TEST_F(FixtureTaps, AnInlinePicture) {
  int32_t x = 0;
  auto [index, line] = object(3, x);
  ASSERT_NE(line, nullptr);
  const int32_t width = line->widths[index];
  EXPECT_GE(width, 60);  // drawn at its own size or larger
  const LmTapInfo* info = tlm_getInfoByTap(engine_, x + width / 2, line->baselineY - 10, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->inlineImage, 1);
  EXPECT_EQ(str(info->imageName), u"pic.png");
  const LmImageSource* source = tlm_getImageSource(engine_, info->imageName);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(std::pair(source->width, source->height), std::pair(60, 40));
}

TEST_F(FixtureTaps, TableCells) {
  int32_t rowX = 0;
  auto [index, row] = object(15, rowX);
  ASSERT_NE(row, nullptr);
  // The first row: tap where its second cell's text is drawn.
  lm::LmFormat& book = *engine_->book();
  ASSERT_EQ(book.tables.size(), 1u);
  const lm::LmOneTable& table = book.tables[0];
  const lm::LmOneTableRow& first = table.rows[0];
  ASSERT_EQ(first.cells.size(), 2u);
  const lm::LmPageLayout& cell = *first.cellLayouts[1];
  ASSERT_GE(cell.lineIndex, 1);
  const lm::LmLine& line = cell.line(0);
  const int32_t inset = engine_->layout().font().naturalSpaceWidth;
  const int32_t x = rowX + first.cells[1].x + inset + line.leftIndent + line.firstIndent +
                    line.widths[0] / 2;
  const LmTapInfo* info = tlm_getInfoByTap(engine_, x, line.baselineY - 3, 0);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->tableCell, 1);
  EXPECT_EQ(info->target, table.id);
  EXPECT_EQ(info->position, line.positions[0]);
  EXPECT_EQ(str(tlm_getTextByPositionSTD(engine_, info->wordStart, info->wordEnd, false)),
            u"Cell");
  EXPECT_EQ(str(tlm_getTableSourceSTD(engine_, info->target)).substr(0, 7), u"<table>");
  // The row outside its cells: the table, no position.
  info = tlm_getInfoByTap(engine_, rowX + first.cells[1].x + first.cells[1].width + 2,
                          row->baselineY - 3, 0);
  if (info) {
    EXPECT_EQ(info->tableCell, 1);
    EXPECT_EQ(info->position, -100);
  }
}

TEST_F(FixtureTaps, BookmarksUnderATap) {
  const PaintedWord& plain = word(u"Plain");
  LmOneBookmark mark{};
  mark.id = 42;
  mark.start = plain.start;
  mark.end = plain.end;
  mark.kind = 3;
  ASSERT_EQ(tlm_addOneBookmarkSTD(engine_, &mark, true), 0);
  repaint();
  const LmTapInfo* info = tapWord(u"Plain");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bookmarkId, 42);
  info = tapWord(u"words");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->bookmarkId, -1);
}

}  // namespace
