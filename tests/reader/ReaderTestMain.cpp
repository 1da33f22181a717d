// Runs the reader's tests inside a QApplication, on the platform the
// environment names (offscreen under ctest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  // Listing the tests happens without ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Cache and data files of the reader go to a folder of the run, never
  // into the home of whoever runs the tests.
  QTemporaryDir homes;
  qputenv("XDG_CACHE_HOME", (homes.path() + QStringLiteral("/cache")).toUtf8());
  qputenv("XDG_DATA_HOME", (homes.path() + QStringLiteral("/data")).toUtf8());
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
