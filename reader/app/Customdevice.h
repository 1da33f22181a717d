// The reader's device services: where its files live (program, assets and
// configuration folders), the named mutex shared by every instance that
// uses the same configuration folder, graphics start-up, the clock and
// small file operations.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/Clock.h"

class QUrl;
class QWidget;

namespace lm {

class TMainActivity_LMVIEW;
class Pref;

class CustomDevice {
 public:
  CustomDevice();
  ~CustomDevice();

  // The initialisation step, for the program at that path: folders, the
  // named mutex, the clock and graphics start-up.
  void setupFolders(const QString& programPath);
  // The shutdown step: logging off, the named mutex closed.
  void freeDevice();

  // The named mutex: waits at most 1000 ms. A failed wait logs "lock error".
  static bool lockShared();
  static bool unlockShared();
  static bool waitShared(int timeoutMs);
  static const QString& sharedMutexName();

  // Confirms that Qt's graphics are up before the engine is made; ends the
  // process when they are not.
  void startGdiPlus();

  // Records the main window (or null) and binds the engine to it.
  void attachWindow(TMainActivity_LMVIEW* form);

  void detectHiResTimer();
  int64_t nowTicks() const;
  int64_t readCounter() const;
  int64_t getCounterFrequency() const { return counterFrequency; }
  // Replaces the clock (tests script time with it); null restores the
  // steady clock. The clock stays the caller's.
  void setClock(const Clock* clock);

  static bool writeBufferToFile(const char* bytes, qint64 count, const QString& path);
  // The file's bytes up to the first zero byte; empty when it cannot be read.
  static QByteArray readTextFile(const QString& path);

  void logDevice(const QString& text, int level = 0) const;
  // A logged boolean: "-1" or "0".
  static QString boolText(bool value);

  // Repaint requests to the page surface (every fourth lets pending events
  // run first) and a refresh of the bars.
  void requestRepaint();
  void requestBarsRefresh();

  // Display scale: one model, Qt's own high-DPI scaling off; the DPI of
  // the window's screen / 96 scales every 96-DPI number of the reader.
  void detectDPIWay();
  void updateDpi(TMainActivity_LMVIEW* form);
  // The same for a known DPI of the window (0 or less: no new DPI).
  void applyDpi(TMainActivity_LMVIEW* form, int windowDpi);
  // Where the window's DPI comes from: its screen's logical DPI unless a
  // test says otherwise.
  std::function<int(const QWidget&)> windowDpi;
  int dpi() const { return dpi_; }

  // Window geometry per monitor layout, full screen.
  static QString monitorLayoutText(const QList<QRect>& monitors);
  QString monitorLayoutText() const;
  // The rectangle a first start uses: 32 pixels inside the monitor that
  // holds (32, 32), or monitor 0; at least 64 x 64.
  static QRect defaultWindowRect(const QList<QRect>& monitors);
  void restoreWindowGeometry(TMainActivity_LMVIEW* form);
  bool storeWindowGeometry(TMainActivity_LMVIEW* form);
  bool applyWindowState();
  void applyFullscreen();

  // Touch input of the page surface.
  void detectTouch();
  void enableTouchInput(QWidget* surface);
  void disableTouchInput(QWidget* surface);

  // Battery and backlight from /sys (absent: the feature is off).
  void detectBattery();
  int32_t batteryStatus() const;
  void detectBacklight();
  void backlightUp();
  void backlightDown();
  // The folder that stands for /sys; tests point it at a tree of their own.
  QString sysRoot = QStringLiteral("/sys");

  // Skin pictures of the skins folder: entry 0 is "none", then the names
  // for one-page and for two-page layout in code-unit order.
  void scanSkins();
  void logSkins() const;
  // The interface style of a settings number (0..5): the stock style of
  // that name; others keep the desktop's appearance.
  static void applyTheme(int number);
  // The stock style's name and colours; empty for other numbers.
  static QString styleName(int number);
  static QPalette stylePalette(int number);
  // "v0.<major>(<minor><release, 4 digits><build>)" and the system.
  static QString versionText();
  static QString formatVersion(int major, int minor, int release, int build);
  static QString osVersionText();
  // Priority for page curls; restore undoes a raise.
  void raiseProcessPriority();
  void restoreProcessPriority();
  // Sets the process's nice value, true when allowed; tests replace it.
  std::function<bool(int)> niceSetter;

  // The shell and the clipboard.
  // Opens http, https and mailto addresses on the desktop; anything else a
  // book names is refused with a log line. False when nothing was opened.
  bool openWithShell(const QString& text);
  static bool copyTextToClipboard(const QString& text);
  void minimizeApp();
  void exitApp();
  // What opens an address; tests replace it.
  std::function<bool(const QUrl&)> urlOpener;

  int64_t activatedAt = -1;  // ticks of the last activation; -1 inactive
  uint32_t repaintCounter = 0;
  uint32_t brightnessLevelCount = 0;
  int brightnessLevel = 0;  // the level last read
  bool hasBattery = false;
  bool touchCapable = false;

  // "lmviewcpp-" + the folder, every character other than an ASCII letter,
  // digit or '-' turned into '-', at most 255 characters.
  static QString mutexNameFor(const QString& configFolder);
  // $XDG_CONFIG_HOME, else ~/.config; empty when no home is known.
  static QString configurationHome();
  // An XDG base folder: the variable when it holds an absolute path, else
  // that folder under the home.
  static QString xdgHome(const char* variable, const QString& underHome);

  int64_t counterFrequency = 0;
  QString exeFolder;          // ends in '/'
  QString savedImagesFolder;  // $XDG_DATA_HOME/<exeName>/savedImages/, portable: configFolder
  QString tmpFolder;          // $XDG_CACHE_HOME/<exeName>/tmp/, portable: configFolder
  QString assetsFolder;       // exeFolder + "assets/"
  QString configFolder;       // ends in '/'
  QString skinsFolder;        // configFolder + "skins/"
  QString exeName;            // file name of the program
  QStringList onePageSkins;
  QStringList twoPageSkins;

 private:
  void computeFolders(const QString& programPath);
  void openSharedMutex();
  void createFolders();

  QString backlightFolder() const;
  bool stepBacklight(int step, const QString& readTag, const QString& beforeTag);

  SteadyClock steadyClock_;
  int dpi_ = 0;
  int previousDpi_ = 0;
  double dpiScale_ = 0;
  QString backlightDevice_;  // the sysfs folder of the display's backlight
  const Clock* clock_;
};

}  // namespace lm
