// The layout's memory of a host that shows pages: its block is made when the
// host sets the screen size, the pages' layouts take from it, and it is all
// given back with the engine, painted or not, so that the block does not
// outlive the engines that used it.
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
  EXPECT_FALSE(lm::layoutBlockMade());  // no screen size yet
  ASSERT_EQ(tlm_setNewScreenSize(engine_, kWidth, kHeight), 0);
  EXPECT_TRUE(lm::layoutBlockMade());  // made ahead of the first page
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

// An engine that goes without painting gives the block back too, and one
// that counts every page in the open job never makes it.
TEST_F(PageMemory, TheBlockGoesWithAnEngineThatNeverPaintedAndCountersMakeNone) {
  ASSERT_EQ(tlm_setNewScreenSize(engine_, kWidth, kHeight), 0);
  EXPECT_TRUE(lm::layoutBlockMade());
  tlm_freeLumcore(&engine_);
  EXPECT_FALSE(lm::layoutBlockMade());

  ASSERT_EQ(tlm_createLumcore(&engine_), 0);
  LmInitParams init{};
  init.scale = 1.0;
  init.pageCountMode = 2;
  ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
  ASSERT_EQ(tlm_setNewScreenSize(engine_, kWidth, kHeight), 0);
  EXPECT_FALSE(lm::layoutBlockMade());
}

}  // namespace
