// The reader's numbered commands and the mapping of keys, the wheel, taps
// and gestures onto them. Every user action ends in one command, run by
// the command dispatcher with one integer argument; the mapping functions
// answer a small result code when their caller must go on (start an
// animated turn, a finger drag, or keep a repeating gesture going).
#pragma once

#include <QString>

namespace lm {

enum ReaderCommand : int {
  cmNextPage = 1,
  cmPreviousPage = 2,
  cmLineForward = 3,
  cmLineBack = 4,
  cmGotoPosition = 5,
  cmToggleDayNight = 6,
  cmIncreaseFontSize = 7,
  cmDecreaseFontSize = 8,
  cmShowMenu = 9,
  cmMinimize = 11,
  cmExit = 12,
  cmBacklightUp = 13,
  cmBacklightDown = 14,
  cmToggleFullscreen = 15,
  cmGotoStart = 16,
  cmGotoEnd = 17,
  cmCancelSelection = 18,
  cmSelectAll = 19,
  cmDebugDump = 20,
  cmIncreaseLineSpacing = 21,
  cmDecreaseLineSpacing = 22,
  cmHistoryBack = 23,
  cmHistoryForward = 24,
  cmHistoryJump = 25,
  cmShowGoto = 26,
  cmShowSearch = 27,
  cmShowContents = 28,
  cmShowImage = 29,
  cmShowTable = 30,
  cmNextChapter = 31,
  cmPreviousChapter = 32,
  cmSaveProfile = 33,
  cmLoadProfile = 34,
  cmShowSettings = 35,
  cmShowInfo = 38,
};

// What the caller of a mapping function must do next.
enum InputResult : int {
  kInputDone = 0,
  kInputRepeated = 1,        // a repeat or a pinch step ran
  kInputLineStep = 2,        // keep stepping lines while the finger moves on
  kInputBrightnessStep = 3,  // keep stepping the brightness
  kInputDragForward = 4,     // start a vertical finger drag forward
  kInputDragBack = 5,
  kInputSwipeNext = 8,       // start a horizontal finger drag to the next page
  kInputSwipePrevious = 9,
  kInputAnimateNext = 10,    // play an animated turn to the next page
  kInputAnimatePrevious = 11,
  kInputSelectionStarted = 12,
};

// Key kinds of keyToCommand.
enum KeyKind : int { kKeyShort = 1, kKeyLong = 2, kKeyRepeat = 3 };

class CommandDispatcher {
 public:
  virtual ~CommandDispatcher() = default;
  void initCommands();  // logs "init> 1"
  void freeCommands();  // logs "free> 1"
  // Runs one command; always 0. Nothing waits for its effect: page changes
  // arrive later as engine notifications.
  virtual int runCommand(int command, int argument);
  void dispatchCommand(int command, int argument = 0) { runCommand(command, argument); }

 private:
  int runCommandUnguarded(int command, int argument);
};

// The global dispatcher's runCommand; 0 when there is none.
int runCommand(int command, int argument = 0);

bool isCommandKey(int virtualKey, int selectionMode);
// kind: KeyKind; shift: VCL shift bits.
int keyToCommand(int virtualKey, int kind, int shift);
// x, y and the size in page-surface pixels; type and kind as GestureType.
int tapToCommand(int x, int y, int type, int kind, int width, int height);
int gestureToCommand(int type, int kind);
// A tap on a link follows it; true when it did.
bool linkTap(int x, int y);
// 0 nothing, 1 a table or image viewer was asked for, 2 a selection started.
int longTap(int x, int y);

}  // namespace lm
