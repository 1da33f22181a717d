// Pagination with exact metrics: paging forwards and backwards, the text of
// consecutive pages, footnotes on the page of their reference, going to a
// position, two-column spreads, and the page-count modes.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/layout/LmPagination.h"
#include "core/base/LmStrings.h"
#include "layout_fixture.h"

namespace {

using lmtest::LayoutBench;
using namespace lm;

// A deterministic book: paragraphs of words of varied length, some with
// note references, a few right-to-left ones, and the notes at the end.
void writeBook(lmtest::TestFormat& book, int paragraphs, int notes) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<int32_t> noteRefs;
  for (int p = 0; p < paragraphs; ++p) {
    const bool hebrew = p % 17 == 5;
    const int words = 5 + static_cast<int>(next(60));
    for (int w = 0; w < words; ++w) {
      std::u16string word;
      const int length = 1 + static_cast<int>(next(12));
      for (int i = 0; i < length; ++i)
        word.push_back(hebrew ? static_cast<char16_t>(0x05D0 + next(27))
                              : static_cast<char16_t>(u'a' + next(26)));
      if (w > 0) book.text(u" ");
      book.text(word);
      if (notes > 0 && static_cast<int>(noteRefs.size()) < notes && next(40) == 0) {
        const std::u16string id = u"n" + fromAscii(std::to_string(noteRefs.size()));
        book.link(id).on(kCharLink).text(u"*").off(kCharLink);
        noteRefs.push_back(0);
      }
    }
    book.newParagraph();
  }
  for (size_t n = 0; n < noteRefs.size(); ++n) {
    const int32_t start = book.getSymbolCount();
    const int words = 3 + static_cast<int>(next(30));
    for (int w = 0; w < words; ++w) book.text(w ? u" note" : u"note");
    book.newParagraph();
    book.addLinkAt(u"n" + fromAscii(std::to_string(n)), start, 1);
    book.links.back()->end = book.getSymbolCount();
  }
  book.finishParse();
}

struct Paged {
  std::vector<int32_t> starts;
  std::vector<int32_t> ends;
};

class Pagination : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    bench_ = std::make_unique<LayoutBench>(300, 260);
    bench_->applied.twoColumns = GetParam();
    bench_->applied.margins = {-2, -2, -2, -2};
    bench_->book.settings.footnotesOnPage = 1;
    bench_->book.settings.footnoteLineLimit = 2;
    writeBook(bench_->book, 120, 25);
    bench_->refresh();
    pages_ = std::make_unique<LmPagination>(bench_->layout);
    pages_->bindPosition(&position_);
  }

  // Pages forwards from the start with "next page".
  Paged pageForwards() {
    Paged paged;
    position_ = 0;
    for (int guard = 0; guard < 10000; ++guard) {
      paged.starts.push_back(position_);
      paged.ends.push_back(pages_->currentPageEnd());
      if (pages_->gotoPosition(LmPagination::kNextPage, 0) != 0) break;
    }
    return paged;
  }

  std::unique_ptr<LayoutBench> bench_;
  std::unique_ptr<LmPagination> pages_;
  int32_t position_ = 0;
};

TEST_P(Pagination, PagingBackFindsPagesThatEndWherePagingForwardGoesOn) {
  Paged paged = pageForwards();
  ASSERT_GT(paged.starts.size(), 10u);
  EXPECT_GE(paged.ends.back(), bench_->book.getSymbolCount());
  for (size_t k = 1; k < paged.starts.size(); ++k) {
    EXPECT_EQ(paged.starts[k], paged.ends[k - 1]) << "page " << k;
    // Without the memo, the backward search finds a page that ends exactly
    // where the next one starts (with footnotes, several starts may).
    const int32_t found = pages_->findPrevPageStart(paged.starts[k]);
    LmPageLayout left, right;
    bench_->layout.preparePageMetrics();
    EXPECT_EQ(pages_->layoutSpread(found, left, right), paged.starts[k]) << "page " << k;
  }
  // And with it, through "previous page", back to the first page.
  for (size_t k = paged.starts.size() - 1; k > 0; --k) {
    ASSERT_EQ(position_, paged.starts[k]);
    ASSERT_EQ(pages_->gotoPosition(LmPagination::kPreviousPage, 0), 0);
  }
  EXPECT_EQ(position_, 0);
  EXPECT_EQ(pages_->gotoPosition(LmPagination::kPreviousPage, 0), -1);
}

// Every visible character of the book lies on exactly one page, in order.
TEST_P(Pagination, ConsecutivePagesHoldTheBooksTextOnce) {
  Paged paged = pageForwards();
  std::vector<int32_t> placed;
  std::map<int32_t, int32_t> pageOf;
  for (size_t k = 0; k < paged.starts.size(); ++k) {
    LmPageLayout left, right;
    bench_->layout.preparePageMetrics();
    pages_->layoutSpread(paged.starts[k], left, right);
    for (LmPageLayout* column : {&left, &right}) {
      if (column == &right && !GetParam()) continue;
      for (int32_t i = 0; i < column->lineIndex; ++i) {
        const LmLine& line = column->line(i);
        if (line.noteLine) continue;
        for (int32_t p : line.positions)
          if (p >= 0) placed.push_back(p);
      }
    }
  }
  // The book's visible characters, read as the layout reads them.
  std::vector<int32_t> expected;
  LmFormat& book = bench_->book;
  for (int32_t p = 0; p < book.getSymbolCount(); ++p) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    book.getLayoutWindow(p, text, styles, 1 << 30, LmWindowSettings{});
    const int32_t at = p & (kWindowSize - 1);
    const char16_t c = text[at];
    if (c == 0 || c == u' ' || c == 0xAD || (styles[at] & (kCharHidden | kCharTable))) continue;
    expected.push_back(p);
  }
  EXPECT_EQ(placed, expected);
}

TEST_P(Pagination, FootnotesStandOnThePageOfTheirReference) {
  Paged paged = pageForwards();
  LmFormat& book = bench_->book;
  int references = 0;
  for (size_t k = 0; k < paged.starts.size(); ++k) {
    LmPageLayout left, right;
    bench_->layout.preparePageMetrics();
    pages_->layoutSpread(paged.starts[k], left, right);
    for (LmPageLayout* column : {&left, &right}) {
      if (column == &right && !GetParam()) continue;
      std::set<int32_t> notePositions;
      for (int32_t i = 0; i < column->lineIndex; ++i)
        if (column->line(i).noteLine)
          for (int32_t p : column->line(i).positions) notePositions.insert(p);
      for (int32_t i = 0; i < column->lineIndex; ++i) {
        const LmLine& line = column->line(i);
        if (line.noteLine) continue;
        for (int32_t c = 0; c < line.count(); ++c) {
          if (!(line.styles[c] & kCharLinkEnd) || line.positions[c] < 0) continue;
          std::u16string name;
          book.getEmbeddedName(line.positions[c], name, 0);
          int32_t loaded = 0;
          LmOneLink* note = book.findTargetPosition(name, true, loaded);
          ASSERT_NE(note, nullptr);
          ++references;
          auto first = notePositions.lower_bound(note->start);
          EXPECT_TRUE(first != notePositions.end() && *first < note->end)
              << "note " << toUtf8(name) << " on page " << k;
        }
      }
    }
  }
  EXPECT_GT(references, 10);
}

TEST_P(Pagination, GoingToAPositionShowsThePageThatHoldsIt) {
  Paged paged = pageForwards();
  const int32_t total = bench_->book.getSymbolCount();
  for (int32_t p = 0; p < total; p += 97) {
    for (int32_t type : {LmPagination::kPosition, LmPagination::kPositionAtBreak}) {
      position_ = p == 0 ? 1 : 0;
      pages_->gotoPosition(type, p);
      EXPECT_LE(position_, p);
      EXPECT_GT(pages_->currentPageEnd(), p) << "position " << p;
    }
  }
  (void)paged;
}

INSTANTIATE_TEST_SUITE_P(Columns, Pagination, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "TwoColumns" : "OneColumn";
                         });

TEST(Spreads, ASpreadHoldsTwoPagesOfOneColumn) {
  LayoutBench bench(600, 260);
  bench.applied.twoColumns = true;
  writeBook(bench.book, 40, 0);
  bench.refresh();
  LmPagination pages(bench.layout);
  LmPageLayout left, right, first, second;
  bench.layout.preparePageMetrics();
  const int32_t width = bench.layout.columnWidth();
  EXPECT_LE(width, 300 - 30);  // the middle margin is at least 30 px
  const int32_t start = 0;
  const int32_t end = pages.layoutSpread(start, left, right);
  bench.layout.layoutPage(width, bench.layout.columnHeight(), first, start);
  bench.layout.layoutPage(width, bench.layout.columnHeight(), second, first.end);
  EXPECT_EQ(left.end, first.end);
  EXPECT_EQ(right.start, first.end);
  EXPECT_EQ(end, second.end);
  EXPECT_EQ(right.lineIndex, second.lineIndex);
}

// Mode 2 asks for the page count: the whole book is counted into the page
// table, the pages that paging forwards meets.
TEST(PageCount, ModeTwoCountsEveryPageIntoATable) {
  LayoutBench bench(300, 200);
  writeBook(bench.book, 200, 0);
  bench.refresh();
  LmPagination pages(bench.layout);
  int32_t position = 0;
  pages.bindPosition(&position);
  std::vector<int32_t> starts{0};
  while (starts.size() < 100000 && pages.gotoPosition(LmPagination::kNextPage, 0) == 0)
    starts.push_back(position);
  ASSERT_GT(starts.size(), 65u);
  position = 0;
  bench.book.settings.pageCountModeInForce = 2;
  pages.calcPages();
  EXPECT_EQ(bench.book.settings.pageCountModeInForce, 1);
  ASSERT_EQ(pages.positions.size(), starts.size());
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(pages.positions[i].start, starts[i]) << i;
  EXPECT_EQ(bench.book.lastPageCount, static_cast<int64_t>(starts.size()));

  LmPageCount count{};
  position = pages.positions[3].start + 5;
  pages.calcPages();  // the current position moves to its page's start
  EXPECT_EQ(position, pages.positions[3].start);
  pages.getPageCount(count);
  EXPECT_EQ(count.currentPage, 4);
  EXPECT_EQ(count.pageCount, static_cast<int32_t>(pages.positions.size()));
  EXPECT_EQ(count.charsPerPage, -1);
}

// A book of that many paragraphs whose characters per page are measured.
void writeMeasuredBook(LayoutBench& bench, int paragraphs) {
  writeBook(bench.book, paragraphs, 0);
  bench.refresh();
  bench.book.settings.measureCharsPerPage = 1;
  bench.book.settings.remeasurePending = 1;
}

// Measured characters per page are measured once a layout on pages spread
// over the book: they hold still while pages are turned, and a book of a
// few pages is counted.
TEST(PageCount, MeasuredCharactersPerPageHoldStillAndCountShortBooks) {
  for (int paragraphs : {3, 12, 400}) {
    LayoutBench bench(300, 200);
    writeMeasuredBook(bench, paragraphs);
    LmPagination pages(bench.layout);
    int32_t position = 0;
    pages.bindPosition(&position);
    LmPageCount count{};
    pages.getPageCount(count);
    const int32_t measured = count.charsPerPage;
    int32_t paged = 1;
    while (pages.gotoPosition(LmPagination::kNextPage, 0) == 0) {
      ++paged;
      pages.getPageCount(count);
      EXPECT_EQ(count.charsPerPage, measured) << paragraphs << " paragraphs, page " << paged;
      if (!count.atEnd) {
        EXPECT_LT(count.currentPage, count.pageCount) << paged;
      }
    }
    EXPECT_EQ(count.currentPage, count.pageCount);
    const int32_t estimated = bench.book.getSymbolCount() / measured + 1;
    if (paged <= 4) {
      EXPECT_EQ(estimated, paged) << paragraphs << " paragraphs";
    } else {
      EXPECT_NEAR(estimated, paged, paged / 20.0) << paragraphs << " paragraphs";
    }
  }
}

// The measurement takes the first page's end from the painted page when it
// has one: the figure is the one a measurement of its own gives, for short
// books that are counted and long ones that are sampled, in one column and
// two.
TEST(PageCount, MeasuredCharactersPerPageDoNotDependOnAPaintedFirstPage) {
  for (bool twoColumns : {false, true}) {
    for (int paragraphs : {1, 3, 12, 400}) {
      auto measure = [&](bool painted) {
        LayoutBench bench(twoColumns ? 600 : 300, 200);
        bench.applied.twoColumns = twoColumns;
        writeMeasuredBook(bench, paragraphs);
        LmPagination pages(bench.layout);
        int32_t position = 0;
        pages.bindPosition(&position);
        if (painted) {
          LmPageLayout left, right;
          bench.layout.preparePageMetrics();
          pages.layoutSpread(0, left, right);
          pages.rememberCurrentEnd(0, pages.spreadEnd(left, right));
        }
        LmPageCount count{};
        pages.getPageCount(count);
        return std::make_pair(count.charsPerPage, count.pageCount);
      };
      EXPECT_EQ(measure(true), measure(false))
          << paragraphs << " paragraphs, two columns " << twoColumns;
    }
  }
}

// Remembered pages are looked up in logarithmic time: paging through a
// book compares a few entries a page, not every page remembered so far.
TEST(PageCount, LookupsOfRememberedPagesGrowLogarithmically) {
  LayoutBench bench(200, 40);
  writeBook(bench.book, 400, 0);
  bench.refresh();
  LmPagination pages(bench.layout);
  int32_t position = 0;
  pages.bindPosition(&position);
  std::vector<int32_t> starts{0};
  while (starts.size() < 100000 && pages.gotoPosition(LmPagination::kNextPage, 0) == 0)
    starts.push_back(position);
  const size_t count = starts.size();
  ASSERT_GT(count, 1000u);
  const uint64_t perPage = 2 * (64 - static_cast<uint64_t>(__builtin_clzll(count)));
  EXPECT_LE(pages.scannedEntries, count * perPage);
  // Back through the memo: the same starts, as cheaply.
  pages.scannedEntries = 0;
  for (size_t k = count - 1; k > count - 200; --k) {
    ASSERT_EQ(position, starts[k]);
    ASSERT_EQ(pages.gotoPosition(LmPagination::kPreviousPage, 0), 0);
  }
  EXPECT_LE(pages.scannedEntries, 200 * perPage);

  // The page table of mode 1 likewise.
  bench.book.settings.pageCountModeInForce = 1;
  pages.calcPages();
  ASSERT_EQ(pages.positions.size(), count);
  pages.scannedEntries = 0;
  position = 0;
  size_t moves = 0;
  while (moves < 100000 && pages.gotoPosition(LmPagination::kNextPage, 0) == 0) ++moves;
  EXPECT_EQ(moves, count - 1);
  EXPECT_LE(pages.scannedEntries, count * perPage);
}

TEST(PageCount, CountingGivesUpAfterFiveSecondsOfMoreThan512Pages) {
  for (const int32_t mode : {1, 2}) {
    LayoutBench bench(200, 60);
    writeBook(bench.book, 600, 0);
    bench.refresh();
    LmPagination pages(bench.layout);
    int32_t position = 0;
    pages.bindPosition(&position);
    uint64_t now = 0;
    pages.clock = [&]() { return now += 10; };  // 10 ms a page
    bench.book.settings.pageCountModeInForce = mode;
    pages.calcPages();
    EXPECT_EQ(bench.book.settings.pageCountModeInForce, 2);
    EXPECT_TRUE(pages.positions.empty());
    EXPECT_GT(bench.book.settings.charsPerPage, 1);
  }
}

TEST(PageCount, ModeZeroCountsByCharactersPerPage) {
  LayoutBench bench(300, 200);
  writeBook(bench.book, 30, 0);
  bench.refresh();
  bench.book.settings.charsPerPage = 1000;
  LmPagination pages(bench.layout);
  int32_t position = 0;
  pages.bindPosition(&position);
  LmPageCount count{};
  pages.getPageCount(count);
  EXPECT_EQ(count.currentPage, 1);
  EXPECT_EQ(count.pageCount, bench.book.getSymbolCount() / 1000 + 1);
  EXPECT_EQ(pages.gotoPosition(LmPagination::kFirstPage, 0), -1);  // already there
  ASSERT_EQ(pages.gotoPosition(LmPagination::kLastPage, 0), 0);
  pages.getPageCount(count);
  EXPECT_TRUE(count.atEnd);
  EXPECT_EQ(count.currentPage, count.pageCount);
}

TEST(Navigation, LinesMoveOneLineForwardAndBack) {
  LayoutBench bench(300, 200);
  writeBook(bench.book, 30, 0);
  bench.refresh();
  LmPagination pages(bench.layout);
  int32_t position = 0;
  pages.bindPosition(&position);
  const int32_t secondLine = pages.currentLeft().line(1).firstPosition;
  ASSERT_EQ(pages.gotoPosition(LmPagination::kNextLine, 0), 0);
  EXPECT_EQ(position, secondLine);
  ASSERT_EQ(pages.gotoPosition(LmPagination::kPreviousLine, 0), 0);
  EXPECT_EQ(position, 0);
}

TEST(Navigation, APositionNearItsParagraphStartSnapsToIt) {
  LayoutBench bench(300, 200);
  writeBook(bench.book, 30, 0);
  bench.refresh();
  LmPagination pages(bench.layout);
  const LmOneParagraph* p = bench.book.store.getParagraph(3);
  EXPECT_EQ(pages.snapToBreak(p->firstSymbol + 100), p->firstSymbol);
}

// In a paragraph far longer than the backward search's reach (a long run of
// words, one huge word), paging back looks near its target and still finds
// pages that end where paging forwards goes on. A huge word breaks where its
// pieces fall, which depends on where the layout began: there the page found
// may reach a few symbols past the target (repeating them, skipping none).
TEST(Navigation, PagingBackInsideAVeryLongParagraph) {
  for (const bool oneWord : {false, true}) {
    LayoutBench bench(300, 260);
    uint32_t seed = 7;
    for (int w = 0; w < 20000; ++w) {
      seed = seed * 1103515245u + 12345u;
      const size_t length = oneWord ? 6 : 1 + (seed >> 16) % 10;
      if (w > 0 && !oneWord) bench.book.text(u" ");
      bench.book.text(std::u16string(length, static_cast<char16_t>(u'a' + (seed >> 8) % 26)));
    }
    bench.book.newParagraph();
    bench.book.finishParse();
    bench.refresh();
    ASSERT_EQ(bench.book.getParagraphCount(), 1);
    LmPagination pages(bench.layout);
    int32_t position = 0;
    pages.bindPosition(&position);
    std::vector<int32_t> starts;
    do {
      starts.push_back(position);
    } while (pages.gotoPosition(LmPagination::kNextPage, 0) == 0 && starts.size() < 100000);
    ASSERT_GT(starts.size(), 100u);
    for (const size_t k : {starts.size() - 1, starts.size() - 2, starts.size() / 2, size_t(3)}) {
      const int32_t found = pages.findPrevPageStart(starts[k]);
      LmPageLayout left, right;
      bench.layout.preparePageMetrics();
      const int32_t end = pages.layoutSpread(found, left, right);
      EXPECT_LT(found, starts[k]) << oneWord << " page " << k;
      if (oneWord) {
        EXPECT_GE(end, starts[k]) << "page " << k;
        EXPECT_LT(end, starts[k] + 16) << "page " << k;
      } else {
        EXPECT_EQ(end, starts[k]) << "page " << k;
      }
    }
  }
}

}  // namespace
