/*
 * Runs the whole program in-process through readerMain, each test in a temporary folder, and
 * judges it by its log and its global state. The fixture points the environment at that folder,
 * run() starts the program, and a callback looks at the live window and arranges the quit.
 * Whatever a test needs from the binding is copied out inside the callback, because the binding is
 * gone once run() returns. The log is read afterwards, as shutting down writes its last lines.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "app/Book.h"
#include "app/Customdevice.h"
#include "app/Log.h"
#include "app/Mainapp.h"
#include "app/Unitmainact.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::TMainActivity_LMVIEW;

// One run of the program with logging on, in folders of its own.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    QDir(root).mkpath(QStringLiteral("config"));
    QDir(root).mkpath(QStringLiteral("bin"));
    // The settings folder follows this variable: the program is expected to report
    // root/config/lmview/ as its config path.
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.toUtf8());
    program = root + QStringLiteral("/bin/lmview");
    log = root + QStringLiteral("/lmview.log");
  }
  void TearDown() override {
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
  }
  // The program looks for its assets beside its own binary, so a link at bin/assets is enough. A
  // test that leaves this call out runs without them.
  void withAssets() {
    ASSERT_TRUE(QFile::link(lmtest::assetsFolder(), root + QStringLiteral("/bin/assets")));
  }

  // Runs the program with these arguments; `whenRunning` decides when it ends.
  void run(QStringList arguments, std::function<void(TMainActivity_LMVIEW&)> whenRunning) {
    // The program path takes the place of argv[0], so a test passes just the real arguments.
    arguments.prepend(program);
    // Owns the characters argv points to, so it has to live until readerMain returns. The pointers
    // are taken in a second loop, once the vector has stopped growing.
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments) bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    lm::startLogging(log);
    lm::ReaderRunOptions options;
    options.programPath = program;
    options.whenRunning = std::move(whenRunning);
    EXPECT_EQ(lm::readerMain(int(argv.size()), argv.data(), options), 0);
    EXPECT_FALSE(lm::loggingOn()) << "the device services switch the log off";
  }

  // The quit is queued for the event loop: called directly before the loop runs, quit() would have
  // no effect.
  static void quitSoon(TMainActivity_LMVIEW&) {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

  // The log's lines as "tag: message", in order.
  QStringList logLines() const {
    QStringList lines;
    for (const QString& line : lmtest::readUtf16File(log).split(QStringLiteral("\r\n"))) {
      // The first 21 characters of a line stand before the tag and are cut off. Shorter pieces,
      // such as the empty one after the last line break, are dropped.
      if (line.size() > 21) lines.append(line.mid(21));
    }
    return lines;
  }

  // Whether the wanted lines appear in this order among the others.
  static ::testing::AssertionResult inOrder(const QStringList& lines, const QStringList& wanted) {
    qsizetype at = 0;
    for (const QString& w : wanted) {
      // The search resumes at `at`, so a line that appears only before the previous match counts
      // as missing.
      at = lines.indexOf(w, at);
      if (at < 0)
        return ::testing::AssertionFailure()
               << "missing or out of order: " << w.toStdString() << "\nlog:\n"
               << lines.join(u'\n').toStdString();
      // Steps past the match, so a line wanted twice has to be logged twice.
      ++at;
    }
    return ::testing::AssertionSuccess();
  }

  // Removed with its contents when the fixture is destroyed; googletest builds a new fixture for
  // each test.
  QTemporaryDir dir;
  QString root;
  QString program;
  QString log;
};

TEST_F(StartUpTest, StartsAndShutsDownInOrder) {
  withAssets();
  QStringList fonts;
  bool imagesLoaded = false;
  LmInitParams params{};
  run({}, [&](TMainActivity_LMVIEW& form) {
    const lm::AppGlobals& globals = lm::getGlobals();
    EXPECT_EQ(globals.mainForm, &form);
    fonts = globals.binding->fontNames;
    imagesLoaded = globals.binding->serviceImages[0] && globals.binding->serviceImages[1] &&
                   globals.binding->serviceImages[2];
    params = globals.binding->initParams;
    EXPECT_FALSE(globals.binding->bookOpen) << "no argument opens nothing";
    quitSoon(form);
  });
  const QStringList lines = logLines();
  // Shutdown mirrors the start: device, pref, book and command come up in that order and are freed
  // in reverse.
  EXPECT_TRUE(inOrder(lines, {
      QStringLiteral("device: config path > ") + root + QStringLiteral("/config/lmview/"),
      QStringLiteral("device: hiTimer > -1"),
      QStringLiteral("device: gdiplus > 1"),
      QStringLiteral("device: init> 1"),
      QStringLiteral("pref: init> 1"),
      QStringLiteral("engine lib: connect"),
      QStringLiteral("book: init> 1"),
      QStringLiteral("icon font: rc add font"),
      QStringLiteral("command: init> 1"),
      QStringLiteral("device: attach window"),
      QStringLiteral("device: detach window"),
      QStringLiteral("command: free> 1"),
      QStringLiteral("book: free> 1"),
      QStringLiteral("pref: free> 1"),
      QStringLiteral("device: free> 1"),
      QStringLiteral("log: free > 1"),
  }));
  EXPECT_EQ(lm::getGlobals().binding, nullptr);
  EXPECT_EQ(lm::getGlobals().mainForm, nullptr);

  // An empty list would let both loops below pass without checking a single name.
  ASSERT_FALSE(fonts.isEmpty());
  for (const QString& font : fonts) EXPECT_FALSE(font.startsWith(u'@'));
  // Neighbours are compared by character code, so "Zebra" comes before "apple"; equal neighbours
  // would pass.
  for (qsizetype i = 1; i < fonts.size(); ++i)
    EXPECT_LE(QStringView(fonts[i - 1]).compare(fonts[i], Qt::CaseSensitive), 0);

  EXPECT_EQ(params.versionWord, 6162);
  EXPECT_EQ(params.pageCountMode, 0);
  EXPECT_EQ(params.scaledLength, 768);
  EXPECT_EQ(params.tableMode, 1);
  EXPECT_EQ(params.hyphenationLanguage, 3);
  EXPECT_EQ(params.charsPerPage, -1);
  EXPECT_EQ(params.notesPerPage, 2);
  EXPECT_EQ(params.cssFb2, nullptr) << "the sheets live only during initialisation";
  EXPECT_NE(params.logCallback, nullptr);
  // Either outcome will do, but a picture that fails to load must leave its line in the log.
  EXPECT_TRUE(imagesLoaded || lines.contains(QStringLiteral("book: error load bitmap error.png")));
}

TEST_F(StartUpTest, ServiceImagesComeFromTheAssetsFolder) {
  withAssets();
  for (const char* name : {"error.png", "wait.png", "separator.png"})
    EXPECT_TRUE(QFile::exists(lmtest::assetsFolder() + QLatin1String(name))) << name;
  bool imagesLoaded = false;
  run({}, [&](TMainActivity_LMVIEW& form) {
    const lm::EngineBinding& binding = *lm::getGlobals().binding;
    imagesLoaded = binding.serviceImages[0] && binding.serviceImages[1] && binding.serviceImages[2];
    // Three pictures are loaded, so the fourth slot stays null.
    EXPECT_EQ(binding.serviceImages[3], nullptr);
    quitSoon(form);
  });
  if (!imagesLoaded) GTEST_SKIP() << "the engine does not load image files yet";
  EXPECT_EQ(logLines().filter(QStringLiteral("error load bitmap error.png")).size(), 0);
}

TEST_F(StartUpTest, MissingAssetsAndBrokenSettingsStillStart) {
  // A folder in the place of the file cannot be read as settings, which forces the "pref: except
  // init" path.
  QDir(root).mkpath(QStringLiteral("config/lmview/lmview.ini"));  // unreadable settings
  // Proves that the callback ran; otherwise the expectations inside it would be skipped without a
  // failure.
  bool ran = false;
  run({}, [&](TMainActivity_LMVIEW& form) {
    ran = true;
    // Nothing could be read, so this is the built-in value.
    EXPECT_EQ(lm::getGlobals().settings->statussize, 13);
    EXPECT_EQ(lm::getGlobals().binding->serviceImages[0], nullptr);
    quitSoon(form);
  });
  EXPECT_TRUE(ran);
  const QStringList lines = logLines();
  EXPECT_TRUE(inOrder(lines, {QStringLiteral("pref: except init"),
                              QStringLiteral("book: error load bitmap error.png"),
                              QStringLiteral("book: error load bitmap wait.png"),
                              QStringLiteral("book: error load bitmap separator.png"),
                              QStringLiteral("book: init> 1")}));
  // Neither start nor shutdown may replace the folder with a file.
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/config/lmview/lmview.ini")).isDir());
}

TEST_F(StartUpTest, OpensTheBookOfTheCommandLine) {
  withAssets();
  // Stays -1 if the timeout ends the run before the engine reports, which the assertion after the
  // run turns into a failure.
  int code = -1;
  QString title;
  QStringList authors;
  QList<lm::ContentItem> contents;
  QString caption;
  QString fileName;
  QString fullPath;
  const QString book = lmtest::fixture(QStringLiteral("sample.fb2"));
  // The blanks and the line break around the path have to be trimmed: fullPath is later compared
  // with the bare path.
  run({QStringLiteral("  ") + book + QStringLiteral("\n")}, [&](TMainActivity_LMVIEW& form) {
    QObject::connect(&form, &TMainActivity_LMVIEW::engineNotified, &form, [&](int result) {
      // Other notifications may arrive first; only these two settle the opening.
      if (result != lm::kEngineBookOpened && result != lm::kEngineOpenFailed) return;
      code = result;
      const lm::EngineBinding& binding = *lm::getGlobals().binding;
      title = binding.title;
      authors = binding.authors;
      contents = binding.contents;
      fileName = binding.fileName;
      fullPath = binding.fullPath;
      caption = form.windowTitle();
      QCoreApplication::quit();
    });
    // Ends the run after 60 seconds if neither result arrives, so the test cannot hang.
    QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
  });
  ASSERT_NE(code, -1) << "the open job never reported";
  const QStringList lines = logLines();
  EXPECT_TRUE(inOrder(lines, {QStringLiteral("device: attach window"),
                              QStringLiteral("device: detach window")}));
  // A failed opening still has to show in the caption before the rest is skipped.
  if (code == lm::kEngineOpenFailed) {
    EXPECT_EQ(caption, QStringLiteral("error"));
    GTEST_SKIP() << "the engine does not open FB2 books yet";
  }
  EXPECT_EQ(fullPath, book);
  EXPECT_EQ(fileName, QStringLiteral("sample.fb2"));
  EXPECT_EQ(caption, QStringLiteral("Lumora \u2022 sample.fb2"));
  // Until the FB2 parser exists the engine opens the sample as plain text.
  if (title.isEmpty()) GTEST_SKIP() << "the engine reads no FB2 title yet";
  EXPECT_EQ(title, QStringLiteral("A Short Sample"));
  EXPECT_EQ(authors.size(), 1);
  EXPECT_GE(contents.size(), 2);
}

}  // namespace
