// Selections on painted pages: the mode changes a host asks for, taps that
// move the ends, text across pages and paragraphs, the selection painted
// where its text is, and search hits highlighted while nothing is selected.
#include <random>

#include "engine/model/model_fixture.h"
#include "page_host.h"

namespace {

using lmtest::PageHost;
using lmtest::PaintedWord;

class PageSelection : public PageHost {
 protected:
  void SetUp() override {
    PageHost::SetUp();
    std::mt19937 random(9);
    static const char16_t* kWords[] = {u"one", u"selection", u"two", u"paragraphs", u"of",
                                       u"text,", u"and", u"more"};
    for (int p = 0; p < 120; ++p) {
      std::u16string line;
      const int words = 3 + static_cast<int>(random() % 25);
      for (int w = 0; w < words; ++w) {
        if (w) line += u' ';
        line += kWords[random() % std::size(kWords)];
      }
      lines_.push_back(line);
    }
    std::string file;
    for (const auto& line : lines_) file += lm::toUtf8(line) + "\n";
    ASSERT_TRUE(openText(file));
    bitmap_ = show(profile());
    ASSERT_NE(bitmap_, nullptr);
    page_ = words();
    ASSERT_GT(page_.size(), 50u);
  }

  // The book's text from the word holding `start` to the word holding `end`,
  // from the lines of the file.
  std::u16string expectedText(int32_t start, int32_t end) {
    std::u16string out;
    int32_t first = 0;
    for (const auto& line : lines_) {
      const int32_t last = first + static_cast<int32_t>(line.size()) - 1;
      if (last >= start && first <= end) {
        // A range that starts or ends on a space leaves that space out;
        // one inside a word takes the whole word.
        size_t from = start > first ? size_t(start - first) : 0;
        if (line[from] == u' ') ++from;
        else
          while (from > 0 && line[from - 1] != u' ') --from;
        size_t to = end < last ? size_t(end - first) : line.size();
        if (to < line.size() && line[to] != u' ')
          while (to < line.size() && line[to] != u' ') ++to;
        if (!out.empty()) out += u"\r\n";
        out += line.substr(from, to - from);
      }
      first = last + 1;
    }
    return out;
  }

  const LmTapInfo* tap(const PaintedWord& word, int32_t type) {
    const lmtest::PaintedChar& c = word.chars.front();
    return tlm_getInfoByTap(engine_, (c.left + c.right) / 2, (c.top + c.bottom) / 2, type);
  }
  std::pair<int32_t, int32_t> range() {
    const LmSelectionRange* r = tlm_getSelectionRange(engine_);
    return r ? std::pair(r->start, r->end) : std::pair(-1000, -1000);
  }

  std::vector<std::u16string> lines_;
  const LmPageBitmap* bitmap_ = nullptr;
  std::vector<PaintedWord> page_;
};

TEST_F(PageSelection, ModesAskedForByTheHost) {
  const lm::LmPageLayout& left = engine_->painter().column(0, false);
  EXPECT_EQ(tlm_getSelectionRange(engine_), nullptr);
  // Mode 1 selects the whole page.
  EXPECT_EQ(tlm_setSelectionMode(engine_, 1), 1);
  EXPECT_EQ(range(), std::pair(left.start, left.end - 1));
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  EXPECT_EQ(range().first, count.pageStart);
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), expectedText(left.start, left.end - 1));
  // Mode 2 keeps the range; 3 is refused from there.
  EXPECT_EQ(tlm_setSelectionMode(engine_, 2), 2);
  EXPECT_EQ(range(), std::pair(left.start, left.end - 1));
  EXPECT_EQ(tlm_setSelectionMode(engine_, 3), 2);
  // 0 clears: mode 4 until the next paint, and every request answers 0.
  EXPECT_EQ(tlm_setSelectionMode(engine_, 0), 0);
  EXPECT_EQ(tlm_getSelectionMode(engine_), 4);
  EXPECT_EQ(tlm_setSelectionMode(engine_, 3), 0);
  EXPECT_EQ(tlm_getSelectionRange(engine_), nullptr);
  repaint();
  EXPECT_EQ(tlm_getSelectionMode(engine_), 0);
  // Mode 3 selects the page's first word.
  EXPECT_EQ(tlm_setSelectionMode(engine_, 3), 3);
  EXPECT_EQ(range(), std::pair(page_[0].start, page_[0].end));
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), lines_[0].substr(0, lines_[0].find(u' ')));
  EXPECT_EQ(tlm_setSelectionMode(engine_, 1), 3);
  EXPECT_EQ(tlm_setSelectionMode(engine_, 4), 0);  // 4 counts as 0
  EXPECT_EQ(tlm_setSelectionMode(engine_, 7), 0);  // not a mode
  repaint();
  EXPECT_EQ(tlm_setSelectionMode(engine_, 9), 0);
  EXPECT_EQ(tlm_getSelectionMode(engine_), 0);
}

TEST_F(PageSelection, TapsStartAndMoveTheEnds) {
  const PaintedWord& a = page_[10];
  const PaintedWord& b = page_[20];
  const PaintedWord& c = page_[30];
  const PaintedWord& d = page_[5];
  ASSERT_NE(tap(b, 1), nullptr);  // type 1 starts mode 1 over the word
  EXPECT_EQ(tlm_getSelectionMode(engine_), 1);
  EXPECT_EQ(range(), std::pair(b.start, b.end));
  // Mode 1: a tap moves the start; the end stays unless it would lie before.
  tap(a, 0);
  EXPECT_EQ(range(), std::pair(a.start, b.end));
  tap(c, 0);
  EXPECT_EQ(range(), std::pair(c.start, c.end));
  // Mode 2: a tap moves the end; a tap before the start moves the start.
  EXPECT_EQ(tlm_setSelectionMode(engine_, 2), 2);
  tap(page_[40], 0);
  EXPECT_EQ(range(), std::pair(c.start, page_[40].end));
  tap(d, 0);
  EXPECT_EQ(range(), std::pair(d.start, d.end));
  // Type 3 in mode 0 selects the word in mode 3; taps then select others.
  tlm_setSelectionMode(engine_, 0);
  repaint();
  tap(a, 3);
  EXPECT_EQ(tlm_getSelectionMode(engine_), 3);
  EXPECT_EQ(range(), std::pair(a.start, a.end));
  tap(c, 0);
  EXPECT_EQ(range(), std::pair(c.start, c.end));
}

TEST_F(PageSelection, TextAcrossPagesAndParagraphs) {
  ASSERT_EQ(tlm_setSelectionMode(engine_, 1), 1);
  const int32_t length = engine_->book()->getSymbolCount();
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  std::mt19937 random(4);
  for (int round = 0; round < 30; ++round) {
    // From a word on this page to one several pages on.
    const int32_t start = page_[random() % page_.size()].start;
    const int32_t end = std::min(length - 1, count.pageEnd + int32_t(random() % 6000));
    ASSERT_EQ(tlm_setSelectionRange(engine_, start, end), 0);
    EXPECT_EQ(range(), std::pair(start, end));
    const LmWChar* text = tlm_getSelectedTextSTD(engine_, false);
    if (end - start > 0x8000) {
      EXPECT_EQ(text, nullptr);
      continue;
    }
    EXPECT_EQ(str(text), expectedText(start, end)) << start << ".." << end;
  }
  // Ranges outside the book, reversed ones and missing modes are refused.
  EXPECT_EQ(tlm_setSelectionRange(engine_, 0, length), -1);
  EXPECT_EQ(tlm_setSelectionRange(engine_, -1, 5), -1);
  EXPECT_EQ(tlm_setSelectionRange(engine_, 9, 5), -1);
  EXPECT_EQ(tlm_setSelectionRange(engine_, 0, length - 1), 0);
  EXPECT_EQ(tlm_setSelectionRange(engine_, 5, 5), 0);
  tlm_setSelectionMode(engine_, 0);
  EXPECT_EQ(tlm_setSelectionRange(engine_, 1, 2), -1);  // mode 4
}

TEST_F(PageSelection, TheSelectionIsPaintedWhereItsTextIs) {
  const LmPageBitmap before = *bitmap_;
  const std::vector<uint8_t> plain(before.pixels,
                                   before.pixels + size_t(before.stride) * before.height);
  const PaintedWord& first = page_[12];
  const PaintedWord& last = page_[40];
  ASSERT_EQ(tlm_setSelectionMode(engine_, 1), 1);
  ASSERT_EQ(tlm_setSelectionRange(engine_, first.start, last.end), 0);
  const LmPageBitmap* after = repaint();
  ASSERT_NE(after, nullptr);
  ASSERT_EQ(after->stride, before.stride);

  // Boxes of the selected stretch on each line: from its first selected
  // character to its last, the spaces between included; glyphs may reach a
  // pixel or two past their advance.
  struct Box {
    int32_t left, top, right, bottom;
  };
  std::vector<Box> boxes;
  const lm::LmPaintedColumn left = column(false);
  for (int32_t i = 0; i < left.lines; ++i) {
    const lm::LmLine& line = left.layout->line(i);
    int32_t x = left.x + line.leftIndent + line.firstIndent;
    Box box{INT32_MAX, line.baselineY - line.ascent, INT32_MIN, line.baselineY + line.descent};
    for (int32_t k = 0; k < line.count(); ++k) {
      int32_t p = line.positions[k];
      if (p == lm::kInsertedHyphen && k > 0) p = line.positions[k - 1];  // a break hyphen
      if (p >= first.start && p <= last.end) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + line.widths[k]);
      }
      x += line.widths[k];
    }
    if (box.left <= box.right) boxes.push_back(box);
  }
  auto inside = [&](int32_t x, int32_t y) {
    for (const Box& b : boxes)
      if (x >= b.left - 2 && x <= b.right + 2 && y >= b.top - 1 && y <= b.bottom) return true;
    return false;
  };
  int changed = 0;
  for (int32_t y = 0; y < after->height; ++y)
    for (int32_t x = 0; x < after->width; ++x) {
      const size_t at = size_t(y) * after->stride + size_t(x) * 4;
      if (std::equal(plain.begin() + at, plain.begin() + at + 3, after->pixels + at)) continue;
      ++changed;
      ASSERT_TRUE(inside(x, y)) << "a pixel outside the selection changed at " << x << "," << y;
    }
  EXPECT_GT(changed, 1000);
  // Every selected character is covered.
  for (const PaintedWord& word : page_) {
    if (word.start < first.start || word.end > last.end) continue;
    for (const auto& c : word.chars) {
      const int32_t x = (c.left + c.right) / 2, y = c.top + 1;
      const size_t at = size_t(y) * after->stride + size_t(x) * 4;
      EXPECT_FALSE(std::equal(plain.begin() + at, plain.begin() + at + 3, after->pixels + at))
          << c.position;
    }
  }
  // The selection's points and rectangle are where its ends are drawn.
  const lmtest::PaintedChar& a = first.chars.front();
  const lmtest::PaintedChar& z = last.chars.back();
  const LmSelectedPoint* start = tlm_getSelectedPoint(engine_, true);
  EXPECT_EQ(std::tuple(start->x, start->top, start->position), std::tuple(a.left, a.top, first.start));
  const LmSelectedPoint* end = tlm_getSelectedPoint(engine_, false);
  EXPECT_EQ(std::tuple(end->x, end->top, end->position), std::tuple(z.right, z.top, last.end));
  LmTextRect rect{};
  ASSERT_EQ(tlm_getTextRect(engine_, first.start, last.end, &rect), 0);
  EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom),
            std::tuple(a.left, a.top, z.right, z.bottom));
  EXPECT_EQ(tlm_getTextRect(engine_, 5, 4, &rect), -1);
  EXPECT_EQ(tlm_getTextRect(engine_, 0, 4, nullptr), -1);

  // Cleared, the next paint takes the highlight away again.
  tlm_setSelectionMode(engine_, 0);
  const LmPageBitmap* cleared = repaint();
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), cleared->pixels));
}

TEST_F(PageSelection, SearchHitsAreHighlightedUntilASelectionStarts) {
  const std::vector<uint8_t> plain(bitmap_->pixels,
                                   bitmap_->pixels + size_t(bitmap_->stride) * bitmap_->height);
  lmtest::resetRecording();
  ASSERT_EQ(tlm_findText(engine_, u"paragraphs"), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT));
  waitIdle();
  const LmPageBitmap* marked = repaint();
  int hitsOnPage = 0;
  for (const PaintedWord& word : page_) {
    std::u16string text;
    for (const auto& c : word.chars) text += c.unit;
    const auto& c = word.chars.front();
    const size_t at = size_t(c.top + 1) * marked->stride + size_t((c.left + c.right) / 2) * 4;
    const bool changed = !std::equal(plain.begin() + at, plain.begin() + at + 3, marked->pixels + at);
    EXPECT_EQ(changed, text == u"paragraphs") << lm::toUtf8(text);
    hitsOnPage += text == u"paragraphs";
  }
  EXPECT_GT(hitsOnPage, 0);
  // Starting a selection empties the hits; after it is cleared they are gone.
  tlm_setSelectionMode(engine_, 1);
  EXPECT_EQ(tlm_getFindTextResultSTDCount(engine_), 0);
  tlm_setSelectionMode(engine_, 0);
  const LmPageBitmap* cleared = repaint();
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), cleared->pixels));
}

}  // namespace

namespace {

// The host repaints on every event of a job; painting while a search runs
// shows the wait page and must not touch what the worker writes.
TEST_F(PageSelection, PaintingWhileASearchRuns) {
  lmtest::resetRecording();
  ASSERT_EQ(tlm_findText(engine_, u"selection"), 0);
  for (int i = 0; i < 50 && !lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT, std::chrono::milliseconds(0)); ++i)
    tlm_getPageBitmap(engine_, 1, kWidth, kHeight);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT));
  waitIdle();
  EXPECT_GT(tlm_getFindTextResultSTDCount(engine_), 0);
  EXPECT_NE(repaint(), nullptr);
}

}  // namespace

namespace {

// A page that begins with a table row: the whole-page selection starts at
// the row's first position, and the first word is taken from its first cell
// that holds text.
class TableRowPage : public lmtest::BookHost {};

TEST_F(TableRowPage, SelectionModesFromARowMark) {
  auto model = std::make_unique<lmtest::TestFormat>();
  model->paragraph(u"cell words");          // 0..9, the cells' text
  model->generated(u"\x0E" u"7:0\x0F");     // 10..14
  model->newParagraph();
  model->generated(u"\x0E" u"7:1\x0F");     // 15..19, the page starts here
  model->newParagraph();
  model->paragraph(u"after");
  lm::LmOneTable table;
  table.id = 7;
  table.rows.resize(2);
  lm::LmOneTableRow& row = table.rows[1];
  row.startPosition = 5;
  row.cells.resize(2);
  row.cells[0].firstPosition = -2;  // continues the cell above
  row.cells[1].firstPosition = 5;
  row.cellLayouts = {std::make_shared<lm::LmPageLayout>(), std::make_shared<lm::LmPageLayout>()};
  lm::LmLine& cellLine = row.cellLayouts[1]->lines[0];
  for (int32_t p = 5; p <= 9; ++p) cellLine.push(u"words"[p - 5], 0, p, 10);
  row.cellLayouts[1]->lineIndex = 1;
  row.cellLayouts[1]->lines.emplace_back();
  model->tables.push_back(table);
  model->finishParse();
  adopt(std::move(model));

  lm::LmPageLayout& page = engine_->painter().column(0, false);
  page.lines.assign(2, lm::LmLine());
  page.lines[0].push(0x0F, lm::kCharObject, 19, 300);
  page.lineIndex = 1;
  page.start = 15;
  page.end = 20;

  EXPECT_EQ(tlm_setSelectionMode(engine_, 1), 1);
  const LmSelectionRange* range = tlm_getSelectionRange(engine_);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(std::pair(range->start, range->end), std::pair(5, 19));
  {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    engine_->setSelection(0, -100, -100);
  }
  EXPECT_EQ(tlm_setSelectionMode(engine_, 3), 3);
  range = tlm_getSelectionRange(engine_);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(std::pair(range->start, range->end), std::pair(5, 9));
  EXPECT_EQ(str(tlm_getSelectedTextSTD(engine_, false)), u"words");
}

}  // namespace
