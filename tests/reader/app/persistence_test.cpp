// What the reader remembers between runs, through the real program: quit,
// start again, and find the book, the page and the settings as they were.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/Book.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/HistoryStore.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

using lm::TMainActivity_LMVIEW;
using lmtest::WindowRun;

// Gives each test a folder of its own for settings, history and books. All runs within one test
// share it, which is how a later run finds what an earlier one left.
class Persistence : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("bin"));
    // The assets are linked beside the program path that `run` passes on. If the link fails, the
    // test body is not run.
    ASSERT_TRUE(QFile::link(lmtest::assetsFolder(), root + QStringLiteral("/bin/assets")));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.toUtf8());
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
  }

  // One run of the program; `whenRunning` acts on the window, then it quits.
  void run(QStringList arguments, const std::function<void(TMainActivity_LMVIEW&)>& whenRunning) {
    // The program path goes first, as in any argument list, so an empty list means a start without
    // a book.
    arguments.prepend(root + QStringLiteral("/bin/lmview"));
    // These arrays own the text that `argv` points into and must live until `readerMain` returns.
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    lm::ReaderRunOptions options;
    options.programPath = root + QStringLiteral("/bin/lmview");
    options.whenRunning = [&](TMainActivity_LMVIEW& form) {
      whenRunning(form);
      // The quit is delivered by the event loop after the callback has returned. An ASSERT that
      // fails inside the callback leaves just the callback, so the program still quits and the
      // test goes on; the tests check their captured values afterwards for that reason.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    EXPECT_EQ(lm::readerMain(int(argv.size()), argv.data(), options), 0);
  }

  // Needs a running reader. The pointer is fetched anew at each call, so nothing is carried over
  // from an earlier run.
  static lm::EngineBinding& binding() { return *lm::getGlobals().binding; }
  // An open book is not enough: `pageStart` stays below 0 until there is a page to show.
  static bool waitForBook() {
    return WindowRun::waitFor([] { return binding().bookOpen && binding().pageStart >= 0; }, 30000);
  }
  // Runs a command and waits for the page start to change. If it does not, as at the end of a
  // book, the wait runs out without failing the test.
  static void turn(int command) {
    const int before = binding().pageStart;
    lm::runCommand(command);
    WindowRun::waitFor([&] { return binding().pageStart != before; }, 5000);
    WindowRun::settle();
  }

  QTemporaryDir dir;
  QString root;
};

TEST_F(Persistence, QuitAndRestartRestoresTheBookThePageAndTheSettings) {
  const QString book = lmtest::writeLongBook(root, 12);
  int leftAt = -1;
  float fontSize = 0;
  run({book}, [&](TMainActivity_LMVIEW&) {
    ASSERT_TRUE(waitForBook());
    for (int i = 0; i < 3; ++i) turn(lm::cmNextPage);
    lm::runCommand(lm::cmIncreaseFontSize);
    lm::runCommand(lm::cmToggleDayNight);
    // The condition never holds, so this waits out its full time. The place is read afterwards
    // because a new font size can move the page start.
    WindowRun::waitFor([] { return false; }, 300);
    leftAt = binding().pageStart;
    fontSize = lm::getGlobals().settings->getProfile()->fontsize;
  });
  // A place of 0 would prove nothing, since a book with no stored place opens there too.
  ASSERT_GT(leftAt, 0);
  const QString config = root + QStringLiteral("/config/lmview/");
  EXPECT_TRUE(QFileInfo(config + QStringLiteral("lmview.ini")).isFile());
  EXPECT_TRUE(QFileInfo(config + QStringLiteral("lmview.history")).isFile());

  // Started without a book: the last one, where it was left.
  QString openedPath;
  // The starting values differ from the expected ones, so a callback that stops early cannot pass
  // the checks below.
  int openedAt = -1;
  bool day = true;
  float size = 0;
  run({}, [&](TMainActivity_LMVIEW&) {
    ASSERT_TRUE(waitForBook());
    openedPath = binding().fullPath;
    openedAt = binding().pageStart;
    day = lm::getGlobals().settings->day;
    size = lm::getGlobals().settings->getProfile()->fontsize;
  });
  EXPECT_EQ(openedPath, book);
  EXPECT_EQ(openedAt, leftAt);
  EXPECT_FALSE(day);
  EXPECT_EQ(size, fontSize);
  // Equal sizes alone would also pass if the command had changed nothing; the fixed number shows
  // that one step up took effect.
  EXPECT_EQ(size, 18.0f);
}

TEST_F(Persistence, EachBookKeepsItsOwnPlace) {
  const QString first = lmtest::writeLongBook(root, 10);
  QDir(root).mkpath(QStringLiteral("other"));
  // A separate folder gives the two books different paths whatever their file names are.
  const QString second = lmtest::writeLongBook(root + QStringLiteral("/other"), 10);
  int firstAt = -1;
  run({first}, [&](TMainActivity_LMVIEW&) {
    ASSERT_TRUE(waitForBook());
    turn(lm::cmNextPage);
    turn(lm::cmNextPage);
    firstAt = binding().pageStart;
  });
  run({second}, [&](TMainActivity_LMVIEW&) {
    ASSERT_TRUE(waitForBook());
    EXPECT_EQ(binding().pageStart, 0) << "a new book starts at its beginning";
    // One turn here against two in the first book, so a place mixed up between the books would
    // show.
    turn(lm::cmNextPage);
  });
  int reopenedAt = -1;
  run({first}, [&](TMainActivity_LMVIEW&) {
    ASSERT_TRUE(waitForBook());
    reopenedAt = binding().pageStart;
  });
  EXPECT_EQ(reopenedAt, firstAt);
}

TEST_F(Persistence, ALastBookThatIsGoneOpensNothing) {
  const QString book = lmtest::writeLongBook(root, 4);
  run({book}, [&](TMainActivity_LMVIEW&) { ASSERT_TRUE(waitForBook()); });
  ASSERT_TRUE(QFile::remove(book));
  // Starts as true so that the callback has to run and clear it.
  bool opened = true;
  run({}, [&](TMainActivity_LMVIEW&) {
    // A book that does not open gives no event to wait for, so the test allows a fixed time for
    // one to appear.
    WindowRun::waitFor([] { return false; }, 200);
    opened = binding().bookOpen;
  });
  EXPECT_FALSE(opened);
}

// The message a problem leaves, when one is shown.
QString problemShown() {
  // Searches the windows of the whole process by object name. The cast below relies on that name
  // being given to message boxes alone.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("ProblemMessage") && w->isVisible())
      return static_cast<QMessageBox*>(w)->text();
  }
  return {};
}

TEST(ProblemFiles, UnwritableAndUnreadableProfilesLeaveTheReaderRunning) {
  WindowRun run;
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root(), 6)), lm::kEngineBookOpened);
  lm::Pref& pref = *lm::getGlobals().settings;
  // A folder where the profile files should be: neither written nor read.
  QDir().mkpath(pref.profilePath(1));
  QDir().mkpath(pref.profilePath(2));
  // The number picks the profile: 1 is used for the failed save and 2 for the failed load, so each
  // message must name its own path.
  lm::runCommand(lm::cmSaveProfile, 1);
  EXPECT_TRUE(problemShown().contains(pref.profilePath(1))) << problemShown().toStdString();
  lm::runCommand(lm::cmLoadProfile, 2);
  EXPECT_TRUE(problemShown().contains(pref.profilePath(2))) << problemShown().toStdString();
  // Reading goes on.
  const int before = run.binding().pageStart;
  // The message is still open here, so this also shows that it does not block commands.
  lm::runCommand(lm::cmNextPage);
  EXPECT_GT(run.waitForMoveFrom(before), before);
  // Top-level windows are shared by all tests in the process; a message left open would be found
  // by the next `problemShown`.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("ProblemMessage")) w->close();
}

TEST(ProblemFiles, AnUnwritableSettingsFileIsToldOnceAndReadingGoesOn) {
  WindowRun run;
  lm::Pref& pref = *lm::getGlobals().settings;
  QDir().mkpath(pref.iniPath);
  // Changes a setting so that there is something to save; the folder at the file's path then makes
  // the save fail.
  lm::runCommand(lm::cmIncreaseFontSize);
  EXPECT_FALSE(pref.saveIfChanged());
  EXPECT_TRUE(problemShown().contains(pref.iniPath));
  // The first message must be gone, or the empty result expected below could not tell an old
  // message from a new one.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("ProblemMessage")) w->close();
  lm::runCommand(lm::cmIncreaseFontSize);
  EXPECT_FALSE(pref.saveIfChanged());
  WindowRun::settle();
  EXPECT_TRUE(problemShown().isEmpty()) << "said once, not at every change";
  QDir().rmdir(pref.iniPath);
}

TEST(HistoryFile, RecordsReadBackAndDamagedOnesAreSkipped) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("lmview.history"));
  // Of the four records, "x" is no number and -5 is below 0, so both are dropped. The other two
  // keep their order, with positions 120 and 7.
  lmtest::writeUtf16File(path, QStringLiteral("[HISTORY]\r\nbook1=120 /books/a.fb2\r\n"
                                              "book2=x /books/b.fb2\r\nbook3=-5 /books/c.fb2\r\n"
                                              "book4=7 /books/d.zip\u0001inner.fb2\r\n"));
  lm::HistoryStore history;
  history.initHistory(path);
  ASSERT_EQ(history.records().size(), 2);
  EXPECT_EQ(history.records()[0].path, QStringLiteral("/books/a.fb2"));
  EXPECT_EQ(history.records()[0].position, 120);
  EXPECT_EQ(history.records()[1].path, QStringLiteral("/books/d.zip\u0001inner.fb2"));
  LmOpenParams params{};
  history.updateBookRecord(QStringLiteral("/books/d.zip\u0001inner.fb2"), params);
  EXPECT_EQ(params.startPosition, 7);
}

}  // namespace

namespace {

// The first start: maximised, with the default normal rectangle 32 pixels
// inside the monitor for when the user restores the window.
TEST(FirstStart, MaximisedWithTheDefaultNormalRectangle) {
  WindowRun run;
  WindowRun::settle();
  EXPECT_TRUE(run.form().windowState() & Qt::WindowMaximized);
  const lm::Pref& pref = *lm::getGlobals().settings;
  // The settings hold edges while QRect takes a width and height: a left of 32 and a right of 1888
  // make a width of 1856.
  const QRect normal(pref.windowLeft, pref.windowTop, pref.windowRight - pref.windowLeft,
                     pref.windowBottom - pref.windowTop);
  EXPECT_EQ(normal, lm::CustomDevice::defaultWindowRect({QGuiApplication::primaryScreen()->geometry()}));
}

}  // namespace
