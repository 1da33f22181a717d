/*
 * Runs one page turn at a time as a small state machine driven by paint calls. startTurn fetches
 * the page bitmaps and, for horizontal directions, tries the curl driver; dragTurn feeds pointer
 * positions; finishTurn moves the turn from dragging to released and from released to complete.
 * While released_ is set, each painted frame derives the pointer from the clock and asks for the
 * next repaint, so the animation needs no timer of its own. turnDirection_ holds the side the turn
 * is on and movingDirection_ the latest movement; whether they agree decides between completing
 * and going back.
 */
#include "app/Scrollpage.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "app/Book.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Scrollpage3D.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr int kForward = 1;   // next page, horizontal
constexpr int kBack = 2;      // previous page, horizontal
constexpr int kSlideDown = 4; // previous page by a vertical drag

void logScroll(const QString& message) { writeLog(QStringLiteral("scroll2D"), message); }

bool isHorizontal(int direction) { return direction == kForward || direction == kBack; }

// Wraps the page's pixels without copying them, so the bitmap must outlive the image. A missing or
// inconsistent bitmap gives a null image, which paintSlide tests for. The stride must hold four
// bytes a pixel: a page 800 wide needs at least 3200.
QImage imageOf(const LmPageBitmap* page) {
  if (!page || !page->pixels || page->width <= 0 || page->height <= 0 || page->stride < page->width * 4)
    return {};
  return QImage(page->pixels, page->width, page->height, page->stride, QImage::Format_RGB32);
}

}  // namespace

ScrollPage::ScrollPage() { logScroll(QStringLiteral("init> 1")); }

ScrollPage::~ScrollPage() { logScroll(QStringLiteral("free> 1")); }

int64_t ScrollPage::now() const {
  const CustomDevice* device = getGlobals().device;
  return device ? device->nowTicks() : 0;
}

void ScrollPage::repaint() const {
  if (CustomDevice* device = getGlobals().device) device->requestRepaint();
}

QSize ScrollPage::surfaceSize() const {
  const TMainActivity_LMVIEW* form = getGlobals().mainForm;
  return form ? form->pageSurfaceSize() : QSize();
}

ScrollPage3D* ScrollPage::curl() const {
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  return form ? form->scrollPage3D() : nullptr;
}

// Drops a running turn without sending its page command. The curl driver is reached through the
// main form, so call this while both still exist.
void ScrollPage::shutdown() {
  running_ = false;
  endCurl();
}

void ScrollPage::endCurl() {
  if (!curling_) return;
  // Cleared before the driver is called, so a second endCurl does nothing.
  curling_ = false;
  if (ScrollPage3D* driver = curl()) driver->stopCurl();
}

LmPageBitmap* ScrollPage::fetchPage(int which, int width, int height) {
  EngineBinding* binding = getGlobals().binding;
  if (!binding) return nullptr;
  if (which == 0) return binding->pageBitmapPrevious(width, height);
  if (which == 2) return binding->pageBitmapNext(width, height);
  return binding->pageBitmapCurrent(width, height);
}

bool ScrollPage::startTurn(int direction, bool animated, int startCoordinate) {
  if (direction < kForward || direction > kSlideDown) return false;
  // An earlier turn still running is completed at once, page command included, before the bitmaps
  // for the new turn are fetched.
  if (running_) finishTurn(true);
  turnDirection_ = movingDirection_ = direction;
  released_ = false;
  const QSize size = surfaceSize();
  width_ = size.width();
  height_ = size.height();
  // A page that is not there cannot slide: the caller turns without animation.
  if (width_ <= 0 || height_ <= 0) return false;
  const Pref* pref = getGlobals().settings;
  // The user's setting is held between 300 and 1200 ticks; without settings a turn takes 500.
  duration_ = pref ? std::clamp<int64_t>(pref->animationTime, 300, 1200) : 500;

  current_ = fetchPage(1, width_, height_);
  if (!current_) return false;
  previous_ = next_ = nullptr;
  // A horizontal turn needs just the neighbour on its own side. A vertical drag may cross its
  // starting point and end on the other side, so it takes both neighbours and is content with one,
  // as at the first or last page.
  if (direction == kForward) {
    next_ = fetchPage(2, width_, height_);
    if (!next_) return false;
  } else if (direction == kBack) {
    previous_ = fetchPage(0, width_, height_);
    if (!previous_) return false;
  } else {
    previous_ = fetchPage(0, width_, height_);
    next_ = fetchPage(2, width_, height_);
    if (!previous_ && !next_) return false;
  }

  startTime_ = now();
  // The pointer has not moved yet: its delta is zero.
  lastDelta_ = 0;
  lastOffset_ = 0;
  // A drag released before any move ends where it began, not at the last
  // turn's pointer.
  startCoordinate_ = pointerCoordinate_ = startCoordinate;
  crossOffset_ = 0;
  // Set only once the pages are in hand, so the failed fetches above leave no turn running.
  running_ = true;
  curling_ = false;
  if (isHorizontal(direction)) {
    if (ScrollPage3D* driver = curl()) {
      if (!driver->startCurl(*current_, direction == kForward ? *next_ : *previous_, direction)) {
        // No curl: the caller turns the page without animation.
        running_ = false;
        driver->stopCurl();
        repaint();
        return false;
      }
      curling_ = true;
    }
  }
  // The pointer still equals the start here, so release() finds no distance covered and the whole
  // duration lies ahead.
  if (animated) finishTurn(false);
  return true;
}

void ScrollPage::dragTurn(int coordinate, int crossOffset) {
  crossOffset_ = crossOffset;
  if (!running_) return;
  // After release this value has no effect: the next frame overwrites it in advanceTurn().
  pointerCoordinate_ = coordinate;
  repaint();
}

void ScrollPage::finishTurn(bool forced) {
  if (!running_) return;
  // The first unforced call lets go of the pointer and the second, made by paintTurnFrame when
  // time is up, completes.
  if (released_ || forced)
    complete();
  else
    release();
}

// The page command runs only when the turn went the way it started.
void ScrollPage::complete() {
  // Cleared before the command is dispatched, so that code reached from the command sees no turn
  // running and cannot complete this one again.
  running_ = false;
  // When the two directions differ the pages have slid back to the start, and no command is sent.
  const bool toNext = (turnDirection_ == kForward && movingDirection_ == kForward) ||
                      (turnDirection_ == 3 && movingDirection_ == 3);
  const bool toPrevious = (turnDirection_ == kBack && movingDirection_ == kBack) ||
                          (turnDirection_ == kSlideDown && movingDirection_ == kSlideDown);
  CommandDispatcher* dispatcher = getGlobals().dispatcher;
  if (dispatcher && (toNext || toPrevious))
    dispatcher->dispatchCommand(toNext ? cmNextPage : cmPreviousPage);
  endCurl();
  repaint();
}

// The finger let go: the rest of the turn runs by time from where it was
// left, on to completion or back to the start.
void ScrollPage::release() {
  released_ = true;
  const int distance = std::abs(pointerCoordinate_ - startCoordinate_);
  const int room = isHorizontal(turnDirection_) ? width_ : height_;
  // The share of the way already covered. room is not zero, since startTurn refuses an empty
  // surface.
  const double v = std::min(1.0, double(distance) / room);
  // A horizontal turn dragged past its start has no bitmap for that side and ends here; the
  // repaint below then finds no running turn. A vertical one changes sides instead and can still
  // complete as the opposite turn.
  if (turnDirection_ == kForward && pointerCoordinate_ > startCoordinate_) {
    turnDirection_ = kBack;  // dragged the wrong way: no turn
    running_ = false;
    endCurl();
  } else if (turnDirection_ == kBack && pointerCoordinate_ < startCoordinate_) {
    turnDirection_ = kForward;
    running_ = false;
    endCurl();
  } else if (turnDirection_ == 3 && pointerCoordinate_ > startCoordinate_) {
    turnDirection_ = kSlideDown;
  } else if (turnDirection_ == kSlideDown && pointerCoordinate_ < startCoordinate_) {
    turnDirection_ = 3;
  }
  // Backdates the start so that the first timed frame lands where the finger left off. With width
  // 800, duration 600 and a forward drag from 700 to 500, v is 0.25 and the start lies 150 ticks
  // back. If the last movement was backwards, f is 0.75 and the start lies 450 ticks back, leaving
  // 150 for the way home.
  const double f = turnDirection_ == movingDirection_ ? v : 1.0 - v;
  startTime_ = now() - int64_t(f * double(duration_));
  repaint();
}

// Inverse of the backdating in release(). In its example q is 0.25 at once and the pointer is 700
// - 0.25 * 800 = 500. On the way back f is 1 - q, so the pointer reaches the start coordinate as q
// reaches 1.
void ScrollPage::advanceTurn() {
  const double elapsed = double(now() - startTime_);
  const double q = std::clamp(elapsed / double(duration_), 0.0, 1.0);
  const double f = turnDirection_ == movingDirection_ ? q : 1.0 - q;
  switch (turnDirection_) {
    case kForward: pointerCoordinate_ = int(startCoordinate_ - f * width_); break;
    case kBack: pointerCoordinate_ = int(startCoordinate_ + f * width_); break;
    case 3: pointerCoordinate_ = int(startCoordinate_ - f * height_); break;
    default: pointerCoordinate_ = int(startCoordinate_ + f * height_); break;
  }
}

bool ScrollPage::paintTurnFrame(QPainter& painter) {
  if (!running_) return false;
  if (released_) advanceTurn();
  const bool horizontal = isHorizontal(turnDirection_);
  const int room = horizontal ? width_ : height_;
  // The pages never shift by more than one full page, however far the pointer goes.
  const int offset = std::clamp(pointerCoordinate_ - startCoordinate_, -room, room);
  if (!released_) {
    const int ahead = horizontal ? kForward : 3;
    const int behind = horizontal ? kBack : kSlideDown;
    // An unchanged offset leaves movingDirection_ alone, so a finger that rests before lifting
    // keeps its last direction.
    if (offset > lastDelta_) movingDirection_ = behind;
    if (offset < lastDelta_) movingDirection_ = ahead;
    lastDelta_ = offset;
  }
  lastOffset_ = offset;
  ScrollPage3D* driver = curling_ ? curl() : nullptr;
  if (driver)
    driver->dragCurl(offset, crossOffset_, released_ && movingDirection_ == turnDirection_, painter);
  else
    paintSlide(painter, offset, horizontal);
  // Decided after drawing, so the frame is on the surface before the page command goes out.
  if (released_) {
    if (now() - startTime_ > duration_)
      finishTurn(false);
    else
      repaint();
  }
  return true;
}

// Two copies of ready page bitmaps: the current page moves by offset and
// its neighbour fills the band it leaves.
void ScrollPage::paintSlide(QPainter& painter, int offset, bool horizontal) const {
  const QImage current = imageOf(current_);
  if (current.isNull()) return;
  // The sign of the offset picks the neighbour. If that page was not fetched, the current page is
  // drawn unshifted.
  const QImage neighbour = imageOf(offset > 0 ? previous_ : next_);
  painter.save();
  // Source mode replaces the pixels below instead of blending with them.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const int w = width_, h = height_;
  if (offset == 0 || neighbour.isNull()) {
    painter.drawImage(QPoint(0, 0), current, QRect(0, 0, w, h));
  } else if (offset > 0) {
    // With w 800 and offset 200, columns 600 to 799 of the previous page go to 0 to 199, and
    // columns 0 to 599 of the current page go to 200 to 799. The two bands meet without overlap or
    // gap.
    const int e = offset;  // the previous page's far edge comes in first
    if (horizontal) {
      painter.drawImage(QRect(0, 0, e, h), neighbour, QRect(w - e, 0, e, h));
      painter.drawImage(QRect(e, 0, w - e, h), current, QRect(0, 0, w - e, h));
    } else {
      painter.drawImage(QRect(0, 0, w, e), neighbour, QRect(0, h - e, w, e));
      painter.drawImage(QRect(0, e, w, h - e), current, QRect(0, 0, w, h - e));
    }
  } else {
    const int e = -offset;  // the next page's near edge comes in first
    if (horizontal) {
      painter.drawImage(QRect(0, 0, w - e, h), current, QRect(e, 0, w - e, h));
      painter.drawImage(QRect(w - e, 0, e, h), neighbour, QRect(0, 0, e, h));
    } else {
      painter.drawImage(QRect(0, 0, w, h - e), current, QRect(0, e, w, h - e));
      painter.drawImage(QRect(0, h - e, w, e), neighbour, QRect(0, 0, w, e));
    }
  }
  painter.restore();
}

}  // namespace lm
