// The page numbers of the contents entries a host reads: from the
// characters per page in page-count modes 0 and 2, from the page table in
// mode 1, counted from 1 as the page count counts the current page; and
// entries resolved later through tlm_updateContentPosition.
#include <memory>
#include <thread>
#include <vector>

#include "book_host.h"
#include "engine/model/model_fixture.h"

namespace {

using lmtest::BookHost;
using lmtest::TestFormat;

// A book of 5000 symbols whose contents entries are given; with fixed
// pages it has a page table of its own. Entries with an unknown position
// are resolved from their item index: index i lies at 100 * i, a negative
// index cannot be resolved.
class ContentsBook : public TestFormat {
 public:
  ContentsBook(bool fixedPages, const std::vector<int32_t>& positions) {
    reflowable = fixedPages ? 0 : 1;
    for (int i = 0; i < 50; ++i) paragraph(std::u16string(99, u'x'));
    for (int32_t position : positions) {
      LmOneContent entry{};
      entry.position = position;
      entry.page = 77;
      entry.titleText = u"Chapter";
      contents.push_back(entry);
    }
  }
  int32_t getFixedPageCount() override { return static_cast<int32_t>(kFixedStarts.size()); }
  int32_t getFixedPageStart(int32_t page) override { return kFixedStarts[static_cast<size_t>(page)]; }
  int32_t updateContentPosition(LmOneContent* entry) override {
    if (entry->itemIndex < 0) return -1;
    entry->position = entry->itemIndex < 1000 ? 100 * entry->itemIndex : -1;
    return 0;
  }

  static inline const std::vector<int32_t> kFixedStarts{0, 100, 250, 400, 2000};
};

class ContentsPages : public BookHost {
 protected:
  // A fresh engine state with the options, then the book adopted as open.
  void openBook(int32_t mode, int32_t charsPerPage, bool fixedPages,
                const std::vector<int32_t>& positions) {
    tlm_closeBook(engine_);
    LmInitParams init{};
    init.scale = 1.0;
    init.pageCountMode = mode;
    init.charsPerPage = charsPerPage;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
    adopt(std::make_unique<ContentsBook>(fixedPages, positions));
    // A new screen size paginates: a book with fixed pages reads its table.
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 299, 240), 0);
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 300, 240), 0);
  }

  std::vector<int32_t> contentsPages() {
    std::vector<int32_t> pages;
    LmBookProperties* book = tlm_getBookProperties(engine_, true);
    EXPECT_NE(book, nullptr);
    for (int32_t i = 0; book && i < tlm_getBookPropertiesSTDContentCount(book); ++i)
      pages.push_back(tlm_getBookPropertiesSTDContentItem(book, i)->page);
    return pages;
  }
};

TEST_F(ContentsPages, EveryModeGivesTheEntriesPageNumbers) {
  struct Case {
    int32_t mode, charsPerPage;
    bool fixedPages;
    std::vector<int32_t> positions, pages;
  } cases[] = {
      // 1024 characters a page: position 2048 is on page 3; -1 keeps its page.
      {0, 0, false, {0, 1023, 1024, 2048, -1, 4999}, {1, 1, 2, 3, 77, 5}},
      {0, 500, false, {0, 499, 500, 2048, -1}, {1, 1, 2, 5, 77}},
      // The page table of fixed pages starts pages at 0, 100, 250, 400, 2000.
      {0, 0, true, {0, 99, 100, 260, 400, 1999, 4999, -1}, {1, 1, 2, 3, 4, 4, 5, 77}},
      {2, 500, true, {0, 2000}, {1, 5}},
  };
  for (const Case& c : cases) {
    openBook(c.mode, c.charsPerPage, c.fixedPages, c.positions);
    EXPECT_EQ(contentsPages(), c.pages) << "mode " << c.mode << ", " << c.charsPerPage
                                        << " a page" << (c.fixedPages ? ", fixed pages" : "");
    // Without page numbers asked for, the entries keep theirs.
    openBook(c.mode, c.charsPerPage, c.fixedPages, c.positions);
    tlm_getBookProperties(engine_, false);
    for (const LmOneContent& entry : engine_->book()->contents) EXPECT_EQ(entry.page, 77);
  }
}

// Mode 2 counts a reflowable book's pages into a page table: an entry's
// page is the page the page count reports once the entry's position is shown.
TEST_F(ContentsPages, CountedPagesNumberTheEntriesAsThePageCountDoes) {
  const std::vector<int32_t> positions{0, 700, 1400, 2100, 3300, 4900};
  openBook(2, 0, false, positions);
  while (engine_->job.busyCount.load() != 0) std::this_thread::yield();
  const std::vector<int32_t> pages = contentsPages();
  ASSERT_EQ(pages.size(), positions.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    ASSERT_EQ(tlm_gotoPosition(engine_, TLM_GOTO_POSITION, positions[i]), 0);
    LmPageCount count{};
    ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
    ASSERT_EQ(count.charsPerPage, -1);  // from the page table
    EXPECT_EQ(pages[i], count.currentPage) << positions[i];
  }
  EXPECT_GT(pages.back(), pages.front());
}

TEST_F(ContentsPages, AnEntryResolvedLaterGetsItsPage) {
  struct Case {
    int32_t mode, charsPerPage;
    bool fixedPages;
    int32_t position, itemIndex;  // the entry handed to the engine
    int32_t result, resolved, page;
  } cases[] = {
      {0, 0, false, -1, 25, 0, 2500, 3},
      {0, 500, false, -1, 25, 0, 2500, 6},
      {0, 0, true, -1, 3, 0, 300, 3},
      {0, 0, true, -1, 45, 0, 4500, 5},
      {0, 0, false, -1, 1000, 0, -1, 0},  // resolved as still unknown: page 0
      {0, 0, true, -1, 1000, 0, -1, 0},
      {0, 0, false, -1, -5, -1, -1, 77},  // the model cannot resolve it
      {0, 0, false, 300, 25, -1, 300, 77},  // known already: left as it is
      {0, 0, true, 0, 25, -1, 0, 77},
  };
  for (const Case& c : cases) {
    openBook(c.mode, c.charsPerPage, c.fixedPages, {});
    LmOneContent entry{};
    entry.position = c.position;
    entry.itemIndex = c.itemIndex;
    entry.page = 77;
    EXPECT_EQ(tlm_updateContentPosition(engine_, &entry), c.result) << c.itemIndex;
    EXPECT_EQ(entry.position, c.resolved) << c.itemIndex;
    EXPECT_EQ(entry.page, c.page) << c.itemIndex << (c.fixedPages ? ", fixed pages" : "");
  }
  EXPECT_EQ(tlm_updateContentPosition(engine_, nullptr), -1);
  ASSERT_EQ(tlm_closeBook(engine_), 0);
  LmOneContent entry{};
  entry.position = -1;
  entry.itemIndex = 3;
  EXPECT_EQ(tlm_updateContentPosition(engine_, &entry), -1);
  EXPECT_EQ(tlm_getBookProperties(engine_, true), nullptr);
}

}  // namespace
