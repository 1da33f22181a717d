// The control between the header and status lines that shows the page: it
// copies the engine's current page bitmap to the screen (or lets a running
// page turn draw its frame), turns posted repaint requests into repaints
// without ever nesting two paints, and is where all pointer input enters.
#pragma once

#include <QEvent>
#include <QWidget>
#include <atomic>
#include <cstdint>

class QTouchEvent;

namespace lm {

class EngineBinding;
class TMainActivity_LMVIEW;

// A repaint request posted to the page surface.
class RepaintRequestEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(1026);  // WM_USER+2
  RepaintRequestEvent() : QEvent(kType) {}
};

class TTransparentPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TTransparentPanel(TMainActivity_LMVIEW* form);

  // Serves a repaint request: paints at once unless one is being served.
  void onRepaintRequest();
  // Paints at once, or, asked from inside a paint, schedules the paint:
  // Qt never nests two paints of a widget.
  void refreshNow();
  // True while the surface's paint runs (a turn's frame may ask for more).
  bool painting() const { return paintGuard_.load() != 0; }

  // Whether pointer input is accepted now: the window is active and was
  // activated at least 100 ticks ago.
  static bool pointerInputSettled();

  int paintCount() const { return paintCount_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void paintPage(QPainter& painter);
  void paintFailedOpen(QPainter& painter, const EngineBinding& binding);
  void onTouch(QTouchEvent* event);

  TMainActivity_LMVIEW* form_;
  std::atomic<int> refreshGuard_{0};
  std::atomic<int> paintGuard_{0};
  int paintCount_ = 0;
};

}  // namespace lm
