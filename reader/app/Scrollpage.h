// The slide page turn. Until page-turn animation exists no turn ever
// starts: every caller falls back to the plain page command.
#pragma once

class QPainter;

namespace lm {

class ScrollPage {
 public:
  virtual ~ScrollPage() = default;
  // direction 1 next page, 2 previous page, 3 scroll forward, 4 scroll
  // back; animated plays the whole turn, else it follows the pointer.
  // True when a turn started.
  virtual bool startTurn(int direction, bool animated, int startCoordinate);
  virtual void dragTurn(int coordinate, int crossOffset);
  virtual void finishTurn(bool forced);
  virtual bool isTurning() const;
  // Paints the running turn's frame; false when there is none.
  virtual bool paintTurnFrame(QPainter& painter);
  virtual void shutdown() {}
};

}  // namespace lm
