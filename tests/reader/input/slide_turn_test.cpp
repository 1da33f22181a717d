/*
 * Runs the sliding page turn over three solid-colour pages and reads the painted pixels to see how
 * far the neighbour has come in. TestTurns supplies the surface size and the pages; ScrollPage
 * does the sliding. Time comes from the InputWorld clock, and painting is what moves a released or
 * self-running turn on: each paintTurnFrame works out the offset for the current time, and the
 * paint after the time is up ends the turn and runs its page command. So a test starts a turn,
 * drags it if it is a drag, finishes it, and then paints until isTurning() is false.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/Scrollpage.h"
#include "support/InputFakes.h"

namespace {

using namespace lm;

// A width of 100 lets horizontal offsets be read as percentages, and a different height makes a
// mixed-up axis show in the results.
constexpr int kWidth = 100;
constexpr int kHeight = 50;
// qRgb sets alpha to 255 and QImage::pixel returns 255 for Format_RGB32 too, so painted pixels can
// be compared with these values directly.
const QRgb kPrevious = qRgb(0, 0, 255);
const QRgb kCurrent = qRgb(255, 0, 0);
const QRgb kNext = qRgb(0, 255, 0);

// A solid-colour page bitmap of the surface size.
struct SolidPage {
  // page borrows the pixels of image and owns nothing, so image has to live as long as the page is
  // in use.
  explicit SolidPage(QRgb colour) : image(kWidth, kHeight, QImage::Format_RGB32) {
    image.fill(colour);
    page.width = kWidth;
    page.height = kHeight;
    page.stride = int(image.bytesPerLine());
    page.pixels = image.bits();
  }
  QImage image;
  LmPageBitmap page{};
};

// The slide turn over three solid pages; a page can be taken away.
class TestTurns : public ScrollPage {
 public:
  bool hasPrevious = true;
  bool hasNext = true;

 protected:
  QSize surfaceSize() const override { return {kWidth, kHeight}; }
  // Page 0 is the previous one, 2 the next, and any other number gives the current page. Null
  // means there is no such page; the pointers stay owned by this object.
  LmPageBitmap* fetchPage(int which, int, int) override {
    if (which == 0) return hasPrevious ? &previous_.page : nullptr;
    if (which == 2) return hasNext ? &next_.page : nullptr;
    return &current_.page;
  }

 private:
  SolidPage previous_{kPrevious};
  SolidPage current_{kCurrent};
  SolidPage next_{kNext};
};

// Pixels of the neighbour's colour along the middle row or column.
int neighbourBand(const QImage& frame, bool horizontal) {
  int band = 0;
  const int n = horizontal ? kWidth : kHeight;
  for (int i = 0; i < n; ++i) {
    const QRgb p = horizontal ? frame.pixel(i, kHeight / 2) : frame.pixel(kWidth / 2, i);
    // Everything but the current page's colour counts, so one helper serves both neighbours. Where
    // the frame was filled with black first, an unpainted gap counts as well.
    if (p != kCurrent) ++band;
  }
  return band;
}

// offsets and bands hold one entry per painted frame. endedAt is the clock time of the paint that
// ended the turn and stays -1 if none did.
struct Frames {
  std::vector<int> offsets;
  std::vector<int> bands;
  int64_t endedAt = -1;
};

// Paints a frame every step ticks from the clock's time until the turn ends.
Frames runToEnd(lmtest::InputWorld& world, TestTurns& turns, int step, bool horizontal = true) {
  Frames frames;
  // The limit of 1000 frames keeps a turn that never ends from hanging the test.
  for (int i = 0; i < 1000 && turns.isTurning(); ++i) {
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    turns.paintTurnFrame(painter);
    painter.end();
    // Read after painting, since the paint updates the offset. The frame that ends the turn is
    // recorded too, so back() is the final position.
    frames.offsets.push_back(turns.frameOffset());
    frames.bands.push_back(neighbourBand(frame, horizontal));
    if (!turns.isTurning()) frames.endedAt = world.clock.now;
    // The clock moves after the paint, so the first frame shows the turn with no time passed.
    world.clock.now += step;
  }
  return frames;
}

bool nonDecreasing(const std::vector<int>& v) { return std::is_sorted(v.begin(), v.end()); }
// A reversed range in ascending order means the original never rises; equal neighbours pass in
// both helpers.
bool nonIncreasing(const std::vector<int>& v) { return std::is_sorted(v.rbegin(), v.rend()); }

// A turn that runs by itself covers the full width in the full animation time wherever it starts:
// the taps at 70 and 20 give the same offsets, from 0 to 100 pixels, as the key turns from the
// edges. Forward goes to negative offsets and back to positive ones.
TEST(SlideTurn, KeyAndTapTurnsRunForTheAnimationTimeAndEndInThePageCommand) {
  struct Case {
    const char* what;
    int direction;
    int start;
    int command;
  };
  const Case cases[] = {
      {"key forward", 1, kWidth, cmNextPage},
      {"key back", 2, 0, cmPreviousPage},
      {"tap forward at x 70", 1, 70, cmNextPage},
      {"tap back at x 20", 2, 20, cmPreviousPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lmtest::InputWorld world;
    world.pref.animationTime = 500;
    world.clock.now = 1000;
    TestTurns turns;
    ASSERT_TRUE(turns.startTurn(c.direction, true, c.start));
    // Starting the turn must not change the page yet; the command comes with the last frame.
    EXPECT_TRUE(world.dispatcher.commands.empty());
    const Frames frames = runToEnd(world, turns, 25);
    // The frame past 500 ticks ends it: 1525 is the first one after.
    EXPECT_EQ(frames.endedAt, 1525);
    // Frames at 1000, 1025 and so on to 1525 make 22. The assertion also guards the front(),
    // back() and middle accesses below.
    ASSERT_GE(frames.offsets.size(), 20u);
    EXPECT_EQ(frames.offsets.front(), 0);
    EXPECT_EQ(std::abs(frames.offsets.back()), kWidth);
    if (c.direction == 1)
      EXPECT_TRUE(nonIncreasing(frames.offsets));
    else
      EXPECT_TRUE(nonDecreasing(frames.offsets));
    // The neighbour's band grows from nothing to the whole width.
    EXPECT_TRUE(nonDecreasing(frames.bands));
    EXPECT_EQ(frames.bands.front(), 0);
    EXPECT_EQ(frames.bands.back(), kWidth);
    // Halfway through, both pages must be visible, which rules out a turn that jumps straight from
    // start to end.
    EXPECT_GT(frames.bands[frames.bands.size() / 2], 0);
    EXPECT_LT(frames.bands[frames.bands.size() / 2], kWidth);
    EXPECT_EQ(world.dispatcher.numbers(), std::vector<int>{c.command});
  }
}

// On release the last move decides the direction, not the distance covered: both cases stand at
// the same offset, but one goes on and the other returns. The rest runs at the speed of a full
// turn, so 70 % of 500 ticks is 350 and 30 % is 150.
TEST(SlideTurn, ReleasedDragRunsOnOrGoesBackByTheLastMove) {
  struct Case {
    const char* what;
    std::vector<int> drags;  // pointer x, one frame each
    int64_t restTicks;       // the released part
    std::vector<int> commands;
  };
  const Case cases[] = {
      // From 90, 30 % of the width left, still moving left: 70 % remains.
      {"last moving left", {80, 70, 60}, 350, {cmNextPage}},
      // Ends 30 % left of the start but last moving right: back over 30 %.
      {"last moving right", {70, 50, 60}, 150, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lmtest::InputWorld world;
    world.pref.animationTime = 500;
    TestTurns turns;
    ASSERT_TRUE(turns.startTurn(1, false, 90));
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    for (int x : c.drags) {
      turns.dragTurn(x, 0);
      // Made anew for each move so that it is destroyed before the next one opens, as a QImage
      // takes one active painter at a time.
      QPainter painter(&frame);
      turns.paintTurnFrame(painter);
      world.clock.now += 10;
    }
    // The pointer ends at 60 in both cases, 30 left of its start at 90.
    EXPECT_EQ(turns.frameOffset(), -30);
    const int64_t releasedAt = world.clock.now;
    turns.finishTurn(false);
    EXPECT_TRUE(turns.isTurning());
    const Frames frames = runToEnd(world, turns, 10);
    // The turn ends on the first frame past restTicks. With frames 10 ticks apart that is 360
    // ticks after the release in the first case and 160 in the second.
    EXPECT_GT(frames.endedAt - releasedAt, c.restTicks);
    EXPECT_LE(frames.endedAt - releasedAt, c.restTicks + 10);
    if (c.commands.empty()) {
      EXPECT_TRUE(nonDecreasing(frames.offsets));
      EXPECT_EQ(frames.offsets.back(), 0);
    } else {
      EXPECT_TRUE(nonIncreasing(frames.offsets));
      EXPECT_EQ(frames.offsets.back(), -kWidth);
    }
    EXPECT_EQ(world.dispatcher.numbers(), c.commands);
  }
}

// A forward turn moves left, so a pointer at 70 after a start at 50 has gone the wrong way. There
// is nothing to slide back, and finishTurn ends the turn itself without waiting for a frame.
TEST(SlideTurn, DragReleasedBehindItsStartEndsAtOnceWithoutTurning) {
  lmtest::InputWorld world;
  TestTurns turns;
  ASSERT_TRUE(turns.startTurn(1, false, 50));
  turns.dragTurn(70, 0);
  QImage frame(kWidth, kHeight, QImage::Format_RGB32);
  QPainter painter(&frame);
  turns.paintTurnFrame(painter);
  turns.finishTurn(false);
  EXPECT_FALSE(turns.isTurning());
  // With no turn running, the paint reports that it drew nothing of one.
  EXPECT_FALSE(turns.paintTurnFrame(painter));
  EXPECT_TRUE(world.dispatcher.commands.empty());
}

// For direction 4 the first dragTurn argument is the pointer's row. One drag may cross its start
// and then shows the other neighbour, without a new startTurn.
TEST(SlideTurn, VerticalDragSlidesRowBands) {
  lmtest::InputWorld world;
  TestTurns turns;
  ASSERT_TRUE(turns.startTurn(4, false, 10));
  QImage frame(kWidth, kHeight, QImage::Format_RGB32);
  {
    turns.dragTurn(30, 0);  // 20 rows down: the previous page's last rows on top
    QPainter painter(&frame);
    turns.paintTurnFrame(painter);
  }
  // 30 less the start at 10 gives 20 rows, so rows 0 to 19 belong to the previous page and row 20
  // is the current page's first.
  EXPECT_EQ(frame.pixel(5, 19), kPrevious);
  EXPECT_EQ(frame.pixel(5, 20), kCurrent);
  {
    turns.dragTurn(0, 0);  // 10 rows up: the next page's first rows below
    QPainter painter(&frame);
    turns.paintTurnFrame(painter);
  }
  // Ten rows up leaves rows 0 to 39 to the current page and 40 to 49 to the next one.
  EXPECT_EQ(frame.pixel(5, kHeight - 11), kCurrent);
  EXPECT_EQ(frame.pixel(5, kHeight - 10), kNext);
  turns.finishTurn(false);  // released above its start and moving up
  const Frames frames = runToEnd(world, turns, 20, false);
  EXPECT_TRUE(nonIncreasing(frames.offsets));
  EXPECT_EQ(frames.bands.back(), kHeight);
  EXPECT_EQ(world.dispatcher.numbers(), std::vector<int>{cmNextPage});
}

TEST(SlideTurn, MissingNeighbours) {
  lmtest::InputWorld world;
  {
    TestTurns turns;
    turns.hasNext = false;
    // A turn in a fixed direction is refused if the page it leads to is missing; the other
    // direction still starts.
    EXPECT_FALSE(turns.startTurn(1, true, kWidth));
    EXPECT_TRUE(turns.startTurn(2, true, 0));
  }
  {
    // First page: dragging down shows the current page unmoved.
    TestTurns turns;
    turns.hasPrevious = false;
    ASSERT_TRUE(turns.startTurn(4, false, 0));
    turns.dragTurn(25, 0);
    QImage frame(kWidth, kHeight, QImage::Format_RGB32);
    // Black stands out from the red page, so the band count of 0 below proves that the current
    // page covers the whole column and leaves no gap at the top.
    frame.fill(Qt::black);
    QPainter painter(&frame);
    turns.paintTurnFrame(painter);
    EXPECT_EQ(neighbourBand(frame, false), 0);
  }
  {
    TestTurns turns;
    turns.hasPrevious = turns.hasNext = false;
    // With no neighbour on either side a drag has nowhere to go and does not start at all.
    EXPECT_FALSE(turns.startTurn(3, false, 0));
    EXPECT_FALSE(turns.isTurning());
  }
  // The first block destroys its object in the middle of a turn, so this also shows that an
  // abandoned turn runs no command.
  EXPECT_TRUE(world.dispatcher.commands.empty());
}

// At 100 of its ticks the forward turn is still running. The second startTurn must run cmNextPage
// at once, before its own turn begins, or the first page change would be lost.
TEST(SlideTurn, NewTurnCompletesTheRunningOneFirst) {
  lmtest::InputWorld world;
  TestTurns turns;
  ASSERT_TRUE(turns.startTurn(1, true, kWidth));
  world.clock.now += 100;
  ASSERT_TRUE(turns.startTurn(2, true, 0));
  EXPECT_EQ(world.dispatcher.numbers(), std::vector<int>{cmNextPage});
  runToEnd(world, turns, 50);
  EXPECT_EQ(world.dispatcher.numbers(), (std::vector<int>{cmNextPage, cmPreviousPage}));
}

}  // namespace
