/*
 * Sends log calls before, during and after a callback is set, and compares the text and level
 * gathered in one shared vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/LmLog.h"

namespace {

std::vector<std::pair<std::u16string, int>> gLines;

void recordLine(const LmWChar* text, int32_t level) { gLines.emplace_back(text, level); }

TEST(Log, GoesToTheCallbackOnlyWhileOneIsSet) {
  gLines.clear();
  lm::setLogCallback(nullptr);
  lm::logText(u"lost");
  lm::setLogCallback(recordLine);
  lm::logText(u"connect");
  lm::logNumber(u"111", 16);
  lm::logNumber(u"open request error", -3, lm::kLogError);
  lm::setLogCallback(nullptr);
  // The count of three shows that "lost" was dropped and not kept for the callback set after it.
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0].first, u"connect");
  EXPECT_EQ(gLines[1].first, u"111 16");
  EXPECT_EQ(gLines[2].first, u"open request error -3");
  EXPECT_EQ(gLines[2].second, lm::kLogError);
}

}  // namespace
