// CustomDevice: the display scale, the main window's geometry per monitor
// layout, full screen, touch registration and repaint requests.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QScreen>
#include <QWindow>
#include <cmath>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"
#include "app/Pagesurface.h"
#include "app/Paintstatus.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"

namespace lm {

namespace {

QList<QRect> monitorBounds() {
  QList<QRect> bounds;
  // The order of Qt's screen list matters, because monitorLayoutText writes the monitors in this
  // order.
  for (const QScreen* screen : QGuiApplication::screens()) bounds.append(screen->geometry());
  return bounds;
}

// VCL window states: 0 normal, 1 minimized, 2 maximized (full screen is a
// maximized window there).
uint8_t stateNumber(Qt::WindowStates states) {
  // Minimized is tested first, so a window that is both minimized and maximized counts as 1.
  if (states & Qt::WindowMinimized) return 1;
  if (states & (Qt::WindowMaximized | Qt::WindowFullScreen)) return 2;
  return 0;
}

Qt::WindowStates qtState(uint8_t number) {
  switch (number) {
    case 1: return Qt::WindowMinimized;
    case 2: return Qt::WindowMaximized;
    // Any other number read from the settings falls back to the normal state.
    default: return Qt::WindowNoState;
  }
}

// The rectangle of the window in its normal state.
QRect normalRect(const QWidget& form) {
  if (!(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    return form.geometry();
  // While the window is maximized or full screen, geometry() gives the enlarged size. The current
  // geometry serves only when Qt knows no normal one.
  const QRect normal = form.normalGeometry();
  return normal.isValid() ? normal : form.geometry();
}

}  // namespace

void CustomDevice::requestRepaint() {
  // Counting before the test makes calls 4, 8, 12 and so on the ones that process events. Wrapping
  // round to 0 does not disturb this, as the counter's range is a multiple of 4.
  ++repaintCounter;
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  // Input waiting behind a stream of frames gets its turn; never from a
  // turn's frame itself, which is inside the surface's paint.
  const bool insidePaint = form && form->pageSurface().painting();
  if (repaintCounter % 4 == 0 && !insidePaint) QCoreApplication::processEvents();
  // Posting returns at once and the painting happens later from the event loop, so a request made
  // inside a paint does not nest. The queue owns the event and deletes it.
  if (form) QCoreApplication::postEvent(&form->pageSurface(), new RepaintRequestEvent());
}

void CustomDevice::requestBarsRefresh() {
  if (TMainActivity_LMVIEW* form = getGlobals().mainForm) form->refreshBars();
}

void CustomDevice::detectDPIWay() {
  getGlobals().scale = 1.0f;
  // A stored DPI of 0 means unknown, so the next positive DPI given to applyDpi counts as new.
  dpi_ = previousDpi_ = 0;
  dpiScale_ = 0;
}

void CustomDevice::updateDpi(TMainActivity_LMVIEW* form) {
  if (!form) return;
  // A replacement source set in windowDpi wins over the screen. Without either, 0 is passed on,
  // which applyDpi takes as no new DPI.
  if (windowDpi) {
    applyDpi(form, windowDpi(*form));
    return;
  }
  const QScreen* screen = form->screen();
  applyDpi(form, screen ? int(std::lround(screen->logicalDotsPerInch())) : 0);
}

void CustomDevice::applyDpi(TMainActivity_LMVIEW* form, int windowDpi) {
  AppGlobals& globals = getGlobals();
  // A new positive DPI replaces the stored one. Otherwise the work below is repeated only when a
  // DPI is known and the shared scale no longer equals the stored scale, for example after
  // something reset it.
  if (windowDpi > 0 && windowDpi != dpi_) {
    previousDpi_ = dpi_;
    dpi_ = windowDpi;
    dpiScale_ = windowDpi / 96.0;
  } else if (double(globals.scale) == dpiScale_ || dpi_ <= 0) {
    return;
  }
  logDevice(QStringLiteral("use dpi: ") + QString::number(dpi_));
  // At 144 DPI the scale is 144 / 96 = 1.5 and the minimum size becomes 720 x 720.
  if (form) form->setMinimumSize(int(480 * dpiScale_), int(480 * dpiScale_));
  globals.scale = float(dpiScale_);
  if (globals.binding) globals.binding->updateScale(globals.scale);
  // Without a form the shared scale and the engine are still updated; only the window's own parts
  // are skipped.
  if (form) {
    form->statusPainter().measureBarFonts(false);
    form->layoutBars();
  }
}

QString CustomDevice::monitorLayoutText(const QList<QRect>& monitors) {
  // One 1920 x 1080 monitor at the origin gives "12", then 0, 0, 1080 and 1920: "120010801920".
  // The numbers run together without separators, so the text serves for comparing layouts as a
  // whole, not for reading values back.
  QString text = QString::number(monitors.size()) + u'2';
  for (const QRect& m : monitors) {
    // Right and bottom are exclusive, as the monitor bounds are given.
    text += QString::number(m.top()) + QString::number(m.left()) +
            QString::number(m.top() + m.height()) + QString::number(m.left() + m.width());
  }
  return text;
}

QString CustomDevice::monitorLayoutText() const { return monitorLayoutText(monitorBounds()); }

QRect CustomDevice::defaultWindowRect(const QList<QRect>& monitors) {
  if (monitors.isEmpty()) return QRect(32, 32, 768, 448);
  QRect chosen = monitors.first();
  // The first monitor that holds the point wins. If none does, the first of the list stays chosen.
  for (const QRect& m : monitors) {
    if (m.left() < 32 && 32 < m.left() + m.width() && m.top() < 32 && 32 < m.top() + m.height()) {
      chosen = m;
      break;
    }
  }
  const int left = chosen.left() + 32;
  const int top = chosen.top() + 32;
  const int right = chosen.left() + chosen.width() - 32;
  const int bottom = chosen.top() + chosen.height() - 64;
  // A 1920 x 1080 monitor at the origin gives left 32, top 32, right 1888 and bottom 1016, so a
  // window of 1856 x 984.
  return QRect(left, top, right - left, bottom - top);
}

void CustomDevice::restoreWindowGeometry(TMainActivity_LMVIEW* form) {
  Pref* pref = getGlobals().settings;
  if (!form || !pref) return;
  const QList<QRect> monitors = monitorBounds();
  // A saved place is used only with the monitor layout it was saved under; a different layout
  // could put the window outside the visible area.
  if (monitorLayoutText(monitors) != pref->descript) {
    const QRect place = defaultWindowRect(monitors);
    pref->windowLeft = place.left();
    pref->windowTop = place.top();
    pref->windowRight = place.left() + place.width();
    pref->windowBottom = place.top() + place.height();
    form->setGeometry(place);
    // The store takes the window's state too, and the window is not shown
    // yet: the state read from the settings (maximised on a first start)
    // stays the one applied when it is.
    const uint8_t state = pref->windowState;
    // Also records the new layout text, so the next start with the same monitors takes the saved
    // place instead.
    storeWindowGeometry(form);
    pref->windowState = state;
    return;
  }
  // The stored right and bottom are exclusive, so plain differences give the width and height.
  form->setGeometry(pref->windowLeft, pref->windowTop, pref->windowRight - pref->windowLeft,
                    pref->windowBottom - pref->windowTop);
}

bool CustomDevice::storeWindowGeometry(TMainActivity_LMVIEW* form) {
  Pref* pref = getGlobals().settings;
  if (!form || !pref) return true;
  const QString text = monitorLayoutText();
  // The normal rectangle is kept even while the window is maximized, so the size to return to is
  // not lost.
  const QRect normal = normalRect(*form);
  const uint8_t state = stateNumber(form->windowState());
  // When nothing differs, the settings are not marked as changed. The result is true on every
  // path, also without a form or settings.
  if (pref->descript == text && pref->windowTop == normal.top() &&
      pref->windowLeft == normal.left() && pref->windowRight - pref->windowLeft == normal.width() &&
      pref->windowBottom - pref->windowTop == normal.height() && pref->windowState == state &&
      pref->fullscreen == pref->storedFullscreen)
    return true;
  pref->descript = text;
  pref->windowTop = normal.top();
  pref->windowLeft = normal.left();
  pref->windowRight = normal.left() + normal.width();
  pref->windowBottom = normal.top() + normal.height();
  pref->storedFullscreen = pref->fullscreen;
  pref->windowState = state;
  pref->markChanged();
  return true;
}

bool CustomDevice::applyWindowState() {
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  const Pref* pref = getGlobals().settings;
  if (!form || !pref) return false;
  // The saved state has to be set first, because applyFullscreen reads it from the window. With
  // full screen wanted, a saved normal state sets bit 1, while a saved maximized state leaves it
  // as it is.
  form->setWindowState(qtState(pref->windowState));
  applyFullscreen();
  return true;
}

// Bit 0 of the full-screen word: full screen wanted; bit 1: the window was
// in the normal state when it went full screen, so it returns to it.
void CustomDevice::applyFullscreen() {
  TMainActivity_LMVIEW* form = getGlobals().mainForm;
  Pref* pref = getGlobals().settings;
  if (!form || !pref) return;
  const Qt::WindowStates states = form->windowState();
  if (!(pref->fullscreen & 1)) {
    // A word of 3 whose bit 0 has been cleared arrives here as 2, becomes 0, and the window
    // returns to normal.
    if (pref->fullscreen & 2) {
      pref->fullscreen &= ~2;
      form->setWindowState(states & ~(Qt::WindowFullScreen | Qt::WindowMaximized));
    } else if (states & Qt::WindowFullScreen) {
      // Without bit 1 the window was not in the normal state before, so it goes back to maximized.
      // A window that is not full screen is left alone.
      form->setWindowState((states & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
    }
    return;
  }
  // A repeated call while already full screen leaves bit 1 as it was, so the remembered state
  // survives.
  if (!(states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
    pref->fullscreen |= 2;
  form->setWindowState(Qt::WindowFullScreen);
}

void CustomDevice::detectTouch() {
  // Cleared first, so running the detection again after a touch screen is gone gives false.
  // enableTouchInput does nothing until this has found one.
  touchCapable = false;
  for (const QInputDevice* device : QInputDevice::devices())
    if (device->type() == QInputDevice::DeviceType::TouchScreen) touchCapable = true;
  logDevice(QStringLiteral("touch > ") + boolText(touchCapable));
}

void CustomDevice::enableTouchInput(QWidget* surface) {
  if (!touchCapable || !surface) return;
  // Logs the attribute as it was before the next step sets it.
  logDevice(QStringLiteral("is touch window ") +
            QString::number(surface->testAttribute(Qt::WA_AcceptTouchEvents) ? 1 : 0));
  surface->setAttribute(Qt::WA_AcceptTouchEvents);
  logDevice(QStringLiteral("reg touch window 1"));
}

void CustomDevice::disableTouchInput(QWidget* surface) {
  // Does nothing once mainForm is null, so it has to run before attachWindow(nullptr).
  if (!touchCapable || !surface || !getGlobals().mainForm) return;
  surface->setAttribute(Qt::WA_AcceptTouchEvents, false);
  logDevice(QStringLiteral("unreg touch window 1"));
}

}  // namespace lm
