/*
 * Checks how a log line is laid out and what reaches the file while logging is off, on and
 * stopped. The fixture gives each test its own temporary folder, named in the XDG variables for
 * the length of the test, and the tests read the file back as raw bytes or UTF-16 text. The last
 * test has two processes write to one file at once.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Customdevice.h"
#include "app/Log.h"
#include "support/ReaderTestSupport.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    device.setupFolders(dir.path() + QStringLiteral("/bin/lmview"));
    log = dir.path() + QStringLiteral("/lmview.log");
  }
  void TearDown() override {
    device.freeDevice();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
  }
  QTemporaryDir dir;
  lm::CustomDevice device;
  QString log;
};

TEST(LogFormat, LineLayout) {
  EXPECT_EQ(lm::formatLogLine(QStringLiteral("03.07 09:05:01.042"), QStringLiteral("book"),
                              QStringLiteral("init> 1"), false),
            QStringLiteral("\r\n03.07 09:05:01.042   book: init> 1"));
  EXPECT_EQ(lm::formatLogLine(QStringLiteral("t"), QStringLiteral("pref"),
                              QStringLiteral("except init"), true),
            QStringLiteral("\r\nt ! pref: except init"));
}

TEST_F(LogTest, OffByDefaultThenAppendsToAMarkedFile) {
  lm::writeLog(QStringLiteral("book"), QStringLiteral("nothing"));
  EXPECT_FALSE(QFile::exists(log));
  lm::startLogging(log);
  lm::writeLog(QStringLiteral("book"), QStringLiteral("first"));
  lm::writeLog(QStringLiteral("book"), QStringLiteral("second"), true);
  const QByteArray bytes = lmtest::readBytes(log);
  // The length 6 is given because the zero bytes of UTF-16 would otherwise end the literal early.
  ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE\r\0\n\0", 6)));
  const QString text = lmtest::readUtf16File(log);
  // Anchored at both ends: the break comes before each line, so the text ends right after
  // "second".
  const QRegularExpression line(QStringLiteral(
      "^\r\n\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d   book: first"
      "\r\n\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ! book: second$"));
  EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
  lm::stopLogging();
  EXPECT_TRUE(lmtest::readUtf16File(log).endsWith(QStringLiteral("  log: free > 1")));
  lm::writeLog(QStringLiteral("book"), QStringLiteral("late"));
  EXPECT_FALSE(lmtest::readUtf16File(log).contains(QStringLiteral("late")));
}

TEST_F(LogTest, TwoProcessesWriteWholeLines) {
  lm::startLogging(log);
  const int lines = 300;
  const pid_t child = fork();
  const QString tag = child == 0 ? QStringLiteral("child") : QStringLiteral("parent");
  for (int i = 0; i < lines; ++i)
    lm::writeLog(tag, QStringLiteral("line %1 %2").arg(i).arg(QString(40, u'x')));
  // Leaves at once, so the child does not run TearDown or delete the temporary folder the parent
  // still reads.
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  lm::startLogging(QString());
  const QStringList written = lmtest::readUtf16File(log).split(QStringLiteral("\r\n"));
  // Each line starts with a break, so 600 lines split into 601 parts, the first empty.
  ASSERT_EQ(written.size(), 2 * lines + 1);
  EXPECT_TRUE(written[0].isEmpty());
  // A stamp such as "03.07 09:05:01.042" has 18 characters; a line torn by the other process would
  // not match.
  const QRegularExpression whole(QStringLiteral("^[\\d. :]{18}   (child|parent): line \\d+ x{40}$"));
  for (int i = 1; i < written.size(); ++i)
    ASSERT_TRUE(whole.match(written[i]).hasMatch()) << written[i].toStdString();
}

}  // namespace
