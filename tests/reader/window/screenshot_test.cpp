#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>

#include "app/Pagesurface.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

QColor colourOf(LmColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The columns of an area that hold ink: the first and one past the last.
std::pair<int, int> inkedColumns(const QImage& image, const QRect& area, QColor background) {
  int first = -1, last = -1;
  for (int x = area.left(); x <= area.right(); ++x) {
    if (lmtest::inkedPixels(image, QRect(x, area.top(), 1, area.height()), background) > 0) {
      if (first < 0) first = x;
      last = x + 1;
    }
  }
  return {first, last};
}

// The sample book in the window, grabbed to PNG: the page holds text and the
// header line shows the title, right-aligned inside the margins.
TEST(Screenshot, SampleBookShowsPageTextAndTitle) {
  lmtest::WindowRun run;
  lm::Pref& pref = *lm::getGlobals().settings;
  pref.infoheader = 1;  // the title
  ASSERT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), lm::kEngineBookOpened);
  if (!run.form().pageSurface().paintCount() || run.binding().pageTotal < 0)
    GTEST_SKIP() << "the engine paints no pages yet";
  ASSERT_EQ(run.binding().title, QStringLiteral("A Short Sample"));
  // The first pages hold titles alone; a later one prose. Dark pixels of
  // text stand well apart from the page's background.
  lm::getGlobals().settings->animationAlways = false;
  const QColor background = colourOf(pref.getBackgroundColour());
  QWidget& surface = run.form().pageSurface();
  const QRect page(surface.mapTo(&run.form(), QPoint(0, 0)), surface.size());
  QImage shot;
  int ink = 0;
  for (int turn = 0; turn < 6 && ink <= 3000; ++turn) {
    if (turn > 0) {
      const int before = run.binding().pageStart;
      run.key(Qt::Key_PageDown);
      if (run.waitForMoveFrom(before) == before) break;
    }
    run.form().refreshBars();
    run.settle();
    shot = run.form().grab().toImage();
    ink = lmtest::inkedPixels(shot, page, background, 300);
  }
  const QString path = QDir::current().filePath(QStringLiteral("lmview_sample.png"));
  EXPECT_TRUE(shot.save(path)) << path.toStdString();
  EXPECT_GT(ink, 3000) << "a page of the sample holds text";

  QWidget& header = run.form().headerBox();
  ASSERT_TRUE(header.isVisible());
  ASSERT_GT(header.height(), 5);
  const QRect bar(header.mapTo(&run.form(), QPoint(0, 0)), header.size());
  QFont font(pref.interfacefont);
  font.setPixelSize(pref.statussize);
  const int titleWidth = QFontMetrics(font).horizontalAdvance(run.binding().title);
  const auto [first, last] = inkedColumns(shot, bar, background);
  ASSERT_GE(first, 0) << "the header shows text";
  const LmProfile& profile = *pref.getProfile();
  const int rightInset = std::max(int(7.68 * (profile.twoColumns ? profile.mleft : profile.mright)), 20);
  EXPECT_NEAR(last, bar.width() - rightInset, 3) << "right-aligned inside the margin";
  EXPECT_NEAR(last - first, titleWidth, 4) << "as wide as the title in the bar font";

  QWidget& status = run.form().statusBox();
  const QRect statusBar(status.mapTo(&run.form(), QPoint(0, 0)), status.size());
  EXPECT_GT(lmtest::inkedPixels(shot, statusBar, background), 50) << "the status line is painted";
}

}  // namespace
