// The page number of the status line: one step per page, the left page of
// a spread, placed by the engine's estimate only after a jump; the total is
// never the current page before the end.
#include <gtest/gtest.h>

#include "app/Book.h"
#include "app/PageCounter.h"

namespace {

LmPageCount shown(int start, int end, int charsPerPage, bool atEnd = false) {
  LmPageCount count{};
  count.pageStart = start;
  count.pageEnd = end;
  count.charsPerPage = charsPerPage;
  count.atEnd = atEnd ? 1 : 0;
  return count;
}

TEST(PageNumber, StepsOnePerPageAndTwoPerSpread) {
  struct Case {
    const char* name;
    lm::PageNumber before;
    LmPageCount now;
    int columns;
    int current, total;
  };
  const Case cases[] = {
      {"first page", {}, shown(0, 17, 1356), 1, 1, 3},
      {"the estimate is too large for a short book", {0, 17, 1, 1}, shown(17, 31, 1356), 1, 2, 3},
      {"next spread, with more to come", {0, 747, 1, 4}, shown(747, 1836, 1530), 2, 3, 6},
      {"previous page", {1107, 2196, 3, 3}, shown(18, 1107, 1356), 1, 2, 3},
      {"previous spread", {747, 1836, 3, 4}, shown(0, 747, 1530), 2, 1, 4},
      {"a jump is placed by the estimate", {0, 100, 1, 3}, shown(2000, 2100, 1000), 1, 3, 4},
      {"a jump in two columns lands on a left page", {0, 100, 1, 6}, shown(2000, 2700, 1000), 2, 5, 7},
      {"a count ahead of a low estimate is not the last page before the end", {2000, 2100, 30, 30},
       shown(2100, 2200, 1000), 1, 31, 32},
      {"nor is a spread", {2000, 2100, 29, 30}, shown(2100, 2200, 1000), 2, 31, 34},
      {"the last page", {18, 1107, 2, 3}, shown(1107, 3285, 1356, true), 1, 3, 3},
      {"the last spread", {0, 747, 1, 4}, shown(747, 3285, 1530, true), 2, 3, 4},
  };
  for (const Case& c : cases) {
    const lm::PageNumber n = lm::numberPage(c.before, c.now, 3000, c.columns);
    EXPECT_EQ(n.current, c.current) << c.name;
    EXPECT_EQ(n.total, c.total) << c.name;
    EXPECT_EQ(n.start, c.now.pageStart) << c.name;
  }
}

// Once the pages are counted: the counted page holding the shown start,
// and every page (both of a spread's, even an empty right one) in the total.
TEST(PageNumber, CountedPagesNumberAnyStart) {
  const std::vector<int> starts = {0, 17, 31, 60, 95};
  struct Case {
    const char* name;
    int start, columns;
    int current, total;
  };
  const Case cases[] = {
      {"the first page", 0, 1, 1, 5},
      {"a counted start", 31, 1, 3, 5},
      {"inside a counted page", 40, 1, 3, 5},
      {"the last page", 95, 1, 5, 5},
      {"past the last start", 120, 1, 5, 5},
      {"before the first start", -1, 1, 1, 5},
      {"a spread's left page", 60, 2, 7, 10},
      {"the last spread", 95, 2, 9, 10},
  };
  for (const Case& c : cases) {
    const lm::PageNumber n = lm::countedPageNumber(starts, c.start, c.start + 5, c.columns);
    EXPECT_EQ(n.current, c.current) << c.name;
    EXPECT_EQ(n.total, c.total) << c.name;
    EXPECT_EQ(n.start, c.start) << c.name;
  }
}

}  // namespace
