// The page count a host reads: exact after the open in page-count mode 2,
// and the same pages that paging forwards meets.
#include <gtest/gtest.h>

#include <string>

#include "book_host.h"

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

}  // namespace
