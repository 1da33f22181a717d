// The page count a host reads: exact after the open in page-count mode 2,
// the same pages that paging forwards meets, and in mode 0 a total that
// holds still while pages are turned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "book_host.h"
#include "novel_book.h"
#include "page_host.h"

namespace {

class PageCount : public lmtest::BookHost {
 protected:
  void initialise(int32_t mode) {
    LmInitParams init{};
    init.scale = 1.0;
    init.pageCountMode = mode;
    init.charsPerPage = -1;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 300, 240), 0);
  }

  std::string book() {
    std::string text;
    for (int i = 0; i < 120; ++i)
      text += "Paragraph " + std::to_string(i) + " of a book whose pages are counted, word by word.\n";
    return text;
  }

  // Pages met by paging forwards from the first.
  int32_t pagesByPaging() {
    tlm_gotoPosition(engine_, 4, 0);
    int32_t pages = 1;
    while (pages < 100000 && tlm_gotoPosition(engine_, 1, 0) == 0) ++pages;
    return pages;
  }
};

TEST_F(PageCount, ModeTwoGivesTheExactCountWhenTheOpenReports) {
  initialise(0);
  ASSERT_TRUE(openText(book()));
  const int32_t paged = pagesByPaging();
  ASSERT_GT(paged, 5);
  ASSERT_EQ(tlm_closeBook(engine_), 0);

  initialise(2);
  ASSERT_TRUE(openText(book()));
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  EXPECT_EQ(count.charsPerPage, -1);  // counted, not estimated
  // Mode 2 keeps footnotes off the page; this book has none.
  EXPECT_EQ(count.pageCount, paged);
  EXPECT_EQ(pagesByPaging(), paged);
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  EXPECT_EQ(count.currentPage, paged);
}

TEST_F(PageCount, TheEstimateFollowsThePagesShown) {
  initialise(0);
  ASSERT_TRUE(openText(book()));
  const int32_t paged = pagesByPaging();
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  // Measured from the pages laid out: within a page of the real count.
  EXPECT_NEAR(count.pageCount, paged, 1);
}

TEST_F(PageCount, TheEstimatePassesOverTableCells) {
  // A table's cells are stored apart from the rows the pages show: a page
  // measured from inside them would count all their text as one page.
  std::string rows;
  for (int i = 0; i < 40; ++i)
    rows += "<tr><td>" + std::to_string(i) + "</td><td>a cell of the table</td></tr>";
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += "<p>Paragraph " + std::to_string(i) + " of the text beside the table.</p>";
  const std::string tableLast = "<html><body>" + text + "<table>" + rows + "</table></body></html>";
  const std::string tableFirst = "<html><body><table>" + rows + "</table>" + text + "</body></html>";
  for (const std::string* html : {&tableLast, &tableFirst}) {
    initialise(0);
    ASSERT_TRUE(openText(*html, "book.html"));
    const int32_t paged = pagesByPaging();
    LmPageCount count{};
    ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
    EXPECT_NEAR(count.pageCount, paged, paged / 10) << (html == &tableLast ? "last" : "first");
    ASSERT_EQ(tlm_closeBook(engine_), 0);
  }
}

// A reader in page-count mode 0 with measured characters per page: it
// jumps into the book, perhaps changes the columns, and turns 40 pages. Its
// own page number goes up by one a turn from the engine's at the jump.
class TurnedPageCount : public lmtest::PageHost {
 protected:
  void SetUp() override {
    PageHost::SetUp();
    LmInitParams init{};
    init.scale = 1.0;
    init.dictionaryFolder = u"" LUMORA_ASSETS;
    init.hyphenationLanguage = 1;
    init.notesPerPage = 2;
    init.pageCountMode = 0;
    init.charsPerPage = -1;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
  }
};

std::string plainBook() {
  std::string text;
  uint32_t seed = 7;
  for (int p = 0; p < 3000; ++p) {
    seed = seed * 1664525u + 1013904223u;
    const int words = 1 + static_cast<int>((seed >> 8) % (p % 9 == 0 ? 200 : 40));
    for (int w = 0; w < words; ++w) text += w ? " word" : "Word";
    text += p % 50 == 0 ? "\n\nCHAPTER\n\n" : ".\n";
  }
  return text;
}

TEST_F(TurnedPageCount, TheTotalHoldsStillAndStaysAheadOfTheCurrentPage) {
  struct Case {
    const char* book;
    double jump;  // of the book's length
    bool columnsAtJump, columnsAfter;
  } cases[] = {
      {"novel.fb2", 0.0, false, false}, {"novel.fb2", 0.44, true, false},
      {"novel.fb2", 0.44, false, true}, {"novel.fb2", 0.8, false, false},
      {"plain.txt", 0.44, true, false}, {"plain.txt", 0.0, false, true},
  };
  const std::string novelText = lmtest::novel(40);
  const std::string plainText = plainBook();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.book << " at " << c.jump << ", two columns "
                                    << c.columnsAtJump << " then " << c.columnsAfter);
    const bool fb2 = std::string(c.book) == "novel.fb2";
    ASSERT_TRUE(openText(fb2 ? novelText : plainText, c.book));
    LmProfile p = profile();
    p.sectiononnewpage = 1;
    p.twoColumns = c.columnsAtJump;
    ASSERT_NE(show(p), nullptr);
    const int32_t total = engine_->book()->getSymbolCount();
    ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_POSITION_AT_BREAK, int32_t(total * c.jump)), 0);
    p.twoColumns = c.columnsAfter;
    ASSERT_NE(show(p), nullptr);
    LmPageCount count{};
    ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
    const int32_t first = count.pageCount;
    int32_t hostPage = count.currentPage;
    for (int turn = 0; turn < 40 && !count.atEnd; ++turn) {
      ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_NEXT_PAGE, 0), 0);
      ASSERT_NE(repaint(), nullptr);
      ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
      ++hostPage;
      EXPECT_LE(std::abs(count.pageCount - first), first * 3 / 100) << "turn " << turn;
      if (!count.atEnd) {
        EXPECT_LT(count.currentPage, count.pageCount) << "turn " << turn;
        EXPECT_LT(hostPage, count.pageCount) << "turn " << turn;
      }
    }
    ASSERT_EQ(tlm_closeBook(engine_), 0);
  }
}

}  // namespace
