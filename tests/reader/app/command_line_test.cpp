// The reader's command line: usage and version on the terminal, the log
// switched on by a flag or the environment, the book among the options.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Book.h"
#include "app/CommandLine.h"
#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

TEST(CommandLine, OptionsAndTheBook) {
  // A value left in the variable would fill logPath in the rows that expect it empty.
  qunsetenv("LMVIEW_LOG");
  struct Case {
    QStringList arguments;
    QStringList kept;
    bool help, version;
    QString log, unknown;
  };
  const QString standard = lm::defaultLogPath();
  const Case cases[] = {
      {{"lmview", "book.fb2"}, {"lmview", "book.fb2"}, false, false, {}, {}},
      {{"lmview", "--help"}, {"lmview"}, true, false, {}, {}},
      {{"lmview", "-v"}, {"lmview"}, false, true, {}, {}},
      {{"lmview", "--log", "b.fb2"}, {"lmview", "b.fb2"}, false, false, standard, {}},
      {{"lmview", "--log=/tmp/x.log", "b.fb2"}, {"lmview", "b.fb2"}, false, false, "/tmp/x.log", {}},
      {{"lmview", "--", "--odd name.fb2"}, {"lmview", "--odd name.fb2"}, false, false, {}, {}},
      {{"lmview", "--frobnicate"}, {"lmview"}, false, false, {}, "--frobnicate"},
  };
  for (const Case& c : cases) {
    // The program name stays at index 0 and recognised options are taken out. After a lone -- the
    // rest are books, so "--odd name.fb2" is kept although it begins with dashes.
    const lm::CommandLine line = lm::parseCommandLine(c.arguments);
    const std::string name = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(line.arguments, c.kept) << name;
    EXPECT_EQ(line.help, c.help) << name;
    EXPECT_EQ(line.version, c.version) << name;
    EXPECT_EQ(line.logPath, c.log) << name;
    EXPECT_EQ(line.unknownOption, c.unknown) << name;
  }
  qputenv("LMVIEW_LOG", "/tmp/env.log");
  EXPECT_EQ(lm::parseCommandLine({"lmview"}).logPath, QStringLiteral("/tmp/env.log"));
  // "1" is a switch and not a path: it selects the same default file as a bare --log.
  qputenv("LMVIEW_LOG", "1");
  EXPECT_EQ(lm::parseCommandLine({"lmview"}).logPath, standard);
  qunsetenv("LMVIEW_LOG");
}

// The real program, with no display at all: it answers and ends.
QString runProgram(const QStringList& arguments, int* exitCode, QString* errors = nullptr) {
  QProcess program;
  // The child starts from the full environment, less what names a display or a platform.
  // QT_QPA_PLATFORM has to go as well, because the test main sets it to offscreen and the child
  // would inherit it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(LMVIEW_PROGRAM), arguments);
  // A program that fails to start, or still runs after ten seconds, ends up here and gives -1 with
  // no output. The second wait lets the kill take effect before the QProcess is destroyed.
  if (!program.waitForFinished(10000)) {
    program.kill();
    program.waitForFinished();
    *exitCode = -1;
    return {};
  }
  *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  if (errors) *errors = QString::fromLocal8Bit(program.readAllStandardError());
  return QString::fromLocal8Bit(program.readAllStandardOutput());
}

TEST(CommandLine, HelpAndVersionOnTheTerminal) {
  int code = -1;
  const QString usage = runProgram({QStringLiteral("--help")}, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: lmview [options] [book]"))) << usage.toStdString();
  EXPECT_TRUE(usage.contains(QStringLiteral("--log")));
  const QString version = runProgram({QStringLiteral("--version")}, &code);
  EXPECT_EQ(code, 0);
  // The expected text is built in this process and compared whole, so the program has to print
  // that one line and nothing more.
  EXPECT_EQ(version, QStringLiteral("lmview ") + lm::CustomDevice::versionText() + u'\n');
  EXPECT_TRUE(version.startsWith(QStringLiteral("lmview v0."))) << version.toStdString();
}

TEST(CommandLine, AnUnknownOptionFailsWithTheUsage) {
  int code = 0;
  QString errors;
  // Standard output has to stay empty; the message and the usage go to standard error.
  EXPECT_EQ(runProgram({QStringLiteral("--bogus")}, &code, &errors), QString());
  // Greater than 0 and not merely different from it: runProgram gives -1 for a crash or a timeout,
  // which must not pass for a refusal.
  EXPECT_GT(code, 0);
  EXPECT_TRUE(errors.startsWith(QStringLiteral("lmview: unknown option --bogus\nUsage: lmview")))
      << errors.toStdString();
}

TEST(CommandLine, TheLogFlagExplainsAFailedOpen) {
  QTemporaryDir dir;
  const QString root = dir.path();
  QDir(root).mkpath(QStringLiteral("config"));
  // Both folders lie in the temporary tree, so the run does not touch the settings of whoever
  // starts the tests.
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", root.toUtf8());
  const QString log = root + QStringLiteral("/logs/reader.log");
  const QString missing = root + QStringLiteral("/missing.fb2");
  // These arrays own the text that argv points into, so they must stay alive and unchanged until
  // readerMain returns.
  QList<QByteArray> bytes = {QByteArray("lmview"), ("--log=" + log).toLocal8Bit(), missing.toLocal8Bit()};
  std::vector<char*> argv;
  // The loop needs the reference: data() on a copy would detach it and leave a pointer to memory
  // freed at the end of the step.
  for (QByteArray& b : bytes) argv.push_back(b.data());
  lm::ReaderRunOptions options;
  options.programPath = root + QStringLiteral("/bin/lmview");
  options.whenRunning = [](lm::TMainActivity_LMVIEW&) {
    lmtest::WindowRun::waitFor([] { return !lm::getGlobals().binding->openFailure.isEmpty(); });
    // The zero timer lets the event loop make the call after this callback has returned; quit does
    // nothing while no loop is running.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  };
  EXPECT_EQ(lm::readerMain(int(argv.size()), argv.data(), options), 0);
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("XDG_RUNTIME_DIR");
  const QString text = lmtest::readUtf16File(log);
  EXPECT_TRUE(text.contains(QStringLiteral("book: cannot open ") + missing +
                            QStringLiteral(": The file does not exist.")))
      << text.toStdString();
}

}  // namespace
