// The reader's device services: where its files live (program, assets and
// configuration folders), the named mutex shared by every instance that
// uses the same configuration folder, graphics start-up, the clock and
// small file operations.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "app/Clock.h"

namespace lm {

class TMainActivity_LMVIEW;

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

  // "lmviewcpp-" + the folder, every character other than an ASCII letter,
  // digit or '-' turned into '-', at most 255 characters.
  static QString mutexNameFor(const QString& configFolder);
  // $XDG_CONFIG_HOME, else ~/.config; empty when no home is known.
  static QString configurationHome();

  int64_t counterFrequency = 0;
  QString exeFolder;          // ends in '/'
  QString savedImagesFolder;  // configFolder + "savedImages/"
  QString tmpFolder;          // configFolder + "tmp/"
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

  SteadyClock steadyClock_;
  const Clock* clock_;
};

}  // namespace lm
