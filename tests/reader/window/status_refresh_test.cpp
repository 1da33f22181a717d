#include <gtest/gtest.h>

#include <QTimer>

#include "support/WindowRun.h"

namespace {

// The status line's clock must not stop: after the first quick refresh the
// bars are repainted every few seconds, not once only.
TEST(StatusRefresh, RepeatsAfterTheFirstRefresh) {
  lmtest::WindowRun run;
  const QTimer& timer = run.form().statusRefreshTimer();
  ASSERT_TRUE(timer.isActive());
  // The first refresh may already have come while the window was made.
  ASSERT_TRUE(lmtest::WindowRun::waitFor([&] { return timer.interval() == lm::kStatusRefreshMs; },
                                         3000));
  EXPECT_TRUE(timer.isActive());
}

}  // namespace
