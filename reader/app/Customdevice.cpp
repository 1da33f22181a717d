/*
 * Works out the program's folders, opens the mutex named after the configuration folder and then
 * runs the detection steps, each leaving its result in a field and a log line. The order in
 * setupFolders matters: the configuration folder names the mutex, and the log writer takes that
 * mutex for every line. The mutex and its name are shared by the whole process, so the static lock
 * functions work without a device object. Time is read through a replaceable clock pointer.
 */
#include "app/Customdevice.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/Book.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "platform/mutex/NamedMutex.h"

namespace lm {

namespace {

QString gSharedMutexName;
NamedMutex gSharedMutex;

}  // namespace

// clock_ points into this same object until setClock replaces it, so a member-wise copy would keep
// pointing at the source's clock.
CustomDevice::CustomDevice() : clock_(&steadyClock_) {}

CustomDevice::~CustomDevice() = default;

QString CustomDevice::xdgHome(const char* variable, const QString& underHome) {
  const QString xdg = qEnvironmentVariable(variable);
  if (xdg.startsWith(u'/')) return xdg;  // relative values are ignored
  QString home = qEnvironmentVariable("HOME");
  // The password database is asked only when HOME is unset or empty.
  if (home.isEmpty()) {
    if (const passwd* entry = ::getpwuid(::getuid())) home = QString::fromLocal8Bit(entry->pw_dir);
  }
  return home.isEmpty() ? QString() : home + u'/' + underHome;
}

QString CustomDevice::configurationHome() {
  return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QString CustomDevice::mutexNameFor(const QString& configFolder) {
  QString name = QStringLiteral("lmviewcpp-") + configFolder;
  // For example "/home/a/.config/lmview/" gives "lmviewcpp--home-a--config-lmview-". The name
  // holds no slash, and the same folder gives the same name in every instance.
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                      (u >= u'0' && u <= u'9') || u == u'-';
    if (!kept) c = u'-';
  }
  return name.left(255);
}

const QString& CustomDevice::sharedMutexName() { return gSharedMutexName; }

void CustomDevice::computeFolders(const QString& programPath) {
  const QFileInfo program(programPath);
  exeFolder = program.absolutePath();
  if (!exeFolder.endsWith(u'/')) exeFolder += u'/';
  assetsFolder = exeFolder + QStringLiteral("assets/");
  exeName = program.fileName();
  // No configuration home leaves a bare root-relative folder, as the
  // application-data folder would on a system without one.
  configFolder = configurationHome() + u'/' + exeName + u'/';
  // A plain file named "#local" beside the program selects portable mode. This has to be settled
  // before openSharedMutex, which derives the mutex name from configFolder.
  if (QFileInfo(exeFolder + QStringLiteral("#local")).isFile()) configFolder = exeFolder;
}

void CustomDevice::openSharedMutex() {
  gSharedMutexName = mutexNameFor(configFolder);
  // The process does not go on without the mutex.
  if (!gSharedMutex.open(gSharedMutexName.toStdString())) quitAtOnce();
}

void CustomDevice::createFolders() {
  // Instances that share the configuration folder take turns here. When the lock is not obtained
  // within its second, no folder is made and start-up continues.
  if (lockShared()) {
    for (const QString& folder : {configFolder, tmpFolder, savedImagesFolder, skinsFolder})
      QDir().mkpath(folder);  // a failure shows later as files that cannot be written
  }
  gSharedMutex.release();
}

void CustomDevice::setupFolders(const QString& programPath) {
  try {
    computeFolders(programPath);
    openSharedMutex();
    // Debug dumps are cache, saved pictures are the user's data: both go
    // where the desktop keeps such files, except in portable mode.
    const bool portable = configFolder == exeFolder;
    const QString cache = xdgHome("XDG_CACHE_HOME", QStringLiteral(".cache"));
    const QString data = xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share"));
    // With no XDG variables set, HOME at /home/a and a program called lmview, this gives
    // /home/a/.cache/lmview/tmp/.
    tmpFolder = portable ? configFolder + QStringLiteral("tmp/")
                         : cache + u'/' + exeName + QStringLiteral("/tmp/");
    savedImagesFolder = portable ? configFolder + QStringLiteral("savedImages/")
                                 : data + u'/' + exeName + QStringLiteral("/savedImages/");
    skinsFolder = configFolder + QStringLiteral("skins/");
    // Needs all four folder paths set and the mutex open.
    createFolders();
    logDevice(QStringLiteral("exe path > ") + exeFolder);
    logDevice(QStringLiteral("config path > ") + configFolder);
    logDevice(QStringLiteral("image path > ") + savedImagesFolder);
    logDevice(QStringLiteral("tmp path > ") + tmpFolder);
    logDevice(QStringLiteral("skin path > ") + skinsFolder);
    detectHiResTimer();
    detectTouch();
    detectBattery();
    detectBacklight();
    scanSkins();
    logSkins();
    startGdiPlus();
    detectDPIWay();
    logDevice(QStringLiteral("init> 1"));
  } catch (...) {
    logDevice(QStringLiteral("except init"), 1);
  }
}

void CustomDevice::freeDevice() {
  try {
    logDevice(QStringLiteral("free> 1"));
    // Logging stops before the mutex closes, because writing a line takes the mutex.
    stopLogging();
    gSharedMutex.close();
  } catch (...) {
    logDevice(QStringLiteral("except free"), 1);
  }
}

bool CustomDevice::waitShared(int timeoutMs) {
  // A mutex that is not open counts as a failed wait and is logged the same way.
  if (gSharedMutex.isOpen() && gSharedMutex.wait(timeoutMs)) return true;
  // The log writer takes the mutex for every line: this one goes without.
  writeLogUnlocked(QStringLiteral("mutex"), QStringLiteral("lock error"), true);
  return false;
}

bool CustomDevice::lockShared() { return waitShared(1000); }

bool CustomDevice::unlockShared() {
  gSharedMutex.release();
  return true;
}

void CustomDevice::startGdiPlus() {
  // The cast gives null both when no application object exists and when it is one without
  // graphics; either ends the process.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    logDevice(QStringLiteral("gdiplus > 0 (1)"), 1);
    quitAtOnce();
  }
  logDevice(QStringLiteral("gdiplus > 1"));
}

void CustomDevice::attachWindow(TMainActivity_LMVIEW* form) {
  AppGlobals& globals = getGlobals();
  if (form) {
    // The form is recorded before the engine is bound to it, and on detaching it is cleared only
    // after the engine has let go, so mainForm is set during both attachOwner calls.
    globals.mainForm = form;
    logDevice(QStringLiteral("attach window"));
    if (globals.binding) globals.binding->attachOwner(form);
  } else {
    logDevice(QStringLiteral("detach window"));
    if (globals.binding) globals.binding->attachOwner(nullptr);
    globals.mainForm = nullptr;
  }
}

void CustomDevice::detectHiResTimer() {
  counterFrequency = clock_->counterFrequency();
  logDevice(QStringLiteral("hiTimer > ") + boolText(counterFrequency != 0));
}

int64_t CustomDevice::nowTicks() const { return clock_->nowTicks(); }

int64_t CustomDevice::readCounter() const { return clock_->readCounter(); }

void CustomDevice::setClock(const Clock* clock) {
  clock_ = clock ? clock : &steadyClock_;
  // Ticks mean nothing without the rate of the clock that counted them, so the frequency is
  // replaced together with the clock.
  counterFrequency = clock_->counterFrequency();
}

bool CustomDevice::writeBufferToFile(const char* bytes, qint64 count, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes, count) == count;
}

QByteArray CustomDevice::readTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray text;
  char chunk[4096];
  for (;;) {
    const qint64 got = file.read(chunk, sizeof chunk);
    if (got <= 0) break;
    // The text ends at its first zero byte; what follows is not appended.
    const auto* zero = static_cast<const char*>(std::memchr(chunk, 0, size_t(got)));
    // With a full first chunk and a zero at offset 10 of the second, the result has 4096 + 10 =
    // 4106 bytes.
    text.append(chunk, zero ? zero - chunk : got);
    if (zero) break;
  }
  return text;
}

QString CustomDevice::boolText(bool value) {
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

void CustomDevice::logDevice(const QString& text, int level) const {
  writeLog(QStringLiteral("device"), text, level != 0);
}

}  // namespace lm
