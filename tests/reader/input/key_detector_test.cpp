/*
 * Plays timed key presses, repeats and releases into KeyDetector and checks which commands come
 * out. The detector reads its time from the InputWorld clock, so a test moves clock.now before it
 * sends an event; a finished key ends either in a command recorded by the dispatcher or in an
 * animated turn recorded by FakeTurns. Most of the timing rules sit in one table of cases that
 * play() runs, each in a new world. The last two tests drive the detector by hand to look at
 * accepted turns and at the return values.
 */
#include <gtest/gtest.h>

#include "app/Keydetector.h"
#include "app/KeyCodes.h"
#include "support/InputFakes.h"

namespace {

using namespace lm;
using Commands = std::vector<int>;

// One timed key event: 'd' down (an auto-repeat when the key is held), 'u' up.
struct KeyStep {
  int64_t t;
  char op;
  int key;
  uint16_t shift = 0;
};

// always goes to pref.animationAlways, and selectionMode to the binding's lastSelectionMode before
// the first key.
struct KeyDetectorCase {
  const char* what;
  std::vector<KeyStep> steps;
  Commands commands;
  bool always = false;
  int selectionMode = 0;
};

// Runs one case from a clean state and returns the command numbers in the order they ran. Each
// case has to release its tracked key, because the run ends by expecting that nothing is tracked
// any more.
Commands play(const KeyDetectorCase& c, lmtest::FakeTurns* turnsUsed = nullptr) {
  lmtest::InputWorld world;
  world.pref.animationAlways = c.always;
  world.binding.lastSelectionMode = c.selectionMode;
  lmtest::FakeTurns turns;
  lmtest::FakeSurface surface;
  KeyDetector detector(turns, surface);
  for (const KeyStep& s : c.steps) {
    world.clock.now = s.t;
    if (s.op == 'd') {
      detector.keyDown(s.key, s.shift);
    } else {
      detector.keyUp(s.key);
    }
  }
  // The fake lives on this stack frame, so a caller that wants the recorded turns gets a copy.
  if (turnsUsed) *turnsUsed = turns;
  EXPECT_FALSE(detector.tracking()) << c.what;
  return world.dispatcher.numbers();
}

TEST(KeyDetector, TimedSequences) {
  // A repeat counts once more than 100 ticks have passed since the press or the last counted
  // repeat: 50 is dropped, 101 runs, 150 is dropped, 202 runs. A release is long past 800 ticks,
  // so 800 is short and 801 is long; for paging keys a counted repeat restarts that time, while
  // escape with repeats up to 600 is still long at 1200.
  const KeyDetectorCase cases[] = {
      {"short press", {{0, 'd', kVkPageDown}, {50, 'u', kVkPageDown}}, {cmNextPage}},
      {"held: repeats 101 ticks apart, then the release",
       {{0, 'd', kVkPageDown}, {50, 'd', kVkPageDown}, {101, 'd', kVkPageDown},
        {150, 'd', kVkPageDown}, {202, 'd', kVkPageDown}, {300, 'u', kVkPageDown}},
       {cmNextPage, cmNextPage, cmNextPage}},
      {"a repeat 100 ticks after the press is ignored",
       {{0, 'd', kVkDown}, {100, 'd', kVkDown}, {150, 'u', kVkDown}},
       {cmLineForward}},
      {"held and animated: repeats do not animate, the release falls back to a page",
       {{0, 'd', kVkPageDown}, {200, 'd', kVkPageDown}, {400, 'u', kVkPageDown}},
       {cmNextPage, cmNextPage}, true},
      {"release 800 ticks after the last repeat is still short",
       {{0, 'd', kVkRight}, {200, 'd', kVkRight}, {1000, 'u', kVkRight}},
       {cmNextPage, cmNextPage}},
      {"long space does nothing", {{0, 'd', kVkSpace}, {801, 'u', kVkSpace}}, {}},
      {"space at 800 ticks is short", {{0, 'd', kVkSpace}, {800, 'u', kVkSpace}}, {cmNextPage}},
      {"long escape minimises",
       {{0, 'd', kVkEscape}, {300, 'd', kVkEscape}, {600, 'd', kVkEscape}, {1200, 'u', kVkEscape}},
       {cmMinimize}},
      {"f2 held toggles once, on release",
       {{0, 'd', kVkF2}, {200, 'd', kVkF2}, {400, 'd', kVkF2}, {2000, 'u', kVkF2}},
       {cmToggleDayNight}},
      {"long home acts like a short one", {{0, 'd', kVkHome}, {3000, 'u', kVkHome}}, {cmGotoStart}},
      {"another key while one is tracked is ignored",
       {{0, 'd', kVkPageDown}, {10, 'd', kVkSpace}, {20, 'u', kVkSpace}, {30, 'u', kVkPageDown}},
       {cmNextPage}},
      {"ctrl is remembered from the press",
       {{0, 'd', kVkRight, kShiftCtrl}, {30, 'u', kVkRight}}, {cmNextChapter}},
      {"keys that are no commands are not tracked", {{0, 'd', kVkA}, {30, 'u', kVkA}}, {}},
      {"pad plus is tracked and runs nothing", {{0, 'd', kVkAdd}, {30, 'u', kVkAdd}}, {}},
      {"with a selection only escape counts",
       {{0, 'd', kVkSpace}, {10, 'u', kVkSpace}, {20, 'd', kVkEscape}, {30, 'u', kVkEscape}},
       {cmCancelSelection}, false, 2},
  };
  for (const KeyDetectorCase& c : cases) EXPECT_EQ(play(c), c.commands) << c.what;
}

// With accept set, the turn takes the place of the page command, which is why the dispatcher stays
// empty after two complete key presses.
TEST(KeyDetector, AnimatedTurnWhenOneStarts) {
  lmtest::InputWorld world;
  world.pref.animationAlways = true;
  lmtest::FakeTurns turns;
  turns.accept = true;
  lmtest::FakeSurface surface;
  KeyDetector detector(turns, surface);
  detector.keyDown(kVkPageDown, 0);
  detector.keyUp(kVkPageDown);
  detector.keyDown(kVkLeft, 0);
  detector.keyUp(kVkLeft);
  EXPECT_TRUE(world.dispatcher.commands.empty());
  // The recorded values are the startTurn arguments in order: direction, the flag for a turn that
  // runs by itself, and the start position.
  const std::vector<std::vector<int>> starts = {{1, 1, 600}, {2, 1, 0}};
  EXPECT_EQ(turns.starts, starts);
}

// The return value says whether the key was taken, not whether it did something. A release with
// nothing tracked is passed on, but a release of another key during tracking is swallowed and
// leaves the tracked key in place.
TEST(KeyDetector, KeyZeroAndUntrackedReleases) {
  lmtest::InputWorld world;
  lmtest::FakeTurns turns;
  lmtest::FakeSurface surface;
  KeyDetector detector(turns, surface);
  EXPECT_FALSE(detector.keyDown(0, 0));
  EXPECT_FALSE(detector.keyUp(0));
  EXPECT_FALSE(detector.keyUp(kVkSpace)) << "nothing tracked";
  EXPECT_TRUE(detector.keyDown(kVkSpace, 0));
  EXPECT_TRUE(detector.keyUp(kVkDown)) << "a different key is taken and ignored";
  EXPECT_TRUE(detector.tracking());
}

}  // namespace
