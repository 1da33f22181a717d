/*
 * Plays timed presses, moves and releases into a MouseGesture and checks which commands, page
 * turns, selections and panels come out. Each GestureRun holds its own fakes, and play() sets the
 * clock before it sends each event, so hold times depend on the scripted steps alone. Results are
 * read back from the fakes: commands from the dispatcher, turns from FakeTurns, panels from
 * FakeSurface and selection calls from the binding. Preferences, tap records and the fakes'
 * answers must be set before play(), because the gesture reacts while the steps run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/KeyCodes.h"
#include "app/Mousegesture.h"
#include "support/InputFakes.h"

namespace {

using namespace lm;
using Commands = std::vector<int>;
using Points = std::vector<std::pair<int, int>>;
using Starts = std::vector<std::vector<int>>;

constexpr uint16_t kLeft = kShiftLeft;
constexpr uint16_t kRight = kShiftRight;

// One timed pointer event: 'd' down, 'm' move, 'u' up.
struct PointerStep {
  int64_t t;
  char op;
  int index;
  int x = 0;
  int y = 0;
  uint16_t shift = kLeft;
};

// The world a gesture plays in: a 600 x 900 page at scale 1, so the move
// threshold is 46 pixels, the edge band 33 and a repeat step the font
// size, 17 pixels.
struct GestureRun {
  lmtest::InputWorld world;
  lmtest::FakeTurns turns;
  lmtest::FakeSurface surface;
  MouseGesture gesture{turns, surface};

  void play(const std::vector<PointerStep>& steps) {
    for (const PointerStep& s : steps) {
      // Step times are absolute, not delays since the step before. A press at 0 and a release at
      // 801 therefore make a hold of 801 ticks, and a second play() call has to carry on from
      // later times.
      world.clock.now = s.t;
      if (s.op == 'd') {
        gesture.pointerDown(s.index, s.x, s.y, s.shift);
      } else if (s.op == 'm') {
        gesture.pointerMove(s.index, s.x, s.y);
      } else {
        gesture.pointerUp(s.index);
      }
    }
  }
  Commands commands() const { return world.dispatcher.numbers(); }
};

struct RecognisedGesture {
  const char* what;
  std::vector<PointerStep> steps;
  Commands commands;
  std::function<void(GestureRun&)> setUp = nullptr;
};

// Describes a word spanning 38 to 44 around position 40; the test with a selection shown expects
// that pair back as its range.
LmTapInfo textRecord() {
  LmTapInfo info{};
  info.position = 40;
  info.wordStart = 38;
  info.wordEnd = 44;
  info.target = -1;
  return info;
}

const auto withText = [](GestureRun& r) { r.world.binding.tap = textRecord(); };

// Cases sit on both sides of each limit. A move from 300 to 346 is 46 pixels and still a tap,
// while 400 to 353 is 47 and a swipe. In the stepping cases one move gives at most one command:
// the jump back from 517 to 560 covers two 17-pixel steps yet yields a single cmLineBack.
TEST(MouseGesture, TimedSequences) {
  // In the two-finger swipes the fingers move in turn by about 24 pixels, so their distance strays
  // from 100 to no more than 124. That stays under the 33 pixels of a font step, and the gesture
  // is not taken for a spread. The two-finger long tap lifts a finger at 801, which exceeds 800
  // ticks only when counted from the first press, since the second came at 10.
  const RecognisedGesture cases[] = {
      {"tap", {{0, 'd', 0, 300, 450}, {100, 'u', 0}}, {cmShowMenu}},
      {"held 800 ticks is still a tap", {{0, 'd', 0, 300, 450}, {800, 'u', 0}}, {cmShowMenu}},
      {"801 ticks on nothing is a long tap that does nothing",
       {{0, 'd', 0, 300, 450}, {801, 'u', 0}}, {}},
      {"a drag of 46 pixels is still a tap",
       {{0, 'd', 0, 300, 450}, {10, 'm', 0, 346, 450}, {20, 'm', 0, 300, 496}, {30, 'u', 0}},
       {cmShowMenu}},
      {"tap in zone 6", {{0, 'd', 0, 500, 450}, {10, 'u', 0}}, {cmNextPage}},
      {"swipe left", {{0, 'd', 0, 400, 450}, {10, 'm', 0, 353, 450}, {20, 'u', 0}}, {cmNextPage}},
      {"swipe right", {{0, 'd', 0, 200, 450}, {10, 'm', 0, 247, 460}, {20, 'u', 0}},
       {cmPreviousPage}},
      {"only the first move past the threshold counts",
       {{0, 'd', 0, 400, 450}, {10, 'm', 0, 353, 450}, {20, 'm', 0, 100, 450}, {30, 'm', 0, 500, 450},
        {40, 'u', 0}},
       {cmNextPage}},
      {"top-edge swipe", {{0, 'd', 0, 300, 10}, {10, 'm', 0, 200, 20}, {20, 'u', 0}}, {cmNextPage}},
      {"bottom-edge swipe", {{0, 'd', 0, 300, 890}, {10, 'm', 0, 400, 880}, {20, 'u', 0}},
       {cmPreviousPage}},
      {"swipe up scrolls forward", {{0, 'd', 0, 300, 600}, {10, 'm', 0, 300, 553}, {20, 'u', 0}},
       {cmNextPage}},
      {"swipe down scrolls back", {{0, 'd', 0, 300, 300}, {10, 'm', 0, 300, 347}, {20, 'u', 0}},
       {cmPreviousPage}},
      {"left-edge swipe down", {{0, 'd', 0, 10, 300}, {10, 'm', 0, 20, 347}, {20, 'u', 0}},
       {cmPreviousPage}},
      {"swipe up by lines keeps stepping once per font height",
       {{0, 'd', 0, 300, 600}, {10, 'm', 0, 300, 553}, {20, 'm', 0, 300, 536},
        {30, 'm', 0, 300, 535}, {40, 'm', 0, 300, 517}, {50, 'm', 0, 300, 560}, {60, 'u', 0}},
       {cmLineForward, cmLineForward, cmLineForward, cmLineBack},
       [](GestureRun& r) { r.world.pref.verticalswipe = 1; }},
      {"right-edge swipe steps the backlight",
       {{0, 'd', 0, 590, 600}, {10, 'm', 0, 590, 553}, {20, 'm', 0, 590, 535}, {30, 'u', 0}},
       {cmBacklightUp, cmBacklightUp},
       [](GestureRun& r) { r.world.device.brightnessLevelCount = 101; }},
      {"right-edge swipe without a backlight scrolls",
       {{0, 'd', 0, 590, 600}, {10, 'm', 0, 590, 553}, {20, 'u', 0}}, {cmNextPage}},
      {"two-finger tap",
       {{0, 'd', 0, 200, 400}, {10, 'd', 1, 400, 400}, {500, 'u', 1}, {510, 'u', 0}},
       {cmToggleFullscreen}},
      {"two-finger long tap",
       {{0, 'd', 0, 200, 400}, {10, 'd', 1, 400, 400}, {801, 'u', 1}, {810, 'u', 0}},
       {cmToggleDayNight}},
      {"third pointer opens the tool bars",
       {{0, 'd', 0, 200, 400}, {10, 'd', 1, 400, 400}, {20, 'd', 2, 300, 600}, {30, 'u', 2},
        {40, 'u', 1}, {50, 'u', 0}},
       {cmShowMenu}},
      {"spread steps the font once per 33 pixels",
       {{0, 'd', 0, 300, 400}, {10, 'd', 1, 400, 400}, {20, 'm', 1, 433, 400},
        {30, 'm', 1, 434, 400}, {40, 'm', 1, 467, 400}, {50, 'm', 1, 468, 400}, {60, 'u', 1},
        {70, 'u', 0}},
       {cmIncreaseFontSize, cmIncreaseFontSize}},
      {"pinch", {{0, 'd', 0, 300, 400}, {10, 'd', 1, 400, 400}, {20, 'm', 1, 366, 400}, {30, 'u', 1}, {40, 'u', 0}},
       {cmDecreaseFontSize}},
      {"two-finger swipe left goes forward",
       {{0, 'd', 0, 300, 400}, {10, 'd', 1, 400, 400}, {20, 'm', 0, 276, 400},
        {21, 'm', 1, 376, 400}, {22, 'm', 0, 253, 400}, {30, 'm', 1, 353, 400}, {40, 'u', 1},
        {50, 'u', 0}},
       {cmHistoryForward}},
      {"two fingers down toggle day and night",
       {{0, 'd', 0, 300, 400}, {10, 'd', 1, 400, 400}, {20, 'm', 0, 300, 424},
        {21, 'm', 1, 400, 424}, {22, 'm', 0, 300, 447}, {30, 'm', 1, 400, 447}, {40, 'u', 1},
        {50, 'u', 0}},
       {cmToggleDayNight}},
      {"right button opens the tool bars", {{0, 'd', 0, 300, 450, kRight}, {10, 'u', 0}}, {cmShowMenu}},
      {"a press without a button does nothing", {{0, 'd', 0, 300, 450, kShiftMiddle}, {10, 'u', 0}}, {}},
      {"moves without a press are ignored", {{0, 'm', 0, 300, 450}, {10, 'm', 0, 10, 450}}, {}},
      {"long tap on an image opens it, the release does nothing more",
       {{0, 'd', 0, 300, 450}, {900, 'u', 0}}, {},
       [](GestureRun& r) {
         LmTapInfo image = textRecord();
         image.inlineImage = 1;
         image.imageName = u"cover.jpg";
         r.world.binding.tap = image;
       }},
  };
  // A new GestureRun for each case keeps the clock, preferences and gesture state of one case from
  // leaking into the next.
  for (const RecognisedGesture& c : cases) {
    GestureRun run;
    if (c.setUp) c.setUp(run);
    run.play(c.steps);
    EXPECT_EQ(run.commands(), c.commands) << c.what;
    EXPECT_EQ(run.gesture.pointers(), 0) << c.what;
  }
}

TEST(MouseGesture, FingerDragFollowsThePointer) {
  GestureRun run;
  run.turns.accept = true;
  run.play({{0, 'd', 0, 400, 450}, {10, 'm', 0, 350, 460}, {20, 'm', 0, 300, 470}, {30, 'u', 0}});
  EXPECT_TRUE(run.commands().empty());
  // The turn starts at the move that passes the threshold, 400 to 350, and that move is not
  // repeated as a drag. The next one is reported as x 300 and y 20, which is 470 - 450: the offset
  // is taken from the press, not from the previous move.
  EXPECT_EQ(run.turns.starts, (Starts{{1, 0, 350}}));
  EXPECT_EQ(run.turns.drags, (Points{{300, 20}}));
  EXPECT_EQ(run.turns.finishes, std::vector<bool>{false});

  GestureRun vertical;
  vertical.turns.accept = true;
  vertical.play({{0, 'd', 0, 300, 600}, {10, 'm', 0, 300, 550}, {20, 'm', 0, 310, 500}, {30, 'u', 0}});
  // An upward drag starts direction 3 and reports y as its position. The second value stays 0
  // although x moved by 10, so sideways drift does not reach the turn.
  EXPECT_EQ(vertical.turns.starts, (Starts{{3, 0, 550}}));
  EXPECT_EQ(vertical.turns.drags, (Points{{500, 0}}));
}

TEST(MouseGesture, AnimatedTapTurnKeepsThePointer) {
  GestureRun run;
  run.world.pref.animationAlways = true;
  run.turns.accept = true;
  run.play({{0, 'd', 0, 500, 800}, {10, 'u', 0}});
  // The turn starts at 600, the page width, not at the tapped x of 500. The 1 in the middle marks
  // an animated turn, where a finger drag passes 0.
  EXPECT_EQ(run.turns.starts, (Starts{{1, 1, 600}}));
  EXPECT_EQ(run.gesture.state(), gsHorizontalDrag);
  EXPECT_TRUE(run.commands().empty());

  GestureRun fallback;  // no turn starts: the plain page command
  fallback.world.pref.animationAlways = true;
  fallback.play({{0, 'd', 0, 100, 100}, {10, 'u', 0}});
  EXPECT_EQ(fallback.commands(), Commands{cmPreviousPage});
}

TEST(MouseGesture, LongTapSelectsTextAndShowsThePanel) {
  GestureRun run;
  run.world.binding.tap = textRecord();
  // The hold is noticed at the move at 900, past 800 ticks and only 5 pixels from the press. From
  // then on movement belongs to the selection, so going on to (400, 500) turns no page.
  run.play({{0, 'd', 0, 300, 450}, {900, 'm', 0, 305, 450}, {950, 'm', 0, 400, 500}, {990, 'u', 0}});
  EXPECT_EQ(run.world.binding.tapTypes, std::vector<int>{2}) << "the selection starts at the point";
  EXPECT_EQ(run.surface.panelsShown, (Points{{400, 500}})) << "shown at the last point";
  EXPECT_TRUE(run.commands().empty());

  GestureRun atRelease;
  atRelease.world.binding.tap = textRecord();
  // With no move in between, the release itself finds the hold too long. A release carries no
  // coordinates, so the panel appears where the press was.
  atRelease.play({{0, 'd', 0, 300, 450}, {801, 'u', 0}});
  EXPECT_EQ(atRelease.surface.panelsShown, (Points{{300, 450}}));
}

TEST(MouseGesture, CtrlAndShiftClicksSelect) {
  GestureRun ctrl;
  ctrl.world.binding.tap = textRecord();
  // The press alone enters the selection state, with no hold needed. It is played apart from the
  // release so that the state can be checked in between.
  ctrl.play({{0, 'd', 0, 120, 130, kLeft | kShiftCtrl}});
  EXPECT_EQ(ctrl.gesture.state(), gsCtrlSelection);
  ctrl.play({{10, 'u', 0}});
  EXPECT_EQ(ctrl.world.binding.tapTypes, std::vector<int>{2});
  EXPECT_EQ(ctrl.surface.panelsShown, (Points{{120, 130}}));

  GestureRun shift;
  shift.play({{0, 'd', 0, 120, 130, kLeft | kShiftShift}});
  EXPECT_EQ(shift.gesture.state(), gsShiftSelection);
  EXPECT_EQ(shift.world.binding.tapTypes, std::vector<int>{3});

  GestureRun refused;  // the engine starts no selection there
  refused.world.binding.selectionOnTap = false;
  refused.play({{0, 'd', 0, 120, 130, kLeft | kShiftCtrl}, {10, 'u', 0}});
  EXPECT_TRUE(refused.gesture.finished());
  EXPECT_TRUE(refused.surface.panelsShown.empty());
}

TEST(MouseGesture, WithASelectionShown) {
  GestureRun run;
  run.world.binding.lastSelectionMode = 2;
  run.world.binding.tap = textRecord();
  // Without a selection this 100-pixel move would be a swipe. With one shown, the press hides the
  // panel and the drag selects instead, so no page command may follow.
  run.play({{0, 'd', 0, 100, 100}, {10, 'm', 0, 200, 220}, {20, 'm', 0, 250, 300}, {30, 'u', 0}});
  EXPECT_EQ(run.surface.panelsHidden, 1);
  EXPECT_EQ(run.world.binding.ranges, (Points{{38, 44}})) << "the word under the press";
  EXPECT_EQ(run.world.binding.taps.size(), 3u) << "each move extends the selection";
  EXPECT_EQ(run.surface.panelsShown, (Points{{250, 300}}));
  EXPECT_TRUE(run.commands().empty());

  GestureRun cancel;
  cancel.world.binding.lastSelectionMode = 2;
  // The right button normally sends cmShowMenu. Here the press is used up by setting the selection
  // mode to 0.
  cancel.play({{0, 'd', 0, 100, 100, kRight}, {10, 'u', 0}});
  EXPECT_EQ(cancel.world.binding.modesSet, std::vector<int>{0});
  EXPECT_TRUE(cancel.commands().empty()) << "no tool bars when a selection was cancelled";
}

TEST(MouseGesture, ThresholdsFollowTheScale) {
  GestureRun run;
  // The scale is global, not part of the run, so it is set after each GestureRun is built. The
  // threshold doubles from 46 to 92: 300 - 208 = 92 stays a tap, and 300 - 207 = 93 turns the
  // page.
  lm::getGlobals().scale = 2.0f;  // move threshold 92
  run.play({{0, 'd', 0, 300, 450}, {10, 'm', 0, 208, 450}, {20, 'u', 0}});
  EXPECT_EQ(run.commands(), Commands{cmShowMenu}) << "92 pixels is still a tap at scale 2";
  GestureRun past;
  lm::getGlobals().scale = 2.0f;
  past.play({{0, 'd', 0, 300, 450}, {10, 'm', 0, 207, 450}, {20, 'u', 0}});
  EXPECT_EQ(past.commands(), Commands{cmNextPage});
}

}  // namespace
