/*
 * Builds the main window and connects everything around the page: two bars, the page surface, the
 * selection panel, shortcuts and dialogs. Keys go through the key detector, wheel notches become
 * commands or animated turns, and paths from another process or a drop share one way to the
 * engine. Engine results come back as events and set the title, cursor and bars. Dialogs are shown
 * one at a time, and many window changes close the open one. formCreate and teardown mirror each
 * other, and their order matters because the helpers refer to one another; most handlers therefore
 * allow for helpers that are absent.
 */
#include "app/Unitmainact.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <cmath>
#include <qguiapplication_platform.h>

#include "app/Book.h"
#include "app/Commands.h"
#include "app/CopyDataReceiver.h"
#include "app/Customdevice.h"
#include "app/HistoryStore.h"
#include "app/KeyCodes.h"
#include "app/Keydetector.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Mousegesture.h"
#include "app/Pagesurface.h"
#include "app/Paintstatus.h"
#include "app/Scrollpage.h"
#include "app/Scrollpage3D.h"
#include "dialogs/Panels.h"
#include "dialogs/VisualUtilities.h"
#include "platform/x11/X11AutoRepeat.h"
#include "settings/Pref.h"

namespace lm {

const char kMainWindowClass[] = "TMainActivity_LMVIEW";

namespace {

const QString kCaption = QStringLiteral("Lumora \u2022 ");

// One of the two bar boxes: filled with the page background, then painted
// by the status painter; a click opens the go-to panel or the tool bars.
class BarBox : public QWidget {
 public:
  BarBox(TMainActivity_LMVIEW* form, QWidget* parent, const QString& name)
      : QWidget(parent), form_(form) {
    setObjectName(name);
    // Qt then erases nothing before painting, so paintBar has to fill the whole box first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    form_->paintBar(painter, this);
  }
  // Accepting the press makes this box receive the release too; an ignored press would pass to the
  // parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the box cancels the click.
    if (!rect().contains(event->position().toPoint())) return;
    // A click on the header line opens the tool bars, on the status line
    // the go-to panel.
    runCommand(form_->isHeaderBox(this) ? cmShowMenu : cmShowGoto);
  }

 private:
  TMainActivity_LMVIEW* form_;
};

QToolButton* iconButton(QWidget* parent, const QString& name, const QString& hint, char16_t glyph) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  // The glyph is a code point of the icon font, which showSelectionPanel sets on the buttons.
  button->setText(QString(QChar(glyph)));
  // Without focus the button leaves the keyboard to the window.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// False for a directory as well as for a missing path; the test is made on what outerFilePath
// returns.
bool isFile(const QString& path) { return QFileInfo(outerFilePath(path)).isFile(); }

// On X11, held keys then send no releases until they go up.
bool enableDetectableAutoRepeat() {
  // Null on platforms other than X11, where the answer is then false.
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return false;
  const bool granted = requestDetectableAutoRepeat(x11->connection());
  logWindow(QStringLiteral("detectable auto-repeat ") + QString::number(granted ? 1 : 0));
  return granted;
}

}  // namespace

TMainActivity_LMVIEW::TMainActivity_LMVIEW() {
  setObjectName(QString::fromLatin1(kMainWindowClass));
  resize(784, 441);
  setMinimumSize(480, 480);
  setFocusPolicy(Qt::StrongFocus);
  formCreate();
}

TMainActivity_LMVIEW::~TMainActivity_LMVIEW() {
  // A panel hidden later, by the window's own destruction, would settle
  // its place with a window already half gone.
  closeActiveDialog();
  // Skipped when the globals no longer name this window as the main form.
  if (getGlobals().mainForm == this) teardown();
}

// The order here is binding: the page surface exists before the selection panel, which is its
// child; the native window exists before anything that asks for its handle; and the bar font is
// measured before layoutBars reads the bar height.
void TMainActivity_LMVIEW::formCreate() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);
  header_ = new BarBox(this, client, QStringLiteral("Header"));
  status_ = new BarBox(this, client, QStringLiteral("Status"));
  pageSurface_ = new TTransparentPanel(this);
  // The surface shares a parent with the bars, because placeChildren positions all three in the
  // client widget's coordinates.
  pageSurface_->setParent(client);
  createSelectionPanel();
  createActions();
  createPanels(*this);
  timer1_.setInterval(500);
  connect(&timer1_, &QTimer::timeout, this, [this] { timer1Timer(); });
  // Changed settings reach their file within a few seconds, however often
  // they change.
  saveTimer_.setInterval(kSettingsSaveSpacingMs);
  connect(&saveTimer_, &QTimer::timeout, this, [] {
    if (Pref* pref = getGlobals().settings) pref->saveIfChanged();
  });
  saveTimer_.start();

  setWindowTitle(kCaption);
  // The class name goes on the native window before it is ever mapped.
  winId();
  autoRepeatDetectable_ = enableDetectableAutoRepeat();
  releaseTimer_.setSingleShot(true);
  releaseTimer_.setInterval(kRepeatPairWaitMs);
  connect(&releaseTimer_, &QTimer::timeout, this, [this] { flushHeldRelease(); });
  // Created after winId(), once the window has its native counterpart.
  copyData_ = std::make_unique<CopyDataReceiver>(this);
  // A move to a screen of another DPI is handled as a resize.
  if (QWindow* window = windowHandle())
    connect(window, &QWindow::screenChanged, this, [this](QScreen*) { formResize(); });

  AppGlobals& globals = getGlobals();
  if (globals.device) globals.device->attachWindow(this);
  statusPainter_ = std::make_unique<PaintStatus>(-1.0f, 0);
  scrollPage_ = std::make_unique<ScrollPage>();
  scrollPage3D_ = std::make_unique<ScrollPage3D>();
  // Done before any input helper exists, so the first turn already finds a curl instance to ask.
  scrollPage3D_->initCurl();
  // Both input helpers are given the scroll page by reference, so it is made before them and
  // teardown destroys it after them.
  keyDetector_ = std::make_unique<KeyDetector>(*scrollPage_, *this);
  mouseGesture_ = std::make_unique<MouseGesture>(*scrollPage_, *this);
  // Unforced is enough, since the scale of -1 above makes this first call measure.
  statusPainter_->measureBarFonts(false);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
      onAppActivate();
    } else {
      onAppDeactivate();
    }
  });
  if (globals.device) {
    globals.device->restoreWindowGeometry(this);
    globals.device->enableTouchInput(pageSurface_);
  }
  setAcceptDrops(true);
  layoutBars();
  // Posted, not called, so the first repaint request is handled once the event loop runs. Qt takes
  // ownership of the event.
  QCoreApplication::postEvent(pageSurface_, new RepaintRequestEvent());
}

void TMainActivity_LMVIEW::createSelectionPanel() {
  // A child of the page surface: it is positioned in page coordinates and deleted together with
  // the surface.
  auto* panel = new QFrame(pageSurface_);
  panel->setObjectName(QStringLiteral("PanelSelect"));
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(4, 4, 4, 4);
  buttonSelectCopy_ = iconButton(panel, QStringLiteral("SpeedButtonSelectCopy"), QStringLiteral("Copy text"), 0xE14D);
  buttonSelectAdd_ = iconButton(panel, QStringLiteral("SpeedButtonSelectAdd"), QStringLiteral("Add bookmark"), 0xE867);
  buttonSelectCancel_ = iconButton(panel, QStringLiteral("SpeedButtonSelectCancel"), QStringLiteral("Cancel"), 0xE5CD);
  row->addWidget(buttonSelectCopy_);
  row->addWidget(buttonSelectAdd_);
  row->addStretch(1);
  row->addWidget(buttonSelectCancel_);
  connect(buttonSelectCancel_, &QToolButton::clicked, this, [] { runCommand(cmCancelSelection); });
  connect(buttonSelectCopy_, &QToolButton::clicked, this, [this] {
    // The text is read first, because the command that follows cancels the selection it comes
    // from.
    copySelection();
    runCommand(cmCancelSelection);
  });
  panel->hide();
  panelSelect_ = panel;
}

void TMainActivity_LMVIEW::createActions() {
  struct Shortcut {
    const char* name;
    QKeySequence keys;
    std::function<void()> run;
  };
  // The wrapper tests for a dialog when the shortcut fires, not when it is created. The profile
  // shortcuts below are added without it and also run while a dialog is shown.
  const auto whenNoDialog = [this](std::function<void()> run) {
    return [this, run] {
      if (!dialogShown()) run();
    };
  };
  std::vector<Shortcut> shortcuts = {
      {"ActionCopy", QKeySequence(Qt::CTRL | Qt::Key_C), whenNoDialog([this] { copySelection(); })},
      {"ActionDebug", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D), whenNoDialog([] { runCommand(cmDebugDump); })},
      {"ActionSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A), whenNoDialog([] { runCommand(cmSelectAll); })},
      {"ActionPreview", QKeySequence(Qt::CTRL | Qt::Key_P), whenNoDialog([] { runCommand(cmShowGoto); })},
      {"ActionSearch", QKeySequence(Qt::CTRL | Qt::Key_F), whenNoDialog([] { runCommand(cmShowSearch); })},
  };
  // Runs parallel to shortcuts: entry i here names entry i there. Whoever adds to one must add to
  // the other in the same order, or actions get wrong names.
  std::vector<QString> names;
  for (const Shortcut& s : shortcuts) names.push_back(QString::fromLatin1(s.name));
  for (int n = 0; n <= 9; ++n) {
    const Qt::Key digit = Qt::Key(Qt::Key_0 + n);
    // Digits 1 to 9 both save and load a profile, while 0 only loads.
    if (n >= 1) {
      shortcuts.push_back({nullptr, QKeySequence(Qt::CTRL | Qt::SHIFT | digit),
                           [n] { runCommand(cmSaveProfile, n); }});
      names.push_back(QStringLiteral("ActionSaveProf%1").arg(n));
    }
    shortcuts.push_back({nullptr, QKeySequence(Qt::CTRL | digit), [n] { runCommand(cmLoadProfile, n); }});
    names.push_back(QStringLiteral("ActionLoadProf%1").arg(n));
  }
  for (size_t i = 0; i < shortcuts.size(); ++i) {
    auto* action = new QAction(this);
    action->setObjectName(names[i]);
    action->setShortcut(shortcuts[i].keys);
    // The shortcut works wherever the focus is inside the active window.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, shortcuts[i].run);
    addAction(action);
  }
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
  // The surface is refreshed first, before the result is interpreted.
  refreshPageSurface();
  EngineBinding* binding = getGlobals().binding;
  // The binding turns the raw event into one of the kEngine codes. Without a binding the code is
  // kEngineNothing, and the call merely restores the cursor.
  const int code = binding ? binding->onEngineMessage(event, 0, result) : kEngineNothing;
  // A started job shows the wait cursor; whatever code comes next removes it.
  if (code == kEngineJobStarted) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
  if (code == kEngineBookOpened && binding) {
    setWindowTitle(kCaption + binding->fileName);
  } else if (code == kEngineOpenFailed) {
    setWindowTitle(QStringLiteral("error"));
    runCommand(cmShowMenu);
  }
  emit engineNotified(code);
  // Left to the end, so that title and listeners have dealt with this result before a held book
  // begins to open.
  if ((code == kEngineBookOpened || code == kEngineOpenFailed) && binding) binding->openHeldBook();
}

void TMainActivity_LMVIEW::onCopyData(uint32_t identifier, const QByteArray& bytes,
                                      uint32_t byteCount) {
  if (identifier != kCopyDataOpenBook || bytes.isEmpty() || byteCount == 0) {
    logWindow(QStringLiteral("wmcopy: wrong structure"), true);
    return;
  }
  // The text is measured inside the bytes that arrived, never past them.
  const qsizetype units = std::min<qsizetype>(bytes.size(), byteCount) / 2;
  const auto* data = reinterpret_cast<const char16_t*>(bytes.constData());
  qsizetype length = 0;
  while (length < units && data[length] != 0) ++length;
  // The claimed size must be exactly the text plus its terminating zero, and that zero must have
  // been found. A path of 3 characters needs 8 bytes: units is 4 and length 3. With just 6 of
  // those bytes received, units and length are both 3, and the message is refused.
  if (qsizetype(byteCount) != 2 * length + 2 || length >= units) {
    logWindow(QStringLiteral("wmcopy: wrong size %1/%2").arg(byteCount).arg(2 * length), true);
    return;
  }
  const QString path = QString::fromUtf16(data, length);
  // A minimized window has to be restored first, as raising alone would not show it.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  openHandedPath(path);
}

// Common end of the copy-data and drop routes. Checking here means a path that is no file never
// reaches the engine, yet the user sees the same signs as after a failed open.
void TMainActivity_LMVIEW::openHandedPath(const QString& path) {
  if (!isFile(path)) {
    logWindow(QStringLiteral("open refused, not a file: ") + path, true);
    showFailedOpen(path);
    return;
  }
  if (EngineBinding* binding = getGlobals().binding) binding->openBook(path, -1, 0);
}

// What a failed open shows, for a path that never reached the engine.
void TMainActivity_LMVIEW::showFailedOpen(const QString& path) {
  if (EngineBinding* binding = getGlobals().binding) {
    // The open book is closed before the failure is noted, so a refused path also ends the reading
    // of the previous book.
    binding->closeBook();
    binding->noteOpenFailure(path);
  }
  refreshPageSurface();
  refreshBars();
  // Title, menu and signal repeat the failure branch of onEngineNotify; a change to one belongs in
  // the other too.
  setWindowTitle(QStringLiteral("error"));
  runCommand(cmShowMenu);
  emit engineNotified(kEngineOpenFailed);
}

void TMainActivity_LMVIEW::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainActivity_LMVIEW::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  // Of several dropped files the first is opened. toLocalFile gives an empty name for an address
  // that is not a local file.
  const QString name = urls.first().toLocalFile();
  if (name.isEmpty()) return;  // no readable file name
  raise();
  activateWindow();
  openHandedPath(name);
  event->acceptProposedAction();
}

void TMainActivity_LMVIEW::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, for instance on restoring a minimized
  // window; the start-up work below is not repeated for them.
  if (event->spontaneous()) return;
  if (CustomDevice* device = getGlobals().device) device->applyWindowState();
  refreshPageSurface();
  timer1_.start();
}

// The clock and the battery on the status line change while nobody turns a
// page: the first refresh comes soon after showing, then one every few
// seconds for as long as the window lives.
void TMainActivity_LMVIEW::timer1Timer() {
  refreshBars();
  timer1_.setInterval(kStatusRefreshMs);
}

void TMainActivity_LMVIEW::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  CustomDevice* device = getGlobals().device;
  if (!device) return;
  if (isActiveWindow()) {
    // activatedAt holds the tick of the latest activation, or -1 while the window or application
    // is inactive.
    device->activatedAt = device->nowTicks();
    logWindow(QStringLiteral("frm active 1"));
  } else {
    device->activatedAt = -1;
    // A key held while the focus left never sends its release here.
    if (keyDetector_) keyDetector_->reset();
  }
}

void TMainActivity_LMVIEW::onAppActivate() {
  CustomDevice* device = getGlobals().device;
  // The application state can change after this window was taken apart, since the connection lasts
  // as long as the window object; hence the null checks here and in onAppDeactivate.
  if (!device) return;
  device->activatedAt = device->nowTicks();
  logWindow(QStringLiteral("prg active 1"));
  const Pref* pref = getGlobals().settings;
  // A full-screen window is brought back to the front; an ordinary one stays where the window
  // manager put it.
  if (pref && pref->fullscreen != 0) {
    raise();
    activateWindow();
  }
}

void TMainActivity_LMVIEW::onAppDeactivate() {
  AppGlobals& globals = getGlobals();
  if (globals.device) globals.device->activatedAt = -1;
  // The dialog closes before history and settings are written, so anything that hiding it changes
  // is included in the save.
  closeActiveDialog();
  if (keyDetector_) keyDetector_->reset();
  if (globals.device) globals.device->storeWindowGeometry(this);
  if (globals.history) globals.history->shouldSave(true);
  if (globals.settings) globals.settings->saveIfChanged();
}

void TMainActivity_LMVIEW::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  closeActiveDialog();
}

void TMainActivity_LMVIEW::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  formResize();
}

void TMainActivity_LMVIEW::formResize() {
  closeActiveDialog();
  // Runs even when the helpers are absent, because the first size events need the bars and the
  // page placed too.
  placeChildren();
  AppGlobals& globals = getGlobals();
  if (!globals.device || !statusPainter_) return;  // not made yet, or torn down
  globals.device->updateDpi(this);
  runCommand(cmCancelSelection);
  // A change of screen also arrives here, with the size possibly unchanged; the log gets a line
  // only for a new size.
  if (width() != lastWidth_ || height() != lastHeight_) {
    logWindow(QStringLiteral("use size %1x%2").arg(width()).arg(height()));
    lastWidth_ = width();
    lastHeight_ = height();
  }
}

void TMainActivity_LMVIEW::closeEvent(QCloseEvent* event) {
  closeActiveDialog();
  event->accept();
}

void TMainActivity_LMVIEW::keyPressEvent(QKeyEvent* event) {
  closeActiveDialog();
  const int key = virtualKeyOf(event->key(), event->modifiers());
  // For example, a release at time 1000 is held back and a press of the same key arrives, also at
  // 1000: the release is dropped and the detector sees one more keyDown. With another key or time
  // the held release was real, and it is delivered before the new press to keep their order.
  if (heldRelease_.pending) {
    // X11 without detectable auto-repeat: a repeat is a release and a press
    // with the same time stamp; the release is then no release at all.
    const bool repeat = heldRelease_.key == key && heldRelease_.timestamp == event->timestamp();
    heldRelease_.pending = false;
    releaseTimer_.stop();
    if (!repeat && keyDetector_) keyDetector_->keyUp(heldRelease_.key);
  }
  if (keyDetector_) keyDetector_->keyDown(key, shiftStateOf(event->modifiers()));
}

void TMainActivity_LMVIEW::keyReleaseEvent(QKeyEvent* event) {
  // A release that Qt already marks as a repeat is not a key going up.
  if (event->isAutoRepeat()) return;
  const int key = virtualKeyOf(event->key(), event->modifiers());
  if (!autoRepeatDetectable_ && QGuiApplication::platformName() == QLatin1String("xcb")) {
    // Qt marks a repeat only when the press already waits in the queue: the
    // release waits a moment for its press.
    if (heldRelease_.pending && keyDetector_) keyDetector_->keyUp(heldRelease_.key);
    heldRelease_ = {true, key, event->timestamp()};
    releaseTimer_.start();
    return;
  }
  if (keyDetector_) keyDetector_->keyUp(key);
}

void TMainActivity_LMVIEW::flushHeldRelease() {
  // Called by the timer when no press followed in time: the release was genuine.
  if (!heldRelease_.pending) return;
  heldRelease_.pending = false;
  if (keyDetector_) keyDetector_->keyUp(heldRelease_.key);
}

void TMainActivity_LMVIEW::wheelEvent(QWheelEvent* event) { onMouseWheel(event); }

void TMainActivity_LMVIEW::onMouseWheel(QWheelEvent* event) {
  event->accept();
  const EngineBinding* binding = getGlobals().binding;
  if (dialogShown() || (binding && binding->lastSelectionMode != 0)) {
    // The partial notch is forgotten, so scrolling during a dialog or a selection does not add to
    // the first notch afterwards.
    wheelRest_ = 0;
    return;
  }
  // Smooth-scrolling devices send small steps: one command per notch.
  wheelRest_ += event->angleDelta().y();
  const uint16_t shift = shiftStateOf(event->modifiers());
  // Qt reports 120 for a full notch. Three steps of 50 give 150: one command runs and 30 stay for
  // the next event. A single event of 240 runs two.
  while (std::abs(wheelRest_) >= 120) {
    const int delta = wheelRest_ > 0 ? 120 : -120;
    wheelRest_ -= delta;
    wheelStep(delta, shift);
  }
}

void TMainActivity_LMVIEW::wheelStep(int delta, uint16_t shift) {
  // Ctrl with Shift changes the line spacing and Ctrl without Shift the font size. Shift or Alt
  // without Ctrl does nothing, and does not turn the page either.
  if (shift & (kShiftShift | kShiftAlt | kShiftCtrl)) {
    if (!(shift & kShiftCtrl)) return;
    if (shift & kShiftShift) {
      runCommand(delta > 0 ? cmIncreaseLineSpacing : cmDecreaseLineSpacing);
    } else {
      runCommand(delta > 0 ? cmIncreaseFontSize : cmDecreaseFontSize);
    }
    return;
  }
  const int result = keyToCommand(delta > 0 ? kVkWheelUp : kVkWheelDown, kKeyShort, 0);
  if (!scrollPage_) return;
  // These two results ask for an animated turn, which starts at the edge the page comes in from: x
  // 0 for the previous page, the surface's width for the next. If no turn can start, the page
  // command is sent directly.
  if (result == kInputAnimatePrevious) {
    if (!scrollPage_->startTurn(2, true, 0)) runCommand(cmPreviousPage);
  } else if (result == kInputAnimateNext) {
    if (!scrollPage_->startTurn(1, true, pageSurface_->width())) runCommand(cmNextPage);
  }
}

QSize TMainActivity_LMVIEW::pageSurfaceSize() const {
  return pageSurface_ ? pageSurface_->size() : QSize();
}

void TMainActivity_LMVIEW::refreshPageSurface() {
  if (pageSurface_) pageSurface_->refreshNow();
}

void TMainActivity_LMVIEW::paintBar(QPainter& painter, QWidget* box) {
  const Pref* pref = getGlobals().settings;
  painter.fillRect(box->rect(), pref ? colourOf(pref->getBackgroundColour()) : QColor(Qt::white));
  if (statusPainter_) statusPainter_->paintBars(painter, isHeaderBox(box), box->width(), box->height());
}

void TMainActivity_LMVIEW::refreshBars() {
  header_->update();
  status_->update();
}

BarLayout TMainActivity_LMVIEW::barLayout(const Pref& pref, int barHeight) {
  // Bit 1 of useheader and usestatus stands for windowed mode and bit 2 for full screen. A
  // useheader of 2 shows the header line only while the lowest bit of fullscreen is set.
  const int modeBit = (pref.fullscreen & 1) + 1;
  BarLayout bars;
  bars.headerShown = pref.useheader & modeBit;
  bars.headerHeight = int(barHeight * 2.8 * 0.25);
  bars.statusHeight = (pref.usestatus & modeBit) ? int(barHeight * 1.2) : barHeight / 2;
  return bars;
}

bool TMainActivity_LMVIEW::isHeaderBox(const QWidget* box) const {
  const Pref* pref = getGlobals().settings;
  const bool reversed = pref && pref->statusreverse;
  // header_ stays the upper box and status_ the lower one. statusreverse swaps what they show and
  // how they react to clicks, not where they are.
  return box == (reversed ? status_ : header_);
}

void TMainActivity_LMVIEW::layoutBars() {
  const Pref* pref = getGlobals().settings;
  if (!pref) return;
  const BarLayout bars = barLayout(*pref, getGlobals().barHeight);
  // From here on the names mean the roles, which statusreverse may have given to the other box.
  QWidget* headerLine = pref->statusreverse ? status_ : header_;
  QWidget* statusLine = pref->statusreverse ? header_ : status_;
  headerLine->setVisible(bars.headerShown);
  headerLine->setFixedHeight(bars.headerHeight);
  statusLine->setVisible(true);
  statusLine->setFixedHeight(bars.statusHeight);
  // Comes after the fixed heights are set, because placeChildren reads them from the boxes.
  placeChildren();
  refreshBars();
}

void TMainActivity_LMVIEW::placeChildren() {
  QWidget* client = centralWidget();
  if (!client || !pageSurface_) return;
  const int w = client->width();
  const int h = client->height();
  // isVisibleTo asks whether the box would show together with its parent, so the layout is right
  // before the window itself is shown. A hidden bar takes no room.
  const int top = header_->isVisibleTo(client) ? header_->height() : 0;
  const int bottom = status_->isVisibleTo(client) ? status_->height() : 0;
  header_->setGeometry(0, 0, w, header_->height());
  status_->setGeometry(0, h - status_->height(), w, status_->height());
  // The page gets what the bars leave and never a negative height: a client 600 high with bars of
  // 21 and 36 gives a page at y 21, 543 high.
  pageSurface_->setGeometry(0, top, w, std::max(0, h - top - bottom));
}

void TMainActivity_LMVIEW::remeasureBarFonts() {
  // Forced, since the font may need measuring although the scale is unchanged. The bars are laid
  // out afterwards from the new heights.
  statusPainter_->measureBarFonts(true);
  layoutBars();
}

// Places the panel below the point (x, y), or above it when the lower edge is too near. -1 for x
// centres it and -1 for y puts it near the bottom. With s 1 and a page of 800 by 600 the panel is
// 179 by 64; for y 100 its top is 129. For y 560 the first top, 589, would end at 653, past 598,
// so it becomes 589 - 58 - 64 = 467.
QRect TMainActivity_LMVIEW::selectionPanelRect(int x, int y, QSize page, float s) {
  const int width = int(58 * s * 3.1f);
  const int height = int(64 * s);
  int top = y == -1 ? page.height() : int(y + 29 * s);
  if (top + height > page.height() - 2 * s) top = int(top - 58 * s - height);
  int left = x == -1 ? (page.width() - width) / 2 : x - width / 2;
  // A panel that would cross a side edge is set 29 * s inside it, so near the edges it is no
  // longer centred on x.
  if (left < 0) left = int(29 * s);
  if (left + width > page.width()) left = int(page.width() - width - 29 * s);
  return QRect(left, top, width, height);
}

void TMainActivity_LMVIEW::showSelectionPanel(int x, int y) {
  if (!panelSelect_) return;
  const QRect place = selectionPanelRect(x, y, pageSurfaceSize(), getGlobals().scale);
  // Font and colours are set anew for each showing, so a changed scale or icon colour takes effect
  // without rebuilding the buttons.
  QFont icons(QStringLiteral("Material Icons"));
  icons.setPixelSize(std::max(8, int(24 * getGlobals().scale)));
  const Pref* pref = getGlobals().settings;
  for (QToolButton* button : {buttonSelectCancel_, buttonSelectCopy_, buttonSelectAdd_}) {
    button->setFont(icons);
    if (!pref) continue;
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colourOf(pref->getIconColour()));
    button->setPalette(palette);
  }
  panelSelect_->setGeometry(place);
  panelSelect_->show();
  panelSelect_->raise();
}

void TMainActivity_LMVIEW::hideSelectionPanel() {
  if (panelSelect_) panelSelect_->hide();
}

void TMainActivity_LMVIEW::copySelection() {
  if (dialogShown()) return;
  EngineBinding* binding = getGlobals().binding;
  const QString text = binding ? binding->selectedText() : QString();
  // An empty selection leaves the clipboard as it was.
  if (!text.isEmpty()) CustomDevice::copyTextToClipboard(text);
}

// ---------------------------------------------------------------- dialog presenter

QRect TMainActivity_LMVIEW::clientRect() const { return rect(); }

QRect TMainActivity_LMVIEW::placeTopBar(const QRect& c, int rows, float s) {
  return QRect(c.left(), c.top(), c.width(), int(64 * s * rows));
}

QRect TMainActivity_LMVIEW::placeBottomBar(const QRect& c, int rows, float s) {
  const int height = int(64 * s * rows);
  // Computed from top plus height, because QRect::bottom() is one less than that sum.
  return QRect(c.left(), c.top() + c.height() - height, c.width(), height);
}

QRect TMainActivity_LMVIEW::placeRightPanel(const QRect& c, float s) {
  // A third of the width, roughly, but no less than 400 * s. At s 1 a client 900 wide would give
  // 297 and gets 400; one 2000 wide gets 660.
  int width = int(0.33 * c.width());
  if (400 * s > width) width = int(400 * s);
  return QRect(c.left() + c.width() - width, c.top(), width, c.height());
}

QRect TMainActivity_LMVIEW::placeCentred(const QRect& c, float s) {
  // The margin is the same on all four sides: at s 1 a client of 800 by 600 gives 684 by 484 at
  // (58, 58).
  const int g = int(58 * s);
  return QRect(c.left() + g, c.top() + g, c.width() - 2 * g, c.height() - 2 * g);
}

TMainActivity_LMVIEW::DialogEntry& TMainActivity_LMVIEW::entryOf(DialogKind kind) {
  // The enumerator's value is the index, so dialogs_ needs an entry for each DialogKind.
  return dialogs_[int(kind)];
}

void TMainActivity_LMVIEW::setDialog(DialogKind kind, QWidget* form, std::function<void()> prepare,
                                     QWidget* companion) {
  DialogEntry& entry = entryOf(kind);
  entry.form = form;
  entry.prepare = std::move(prepare);
  entry.companion = companion;
  // Both widgets become hidden children of this window, which also makes Qt delete them with it.
  // Either may be null.
  for (QWidget* w : {form, companion}) {
    if (!w) continue;
    w->setParent(this);
    w->hide();
  }
}

void TMainActivity_LMVIEW::showDialog(DialogKind kind) {
  closeActiveDialog();
  DialogEntry& entry = entryOf(kind);
  logWindow(QStringLiteral("dialog assign"));
  if (!entry.form) return;  // that panel is not part of this program yet
  // Set before prepare and show run, so that a closeActiveDialog reached from them finds this
  // panel.
  activeDialog_ = entry.form;
  logWindow(QStringLiteral("dialog assign 1"));
  const QRect client = clientRect();
  const float s = getGlobals().scale;
  const Pref* pref = getGlobals().settings;
  switch (kind) {
    case DialogKind::Menu:
      // The companion is only given its place here; show and raise below act on the form alone.
      if (entry.companion) entry.companion->setGeometry(placeTopBar(client, 1, s));
      entry.form->setGeometry(placeBottomBar(client, 1, s));
      break;
    case DialogKind::Preview:
      // The preview takes two rows on the side of the status line, which statusreverse moves to
      // the top.
      entry.form->setGeometry(pref && pref->statusreverse ? placeTopBar(client, 2, s)
                                                          : placeBottomBar(client, 2, s));
      break;
    case DialogKind::Search:
    case DialogKind::Contents:
    case DialogKind::Settings:
      entry.form->setGeometry(placeRightPanel(client, s));
      break;
    case DialogKind::Image:
    case DialogKind::Table:
    case DialogKind::Info:
      entry.form->setGeometry(placeCentred(client, s));
      break;
  }
  // Runs after the geometry is set and before the panel shows, so the content can be fitted to the
  // final size without being seen changing.
  if (entry.prepare) entry.prepare();
  logWindow(QStringLiteral("dialog before show"));
  entry.form->show();
  entry.form->raise();
  logWindow(QStringLiteral("dialog after show"));
}

void TMainActivity_LMVIEW::closeActiveDialog() {
  logWindow(QStringLiteral("close dialog 1"));
  if (activeDialog_) {
    logWindow(QStringLiteral("close dialog 2"));
    QWidget* dialog = activeDialog_;
    // Cleared before hide(), so code that hiding triggers finds no active dialog and cannot close
    // this one a second time.
    activeDialog_ = nullptr;
    dialog->hide();
  }
  logWindow(QStringLiteral("close dialog 3"));
}

void TMainActivity_LMVIEW::teardown() {
  closeActiveDialog();  // the panel settles its place while the engine is there
  AppGlobals& globals = getGlobals();
  if (globals.device) {
    if (globals.mainForm == this) globals.device->attachWindow(nullptr);
    globals.device->disableTouchInput(pageSurface_);
  }
  setAcceptDrops(false);
  // Both timers call back into objects about to go, so they stop before the helpers are destroyed.
  saveTimer_.stop();
  releaseTimer_.stop();
  copyData_.reset();
  // Ends a running turn while the curl driver still exists; afterwards the input helpers go, then
  // the scroll page they use, then the driver.
  if (scrollPage_) scrollPage_->shutdown();
  keyDetector_.reset();
  mouseGesture_.reset();
  scrollPage_.reset();
  scrollPage3D_.reset();
  statusPainter_.reset();
  delete pageSurface_;
  // pageSurfaceSize, refreshPageSurface and placeChildren test this pointer, so late events find
  // nothing to work on.
  pageSurface_ = nullptr;
  panelSelect_ = nullptr;  // it was the page surface's child
}

void teardownMainForm(TMainActivity_LMVIEW* form) {
  if (form) form->teardown();
}

}  // namespace lm
