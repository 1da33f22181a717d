// The log the README points users to holds real problems only: a start
// with the default settings, an open and a run of curled turns by a user
// who may not raise the process priority leave no error line, and the
// refused raise is noted once.
#include <gtest/gtest.h>

#include "app/Customdevice.h"
#include "app/Pagesurface.h"
#include "app/Scrollpage.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

TEST(CleanLog, AStartAndTurnsByAnOrdinaryUserLogNoError) {
  lmtest::WindowRun run;
  lm::CustomDevice& device = *lm::getGlobals().device;
  int refusals = 0;
  device.niceSetter = [&](int) {
    ++refusals;
    return false;
  };
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root())), lm::kEngineBookOpened);
  if (!run.form().pageSurface().paintCount() || run.binding().pageTotal < 0)
    GTEST_SKIP() << "the engine paints no pages yet";
  lm::getGlobals().settings->animationAlways = true;
  for (int turn = 0; turn < 4; ++turn) {
    run.key(Qt::Key_PageDown);
    run.clock.now += 2000;
    for (int i = 0; i < 10 && run.form().scrollPage().isTurning(); ++i) run.settle();
  }
  device.niceSetter = nullptr;
  ASSERT_GE(refusals, 2) << "every curl asks for the priority";

  QStringList errors;
  int noted = 0;
  for (const QString& line : lmtest::readUtf16File(run.logPath()).split(QStringLiteral("\r\n"))) {
    if (line.mid(18, 3) == QStringLiteral(" ! ")) errors.append(line);
    noted += line.endsWith(QStringLiteral("priority not raised"));
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  EXPECT_EQ(noted, 1);
}

}  // namespace
