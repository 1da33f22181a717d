/*
 * Translates keys, taps and gestures into command numbers and carries the commands out on the
 * book, the settings, the device and the main form. keyToCommand() and tapToCommand() either run a
 * command at once or return a kInput code that leaves the work, such as an animated page turn, to
 * the caller. Commands pass through the free runCommand() to the global dispatcher, which catches
 * exceptions around the actual switch. The objects are looked up in the globals at each call, and
 * a missing one makes the input do nothing.
 */
#include "app/Commands.h"

#include <exception>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/KeyCodes.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Mousegesture.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr int kNoCommand = 0;

// This is the mode noted at the last updateReadingState(), not a fresh question to the engine.
int selectionModeNow() {
  const EngineBinding* binding = getGlobals().binding;
  return binding ? binding->lastSelectionMode : 0;
}

// The commands a held key repeats.
bool repeats(int command) {
  switch (command) {
    case cmNextPage:
    case cmPreviousPage:
    case cmLineForward:
    case cmLineBack:
    case cmIncreaseFontSize:
    case cmDecreaseFontSize:
    case cmBacklightUp:
    case cmBacklightDown:
      return true;
    default:
      return false;
  }
}

// Only chooses the command, without running it. A repeat is not a long press, so a held Space
// still yields cmNextPage here, and keyToCommand() decides whether it may repeat.
int commandOfKey(int key, int kind, int shift, const Pref& pref) {
  const bool ctrl = shift & kShiftCtrl;
  const bool alt = shift & kShiftAlt;
  const bool longPress = kind == kKeyLong;
  switch (key) {
    case kVkBack:
      return cmHistoryBack;
    // A selection in modes 1 to 3 is cancelled first, whatever the kind of press. Only in mode 0
    // does a short press open the menu and a long one minimize; a repeat does neither.
    case kVkEscape: {
      const int mode = selectionModeNow();
      if (mode >= 1 && mode <= 3) return cmCancelSelection;
      if (mode != 0) return kNoCommand;
      if (kind == kKeyShort) return cmShowMenu;
      return longPress ? cmMinimize : kNoCommand;
    }
    case kVkSpace:
      return longPress ? kNoCommand : cmNextPage;
    case kVkPageUp:
      return ctrl ? cmGotoStart : cmPreviousPage;
    case kVkPageDown:
      return ctrl ? cmGotoEnd : cmNextPage;
    case kVkHome:
      return cmGotoStart;
    case kVkEnd:
      return cmGotoEnd;
    case kVkLeft:
      // Ctrl is tested before Alt and wins when both are held.
      if (ctrl) return cmPreviousChapter;
      if (alt) return cmHistoryBack;
      return longPress ? kNoCommand : cmPreviousPage;
    case kVkRight:
      if (ctrl) return cmNextChapter;
      if (alt) return cmHistoryForward;
      return longPress ? kNoCommand : cmNextPage;
    case kVkUp:
      return longPress ? kNoCommand : cmLineBack;
    case kVkDown:
      return longPress ? kNoCommand : cmLineForward;
    case kVkF2:
      return cmToggleDayNight;
    case kVkF11:
      return longPress ? kNoCommand : cmToggleFullscreen;
    case kVkOemPlus:
      return longPress ? kNoCommand : cmIncreaseFontSize;
    case kVkOemMinus:
      return longPress ? kNoCommand : cmDecreaseFontSize;
    case kVkWheelDown:
      return pref.mousewheelitem != 0 ? cmLineForward : cmNextPage;
    case kVkWheelUp:
      return pref.mousewheelitem != 0 ? cmLineBack : cmPreviousPage;
    default:
      return kNoCommand;
  }
}

// Vertical swipes, by KEYS verticalswipe: a finger-following scroll (0),
// line steps (1), or nothing.
int verticalSwipe(int kind, const Pref& pref) {
  // Here no command runs: the caller gets the drag code and moves the page itself. Kind 3 means
  // forward, here and for the line steps.
  if (pref.verticalswipe == 0) return kind == 3 ? kInputDragForward : kInputDragBack;
  if (pref.verticalswipe == 1) {
    runCommand(kind == 3 ? cmLineForward : cmLineBack);
    return kInputLineStep;
  }
  return kInputDone;
}

// The order matters: a link wins over the status band, and the band wins over the page zones it
// overlaps.
int zoneTap(int x, int y, int width, int height, const Pref& pref) {
  if (linkTap(x, y)) return kInputDone;
  // The band grows with the display scale and is cut to whole pixels: at scale 1.5 it is 49 high.
  const int band = int(33 * getGlobals().scale);
  if ((!pref.statusreverse && y > height - band) || (pref.statusreverse && y < band)) {
    runCommand(cmShowGoto);
    return kInputDone;
  }
  // Each comparison adds 0 or 1, giving a row and column from 0 to 2. On a 900 x 1200 surface a
  // tap at (700, 500) gives row 1, column 2, and so zone 6, the next page.
  const int row = (y > height / 3) + (y > 2 * height / 3);
  const int column = (x > width / 3) + (x > 2 * width / 3);
  switch (3 * row + column + 1) {
    case 5:
      runCommand(cmShowMenu);
      return kInputDone;
    // The top left corner and its two neighbours go back, the centre opens the menu, and the other
    // five zones go forward.
    case 1:
    case 2:
    case 4:
      // With animationAlways the command must not run here as well, or the page would turn twice:
      // the caller turns it with the animation.
      if (pref.animationAlways) return kInputAnimatePrevious;
      runCommand(cmPreviousPage);
      return kInputDone;
    default:
      if (pref.animationAlways) return kInputAnimateNext;
      runCommand(cmNextPage);
      return kInputDone;
  }
}

}  // namespace

void CommandDispatcher::initCommands() { logCommand(QStringLiteral("init> 1")); }

void CommandDispatcher::freeCommands() { logCommand(QStringLiteral("free> 1")); }

int runCommand(int command, int argument) {
  CommandDispatcher* dispatcher = getGlobals().dispatcher;
  return dispatcher ? dispatcher->runCommand(command, argument) : 0;
}

int CommandDispatcher::runCommand(int command, int argument) {
  // No failure ends the program from a command: a file that cannot be
  // read or written is told to the user, and reading goes on.
  try {
    return runCommandUnguarded(command, argument);
  } catch (const std::exception& error) {
    reportProblem(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    reportProblem(QStringLiteral("command %1 failed").arg(command));
  }
  // A failed command returns 0 just as a completed one does, so the result cannot be used to
  // detect a failure.
  return 0;
}

int CommandDispatcher::runCommandUnguarded(int command, int argument) {
  AppGlobals& globals = getGlobals();
  EngineBinding* binding = globals.binding;
  Pref* pref = globals.settings;
  CustomDevice* device = globals.device;
  TMainActivity_LMVIEW* form = globals.mainForm;
  // These three are needed by the switch below without further tests. The form may be absent, so
  // each case that uses it checks for itself.
  if (!binding || !pref || !device) return 0;
  const bool open = binding->bookOpen;
  switch (command) {
    case cmNextPage: binding->nextPage(); break;
    case cmPreviousPage: binding->previousPage(); break;
    case cmLineForward: binding->lineForward(); break;
    case cmLineBack: binding->lineBack(); break;
    // pushAndGoto() stores the current place first, so cmHistoryBack can return to it.
    case cmGotoPosition: binding->pushAndGoto(argument, 5); break;
    case cmToggleDayNight:
      binding->switchDayNight();
      pref->markChanged();
      device->requestRepaint();
      device->requestBarsRefresh();
      break;
    case cmIncreaseFontSize: binding->fontSizeUp(); pref->markChanged(); break;
    case cmDecreaseFontSize: binding->fontSizeDown(); pref->markChanged(); break;
    case cmShowMenu: if (form) form->showMenu(); break;
    case cmMinimize: device->minimizeApp(); break;
    case cmExit: device->exitApp(); break;
    case cmBacklightUp: device->backlightUp(); break;
    case cmBacklightDown: device->backlightDown(); break;
    case cmToggleFullscreen:
      // Flips the lowest bit, then applies the new state to the window before the bars are laid
      // out.
      pref->fullscreen ^= 1;
      device->applyFullscreen();
      if (form) form->layoutBars();
      break;
    case cmGotoStart: if (open) binding->gotoStart(); break;
    case cmGotoEnd: if (open) binding->gotoEnd(); break;
    case cmCancelSelection:
      if (form) form->hideSelectionPanel();
      if (open) binding->setSelectionMode(0);
      break;
    case cmSelectAll:
      if (!open) break;
      binding->setSelectionMode(2);
      if (form) form->showSelectionPanel(-1, -1);
      break;
    case cmDebugDump: if (open) binding->createDebugDump(); break;
    case cmIncreaseLineSpacing: binding->lineSpacingUp(); pref->markChanged(); break;
    case cmDecreaseLineSpacing: binding->lineSpacingDown(); pref->markChanged(); break;
    case cmHistoryBack: binding->historyBack(); break;
    case cmHistoryForward: binding->historyForward(); break;
    case cmHistoryJump: binding->historyJump(argument); break;
    case cmShowGoto: if (open && form) form->showGoto(); break;
    case cmShowSearch: if (open && form) form->showSearch(); break;
    case cmShowContents: if (open && form) form->showContents(); break;
    case cmShowImage: if (open && form) form->showImage(); break;
    case cmShowTable: if (open && form) form->showTable(); break;
    case cmNextChapter: if (open) binding->nextChapter(); break;
    case cmPreviousChapter: if (open) binding->previousChapter(); break;
    case cmSaveProfile:
      // Slots 1 to 9 can be written, while loading below also accepts 0.
      if (argument >= 1 && argument <= 9) pref->saveProfile(argument);
      break;
    case cmLoadProfile:
      // The cast turns a negative argument into a huge number, so one comparison rejects both
      // ends: -1 fails just as 10 does.
      if (unsigned(argument) <= 9) {
        pref->loadProfile(argument);
        binding->applyProfile();
      }
      break;
    case cmShowSettings: if (form) form->showSettings(); break;
    case cmShowInfo: if (form) form->showInfo(); break;
    default: break;
  }
  return 0;
}

// During a selection, modes 1 to 3, only Escape belongs to the reader's commands. The full list
// applies in modes 0 and 4, and no key counts in other modes.
bool isCommandKey(int key, int selectionMode) {
  if (selectionMode >= 1 && selectionMode <= 3) return key == kVkEscape;
  if (selectionMode != 0 && selectionMode != 4) return false;
  switch (key) {
    case kVkBack: case kVkEscape: case kVkSpace: case kVkPageUp: case kVkPageDown:
    case kVkEnd: case kVkHome: case kVkLeft: case kVkUp: case kVkRight: case kVkDown:
    case kVkAdd: case kVkSubtract: case kVkF2: case kVkF11: case kVkOemPlus: case kVkOemMinus:
      return true;
    default:
      return false;
  }
}

int keyToCommand(int key, int kind, int shift) {
  const Pref* pref = getGlobals().settings;
  if (!pref) return kInputDone;
  const int command = commandOfKey(key, kind, shift, *pref);
  // Repeats are settled before the animation test, so a held page key turns pages directly even
  // with animationAlways. A held Space runs cmNextPage each time, while a held F2 does nothing
  // after its first press.
  if (kind == kKeyRepeat) {
    if (!repeats(command)) return kInputDone;
    runCommand(command);
    return kInputRepeated;
  }
  if (command == cmNextPage && pref->animationAlways) return kInputAnimateNext;
  if (command == cmPreviousPage && pref->animationAlways) return kInputAnimatePrevious;
  if (command != kNoCommand) runCommand(command);
  return kInputDone;
}

// The meaning of kind depends on the type: for horizontal swipes 1 is next, for vertical ones 3 is
// forward or up. The place and size matter only to the single-finger tap and long tap.
int tapToCommand(int x, int y, int type, int kind, int width, int height) {
  const Pref* pref = getGlobals().settings;
  const CustomDevice* device = getGlobals().device;
  if (!pref) return kInputDone;
  switch (type) {
    case gtTap:
      return zoneTap(x, y, width, height, *pref);
    case gtLongTap:
      return longTap(x, y) == 2 ? kInputSelectionStarted : kInputDone;
    case gtTwoFingerTap:
      runCommand(cmToggleFullscreen);
      return kInputDone;
    case gtTwoFingerLongTap:
      runCommand(cmToggleDayNight);
      return kInputDone;
    case gtSwipe:
    case gtTopEdgeSwipe:
    case gtBottomEdgeSwipe: {
      const bool next = kind == 1;
      // Bit 2 of animationType selects the animated turn. Either way no command runs here; the
      // code returned tells the caller which turn to make.
      if (pref->animationType & 2) return next ? kInputAnimateNext : kInputAnimatePrevious;
      return next ? kInputSwipeNext : kInputSwipePrevious;
    }
    case gtVerticalSwipe:
    case gtLeftEdgeSwipe:
      return verticalSwipe(kind, *pref);
    case gtTwoFingerSwipe:
      runCommand(kind == 1 ? cmHistoryForward : cmHistoryBack);
      return kInputDone;
    case gtTwoFingerVerticalSwipe:
      // Only kind 4 toggles; the opposite direction is accepted without effect.
      if (kind == 4) runCommand(cmToggleDayNight);
      return kInputDone;
    case gtPinch:
      runCommand(kind == 3 ? cmIncreaseFontSize : cmDecreaseFontSize);
      // Each call changes the font by one step and answers as a repeating key does.
      return kInputRepeated;
    case gtRightEdgeSwipe:
      // Without brightness levels the right edge behaves like any other vertical swipe.
      if (device && device->brightnessLevelCount != 0) {
        runCommand(kind == 3 ? cmBacklightUp : cmBacklightDown);
        return kInputBrightnessStep;
      }
      return verticalSwipe(kind, *pref);
    case gtThirdPointer:
      runCommand(cmShowMenu);
      return kInputDone;
    case gtRepeatedVerticalStep:
      // With setting 0 the first swipe is a drag, but its repeated steps turn whole pages; with
      // setting 1 they stay line steps.
      if (pref->verticalswipe == 0) {
        runCommand(kind == 3 ? cmNextPage : cmPreviousPage);
        return kInputDone;
      }
      if (pref->verticalswipe == 1) {
        runCommand(kind == 3 ? cmLineForward : cmLineBack);
        return kInputLineStep;
      }
      return kInputDone;
    case gtRepeatedBrightnessStep:
      runCommand(kind == 3 ? cmBacklightUp : cmBacklightDown);
      return kInputBrightnessStep;
    default:
      return kInputDone;
  }
}

// The zeros are harmless only for types that ignore the place; gtTap and gtLongTap need
// tapToCommand() with real coordinates.
int gestureToCommand(int type, int kind) { return tapToCommand(0, 0, type, kind, 0, 0); }

// True means the tap was used up, which keeps zoneTap() from turning the page as well. An internal
// link goes through pushAndGoto(), so the reader can step back from it.
bool linkTap(int x, int y) {
  EngineBinding* binding = getGlobals().binding;
  const LmTapInfo* info = binding ? binding->tapInfo(x, y) : nullptr;
  if (!info) return false;
  if (info->internalLink) {
    binding->pushAndGoto(info->target, 5);
    return true;
  }
  if (info->externalLink) {
    if (CustomDevice* device = getGlobals().device)
      device->openWithShell(info->linkText ? QString::fromUtf16(info->linkText) : QString());
    return true;
  }
  return false;
}

// Returns 0 when nothing was done, 1 when a table or image was asked for, and 2 when a selection
// begins; tapToCommand() passes only the 2 on, as kInputSelectionStarted.
int longTap(int x, int y) {
  EngineBinding* binding = getGlobals().binding;
  const LmTapInfo* info = binding ? binding->tapInfo(x, y) : nullptr;
  if (!info) return 0;
  // At this position value only a table cell with a valid index leads anywhere; a selection is
  // never started from it.
  if (info->position == -100) {
    if (info->tableCell && info->target >= 0) {
      binding->showTableSource(info->target);
      return 1;
    }
    return 0;
  }
  if (info->inlineImage && info->imageName && info->imageName[0] != 0) {
    binding->fetchImage(QString::fromUtf16(info->imageName), true);
    return 1;
  }
  // Called for its effect in the engine, so the returned info is dropped.
  binding->tapInfoAs(x, y, 2);
  return 2;
}

}  // namespace lm
