// The page counter over the real window and engine: the count arrives
// without a turn, holds the pages the reader turns through, numbers every
// page and jump by them, is taken again after a change of layout and stops
// with the book.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <optional>

#include "app/PageCounter.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

void setColumns(WindowRun& run, int columns) {
  lm::getGlobals().settings->twocolumn = columns == 2 ? 1 : 0;
  run.binding().applyProfile();
  run.settle();
}

// The starts counted for the layout shown now, once they arrived.
std::optional<std::vector<int>> waitForCount(WindowRun& run) {
  std::optional<std::vector<int>> starts;
  WindowRun::waitFor(
      [&] {
        lm::PageCounter* counter = run.binding().pageCounter();
        const std::vector<int>* counted =
            counter ? counter->startsFor(run.binding().layoutKey()) : nullptr;
        if (counted) starts = *counted;
        return starts.has_value();
      },
      120000);
  return starts;
}

// The page starts the reader's own engine reaches turning to the end.
std::vector<int> turnToTheEnd(WindowRun& run, int columns, int total) {
  lm::EngineBinding& b = run.binding();
  std::vector<int> turned{b.pageStart};
  while (!b.pageCount.atEnd && int(turned.size()) <= total) {
    b.nextPage();
    const int now = run.waitForMoveFrom(turned.back());
    if (now == turned.back()) break;
    turned.push_back(now);
    EXPECT_EQ(b.currentPage, 1 + int(turned.size() - 1) * columns) << "one step a page or spread";
    EXPECT_EQ(b.pageTotal, total) << "the total holds still";
  }
  return turned;
}

// The book with a picture it does not hold under each chapter title: the
// engine shows its error picture there, at that picture's size.
QString withMissingPictures(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return path;
  QByteArray text = file.readAll();
  file.close();
  text.replace("</p></title>", "</p></title><image l:href=\"#gone\"/>");
  if (file.open(QIODevice::WriteOnly)) file.write(text);
  return path;
}

int countedIndexOf(const std::vector<int>& starts, int position) {
  return int(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
}

TEST(PageCounter, TheCountHoldsThePagesTurnedAndNumbersThem) {
  struct Case {
    const char* what;
    int noteEvery;
    int columns;
    double jump;  // of the text's length
    bool missingPictures = false;
  };
  const Case cases[] = {
      {"prose, one column", 0, 1, 0.4},
      {"prose, two columns", 0, 2, 0.7},
      {"footnotes on the pages", 3, 1, 0.55},
      {"footnotes, two columns", 2, 2, 0.3},
      {"pictures the book does not hold", 0, 1, 0.6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowRun run;
    setColumns(run, c.columns);
    const QString book = lmtest::writeLongBook(run.root(), 4, 30, c.noteEvery);
    ASSERT_EQ(run.open(c.missingPictures ? withMissingPictures(book) : book), lm::kEngineBookOpened);
    lm::EngineBinding& b = run.binding();
    const std::optional<std::vector<int>> counted = waitForCount(run);
    ASSERT_TRUE(counted.has_value()) << "no count arrived";
    ASSERT_GT(counted->size(), 3u);
    const int total = int(counted->size()) * c.columns;
    WindowRun::waitFor([&] { return b.pageTotal == total; });
    EXPECT_EQ(b.pageTotal, total) << "the status line takes the count without a turn";
    EXPECT_EQ(b.currentPage, 1);

    EXPECT_EQ(turnToTheEnd(run, c.columns, total), *counted);
    EXPECT_EQ(b.currentPage + c.columns - 1, total) << "the last page is the total";

    const int before = b.pageStart;
    b.gotoPositionSnapped(int(b.textLength * c.jump));
    run.waitForMoveFrom(before);
    ASSERT_NE(b.pageStart, before);
    EXPECT_EQ(b.currentPage, countedIndexOf(*counted, b.pageStart) * c.columns + 1)
        << "a jump lands in the counted page that holds its start";
    EXPECT_EQ(b.pageTotal, total);
  }
}

TEST(PageCounter, AChangeOfLayoutCountsAgainAndAChangeOfColoursDoesNot) {
  WindowRun run;
  setColumns(run, 1);
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root(), 3, 40)), lm::kEngineBookOpened);
  lm::EngineBinding& b = run.binding();
  const std::optional<std::vector<int>> first = waitForCount(run);
  ASSERT_TRUE(first.has_value());

  // Night colours raise the engine's layout generation but move no text:
  // the count holds for the new generation at once, and none is taken anew.
  const lm::PageCountKey day = b.layoutKey();
  b.switchDayNight();
  ASSERT_TRUE(WindowRun::waitFor([&] { return !(b.layoutKey() == day); }));
  const std::vector<int>* kept = b.pageCounter()->startsFor(b.layoutKey());
  ASSERT_NE(kept, nullptr) << "the count holds under night colours";
  EXPECT_EQ(*kept, *first);
  EXPECT_TRUE(b.pageCounter()->idle()) << "no count was taken again";
  EXPECT_EQ(b.pageTotal, int(first->size()));

  const lm::PageCountKey before = b.layoutKey();
  for (int step = 0; step < 4; ++step) b.fontSizeUp();
  ASSERT_TRUE(WindowRun::waitFor([&] { return !(b.layoutKey() == before); }));
  EXPECT_EQ(b.pageCounter()->startsFor(before), nullptr) << "the old count is dropped";
  const std::optional<std::vector<int>> larger = waitForCount(run);
  ASSERT_TRUE(larger.has_value());
  EXPECT_GT(larger->size(), first->size()) << "a larger font makes more pages";
  WindowRun::waitFor([&] { return b.pageTotal == int(larger->size()); });
  EXPECT_EQ(b.pageTotal, int(larger->size()));

  setColumns(run, 2);
  const std::optional<std::vector<int>> spreads = waitForCount(run);
  ASSERT_TRUE(spreads.has_value());
  WindowRun::waitFor([&] { return b.pageTotal == int(spreads->size()) * 2; });
  EXPECT_EQ(b.pageTotal, int(spreads->size()) * 2);
  EXPECT_EQ(b.currentPage % 2, 1) << "a spread's left page";
}

// A book ten times the long one, closed as soon as it shows: the count
// stops without running to the end, and nothing of it arrives.
TEST(PageCounter, ClosingTheBookStopsTheCount) {
  WindowRun run;
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root(), 80, 140)), lm::kEngineBookOpened);
  lm::EngineBinding& b = run.binding();
  lm::PageCounter* counter = b.pageCounter();
  ASSERT_NE(counter, nullptr) << "the first page asked for a count";
  const lm::PageCountKey key = b.layoutKey();
  b.closeBook();
  EXPECT_TRUE(WindowRun::waitFor([&] { return counter->idle(); }, 120000));
  run.settle();
  EXPECT_EQ(counter->startsFor(key), nullptr);
  EXPECT_EQ(b.pageTotal, -1);
}

}  // namespace
