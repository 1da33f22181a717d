/*
 * Checks how keys, taps and gestures become reader commands, and what those commands then do. An
 * InputWorld supplies the settings, book binding, device and dispatcher. A test sets their fields,
 * calls one of the input functions and compares its return value with the command numbers the
 * dispatcher recorded. A result of 0 means the input needs no follow-up from the caller, while
 * other codes ask for an animation, a drag or a repeated step. In most tests commands are only
 * recorded; the last one has them carried out and looks at the book moves and settings they leave.
 */
#include <gtest/gtest.h>

#include <QUrl>
#include <string>

#include "app/Commands.h"
#include "app/KeyCodes.h"
#include "app/Mousegesture.h"
#include "support/InputFakes.h"

namespace {

using namespace lm;
using lmtest::InputWorld;
using Commands = std::vector<int>;

// One key press with the settings it depends on, the code expected back and the commands expected
// on the way.
struct KeyCase {
  const char* what;
  // selection is the mode the binding reports: 0 for none, 2 for one that Esc cancels, while in
  // mode 4 Esc does nothing.
  int key, kind, shift, selection;
  bool always;
  // 0 makes the wheel turn pages like the page keys, and 1 makes it move by lines.
  int wheelItem;
  int result;
  Commands commands;
};

// A page turn comes out in one of two ways: as a command with result 0, or, when animation is on,
// as an animation code with no command at all. Doing both would turn the page twice.
TEST(KeyToCommand, KeyTable) {
  // Modifiers win over animation: Ctrl with Page Up goes to the start even when animation is on.
  // Held keys differ one by one, so a long Page Up still turns the page while a long Space or Left
  // does nothing. Repeats work for paging, line and font size keys and return kInputRepeated
  // together with the command, even with animation on. Other repeats, such as F2 or Home, are
  // dropped so that a toggle or jump happens once.
  const KeyCase cases[] = {
      {"space", kVkSpace, kKeyShort, 0, 0, false, 0, 0, {cmNextPage}},
      {"space animated", kVkSpace, kKeyShort, 0, 0, true, 0, kInputAnimateNext, {}},
      {"page down animated", kVkPageDown, kKeyShort, 0, 0, true, 0, kInputAnimateNext, {}},
      {"right animated", kVkRight, kKeyShort, 0, 0, true, 0, kInputAnimateNext, {}},
      {"left animated", kVkLeft, kKeyShort, 0, 0, true, 0, kInputAnimatePrevious, {}},
      {"page up", kVkPageUp, kKeyShort, 0, 0, false, 0, 0, {cmPreviousPage}},
      {"long space", kVkSpace, kKeyLong, 0, 0, true, 0, 0, {}},
      {"long left", kVkLeft, kKeyLong, 0, 0, false, 0, 0, {}},
      {"long up", kVkUp, kKeyLong, 0, 0, false, 0, 0, {}},
      {"long f11", kVkF11, kKeyLong, 0, 0, false, 0, 0, {}},
      {"long =", kVkOemPlus, kKeyLong, 0, 0, false, 0, 0, {}},
      {"long -", kVkOemMinus, kKeyLong, 0, 0, false, 0, 0, {}},
      {"long esc minimises", kVkEscape, kKeyLong, 0, 0, false, 0, 0, {cmMinimize}},
      {"esc menu", kVkEscape, kKeyShort, 0, 0, false, 0, 0, {cmShowMenu}},
      {"esc repeat", kVkEscape, kKeyRepeat, 0, 0, false, 0, 0, {}},
      {"esc cancels selection", kVkEscape, kKeyShort, 0, 2, false, 0, 0, {cmCancelSelection}},
      {"esc mode 4", kVkEscape, kKeyShort, 0, 4, false, 0, 0, {}},
      {"long backspace", kVkBack, kKeyLong, 0, 0, false, 0, 0, {cmHistoryBack}},
      {"long home", kVkHome, kKeyLong, 0, 0, false, 0, 0, {cmGotoStart}},
      {"long end", kVkEnd, kKeyLong, 0, 0, false, 0, 0, {cmGotoEnd}},
      {"long page up", kVkPageUp, kKeyLong, 0, 0, false, 0, 0, {cmPreviousPage}},
      {"long page down animated", kVkPageDown, kKeyLong, 0, 0, true, 0, kInputAnimateNext, {}},
      {"ctrl page up", kVkPageUp, kKeyShort, kShiftCtrl, 0, true, 0, 0, {cmGotoStart}},
      {"ctrl page down", kVkPageDown, kKeyShort, kShiftCtrl, 0, true, 0, 0, {cmGotoEnd}},
      {"ctrl left", kVkLeft, kKeyShort, kShiftCtrl, 0, true, 0, 0, {cmPreviousChapter}},
      {"ctrl right", kVkRight, kKeyShort, kShiftCtrl, 0, true, 0, 0, {cmNextChapter}},
      {"alt left", kVkLeft, kKeyShort, kShiftAlt, 0, true, 0, 0, {cmHistoryBack}},
      {"alt right", kVkRight, kKeyShort, kShiftAlt, 0, true, 0, 0, {cmHistoryForward}},
      {"up", kVkUp, kKeyShort, 0, 0, true, 0, 0, {cmLineBack}},
      {"down", kVkDown, kKeyShort, 0, 0, true, 0, 0, {cmLineForward}},
      {"f2", kVkF2, kKeyShort, 0, 0, false, 0, 0, {cmToggleDayNight}},
      {"long f2", kVkF2, kKeyLong, 0, 0, false, 0, 0, {cmToggleDayNight}},
      {"f11", kVkF11, kKeyShort, 0, 0, false, 0, 0, {cmToggleFullscreen}},
      {"=", kVkOemPlus, kKeyShort, 0, 0, false, 0, 0, {cmIncreaseFontSize}},
      {"-", kVkOemMinus, kKeyShort, 0, 0, false, 0, 0, {cmDecreaseFontSize}},
      {"pad plus", kVkAdd, kKeyShort, 0, 0, false, 0, 0, {}},
      {"pad minus", kVkSubtract, kKeyShort, 0, 0, false, 0, 0, {}},
      {"wheel down", kVkWheelDown, kKeyShort, 0, 0, false, 0, 0, {cmNextPage}},
      {"wheel up animated", kVkWheelUp, kKeyShort, 0, 0, true, 0, kInputAnimatePrevious, {}},
      {"wheel down by lines", kVkWheelDown, kKeyShort, 0, 0, true, 1, 0, {cmLineForward}},
      {"wheel up by lines", kVkWheelUp, kKeyShort, 0, 0, true, 1, 0, {cmLineBack}},
      {"repeat page down", kVkPageDown, kKeyRepeat, 0, 0, true, 0, kInputRepeated, {cmNextPage}},
      {"repeat up", kVkUp, kKeyRepeat, 0, 0, true, 0, kInputRepeated, {cmLineBack}},
      {"repeat =", kVkOemPlus, kKeyRepeat, 0, 0, true, 0, kInputRepeated, {cmIncreaseFontSize}},
      {"repeat f2", kVkF2, kKeyRepeat, 0, 0, true, 0, 0, {}},
      {"repeat home", kVkHome, kKeyRepeat, 0, 0, true, 0, 0, {}},
      {"repeat f11", kVkF11, kKeyRepeat, 0, 0, true, 0, 0, {}},
      {"letter", kVkA, kKeyShort, 0, 0, true, 0, 0, {}},
  };
  for (const KeyCase& c : cases) {
    // A new world for each row keeps recorded commands and changed settings from reaching the next
    // one.
    InputWorld world;
    world.pref.animationAlways = c.always;
    world.pref.mousewheelitem = c.wheelItem;
    world.binding.lastSelectionMode = c.selection;
    EXPECT_EQ(keyToCommand(c.key, c.kind, c.shift), c.result) << c.what;
    EXPECT_EQ(world.dispatcher.numbers(), c.commands) << c.what;
  }
}

TEST(KeyToCommand, WhichKeysStartTracking) {
  // The keys that are followed from press to release. Modes 0 and 4 accept every one of them, mode
  // 2 only Escape, and mode 5 none.
  for (int key : {kVkBack, kVkEscape, kVkSpace, kVkPageUp, kVkPageDown, kVkEnd, kVkHome, kVkLeft,
                  kVkUp, kVkRight, kVkDown, kVkAdd, kVkSubtract, kVkF2, kVkF11, kVkOemPlus,
                  kVkOemMinus}) {
    EXPECT_TRUE(isCommandKey(key, 0)) << key;
    EXPECT_TRUE(isCommandKey(key, 4)) << key;
    EXPECT_EQ(isCommandKey(key, 2), key == kVkEscape) << key;
    EXPECT_FALSE(isCommandKey(key, 5)) << key;
  }
  EXPECT_FALSE(isCommandKey(kVkA, 0));
  EXPECT_FALSE(isCommandKey(kVkWheelDown, 0)) << "the wheel never goes through key tracking";
}

TEST(KeyCodes, QtKeysMapOntoVirtualKeys) {
  EXPECT_EQ(virtualKeyOf(Qt::Key_PageDown, Qt::NoModifier), kVkPageDown);
  // The key with the equals sign is the one that enlarges the font. The plus on the number pad has
  // a code of its own, which the key table above maps to no command.
  EXPECT_EQ(virtualKeyOf(Qt::Key_Equal, Qt::NoModifier), kVkOemPlus);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Minus, Qt::NoModifier), kVkOemMinus);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Plus, Qt::KeypadModifier), kVkAdd);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Minus, Qt::KeypadModifier), kVkSubtract);
  // The keypad flag matters for plus and minus only; Page Down gives the same code with or without
  // it.
  EXPECT_EQ(virtualKeyOf(Qt::Key_PageDown, Qt::KeypadModifier), kVkPageDown);
  EXPECT_EQ(virtualKeyOf(Qt::Key_F11, Qt::NoModifier), kVkF11);
  // Digits and letters are counted on from the first of their kind: Q is 16 places after A.
  EXPECT_EQ(virtualKeyOf(Qt::Key_7, Qt::NoModifier), kVk0 + 7);
  EXPECT_EQ(virtualKeyOf(Qt::Key_Q, Qt::NoModifier), kVkA + 16);
  // 0 stands for a key without a code here.
  EXPECT_EQ(virtualKeyOf(Qt::Key_F5, Qt::NoModifier), 0);
  // Modifier keys and mouse buttons share one mask, so their bits can be tested together.
  EXPECT_EQ(shiftStateOf(Qt::ControlModifier | Qt::AltModifier, Qt::LeftButton),
            kShiftCtrl | kShiftAlt | kShiftLeft);
  EXPECT_EQ(shiftStateOf(Qt::ShiftModifier, Qt::RightButton), kShiftShift | kShiftRight);
}

// One tap on the page. The rows carry no name, so a failure is reported by its point.
struct TapCase {
  int x, y;
  bool reverse, always;
  int result;
  Commands commands;
};

TEST(TapToCommand, ZonesAndTheStatusBand) {
  // A 600 x 900 page at scale 1: columns split after 200 and 400, rows
  // after 300 and 600; the band next to the status line is 33 pixels.
  const TapCase cases[] = {
      {100, 100, false, false, 0, {cmPreviousPage}},   // zone 1
      {200, 100, false, false, 0, {cmPreviousPage}},   // still zone 1
      {201, 100, false, false, 0, {cmPreviousPage}},   // zone 2
      {401, 300, false, false, 0, {cmNextPage}},       // zone 3
      {100, 301, false, false, 0, {cmPreviousPage}},   // zone 4
      {300, 450, false, false, 0, {cmShowMenu}},       // zone 5
      {500, 450, false, false, 0, {cmNextPage}},       // zone 6
      {100, 700, false, false, 0, {cmNextPage}},       // zone 7
      {300, 867, false, false, 0, {cmNextPage}},       // zone 8, just outside the band
      {300, 868, false, false, 0, {cmShowGoto}},       // the band
      {599, 899, false, true, 0, {cmShowGoto}},
      {599, 899, true, false, 0, {cmNextPage}},        // reversed: an ordinary zone 9
      {300, 32, true, false, 0, {cmShowGoto}},         // reversed: the band is at the top
      {300, 33, true, false, 0, {cmPreviousPage}},
      {500, 800, false, true, kInputAnimateNext, {}},  // zone 9 animated
      {100, 100, false, true, kInputAnimatePrevious, {}},
      {300, 450, false, true, 0, {cmShowMenu}},
  };
  for (const TapCase& c : cases) {
    InputWorld world;
    world.pref.statusreverse = c.reverse;
    world.pref.animationAlways = c.always;
    EXPECT_EQ(tapToCommand(c.x, c.y, gtTap, 0, 600, 900), c.result) << c.x << "," << c.y;
    EXPECT_EQ(world.dispatcher.numbers(), c.commands) << c.x << "," << c.y;
  }
}

TEST(TapToCommand, StatusBandFollowsTheScale) {
  InputWorld world;
  // With animation off, the tap outside the band leaves a command in the record instead of only an
  // animation code.
  world.pref.animationAlways = false;
  lm::getGlobals().scale = 1.5f;  // band trunc(49.5) = 49
  // 900 - 49 = 851 is the last row outside the band and turns the page. One pixel lower, 852 is
  // inside and opens the go-to panel.
  tapToCommand(300, 900 - 49, gtTap, 0, 600, 900);
  tapToCommand(300, 900 - 48, gtTap, 0, 600, 900);
  EXPECT_EQ(world.dispatcher.numbers(), (Commands{cmNextPage, cmShowGoto}));
}

// One gesture and the settings that decide its meaning.
struct GestureCase {
  const char* what;
  // For swipes, kind is the direction: 1 left, 2 right, 3 up, 4 down. For a pinch, 3 means the
  // fingers spread and 4 that they close.
  int type, kind;
  // Any animationType other than 0 turns a sideways swipe into an animated page turn.
  // verticalSwipe is 0 to follow the finger, 1 to move by lines and 2 to switch such swipes off.
  int animationType, verticalSwipe;
  // 0 means the device has no backlight to set, and a swipe along the right edge then acts like
  // any other vertical swipe.
  uint32_t brightnessLevels;
  int result;
  Commands commands;
};

TEST(TapToCommand, GestureTable) {
  // Swiping up moves forward in the text and swiping down moves back, both when following the
  // finger and by lines. With a backlight, the right edge changes brightness even where vertical
  // swipes are set to lines. A repeated brightness step sends its command without looking at the
  // number of levels. Types 15, 16 and 99 give no command and 0.
  const GestureCase cases[] = {
      {"two-finger tap", gtTwoFingerTap, 0, 0, 0, 0, 0, {cmToggleFullscreen}},
      {"two-finger long tap", gtTwoFingerLongTap, 0, 0, 0, 0, 0, {cmToggleDayNight}},
      {"swipe left", gtSwipe, 1, 0, 0, 0, kInputSwipeNext, {}},
      {"swipe right", gtSwipe, 2, 0, 0, 0, kInputSwipePrevious, {}},
      {"swipe left animated", gtSwipe, 1, 2, 0, 0, kInputAnimateNext, {}},
      {"top edge right animated", gtTopEdgeSwipe, 2, 3, 0, 0, kInputAnimatePrevious, {}},
      {"bottom edge left", gtBottomEdgeSwipe, 1, 1, 0, 0, kInputSwipeNext, {}},
      {"swipe up follows", gtVerticalSwipe, 3, 0, 0, 0, kInputDragForward, {}},
      {"swipe down follows", gtVerticalSwipe, 4, 0, 0, 0, kInputDragBack, {}},
      {"swipe up by lines", gtVerticalSwipe, 3, 0, 1, 0, kInputLineStep, {cmLineForward}},
      {"swipe down by lines", gtLeftEdgeSwipe, 4, 0, 1, 0, kInputLineStep, {cmLineBack}},
      {"vertical swipes off", gtVerticalSwipe, 3, 0, 2, 0, 0, {}},
      {"two-finger swipe left", gtTwoFingerSwipe, 1, 0, 0, 0, 0, {cmHistoryForward}},
      {"two-finger swipe right", gtTwoFingerSwipe, 2, 0, 0, 0, 0, {cmHistoryBack}},
      {"two fingers down", gtTwoFingerVerticalSwipe, 4, 0, 0, 0, 0, {cmToggleDayNight}},
      {"two fingers up", gtTwoFingerVerticalSwipe, 3, 0, 0, 0, 0, {}},
      {"spread", gtPinch, 3, 0, 0, 0, kInputRepeated, {cmIncreaseFontSize}},
      {"pinch", gtPinch, 4, 0, 0, 0, kInputRepeated, {cmDecreaseFontSize}},
      {"right edge without backlight", gtRightEdgeSwipe, 3, 0, 0, 0, kInputDragForward, {}},
      {"right edge up", gtRightEdgeSwipe, 3, 0, 0, 101, kInputBrightnessStep, {cmBacklightUp}},
      {"right edge down", gtRightEdgeSwipe, 4, 0, 1, 101, kInputBrightnessStep, {cmBacklightDown}},
      {"third pointer", gtThirdPointer, 0, 0, 0, 0, 0, {cmShowMenu}},
      {"type 15", 15, 0, 0, 0, 0, 0, {}},
      {"type 16", 16, 3, 0, 0, 0, 0, {}},
      {"page step up", gtRepeatedVerticalStep, 3, 0, 0, 0, 0, {cmNextPage}},
      {"page step down", gtRepeatedVerticalStep, 4, 0, 0, 0, 0, {cmPreviousPage}},
      {"line step down", gtRepeatedVerticalStep, 4, 0, 1, 0, kInputLineStep, {cmLineBack}},
      {"brightness step", gtRepeatedBrightnessStep, 4, 0, 0, 0, kInputBrightnessStep, {cmBacklightDown}},
      {"unknown", 99, 1, 0, 0, 0, 0, {}},
  };
  for (const GestureCase& c : cases) {
    InputWorld world;
    world.pref.animationType = c.animationType;
    world.pref.verticalswipe = c.verticalSwipe;
    world.device.brightnessLevelCount = c.brightnessLevels;
    EXPECT_EQ(gestureToCommand(c.type, c.kind), c.result) << c.what;
    EXPECT_EQ(world.dispatcher.numbers(), c.commands) << c.what;
  }
}

// Plain text under the point: -1 marks no target and no bookmark, and the other fields start at
// zero. Tests then switch on the one feature they are about.
LmTapInfo textAt(int position) {
  LmTapInfo info{};
  info.position = position;
  info.target = -1;
  info.bookmarkId = -1;
  return info;
}

TEST(TapToCommand, LinksAreFollowedBeforeZones) {
  InputWorld world;
  // The start of the page on show is what goes on the back stack when a link is followed.
  world.binding.pageStart = 70;
  LmTapInfo link = textAt(100);
  link.internalLink = 1;
  link.target = 4321;
  world.binding.tap = link;
  // This point lies in zone 5, so without the link it would open the menu.
  EXPECT_EQ(tapToCommand(300, 450, gtTap, 0, 600, 900), 0);
  EXPECT_TRUE(world.dispatcher.commands.empty()) << "no zone command after a followed link";
  ASSERT_EQ(world.binding.moves.size(), 1u);
  // Move 5 goes to a given position, the same move that cmGotoPosition makes further down.
  EXPECT_EQ(world.binding.moves[0], std::make_pair(5, 4321));
  EXPECT_EQ(world.binding.backStack.index, 1);
  EXPECT_EQ(world.binding.backStack.entries[0], 70);

  world.binding.tap = textAt(100);  // plain text: the zone acts
  tapToCommand(300, 450, gtTap, 0, 600, 900);
  EXPECT_EQ(world.dispatcher.numbers(), Commands{cmShowMenu});
}

TEST(TapToCommand, OutsideLinksOpenOnlyWebAndMailAddresses) {
  InputWorld world;
  std::vector<QString> opened;
  // Addresses are collected here instead of being handed to the system.
  world.device.urlOpener = [&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  };
  // Web and mail addresses open, with the scheme compared without regard to case. Files, bare
  // paths, scripts, network shares and empty text do not.
  const struct {
    const char16_t* text;
    bool opens;
  } links[] = {
      {u"http://example.org/a", true},     {u"HTTPS://example.org", true},
      {u"mailto:someone@example.org", true}, {u"file:///etc/passwd", false},
      {u"/usr/bin/xterm", false},          {u"javascript:alert(1)", false},
      {u"smb://host/share", false},        {u"", false},
  };
  for (const auto& l : links) {
    opened.clear();
    LmTapInfo info = textAt(5);
    info.externalLink = 1;
    // The tap holds only a pointer. The text is a literal, so it stays valid for the whole call.
    info.linkText = reinterpret_cast<const LmWChar*>(l.text);
    world.binding.tap = info;
    // A refused address still counts as handled, so the tap does not go on to turn a page or open
    // the menu.
    EXPECT_TRUE(linkTap(10, 10)) << "a tapped outside link is handled either way";
    EXPECT_EQ(opened.size(), l.opens ? 1u : 0u) << QString::fromUtf16(l.text).toStdString();
  }
}

TEST(TapToCommand, LongTapOnTablesImagesAndText) {
  InputWorld world;
  EXPECT_EQ(longTap(1, 1), 0) << "nothing under the point";

  LmTapInfo table = textAt(-100);
  // A table cell is shown by its table number, here 3. With -1 there is no table to show and the
  // long tap is reported as not handled.
  table.tableCell = 1;
  table.target = 3;
  world.binding.tap = table;
  EXPECT_EQ(longTap(1, 1), 1);
  EXPECT_EQ(world.binding.tables, std::vector<int>{3});
  table.target = -1;
  world.binding.tap = table;
  EXPECT_EQ(longTap(1, 1), 0);

  LmTapInfo image = textAt(40);
  image.inlineImage = 1;
  // The name reaches the binding just as it stands in the book, with its backslash and colon.
  image.imageName = u"pics\\a:1.png";
  world.binding.tap = image;
  EXPECT_EQ(longTap(1, 1), 1);
  ASSERT_EQ(world.binding.images.size(), 1u);
  EXPECT_EQ(world.binding.images[0], QStringLiteral("pics\\a:1.png"));

  world.binding.tap = textAt(40);
  // Plain text under a long tap starts a selection. Exactly one tap type is recorded, so the
  // direct longTap calls above started none.
  EXPECT_EQ(tapToCommand(1, 1, gtLongTap, 0, 600, 900), kInputSelectionStarted);
  EXPECT_EQ(world.binding.tapTypes, std::vector<int>{2});
}

TEST(RunCommand, PreconditionsAndProfileNumbers) {
  InputWorld world;
  // From here the dispatcher carries commands out, so their effects can be read from the binding
  // and the settings.
  world.dispatcher.runForReal = true;
  world.binding.pageStart = 500;
  // No book is open yet, so these must stop before they move anything.
  runCommand(cmGotoStart);
  runCommand(cmNextChapter);
  runCommand(cmDebugDump);
  EXPECT_TRUE(world.binding.moves.empty()) << "book-open commands without a book";

  world.binding.bookOpen = true;
  runCommand(cmGotoEnd);
  runCommand(cmGotoPosition, 1234);
  runCommand(cmNextPage);
  runCommand(cmLineBack);
  // In order: the end of the book, position 1234, the next page and one line back.
  const std::vector<std::pair<int, int>> moves = {{3, 0}, {5, 1234}, {1, 0}, {8, 0}};
  EXPECT_EQ(world.binding.moves, moves);
  // Only the two jumps left a place to return to; turning a page or moving a line adds none.
  EXPECT_EQ(world.binding.backStack.index, 2);

  // A size unlike the default of 17 shows whether one of the next four calls loaded a profile.
  // Loading takes 0 to 9, while saving also refuses 0, which holds the built-in defaults.
  world.pref.current.profile.fontsize = 30;
  runCommand(cmLoadProfile, -1);
  runCommand(cmLoadProfile, 10);
  runCommand(cmSaveProfile, 0);
  runCommand(cmSaveProfile, 10);
  EXPECT_EQ(world.pref.current.profile.fontsize, 30) << "out-of-range profile numbers";
  runCommand(cmLoadProfile, 0);
  EXPECT_EQ(world.pref.current.profile.fontsize, 17) << "profile 0 is the built-in defaults";

  runCommand(cmIncreaseFontSize);
  // One step up from the 17 just loaded. The change also marks the settings as changed.
  EXPECT_EQ(world.pref.current.profile.fontsize, 18);
  EXPECT_TRUE(world.pref.changed);
  const int spacing = world.pref.current.profile.interline;
  runCommand(cmDecreaseLineSpacing);
  EXPECT_EQ(world.pref.current.profile.interline, spacing - 5);
  const bool day = world.pref.day;
  runCommand(cmToggleDayNight);
  EXPECT_NE(world.pref.day, day);
  runCommand(cmToggleFullscreen);
  // Only the lowest bit tells whether full screen is on, so the others are masked off.
  EXPECT_EQ(world.pref.fullscreen & 1, 1);

  world.binding.bookOpen = true;
  runCommand(cmSelectAll);
  runCommand(cmCancelSelection);
  // Selecting all sets mode 2 and cancelling returns to 0, in that order.
  EXPECT_EQ(world.binding.modesSet, (std::vector<int>{2, 0}));
  // Numbers without a command are ignored and give 0, negative ones too.
  for (int unused : {10, 36, 37, 39, 0, -5}) EXPECT_EQ(runCommand(unused), 0);
}

}  // namespace
