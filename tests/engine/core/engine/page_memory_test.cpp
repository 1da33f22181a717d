// The layout's memory of a host that shows pages: taken from its block once
// a page is painted, and all given back with the engine, so that the block
// does not outlive the engines that used it.
#include <gtest/gtest.h>

#include <string>

#include "core/base/LmLayoutMemory.h"
#include "page_host.h"

namespace {

class PageMemory : public lmtest::PageHost {};

TEST_F(PageMemory, TheLayoutsMemoryGoesBackWithTheEngine) {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "Paragraph " + std::to_string(i) + " of a book whose pages are painted and turned.\n";
  ASSERT_TRUE(openText(text));
  EXPECT_FALSE(lm::layoutBlockMade());  // nothing painted yet
  ASSERT_NE(show(profile()), nullptr);
  EXPECT_TRUE(lm::layoutBlockMade());
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(tlm_gotoPosition(engine_, 1, 0), 0);
    ASSERT_NE(repaint(), nullptr);
  }
  LmPageCount count{};
  ASSERT_EQ(tlm_getPageCount(engine_, &count), 0);
  EXPECT_GT(count.pageCount, 5);
  ASSERT_EQ(tlm_closeBook(engine_), 0);
  tlm_freeLumcore(&engine_);
  EXPECT_FALSE(lm::layoutBlockMade());
}

}  // namespace
