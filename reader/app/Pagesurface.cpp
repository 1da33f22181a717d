/*
 * Brings repaint requests and pointer input together in one widget. A posted request runs through
 * event, onRepaintRequest and refreshNow to paintEvent, with one atomic guard on serving requests
 * and another on painting, so that a nested entry ends as a log line or a later update. A paint
 * shows a turn's frame, a failed-open message or the engine's bitmap, and the reading state is
 * brought up to date after the last two. Mouse and touch events are sifted separately, then feed
 * the form's one MouseGesture.
 */
#include "app/Pagesurface.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/KeyCodes.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Mousegesture.h"
#include "app/Scrollpage.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

constexpr int64_t kActivationGuard = 100;  // ticks

// A page bitmap as an image over the engine's pixels, without a copy.
QImage imageOf(const LmPageBitmap& page) {
  // A null image is the failure answer, which paintPage tests for. The stride must hold four bytes
  // a pixel, as the 32-bit format reads them: a width of 100 needs at least 400.
  if (!page.pixels || page.width <= 0 || page.height <= 0 || page.stride < page.width * 4) return {};
  // The image only borrows the pixels, so the engine's bitmap has to outlive it.
  return QImage(page.pixels, page.width, page.height, page.stride, QImage::Format_RGB32);
}

// Such events repeat a touch that onTouch handles itself; letting them through would feed one
// finger to the gesture twice.
bool madeFromTouch(const QMouseEvent* event) {
  return event->source() != Qt::MouseEventNotSynthesized;
}

}  // namespace

TTransparentPanel::TTransparentPanel(TMainActivity_LMVIEW* form) : QWidget(form), form_(form) {
  setObjectName(QStringLiteral("pageSurface"));
  // The page covers every pixel: no background is painted first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, moves arrive only while a button is held.
  setMouseTracking(false);
}

bool TTransparentPanel::pointerInputSettled() {
  const CustomDevice* device = getGlobals().device;
  // An activatedAt of -1 refuses input outright, as does a missing device. Otherwise an activation
  // at tick 5000 refuses input at 5099 and accepts it at 5100.
  if (!device || device->activatedAt == -1) return false;
  return device->nowTicks() - device->activatedAt >= kActivationGuard;
}

bool TTransparentPanel::event(QEvent* event) {
  if (event->type() == RepaintRequestEvent::kType) {
    onRepaintRequest();
    return true;
  }
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      onTouch(static_cast<QTouchEvent*>(event));
      // Qt sends a touch's updates and end only to a widget that took its begin, so all three are
      // reported as handled.
      return true;
    case QEvent::TouchCancel:
      if (form_) form_->mouseGesture().pointerUp(0);
      return true;
    default:
      return QWidget::event(event);
  }
}

void TTransparentPanel::onRepaintRequest() {
  int expected = 0;
  // On failure the exchange puts the guard's current value into expected, which is what the log
  // shows. The nested request itself is not queued.
  if (refreshGuard_.compare_exchange_strong(expected, 1)) {
    refreshNow();
    refreshGuard_.fetch_sub(1);
  } else {
    logSurface(QStringLiteral("refresh override ") + QString::number(expected), true);
  }
}

void TTransparentPanel::refreshNow() {
  if (painting() || !isVisible()) {
    // update() only schedules a paint and Qt merges several into one; repaint() below runs
    // paintEvent before it returns.
    update();
  } else {
    repaint();
  }
}

void TTransparentPanel::paintEvent(QPaintEvent*) {
  int expected = 0;
  if (!paintGuard_.compare_exchange_strong(expected, 1)) {
    logSurface(QStringLiteral("paint override ") + QString::number(expected), true);
    return;
  }
  ++paintCount_;
  QPainter painter(this);
  ScrollPage* turns = form_ ? &form_->scrollPage() : nullptr;
  // While a turn runs, its frame replaces the page and the reading state is left alone until an
  // ordinary paint.
  if (turns && turns->isTurning()) {
    turns->paintTurnFrame(painter);
    paintGuard_.fetch_sub(1);
    return;
  }
  paintPage(painter);
  // The painter is closed before the binding is called. The guard is still held there, so a
  // refreshNow from inside that call becomes a scheduled update.
  painter.end();
  if (EngineBinding* binding = getGlobals().binding) binding->updateReadingState();
  paintGuard_.fetch_sub(1);
}

// A failed open: what went wrong and the path, on the page background.
void TTransparentPanel::paintFailedOpen(QPainter& painter, const EngineBinding& binding) {
  const Pref* pref = getGlobals().settings;
  // Red sits in the lowest byte: 0x336699 gives red 0x99, green 0x66, blue 0x33.
  const auto colour = [](LmColorRef c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  };
  painter.fillRect(rect(), pref ? colour(pref->getBackgroundColour()) : QColor(Qt::white));
  painter.setPen(pref ? colour(pref->getTextColour()) : QColor(Qt::black));
  const float s = getGlobals().scale;
  const int margin = int(32 * s);
  const QRect area = rect().adjusted(margin, margin, -margin, -margin);
  QFont font = painter.font();
  font.setPixelSize(std::max(10, int(20 * s)));
  font.setBold(true);
  painter.setFont(font);
  // Breaking anywhere keeps a long path without spaces inside the area.
  const int flags = Qt::AlignHCenter | Qt::TextWrapAnywhere;
  QRect used;
  painter.drawText(area, flags | Qt::AlignTop, QStringLiteral("The book cannot be opened"), &used);
  font.setBold(false);
  font.setPixelSize(std::max(9, int(16 * s)));
  painter.setFont(font);
  // The title's measured height places the message, however many lines the title took: 24 pixels
  // at scale 1 starts it 40 below the area's top.
  const QRect below = area.adjusted(0, used.height() + int(16 * s), 0, 0);
  painter.drawText(below, flags | Qt::AlignTop,
                   binding.openFailure + QStringLiteral("\n\n") + binding.failedPath);
}

void TTransparentPanel::paintPage(QPainter& painter) {
  EngineBinding* binding = getGlobals().binding;
  if (binding && !binding->bookOpen && !binding->openFailure.isEmpty()) {
    paintFailedOpen(painter, *binding);
    return;
  }
  const LmPageBitmap* page = binding ? binding->currentPageBitmap(width(), height()) : nullptr;
  const QImage image = page ? imageOf(*page) : QImage();
  // No binding, no bitmap and an unusable bitmap all end here. Nothing is drawn, and since the
  // widget is opaque Qt clears nothing first.
  if (image.isNull()) {
    logSurface(QStringLiteral("error get bmp"), true);
    return;
  }
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(0, 0), image, QRect(0, 0, width(), height()));
}

void TTransparentPanel::mousePressEvent(QMouseEvent* event) {
  // Comes before the tests, so even a press that is then ignored closes the dialog.
  if (form_) form_->closeActiveDialog();
  if (!form_ || !pointerInputSettled() || madeFromTouch(event)) return;
  // buttons() is the set of all buttons held, not just the one that caused this event.
  const uint16_t shift = shiftStateOf(event->modifiers(), event->buttons());
  if (!(shift & (kShiftLeft | kShiftRight))) return;
  const QPoint at = event->position().toPoint();
  form_->mouseGesture().pointerDown(0, at.x(), at.y(), shift);
}

void TTransparentPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!form_ || madeFromTouch(event)) return;
  if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) return;
  const QPoint at = event->position().toPoint();
  form_->mouseGesture().pointerMove(0, at.x(), at.y());
}

void TTransparentPanel::mouseReleaseEvent(QMouseEvent* event) {
  // No settling test here, unlike the press: a gesture already begun still gets its release if the
  // window has lost its activation.
  if (!form_ || madeFromTouch(event)) return;
  form_->mouseGesture().pointerUp(0);
}

// The wheel belongs to the main window wherever it turns.
void TTransparentPanel::wheelEvent(QWheelEvent* event) {
  if (form_) form_->onMouseWheel(event);
}

// Touch points by their place in the event's list. Qt does not turn an
// accepted touch into mouse events, so the first point's release is
// delivered here too.
void TTransparentPanel::onTouch(QTouchEvent* event) {
  // Accepted before the test below, so that a touch ignored there does not return as a mouse
  // press.
  event->accept();
  if (!form_ || !pointerInputSettled()) return;
  MouseGesture& gesture = form_->mouseGesture();
  const QList<QEventPoint>& points = event->points();
  for (qsizetype i = 0; i < points.size(); ++i) {
    const QEventPoint& point = points[i];
    const QPoint at = point.position().toPoint();
    const int index = int(i);
    switch (point.state()) {
      case QEventPoint::Pressed:
        form_->closeActiveDialog();
        // A finger is passed on as a left-button press, so the gesture code needs no separate
        // touch case.
        gesture.pointerDown(index, at.x(), at.y(), kShiftLeft);
        break;
      case QEventPoint::Updated:
        gesture.pointerMove(index, at.x(), at.y());
        break;
      case QEventPoint::Released:
        gesture.pointerUp(index);
        break;
      default:
        break;
    }
  }
}

}  // namespace lm
