// The reader's main window. Its X11 class name is the one the lister
// plug-in looks for. It holds the page surface between the header and
// status lines, owns the key and gesture detectors, the page-turn object
// and the status painter, receives the engine's notifications, opens books
// dropped on it or handed to it by another process, and presents every
// secondary panel through one dialog presenter.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/InputSurface.h"

class QAction;
class QPainter;
class QToolButton;

namespace lm {

class CopyDataReceiver;
class KeyDetector;
class MouseGesture;
class PaintStatus;
class Pref;
class ScrollPage;
class ScrollPage3D;
class TTransparentPanel;

// The secondary panels the presenter shows, by the command that opens them.
enum class DialogKind { Menu, Preview, Search, Contents, Image, Table, Settings, Info };

// Heights and roles of the two bars.
struct BarLayout {
  bool headerShown = false;
  int headerHeight = 0;
  int statusHeight = 0;
};

class TMainActivity_LMVIEW : public QMainWindow, public InputSurface {
  Q_OBJECT

 public:
  TMainActivity_LMVIEW();
  ~TMainActivity_LMVIEW() override;

  // An engine notification: repaint, then act on the binding's answer.
  void onEngineNotify(int event, int result);
  // A copied-data message: the identifier, the bytes as they arrived and
  // the byte count the sender declared.
  void onCopyData(uint32_t identifier, const QByteArray& bytes, uint32_t byteCount);
  // Opens a path handed over from outside (a drop, a copied-data message):
  // only a path that names a file goes to the engine.
  void openHandedPath(const QString& path);

  // InputSurface.
  QSize pageSurfaceSize() const override;
  void showSelectionPanel(int x, int y) override;
  void hideSelectionPanel() override;

  void refreshPageSurface();
  // Fills a bar box with the page background and paints its line.
  void paintBar(QPainter& painter, QWidget* box);
  void refreshBars();
  void layoutBars();
  void remeasureBarFonts();

  // The dialog presenter. A panel registers its form and the routine that
  // prepares it; the tool bars also have their top half.
  void setDialog(DialogKind kind, QWidget* form, std::function<void()> prepare = {},
                 QWidget* companion = nullptr);
  void showDialog(DialogKind kind);
  void closeActiveDialog();
  void clearActiveDialog() { activeDialog_ = nullptr; }
  QWidget* activeDialog() const { return activeDialog_; }
  void showMenu() { showDialog(DialogKind::Menu); }
  void showGoto() { showDialog(DialogKind::Preview); }
  void showSearch() { showDialog(DialogKind::Search); }
  void showContents() { showDialog(DialogKind::Contents); }
  void showImage() { showDialog(DialogKind::Image); }
  void showTable() { showDialog(DialogKind::Table); }
  void showSettings() { showDialog(DialogKind::Settings); }
  void showInfo() { showDialog(DialogKind::Info); }

  // The wheel over any part of the window.
  void onMouseWheel(QWheelEvent* event);

  // The copy action: the selection's text to the clipboard.
  void copySelection();

  // Placement rules, in client coordinates, for a client rectangle.
  static QRect placeTopBar(const QRect& client, int rows, float scale);
  static QRect placeBottomBar(const QRect& client, int rows, float scale);
  static QRect placeRightPanel(const QRect& client, float scale);
  static QRect placeCentred(const QRect& client, float scale);
  static QRect selectionPanelRect(int x, int y, QSize page, float scale);
  static BarLayout barLayout(const Pref& pref, int barHeight);

  TTransparentPanel& pageSurface() { return *pageSurface_; }
  KeyDetector& keyDetector() { return *keyDetector_; }
  MouseGesture& mouseGesture() { return *mouseGesture_; }
  ScrollPage& scrollPage() { return *scrollPage_; }
  ScrollPage3D* scrollPage3D() { return scrollPage3D_.get(); }
  PaintStatus& statusPainter() { return *statusPainter_; }
  QWidget& headerBox() { return *header_; }
  QWidget& statusBox() { return *status_; }
  const QTimer& statusRefreshTimer() const { return timer1_; }
  QWidget& selectionPanel() { return *panelSelect_; }
  // The box that plays the header line (the other plays the status line).
  bool isHeaderBox(const QWidget* box) const;

  // The main window's own shutdown step, after the event loop.
  void teardown();

 signals:
  // After every notification, with the engine binding's result code.
  void engineNotified(int code);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct DialogEntry {
    QWidget* form = nullptr;
    std::function<void()> prepare;
    QWidget* companion = nullptr;
  };

  void formCreate();
  void createSelectionPanel();
  void createActions();
  void placeChildren();
  void formResize();
  void onAppActivate();
  void onAppDeactivate();
  void timer1Timer();
  void wheelStep(int delta, uint16_t shift);
  void showFailedOpen(const QString& path);
  void flushHeldRelease();
  QRect clientRect() const;
  DialogEntry& entryOf(DialogKind kind);
  bool dialogShown() const { return activeDialog_ != nullptr; }

  QWidget* header_ = nullptr;
  QWidget* status_ = nullptr;
  QWidget* panelSelect_ = nullptr;
  QToolButton* buttonSelectCancel_ = nullptr;
  QToolButton* buttonSelectAdd_ = nullptr;
  QToolButton* buttonSelectCopy_ = nullptr;
  QTimer timer1_;
  QTimer saveTimer_;
  // A key release held back until it is known not to be half of a repeat.
  struct HeldRelease {
    bool pending = false;
    int key = 0;
    quint64 timestamp = 0;
  };
  HeldRelease heldRelease_;
  QTimer releaseTimer_;
  bool autoRepeatDetectable_ = false;
  TTransparentPanel* pageSurface_ = nullptr;
  std::unique_ptr<KeyDetector> keyDetector_;
  std::unique_ptr<MouseGesture> mouseGesture_;
  std::unique_ptr<ScrollPage> scrollPage_;
  std::unique_ptr<ScrollPage3D> scrollPage3D_;
  std::unique_ptr<PaintStatus> statusPainter_;
  std::unique_ptr<CopyDataReceiver> copyData_;
  int lastWidth_ = -1;
  int lastHeight_ = -1;
  int wheelRest_ = 0;  // wheel angle not yet turned into steps
  QWidget* activeDialog_ = nullptr;
  DialogEntry dialogs_[8];
};

// The main window's own shutdown step, after the event loop.
void teardownMainForm(TMainActivity_LMVIEW* form);

// How often changed settings are written at most, how often the status line
// is repainted for its clock and battery, and how long a key release waits
// for the press of an auto-repeat.
constexpr int kSettingsSaveSpacingMs = 3000;
constexpr int kStatusRefreshMs = 5000;
constexpr int kRepeatPairWaitMs = 30;

// The X11 class name of the main window.
extern const char kMainWindowClass[];
// The identifier of a copied-data message that opens a book.
constexpr uint32_t kCopyDataOpenBook = 181274;

}  // namespace lm
