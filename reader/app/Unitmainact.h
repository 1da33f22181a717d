// The reader's main window. Its class name is the one the lister plug-in
// looks for. It receives the engine's notifications and shows the open
// book's file name in its caption.
#pragma once

#include <QMainWindow>
#include <QSize>

namespace lm {

class TMainActivity_LMVIEW : public QMainWindow {
  Q_OBJECT

 public:
  TMainActivity_LMVIEW();
  ~TMainActivity_LMVIEW() override;

  // An engine notification: repaint, then act on the binding's answer.
  void onEngineNotify(int event, int result);

  QSize pageSurfaceSize() const;
  void refreshPageSurface();
  void refreshBars();

 signals:
  // After every notification, with the engine binding's result code.
  void engineNotified(int code);

 protected:
  bool event(QEvent* event) override;

 private:
  void formCreate();
};

// The main window's own shutdown step, after the event loop.
void teardownMainForm(TMainActivity_LMVIEW* form);

}  // namespace lm
