/*
 * Tests how CustomDevice lays out its folders, shares a lock between processes, reads and writes
 * files and lists skins. The fixture points the configuration and runtime homes at a temporary
 * tree, and setupFolders turns those and the program's path into the device's folder fields.
 * Environment and planted files must therefore be in place before setupFolders runs, as it looks
 * at them once per call. What happens inside the lock and the skin scan is partly read back from
 * the log, which has to be started before the step it should record.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Customdevice.h"
#include "app/Log.h"
#include "platform/mutex/NamedMutex.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::CustomDevice;

// A configuration home, a runtime folder and a program folder of their own.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("run"));
    QDir(root).mkpath(QStringLiteral("bin"));
    // Just these two are set per test; the cache and data homes keep the values the test main gave
    // the whole run.
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toUtf8());
    // No such file is created: setupFolders takes the folder and the name from the path alone.
    program = root + QStringLiteral("/bin/lmview");
  }
  void TearDown() override {
    // The device is released while the variables and the temporary tree are still there; dir is
    // removed later, when the fixture is destroyed.
    device.freeDevice();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
  }

  QTemporaryDir dir;
  QString root;
  QString program;
  CustomDevice device;
};

TEST_F(DeviceTest, FoldersUnderTheConfigurationHome) {
  device.setupFolders(program);
  EXPECT_EQ(device.exeFolder, root + QStringLiteral("/bin/"));
  EXPECT_EQ(device.exeName, QStringLiteral("lmview"));
  EXPECT_EQ(device.assetsFolder, root + QStringLiteral("/bin/assets/"));
  EXPECT_EQ(device.configFolder, root + QStringLiteral("/config/lmview/"));
  // Dumps are cache, saved pictures the user's data.
  EXPECT_EQ(device.tmpFolder, qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/lmview/tmp/"));
  EXPECT_EQ(device.savedImagesFolder,
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/lmview/savedImages/"));
  EXPECT_EQ(device.skinsFolder, device.configFolder + QStringLiteral("skins/"));
  for (const QString& folder : {device.tmpFolder, device.savedImagesFolder, device.skinsFolder})
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
  // The name is derived from the configuration folder, so readers that share a configuration meet
  // at the same lock.
  EXPECT_EQ(CustomDevice::sharedMutexName(), CustomDevice::mutexNameFor(device.configFolder));
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/run/") + CustomDevice::sharedMutexName()));
  EXPECT_NE(device.getCounterFrequency(), 0);
}

TEST_F(DeviceTest, PortableWithALocalMarkerFileOnly) {
  QDir(root).mkpath(QStringLiteral("bin/#local"));  // a folder does not count
  device.setupFolders(program);
  EXPECT_EQ(device.configFolder, root + QStringLiteral("/config/lmview/"));
  QDir(root).rmdir(QStringLiteral("bin/#local"));
  // An empty file is enough: that it exists decides, not what it holds.
  lmtest::writeBytes(root + QStringLiteral("/bin/#local"), QByteArray());
  // A second call on the same device works the folders out anew, so dumps and pictures leave the
  // cache and data homes for the program's folder too.
  device.setupFolders(program);
  EXPECT_EQ(device.configFolder, root + QStringLiteral("/bin/"));
  EXPECT_TRUE(QDir(root + QStringLiteral("/bin/skins")).exists());
  EXPECT_EQ(device.tmpFolder, root + QStringLiteral("/bin/tmp/"));
  EXPECT_EQ(device.savedImagesFolder, root + QStringLiteral("/bin/savedImages/"));
}

TEST(DeviceMutexName, ManglingAndLength) {
  // Colon, backslash and dot become one hyphen each, after the prefix "lmviewcpp-": "C:\" turns
  // into "C--". In the next case the slash and the accented letter do the same, hence the two
  // hyphens before "va".
  EXPECT_EQ(CustomDevice::mutexNameFor(QStringLiteral("C:\\Users\\User\\AppData\\Roaming\\lmview.exe\\")),
            QStringLiteral("lmviewcpp-C--Users-User-AppData-Roaming-lmview-exe-"));
  EXPECT_EQ(CustomDevice::mutexNameFor(QStringLiteral("/home/\u00e9va/.config/lmview/")),
            QStringLiteral("lmviewcpp--home--va--config-lmview-"));
  // The prefix has 10 characters and the path 301, so 311 are cut to 255, the usual limit for a
  // file name on Linux.
  const QString name = CustomDevice::mutexNameFor(u'/' + QString(300, u'a'));
  EXPECT_EQ(name.size(), 255);
  // 10 + 245 is exactly 255, the longest name that needs no cut.
  EXPECT_EQ(CustomDevice::mutexNameFor(u'/' + QString(244, u'a')).size(), 255);
}

TEST_F(DeviceTest, SharedWithASecondProcessOfTheSameConfiguration) {
  // Must come before the fork, since it settles the mutex name that the child opens.
  device.setupFolders(program);
  const QString log = root + QStringLiteral("/log.txt");
  lm::startLogging(log);
  // The child writes one byte here once it holds the mutex. Without that signal the parent might
  // lock first and the test would prove nothing.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string runtime = (root + QStringLiteral("/run")).toStdString();
  const std::string name = CustomDevice::sharedMutexName().toStdString();
  const pid_t child = fork();
  if (child == 0) {
    lm::NamedMutex other;  // the same name from the same configuration folder
    if (!other.openIn(runtime, name) || !other.wait(5000)) _exit(1);
    char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    // Longer than the parent is expected to wait; with a short hold lockShared would get the mutex
    // and return true.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // _exit runs no destructors, so the child ends without unlocking, and the parent must still
    // get the mutex afterwards.
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(CustomDevice::lockShared());
  // A lower bound alone: the call has to wait at least a second before it gives up, and not fail
  // at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  int status = 0;
  // Returns when the child has ended, so the next attempt meets no living owner.
  waitpid(child, &status, 0);
  EXPECT_TRUE(CustomDevice::lockShared()) << "free once the other process is gone";
  CustomDevice::unlockShared();
  lm::writeLog(QStringLiteral("test"), QStringLiteral("after"));
  const QString text = lmtest::readUtf16File(log);
  // The failed lock leaves a line that begins with "!", while an ordinary entry begins with two
  // blanks.
  EXPECT_TRUE(text.contains(QStringLiteral("! mutex: lock error")));
  EXPECT_TRUE(text.contains(QStringLiteral("  test: after")));
  close(ready[0]);
  close(ready[1]);
}

TEST(DeviceFiles, TextStopsAtTheFirstZeroByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.css"));
  QByteArray bytes(5000, 'a');
  bytes[10] = 0;  // the rest of this chunk and the next must not follow
  lmtest::writeBytes(path, bytes);
  EXPECT_EQ(CustomDevice::readTextFile(path), QByteArray(10, 'a'));
  lmtest::writeBytes(path, QByteArray(9000, 'b'));
  EXPECT_EQ(CustomDevice::readTextFile(path).size(), 9000);
  // A missing file reads like an empty one, so a caller cannot tell the two apart by the result.
  EXPECT_TRUE(CustomDevice::readTextFile(dir.filePath(QStringLiteral("none"))).isEmpty());
  EXPECT_TRUE(CustomDevice::writeBufferToFile("xyz", 3, path));
  EXPECT_EQ(lmtest::readBytes(path), QByteArray("xyz"));
  // The folder "no" does not exist, and the write fails instead of creating it.
  EXPECT_FALSE(CustomDevice::writeBufferToFile("xyz", 3, dir.filePath(QStringLiteral("no/x"))));
}

}  // namespace

namespace {

TEST_F(DeviceTest, SkinListsByLayoutInCodeUnitOrder) {
  // This is the skins folder setupFolders will choose, filled beforehand because the scan is part
  // of that call.
  const QString skins = root + QStringLiteral("/config/lmview/skins/");
  QDir(root).mkpath(QStringLiteral("config/lmview/skins/old.png"));  // a folder
  for (const char* name : {"paper.png", "Zebra.jpg", "apple_onepage.bmp", "DAY_TwoPages.PNG",
                           "wood_2page.jpeg", "notes.txt"})
    lmtest::writeBytes(skins + QLatin1String(name), QByteArray("x"));
  lm::startLogging(root + QStringLiteral("/skins.log"));
  device.setupFolders(program);
  // Names with "onepage" go to this list, those with "twopages" or "2page" to the other, in any
  // case, and unmarked pictures to both. By code unit "Z" (0x5A) sorts before "a" (0x61); "none"
  // stays in front regardless.
  EXPECT_EQ(device.onePageSkins,
            QStringList({"none", "Zebra.jpg", "apple_onepage.bmp", "paper.png"}));
  EXPECT_EQ(device.twoPageSkins,
            QStringList({"none", "DAY_TwoPages.PNG", "Zebra.jpg", "paper.png", "wood_2page.jpeg"}));
  const QString log = lmtest::readUtf16File(root + QStringLiteral("/skins.log"));
  // The logged counts leave out "none": 3 of 4 entries here and 4 of 5 below.
  EXPECT_TRUE(log.contains(QStringLiteral("device: skin one page found > 3")));
  EXPECT_TRUE(log.contains(QStringLiteral("device: skin two pages found > 4")));
  EXPECT_TRUE(log.contains(QStringLiteral("device: name > wood_2page.jpeg")));
}

TEST_F(DeviceTest, NoSkinsFolderListsOnlyNone) {
  // Set by hand, because setupFolders would create the folder.
  device.skinsFolder = root + QStringLiteral("/nowhere/");
  device.scanSkins();
  EXPECT_EQ(device.onePageSkins, QStringList({"none"}));
  EXPECT_EQ(device.twoPageSkins, QStringList({"none"}));
}

}  // namespace
