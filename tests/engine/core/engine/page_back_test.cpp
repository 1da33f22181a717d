// Paging back through a book reopened in its middle, as a reader does after
// a restart: every page found backwards is the page that paging forwards
// from the book's start showed, over hundreds of pages of a novel-sized
// book with chapters on new pages, dialogue, poems, emphasis, footnotes and
// hyphenation.
#include <string>
#include <vector>

#include "novel_book.h"
#include "page_host.h"

namespace {

using lmtest::novel;
using lmtest::PageHost;

class PageBack : public PageHost {
 protected:
  struct Page {
    int32_t start, end;
  };

  Page current() {
    EXPECT_NE(repaint(), nullptr);
    LmPageCount count{};
    EXPECT_EQ(tlm_getPageCount(engine_, &count), 0);
    return {count.pageStart, count.pageEnd};
  }

  std::vector<Page> pageForwards();

  // Reopens the book at a position, as a reader restarts where it stopped.
  bool reopenAt(int32_t position) {
    if (tlm_closeBook(engine_) != 0) return false;
    lmtest::resetRecording();
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    request_.startPosition = position;
    if (tlm_openBook(engine_, path_.c_str(), &request_) != 0) return false;
    return lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK);
  }
};

// Pages forwards from the first page to the last.
std::vector<PageBack::Page> PageBack::pageForwards() {
  EXPECT_EQ(current().start, 0);
  std::vector<Page> pages{current()};
  while (pages.size() < 100000 && tlm_gotoPosition(engine_, TLM_GOTO_NEXT_PAGE, 0) == 0)
    pages.push_back(current());
  return pages;
}

TEST_F(PageBack, PagesFoundBackwardsFromAReopenedMiddle) {
  ASSERT_TRUE(openText(novel(18), "novel.fb2"));
  struct Case {
    bool sectionsOnNewPage, twoColumns;
    // Paging forwards passes every section's start, so that the pages
    // found backwards are those paging forwards showed, each ending where
    // the page after it starts. Without such starts (and in two columns,
    // where a section may start in a right column) several starts may end
    // where a page starts; the first is taken, and once it differs from
    // the page paging forwards showed, a page found backwards may reach
    // into the page after it: no text is left out.
    bool forwardPages, meetsNext;
  } cases[] = {
      {true, false, true, true},
      {false, false, false, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sections on new pages " << c.sectionsOnNewPage
                                    << ", two columns " << c.twoColumns);
    LmProfile p = profile();
    p.sectiononnewpage = c.sectionsOnNewPage;
    p.twoColumns = c.twoColumns;
    ASSERT_NE(show(p), nullptr);
    ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_POSITION, 0), 0);
    const std::vector<Page> forwards = pageForwards();
    ASSERT_GT(forwards.size(), 150u);
    ASSERT_GE(forwards.back().end, engine_->book()->getSymbolCount());

    // The reopened book remembers no page: each turn back searches.
    const size_t middle = forwards.size() / 2;
    ASSERT_TRUE(reopenAt(forwards[middle].start));
    ASSERT_NE(show(p), nullptr);
    Page after = current();
    ASSERT_EQ(after.start, forwards[middle].start);
    size_t turns = 0;
    for (; after.start > 0 && turns < forwards.size(); ++turns) {
      ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_PREVIOUS_PAGE, 0), 0);
      const Page found = current();
      ASSERT_LT(found.start, after.start);
      if (c.forwardPages) {
        ASSERT_EQ(found.start, forwards[middle - turns - 1].start) << "page " << middle - turns - 1;
        ASSERT_EQ(found.end, forwards[middle - turns - 1].end) << "page " << middle - turns - 1;
      }
      if (c.meetsNext) {
        ASSERT_EQ(found.end, after.start) << "at " << after.start;
      } else {
        ASSERT_GE(found.end, after.start) << "at " << after.start;
      }
      after = found;
    }
    EXPECT_EQ(after.start, 0);
    if (c.forwardPages) {
      EXPECT_EQ(turns, middle);
    }
    EXPECT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_PREVIOUS_PAGE, 0), -1);
  }
}

}  // namespace
