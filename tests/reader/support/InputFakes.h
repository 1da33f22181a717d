// Stand-ins for what the input detectors and the commands act on: a
// scripted clock, a dispatcher that records commands instead of running
// them, an engine binding with scripted hit tests and recorded moves, a
// page-turn object and a page surface. InputWorld installs them in the
// reader's globals for the life of a test.
#pragma once

#include <QSize>
#include <optional>
#include <utility>
#include <vector>

#include "app/Book.h"
#include "app/Clock.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/InputSurface.h"
#include "app/Mainapp.h"
#include "app/Scrollpage.h"
#include "settings/Pref.h"

namespace lmtest {

// Ticks are whatever the test sets.
class ScriptedClock : public lm::Clock {
 public:
  int64_t readCounter() const override { return now; }
  int64_t counterFrequency() const override { return 1024; }
  int64_t now = 0;
};

class RecordingDispatcher : public lm::CommandDispatcher {
 public:
  int runCommand(int command, int argument) override {
    commands.emplace_back(command, argument);
    if (runForReal) return CommandDispatcher::runCommand(command, argument);
    return 0;
  }
  std::vector<int> numbers() const {
    std::vector<int> n;
    for (const auto& c : commands) n.push_back(c.first);
    return n;
  }
  std::vector<std::pair<int, int>> commands;
  bool runForReal = false;
};

class FakeBinding : public lm::EngineBinding {
 public:
  LmTapInfo* tapInfo(int x, int y) override {
    taps.emplace_back(x, y);
    return tap ? &*tap : nullptr;
  }
  LmTapInfo* tapInfoAs(int x, int y, int type) override {
    tapTypes.push_back(type);
    if (selectionOnTap) engineSelectionMode = 2;
    (void)x, (void)y;
    return tap ? &*tap : nullptr;
  }
  int selectionMode() override { return engineSelectionMode; }
  int setSelectionMode(int mode) override {
    modesSet.push_back(mode);
    engineSelectionMode = mode;
    lastSelectionMode = mode;
    return mode;
  }
  int setSelectionRange(int start, int end) override {
    ranges.emplace_back(start, end);
    return 0;
  }
  void fetchImage(const QString& name, bool show) override {
    images.push_back(name);
    (void)show;
  }
  void showTableSource(int table) override { tables.push_back(table); }

  // The engine's answer to the moves: positions of a pretend book.
  int gotoPosition(int type, int value) override {
    moves.emplace_back(type, value);
    return 0;
  }

  std::optional<LmTapInfo> tap;
  bool selectionOnTap = true;  // tapInfoAs starts a selection
  int engineSelectionMode = 0;
  std::vector<std::pair<int, int>> taps;
  std::vector<int> tapTypes;
  std::vector<int> modesSet;
  std::vector<std::pair<int, int>> ranges;
  std::vector<QString> images;
  std::vector<int> tables;
  std::vector<std::pair<int, int>> moves;
};

class FakeTurns : public lm::ScrollPage {
 public:
  bool startTurn(int direction, bool animated, int start) override {
    starts.push_back({direction, animated ? 1 : 0, start});
    turning = accept;
    return accept;
  }
  void dragTurn(int coordinate, int cross) override { drags.emplace_back(coordinate, cross); }
  void finishTurn(bool forced) override {
    finishes.push_back(forced);
    turning = false;
  }
  bool isTurning() const override { return turning; }

  bool accept = false;
  bool turning = false;
  std::vector<std::vector<int>> starts;
  std::vector<std::pair<int, int>> drags;
  std::vector<bool> finishes;
};

class FakeSurface : public lm::InputSurface {
 public:
  QSize pageSurfaceSize() const override { return size; }
  void showSelectionPanel(int x, int y) override { panelsShown.emplace_back(x, y); }
  void hideSelectionPanel() override { ++panelsHidden; }

  QSize size{600, 900};
  std::vector<std::pair<int, int>> panelsShown;
  int panelsHidden = 0;
};

// Installs a settings object, device services with the scripted clock, the
// fake binding and the recording dispatcher; puts the old globals back.
class InputWorld {
 public:
  InputWorld();
  ~InputWorld();
  InputWorld(const InputWorld&) = delete;
  InputWorld& operator=(const InputWorld&) = delete;

  ScriptedClock clock;
  lm::Pref pref;
  lm::CustomDevice device;
  FakeBinding binding;
  RecordingDispatcher dispatcher;

 private:
  lm::AppGlobals saved_;
};

}  // namespace lmtest
