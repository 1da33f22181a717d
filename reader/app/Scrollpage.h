// The slide page turn: animates the move from the current page bitmap to
// its neighbour. Keys, taps and the wheel start a turn that runs by itself;
// a finger drag follows the pointer until release and then runs on by time
// towards completion or back to the start. The page command runs only when
// a turn completes, so the engine moves the book then.
#pragma once

#include <QSize>
#include <cstdint>

#include "lumcore/lumcore.h"

class QPainter;

namespace lm {

class ScrollPage3D;

class ScrollPage {
 public:
  ScrollPage();
  virtual ~ScrollPage();

  // direction 1 next page, 2 previous page (horizontal), 3 forward and 4
  // back by a vertical drag; animated plays the whole turn from
  // startCoordinate, else it follows the pointer from there. False when no
  // turn started: the caller then sends the page command itself.
  virtual bool startTurn(int direction, bool animated, int startCoordinate);
  virtual void dragTurn(int coordinate, int crossOffset);
  // Unforced: the pointer was released (or, once released, completes).
  // Forced: completes at once.
  virtual void finishTurn(bool forced);
  virtual bool isTurning() const { return running_; }
  // Paints the running turn's frame; false when there is none.
  virtual bool paintTurnFrame(QPainter& painter);
  virtual void shutdown();

  // Where the pointer is taken to be for a released turn at this time.
  void advanceTurn();
  // The pages' shift in the last painted frame: negative while the next
  // page comes in, positive while the previous one does.
  int frameOffset() const { return lastOffset_; }
  int turnDirection() const { return turnDirection_; }

 protected:
  // The page surface's size and its page bitmaps (0 previous, 1 current,
  // 2 next); behind hooks so that tests supply their own pages.
  virtual QSize surfaceSize() const;
  virtual LmPageBitmap* fetchPage(int which, int width, int height);
  // The page-curl driver that draws horizontal turns; without one they
  // slide like vertical ones.
  virtual ScrollPage3D* curl() const;

 private:
  int64_t now() const;
  void repaint() const;
  void complete();
  void release();
  void paintSlide(QPainter& painter, int offset, bool horizontal) const;
  void endCurl();

  bool running_ = false;
  bool curling_ = false;  // the running turn is drawn by the curl
  int width_ = 0;
  int height_ = 0;
  int startCoordinate_ = 0;
  int pointerCoordinate_ = 0;
  int lastDelta_ = 0;
  int crossOffset_ = 0;
  int turnDirection_ = 0;
  int movingDirection_ = 0;
  bool released_ = false;
  LmPageBitmap* previous_ = nullptr;
  LmPageBitmap* current_ = nullptr;
  LmPageBitmap* next_ = nullptr;
  int64_t duration_ = 600;
  int64_t startTime_ = 0;
  int lastOffset_ = 0;
};

}  // namespace lm
