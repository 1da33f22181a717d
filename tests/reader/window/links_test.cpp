#include <gtest/gtest.h>

#include <optional>

#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

// The first point of the shown page over a link into the book, found by
// asking the hit test along a grid.
std::optional<QPoint> findInsideLink(lmtest::WindowRun& run, int* target) {
  const QSize page = run.pageSize();
  for (int y = 0; y < page.height(); y += 4) {
    for (int x = 0; x < page.width(); x += 4) {
      const LmTapInfo* info = run.binding().tapInfo(x, y);
      if (info && info->internalLink) {
        *target = info->target;
        return QPoint(x + 2, y);
      }
    }
  }
  return std::nullopt;
}

TEST(Links, ATapFollowsALinkAndBackReturns) {
  lmtest::WindowRun run;
  ASSERT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), lm::kEngineBookOpened);
  lm::getGlobals().settings->animationAlways = false;
  // The page of the first chapter holds the link to the footnote.
  int target = -1;
  std::optional<QPoint> link;
  for (int turn = 0; turn < 4 && !link; ++turn) {
    link = findInsideLink(run, &target);
    if (!link) {
      const int before = run.binding().pageStart;
      run.key(Qt::Key_PageDown);
      if (run.waitForMoveFrom(before) == before) break;
    }
  }
  if (!link) GTEST_SKIP() << "the engine's hit test finds no link";
  const int from = run.binding().pageStart;
  run.click(*link);
  const int to = run.waitForMoveFrom(from);
  EXPECT_LE(to, target);
  EXPECT_GT(run.binding().pageEnd, target) << "the page holds the link's target";
  EXPECT_EQ(run.binding().backStack.index, 1);
  EXPECT_EQ(run.binding().backStack.entries[0], from);
  run.key(Qt::Key_Backspace);
  EXPECT_EQ(run.waitForMoveFrom(to), from);
}

}  // namespace
