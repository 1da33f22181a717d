// The page-curl driver against a recording curl library: what it hands
// lumflip for each turn and the timing it keeps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/Scrollpage.h"
#include "app/Scrollpage3D.h"
#include "app/Commands.h"
#include "support/InputFakes.h"

namespace {

using namespace lm;

// What the fake library saw and how it answers.
struct Recorder {
  // Holds library calls in the order they arrive. Drag moves go to the vectors below and the
  // running query leaves no trace, so a test can compare this list exactly.
  std::vector<std::string> calls;
  bool running = false;
  bool startRuns = true;       // ogl_start makes the curl run
  int64_t startTakes = 0;      // clock ticks one start call lasts
  int64_t moveTakes = 0;
  lmtest::ScriptedClock* clock = nullptr;
  uint64_t keyFrom = 0, keyTo = 0;
  int forward = -1;
  std::vector<std::pair<int, int>> moves;
  std::vector<int> completing;
  void note(std::string call) { calls.push_back(std::move(call)); }
};
// The lambdas below capture nothing and find the recorder through this pointer, so it must be set
// before the driver's first library call and stay set until its last.
Recorder* gRecorder = nullptr;
int gInstance = 0;

// The entries are positional, so their order must match the members of CurlLibrary. Each reports
// success with 1 except the fifth, which answers whether the curl runs.
const CurlLibrary kFakeLibrary{
    [](LfHandle* h, void*) { *h = reinterpret_cast<LfHandle>(&gInstance); gRecorder->note("create"); return 1; },
    [](LfHandle, LfLogCallback) { gRecorder->note("setLogMessage"); return 1; },
    [](LfHandle, const LfWindow*) { gRecorder->note("initOwner"); return 1; },
    [](LfHandle, int mode) { gRecorder->note("setMode " + std::to_string(mode)); return 1; },
    [](LfHandle) { return int(gRecorder->running); },
    [](LfHandle) { gRecorder->note("stop"); gRecorder->running = false; return 1; },
    [](LfHandle, int single) { gRecorder->note("setSinglePage " + std::to_string(single)); return 1; },
    [](LfHandle, int w, int h) { gRecorder->note("resize " + std::to_string(w) + "x" + std::to_string(h)); return 1; },
    [](LfHandle, uint32_t argb) { gRecorder->note("shadow " + std::to_string(argb)); return 1; },
    [](LfHandle, const LfBitmap*, const LfBitmap*, int forward, uint64_t a, uint64_t b) {
      gRecorder->note("start");
      gRecorder->forward = forward;
      gRecorder->keyFrom = a;
      gRecorder->keyTo = b;
      // The call returns 1 even when startRuns is false, so a failed curl shows only through the
      // running query.
      gRecorder->running = gRecorder->startRuns;
      // Advancing the clock inside the call gives it a duration: reading the clock before and
      // after shows exactly startTakes ticks.
      gRecorder->clock->now += gRecorder->startTakes;
      return 1;
    },
    [](LfHandle, int x, int y, LfDragRecord* record) {
      gRecorder->moves.emplace_back(x, y);
      gRecorder->completing.push_back(record->completing);
      gRecorder->clock->now += gRecorder->moveTakes;
      return 1;
    },
    [](LfHandle, const LfWindow*) { gRecorder->note("freeOwner"); return 1; },
    [](LfHandle* h) { *h = nullptr; gRecorder->note("free"); return 1; },
};

// Replaces the driver's questions about surface, columns and animation type with fields a test can
// change between starts. A null window is allowed: a start then resizes the curl to 0x0.
class TestDriver : public ScrollPage3D {
 public:
  TestDriver() : ScrollPage3D(kFakeLibrary) {}
  QWidget* window = nullptr;
  bool twoColumnsShown = false;
  int type = 0;

 protected:
  QWidget* surface() const override { return window; }
  bool twoColumns() const override { return twoColumnsShown; }
  int animationType() const override { return type; }
};

class CurlDriver : public testing::Test {
 protected:
  CurlDriver() {
    recorder.clock = &world.clock;
    gRecorder = &recorder;
    driver.initCurl();
  }
  ~CurlDriver() override {
    // Freeing still reports to the recorder, so the pointer is cleared only afterwards. A test
    // that has already freed the curl relies on the repeated call doing nothing.
    driver.freeCurl();
    gRecorder = nullptr;
  }
  bool start(int direction) { return driver.startCurl(page, page, direction); }
  void drag(int dx, int y, bool completing) {
    QImage frame(8, 8, QImage::Format_RGB32);
    QPainter painter(&frame);
    driver.dragCurl(dx, y, completing, painter);
  }

  lmtest::InputWorld world;
  Recorder recorder;
  TestDriver driver;
  LmPageBitmap page{};
};

TEST_F(CurlDriver, CreatesBindsAndSetsModeOne) {
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"create", "setLogMessage", "initOwner", "setMode 1"}));
}

TEST_F(CurlDriver, EachStartSetsTheLayoutAndMode) {
  struct Case {
    bool twoColumns;
    int type;
    const char* single;
    const char* mode;
  };
  for (const Case& c : {Case{false, 0, "setSinglePage 1", "setMode 0"},
                        Case{true, 3, "setSinglePage 0", "setMode 1"},
                        Case{false, 2, "setSinglePage 1", "setMode 0"}}) {
    recorder.calls.clear();
    driver.twoColumnsShown = c.twoColumns;
    driver.type = c.type;
    ASSERT_TRUE(start(1));
    const std::vector<std::string> expected{c.single, c.mode, "resize 0x0",
                                            "shadow " + std::to_string(0x40808080u), "start"};
    // The running curl of the case before is stopped first.
    const auto from = recorder.calls.end() - std::ptrdiff_t(expected.size());
    EXPECT_EQ(std::vector<std::string>(from, recorder.calls.end()), expected);
  }
}

TEST_F(CurlDriver, AStartWhileACurlRunsStopsItFirst) {
  ASSERT_TRUE(start(1));
  recorder.calls.clear();
  ASSERT_TRUE(start(2));
  ASSERT_FALSE(recorder.calls.empty());
  EXPECT_EQ(recorder.calls.front(), "stop");
  EXPECT_TRUE(driver.stopCurl());
}

TEST_F(CurlDriver, ForwardStartsAtTheSurfaceWidthBackwardAtZero) {
  QWidget surface;
  surface.resize(300, 200);
  driver.window = &surface;
  ASSERT_TRUE(start(1));
  EXPECT_EQ(recorder.forward, 1);
  // The distance dx is added to the starting edge: forward gives 300 + 0 = 300 and 300 - 120 =
  // 180, backward gives 0 + 40 = 40. The y value passes through unchanged.
  drag(0, 7, false);
  drag(-120, 9, true);
  ASSERT_TRUE(start(2));
  EXPECT_EQ(recorder.forward, 0);
  drag(40, 5, false);
  EXPECT_EQ(recorder.moves, (std::vector<std::pair<int, int>>{{300, 7}, {180, 9}, {40, 5}}));
  EXPECT_EQ(recorder.completing, (std::vector<int>{0, 1, 0}));
  // The new surface was bound before its first curl.
  EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), "resize 300x200"),
            recorder.calls.end());
}

TEST_F(CurlDriver, ACurlThatDoesNotRunAnswersFalse) {
  recorder.startRuns = false;
  EXPECT_FALSE(start(1));
  EXPECT_EQ(driver.startStatistics().count, 0);
}

TEST_F(CurlDriver, KeysJoinPositionAndGeneration) {
  LmPageBitmap a{}, b{};
  a.position = 1234;
  a.generation = 7;
  b.position = -1;  // no place: all ones in the upper half
  b.generation = 7;
  // The generation fills the upper 32 bits and the position the lower 32, so the same position in
  // another generation gets another key. Here 7 * 2^32 + 1234 = 30064772306.
  EXPECT_EQ(ScrollPage3D::pageKey(a), (uint64_t(7) << 32) | 1234u);
  // A position of -1 sets every bit of the key, and generation 7 no longer shows in it.
  EXPECT_EQ(ScrollPage3D::pageKey(b), ~uint64_t(0));
  ASSERT_TRUE(driver.startCurl(a, b, 1));
  EXPECT_EQ(recorder.keyFrom, ScrollPage3D::pageKey(a));
  EXPECT_EQ(recorder.keyTo, ScrollPage3D::pageKey(b));
}

TEST_F(CurlDriver, ShortStartsAreNotCountedEveryMoveIs) {
  recorder.startTakes = 100;
  // A start of 100 ticks is still left out of the statistics. Those of 101 and 300 are counted,
  // which gives count 2, minimum 101 and maximum 300.
  ASSERT_TRUE(start(1));
  EXPECT_EQ(driver.startStatistics().count, 0);
  recorder.startTakes = 101;
  ASSERT_TRUE(start(1));
  recorder.startTakes = 300;
  ASSERT_TRUE(start(1));
  EXPECT_EQ(driver.startStatistics().count, 2);
  EXPECT_EQ(driver.startStatistics().minimum, 101u);
  EXPECT_EQ(driver.startStatistics().maximum, 300u);
  // Moves have no lower limit: one that takes 0 ticks still counts, so 0 and 5 give count 2 and
  // sum 5.
  recorder.moveTakes = 0;
  drag(-1, 0, false);
  recorder.moveTakes = 5;
  drag(-2, 0, false);
  EXPECT_EQ(driver.dragStatistics().count, 2);
  EXPECT_EQ(driver.dragStatistics().sum, 5u);
}

TEST(CurlStatistics, MicrosecondsOrRawCounts) {
  ScrollPage3D::Statistics stats;
  stats.add(1000);
  stats.add(3000);
  // The last argument is the clock's ticks per second: at 1000000000 the average (1000 + 3000) / 2
  // = 2000 ticks becomes 2 microseconds.
  EXPECT_EQ(ScrollPage3D::statisticsLine("load", stats, 1000000000),
            QStringLiteral("load: cnt 2, avr 2us, min 1us, max 3us"));
  // With a frequency of 0 no conversion is possible, so the raw counts are printed, still with the
  // us label.
  EXPECT_EQ(ScrollPage3D::statisticsLine("List", stats, 0),
            QStringLiteral("List: cnt 2, avr 2000us, min 1000us, max 3000us"));
}

TEST_F(CurlDriver, FreeingUnbindsAndFrees) {
  recorder.calls.clear();
  driver.freeCurl();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"freeOwner", "free"}));
  driver.freeCurl();  // once only
  EXPECT_EQ(recorder.calls.size(), 2u);
}

// The slide turn over solid pages, drawing horizontal turns with the
// driver over the recording library.
class CurlTurns : public ScrollPage {
 public:
  // The page borrows the pixels of image_, so the image must outlive every use of the page. The
  // stride is in bytes: 64 pixels of 4 bytes make 256.
  explicit CurlTurns(ScrollPage3D& driver) : driver_(driver) {
    image_.fill(Qt::white);
    page_.width = 64;
    page_.height = 32;
    page_.stride = int(image_.bytesPerLine());
    page_.pixels = image_.bits();
  }

 protected:
  QSize surfaceSize() const override { return {64, 32}; }
  LmPageBitmap* fetchPage(int, int, int) override { return &page_; }
  ScrollPage3D* curl() const override { return &driver_; }

 private:
  ScrollPage3D& driver_;
  QImage image_{64, 32, QImage::Format_RGB32};
  LmPageBitmap page_{};
};

TEST_F(CurlDriver, AKeyTurnMovesTheCurlAcrossThenRunsTheCommand) {
  QWidget surface;
  surface.resize(64, 32);
  driver.window = &surface;
  CurlTurns turns(driver);
  world.pref.animationTime = 500;
  ASSERT_TRUE(turns.startTurn(1, true, 64));
  // Only the end of the loop body advances the clock, 50 ticks a frame, so a 500-tick animation
  // spans about ten frames. The limit of 100 makes a turn that never ends fail the next assertion
  // instead of hanging the test.
  for (int i = 0; i < 100 && turns.isTurning(); ++i) {
    QImage frame(64, 32, QImage::Format_RGB32);
    QPainter painter(&frame);
    turns.paintTurnFrame(painter);
    world.clock.now += 50;
  }
  ASSERT_FALSE(turns.isTurning());
  ASSERT_GE(recorder.moves.size(), 10u);
  EXPECT_EQ(recorder.moves.front().first, 64);
  EXPECT_EQ(recorder.moves.back().first, 0);
  for (size_t i = 1; i < recorder.moves.size(); ++i)
    EXPECT_LE(recorder.moves[i].first, recorder.moves[i - 1].first);
  EXPECT_EQ(std::count(recorder.completing.begin(), recorder.completing.end(), 1),
            std::ptrdiff_t(recorder.completing.size()));
  EXPECT_EQ(world.dispatcher.numbers(), std::vector<int>{cmNextPage});
  EXPECT_EQ(recorder.calls.back(), "stop");
}

TEST_F(CurlDriver, AFailedCurlAbandonsTheTurnWithoutACommand) {
  CurlTurns turns(driver);
  recorder.startRuns = false;
  // The driver's refusal reaches the caller: startTurn answers false and no page command takes the
  // turn's place. The library is still told to stop, though no curl ran.
  EXPECT_FALSE(turns.startTurn(2, true, 0));
  EXPECT_FALSE(turns.isTurning());
  EXPECT_TRUE(world.dispatcher.commands.empty());
  EXPECT_EQ(recorder.calls.back(), "stop");
}

}  // namespace
