// Whole books through the C interface with the DejaVu fonts: paging
// forwards and back, the text of consecutive pages, footnotes on the page
// of their reference, going to a position, two-column spreads, and golden
// pictures of a few pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/engine/LmEngine.h"
#include "model/LmFormat.h"
#include "model/LmStyleWords.h"
#include "support/fixtures.h"
#include "support/time_bound.h"
#include "tools/render_host.h"

namespace {

using namespace lm;

struct BookCase {
  const char* file;
  bool twoColumns;
};

std::string caseName(const BookCase& c) {
  std::string name = c.file;
  for (char& ch : name)
    if (ch == '.' || ch == '-') ch = '_';
  return name + (c.twoColumns ? "_Spread" : "_Page");
}

lmtest::RenderOptions optionsFor(bool twoColumns) {
  lmtest::RenderOptions options;
  options.width = twoColumns ? 960 : 480;
  options.height = 640;
  options.fontSize = 17.0f;
  options.twoColumns = twoColumns;
  options.assets = LUMORA_ASSETS;
  return options;
}

// The visible text positions of a column's text lines.
void collectPositions(const LmPageLayout& column, std::vector<int32_t>& out) {
  for (int32_t i = 0; i < column.lineIndex; ++i) {
    const LmLine& line = column.line(i);
    if (line.noteLine) continue;
    for (int32_t p : line.positions)
      if (p >= 0) out.push_back(p);
  }
}

class Books : public ::testing::TestWithParam<BookCase> {
 protected:
  void SetUp() override {
    host_ = std::make_unique<lmtest::BookHost>(optionsFor(GetParam().twoColumns));
    ASSERT_TRUE(host_->open(lmtest::fixturePath(std::string("layout/") + GetParam().file)));
    engine_ = host_->engine;
    starts_ = host_->pageStarts();
    total_ = engine_->layout().services().book->getSymbolCount();
  }

  LmPageCount count() {
    LmPageCount c{};
    EXPECT_EQ(tlm_getPageCount(engine_, &c), 0);
    return c;
  }

  std::unique_ptr<lmtest::BookHost> host_;
  LmEngine* engine_ = nullptr;
  std::vector<int32_t> starts_;
  int32_t total_ = 0;
};

TEST_P(Books, PagingForwardAndBackVisitsTheSameStarts) {
  ASSERT_GT(starts_.size(), 3u);
  for (size_t k = 0; k < starts_.size(); ++k) {
    ASSERT_EQ(tlm_gotoPosition(engine_, 5, starts_[k]), 0) << k;
    const LmPageCount c = count();
    EXPECT_EQ(c.pageStart, starts_[k]);
    if (k + 1 < starts_.size()) EXPECT_EQ(c.pageEnd, starts_[k + 1]) << "page " << k;
    else EXPECT_GE(c.pageEnd, total_);
  }
  // From the last page back to the first, one page at a time.
  for (size_t k = starts_.size() - 1; k > 0; --k) {
    ASSERT_EQ(tlm_gotoPosition(engine_, 2, 0), 0) << k;
    EXPECT_EQ(count().pageStart, starts_[k - 1]) << "page " << k - 1;
  }
  EXPECT_EQ(tlm_gotoPosition(engine_, 2, 0), -1);
  // Without the memo the backward search finds a page ending where the
  // next begins.
  LmPagination& pages = engine_->pagination();
  for (size_t k = 1; k < starts_.size(); k += 3) {
    const int32_t found = pages.findPrevPageStart(starts_[k]);
    LmPageLayout left, right;
    engine_->layout().preparePageMetrics();
    EXPECT_EQ(pages.layoutSpread(found, left, right), starts_[k]) << "page " << k;
  }
}

TEST_P(Books, ConsecutivePagesHoldTheBooksTextOnce) {
  std::vector<int32_t> placed;
  for (int32_t start : starts_) {
    tlm_gotoPosition(engine_, 5, start);
    ASSERT_NE(tlm_getPageBitmap(engine_, 1, 480, 640), nullptr);
    collectPositions(engine_->painter().column(0, false), placed);
    if (GetParam().twoColumns) collectPositions(engine_->painter().column(0, true), placed);
  }
  LmFormat& book = *engine_->layout().services().book;
  std::vector<int32_t> expected;
  std::set<int32_t> cells;  // table cells are laid out in their rows, not on the page
  for (const LmOneTable& table : book.tables)
    for (const LmOneTableRow& row : table.rows)
      for (const LmOneTableCell& cell : row.cells)
        for (int32_t p = cell.firstPosition; p >= 0 && p < cell.lastPosition; ++p) cells.insert(p);
  for (int32_t p = 0; p < total_; ++p) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    book.getLayoutWindow(p, text, styles, engine_->generation(), LmWindowSettings{});
    const int32_t at = p & (kWindowSize - 1);
    const char16_t c = text[at];
    if (c == 0 || c == u' ' || c == 0xAD || (styles[at] & (kCharHidden | kCharTable))) continue;
    if (cells.count(p)) continue;
    expected.push_back(p);
  }
  std::vector<int32_t> sorted = placed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a position twice";
  EXPECT_EQ(sorted, expected);
}

TEST_P(Books, FootnotesStandOnThePageOfTheirReference) {
  LmFormat& book = *engine_->layout().services().book;
  int references = 0;
  for (int32_t start : starts_) {
    tlm_gotoPosition(engine_, 5, start);
    ASSERT_NE(tlm_getPageBitmap(engine_, 1, 480, 640), nullptr);
    for (bool right : {false, true}) {
      if (right && !GetParam().twoColumns) continue;
      const LmPageLayout& column = engine_->painter().column(0, right);
      std::set<int32_t> notes;
      for (int32_t i = 0; i < column.lineIndex; ++i)
        if (column.line(i).noteLine)
          for (int32_t p : column.line(i).positions) notes.insert(p);
      for (int32_t i = 0; i < column.lineIndex; ++i) {
        const LmLine& line = column.line(i);
        for (int32_t c = 0; c < line.count() && !line.noteLine; ++c) {
          if (!(line.styles[c] & kCharLinkEnd) || line.positions[c] < 0) continue;
          std::u16string name;
          book.getEmbeddedName(line.positions[c], name, 0);
          int32_t loaded = 0;
          const LmOneLink* note = book.findTargetPosition(name, true, loaded);
          if (!note || note->kind != 1) continue;
          ++references;
          auto first = notes.lower_bound(note->start);
          EXPECT_TRUE(first != notes.end() && *first < note->end)
              << "note " << toUtf8(name) << " at page start " << start;
        }
      }
    }
  }
  if (std::string(GetParam().file) == "long.fb2") {
    EXPECT_GT(references, 20);
  }
}

TEST_P(Books, GoingToAPositionShowsThePageThatHoldsIt) {
  for (int32_t p = 1; p < total_; p += 331) {
    ASSERT_EQ(tlm_gotoPosition(engine_, 6, p), 0);
    const LmPageCount c = count();
    EXPECT_LE(c.pageStart, p);
    EXPECT_TRUE(c.pageEnd > p || c.atEnd) << "position " << p;
  }
}

TEST_P(Books, ASpreadHoldsTwoPages) {
  if (!GetParam().twoColumns) GTEST_SKIP();
  for (size_t k = 0; k < starts_.size(); k += 2) {
    tlm_gotoPosition(engine_, 5, starts_[k]);
    ASSERT_NE(tlm_getPageBitmap(engine_, 1, 960, 640), nullptr);
    const LmPageLayout& left = engine_->painter().column(0, false);
    const LmPageLayout& right = engine_->painter().column(0, true);
    LmPageLayout alone;
    engine_->layout().preparePageMetrics();
    engine_->layout().layoutPage(engine_->layout().columnWidth(), engine_->layout().columnHeight(),
                                 alone, left.end);
    EXPECT_EQ(right.start, left.end);
    EXPECT_EQ(right.end, alone.end);
    EXPECT_EQ(count().pageEnd, right.end);
  }
}

// A host that copies or reads aloud page by page gets every word once,
// also a word hyphenated across a page break.
TEST_P(Books, TheTextOfConsecutivePagesHoldsEveryWordOnce) {
  // A table's caption comes before its hidden row marks with no space
  // between, so the text of a page that starts among the rows widens back
  // to the caption: each page holding rows of a table reads it.
  auto isCaption = [](const std::u16string& word) { return word == u"Table"; };
  auto words = [&isCaption](const LmWChar* text) {
    std::vector<std::u16string> out;
    std::u16string word;
    for (const LmWChar* c = text; c && *c; ++c) {
      if (*c == u' ' || *c == u'\r' || *c == u'\n') {
        if (!word.empty() && !isCaption(word)) out.push_back(word);
        word.clear();
      } else {
        word.push_back(*c);
      }
    }
    if (!word.empty() && !isCaption(word)) out.push_back(word);
    return out;
  };
  std::vector<std::u16string> paged;
  LmPageCount count{};
  for (int32_t start : starts_) {
    tlm_gotoPosition(engine_, TLM_GOTO_POSITION, start);
    ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
    for (std::u16string& w :
         words(tlm_getTextByPositionSTD(engine_, count.pageStart, count.pageEnd - 1, false)))
      paged.push_back(std::move(w));
  }
  const std::vector<std::u16string> whole =
      words(tlm_getTextByPositionSTD(engine_, 0, total_ - 1, false));
  EXPECT_EQ(paged.size(), whole.size());
  size_t at = 0;
  while (at < paged.size() && at < whole.size() && paged[at] == whole[at]) ++at;
  EXPECT_EQ(at, whole.size()) << "first difference at word " << at << ": "
                              << (at < paged.size() ? toUtf8(paged[at]) : "<end>") << " / "
                              << (at < whole.size() ? toUtf8(whole[at]) : "<end>")
                              << (at > 0 ? " after " + toUtf8(whole[at - 1]) : "");
}

// A table broken between pages shows each row on one page: the rows of a
// page follow those of the page before.
TEST_P(Books, ATableRowIsShownOnOnePageOnly) {
  std::vector<int32_t> rows;
  for (int32_t start : starts_) {
    tlm_gotoPosition(engine_, TLM_GOTO_POSITION, start);
    ASSERT_NE(tlm_getPageBitmap(engine_, 1, 960, 640), nullptr);
    for (bool right : {false, true}) {
      if (right && !GetParam().twoColumns) continue;
      const LmPageLayout& column = engine_->painter().column(0, right);
      for (int32_t i = 0; i < column.lineIndex; ++i) {
        const LmLine& line = column.line(i);
        if (line.objects > 0 && !line.chars.empty() && line.chars[0] == lm::kMarkRowClose)
          rows.push_back(line.positions[0]);
      }
    }
  }
  if (std::string(GetParam().file) != "long.fb2") {
    EXPECT_TRUE(rows.empty());
    return;
  }
  EXPECT_GT(rows.size(), 20u);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
}

INSTANTIATE_TEST_SUITE_P(Pages, Books,
                         ::testing::Values(BookCase{"long.fb2", false}, BookCase{"long.fb2", true},
                                           BookCase{"plain.txt", false},
                                           BookCase{"plain.txt", true},
                                           BookCase{"rtl.txt", false}),
                         [](const ::testing::TestParamInfo<BookCase>& info) {
                           return caseName(info.param);
                         });

// ---------------------------------------------------------------- page sizes

// Books with notes page through at every size of a sweep: a line whose
// note cannot start on its page moves to the next one, also a line beside
// a drop cap, which takes no height of its own.
TEST(PageSizes, BooksWithNotesPageThroughAtEverySize) {
  lmtest::finishWithin(std::chrono::seconds(60), "paging through books with notes", [] {
    lmtest::RenderOptions options;
    options.assets = LUMORA_ASSETS;
    for (const char* file : {"sample.fb2", "layout/long.fb2"}) {
      lmtest::BookHost host(options);
      ASSERT_TRUE(host.open(lmtest::fixturePath(file)));
      for (int32_t width = 660; width <= 700; width += 7) {
        for (int32_t height : {280, 300, 310, 330}) {
          ASSERT_EQ(tlm_setNewScreenSize(host.engine, width, height), 0);
          EXPECT_FALSE(host.pageStarts().empty()) << file << " at " << width << "x" << height;
        }
      }
    }
  });
}

// ---------------------------------------------------------------- golden pictures

struct Golden {
  const char* book;
  int page;  // from 1
  const char* picture;
};

// Made with: lmtool png BOOK PAGE PAGE DIR --size 480x640 --assets build/assets/
TEST(GoldenPages, PagesLookAsBefore) {
  const Golden goldens[] = {
      {"long.fb2", 1, "long-1.png"},  // the first page, with drop caps
      {"long.fb2", 2, "long-2.png"},  // a table
      {"long.fb2", 3, "long-3.png"},  // a footnote
      {"rtl.txt", 1, "rtl-1.png"},    // right to left
  };
  const std::filesystem::path out = std::filesystem::path(LUMORA_PAGES_OUT);
  std::filesystem::create_directories(out);
  lmtest::RenderOptions options;
  options.width = 480;
  options.height = 640;
  options.assets = LUMORA_ASSETS;
  for (const Golden& g : goldens) {
    lmtest::BookHost host(options);
    ASSERT_TRUE(host.open(lmtest::fixturePath(std::string("layout/") + g.book)));
    const std::vector<int32_t> starts = host.pageStarts();
    ASSERT_GE(static_cast<int>(starts.size()), g.page);
    const LmPageBitmap* page = host.pageAt(starts[static_cast<size_t>(g.page - 1)]);
    ASSERT_NE(page, nullptr);
    const std::vector<uint8_t> actual = lmtest::visiblePixels(*page, 480, 640);
    lmtest::writePng((out / g.picture).string(), actual, 480, 640);

    std::vector<uint8_t> expected;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(lmtest::readPng(lmtest::fixturePath(std::string("layout/golden/") + g.picture),
                                expected, w, h))
        << g.picture;
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 640);
    // A small tolerance for other builds of the font rasteriser.
    int64_t sum = 0;
    int64_t far = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
      const int d = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
      sum += d;
      if (d > 48) ++far;
    }
    EXPECT_LT(static_cast<double>(sum) / static_cast<double>(actual.size()), 2.0) << g.picture;
    EXPECT_LT(static_cast<double>(far) / static_cast<double>(actual.size()), 0.01) << g.picture;
  }
}

}  // namespace
