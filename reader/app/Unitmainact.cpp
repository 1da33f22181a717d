#include "app/Unitmainact.h"

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Mainapp.h"

namespace lm {

namespace {
const QString kCaption = QStringLiteral("Lumora \u2022 ");
}

TMainActivity_LMVIEW::TMainActivity_LMVIEW() {
  setObjectName(QStringLiteral("TMainActivity_LMVIEW"));
  resize(784, 441);
  setMinimumSize(480, 480);
  formCreate();
}

TMainActivity_LMVIEW::~TMainActivity_LMVIEW() = default;

void TMainActivity_LMVIEW::formCreate() {
  setWindowTitle(kCaption);
  if (CustomDevice* device = getGlobals().device) device->attachWindow(this);
}

bool TMainActivity_LMVIEW::event(QEvent* event) {
  if (event->type() == EngineNotifyEvent::kType) {
    const auto* notify = static_cast<EngineNotifyEvent*>(event);
    onEngineNotify(notify->event, notify->result);
    return true;
  }
  return QMainWindow::event(event);
}

void TMainActivity_LMVIEW::onEngineNotify(int event, int result) {
  refreshPageSurface();
  EngineBinding* binding = getGlobals().binding;
  const int code = binding ? binding->onEngineMessage(event, 0, result) : kEngineNothing;
  if (code == kEngineJobStarted) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
  if (code == kEngineBookOpened && binding) {
    setWindowTitle(kCaption + binding->fileName);
  } else if (code == kEngineOpenFailed) {
    setWindowTitle(QStringLiteral("error"));
  }
  emit engineNotified(code);
}

QSize TMainActivity_LMVIEW::pageSurfaceSize() const { return size(); }

void TMainActivity_LMVIEW::refreshPageSurface() { update(); }

void TMainActivity_LMVIEW::refreshBars() { update(); }

void teardownMainForm(TMainActivity_LMVIEW* form) {
  if (!form) return;
  if (CustomDevice* device = getGlobals().device) device->attachWindow(nullptr);
}

}  // namespace lm
