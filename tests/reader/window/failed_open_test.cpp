// A book that cannot be opened: the page area says why and names the path,
// whichever way the path arrived.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/Book.h"
#include "app/Pagesurface.h"
#include "settings/Pref.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// LmColorRef keeps red in its lowest byte, then green, then blue, so 0x0080FF gives red 255, green
// 128 and blue 0.
QColor colourOf(LmColorRef c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

TEST(FailedOpen, ThePageAreaSaysWhyAndNamesThePath) {
  WindowRun run;
  const QString missing = run.root() + QStringLiteral("/no such book.fb2");
  const QString folder = run.root() + QStringLiteral("/a folder.fb2");
  const QString empty = run.root() + QStringLiteral("/empty.fb2");
  QDir().mkpath(folder);
  lmtest::writeBytes(empty, QByteArray());
  struct Case {
    QString path;
    const char* reason;
  };
  // The failing paths are opened one after another with no good book between them, so the checks
  // also show that each failure replaces the path and reason of the one before.
  const Case cases[] = {{missing, "does not exist"}, {folder, "folder"}, {empty, "empty"}};
  for (const Case& c : cases) {
    run.open(c.path);
    WindowRun::settle();
    EXPECT_FALSE(run.binding().bookOpen);
    EXPECT_EQ(run.binding().failedPath, c.path);
    EXPECT_TRUE(run.binding().openFailure.contains(QLatin1String(c.reason)))
        << run.binding().openFailure.toStdString();
    EXPECT_EQ(run.form().windowTitle(), QStringLiteral("error"));
    const QImage page = run.form().pageSurface().grab().toImage();
    const QColor background = colourOf(lm::getGlobals().settings->getBackgroundColour());
    // A grabbed page needs more than 200 pixels unlike the background, so a few stray ones cannot
    // pass for a message.
    EXPECT_GT(lmtest::inkedPixels(page, page.rect(), background), 200) << "the page area is blank";
  }
  // A book that opens afterwards clears the message.
  ASSERT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), lm::kEngineBookOpened);
  EXPECT_TRUE(run.binding().openFailure.isEmpty());
}

TEST(FailedOpen, ReasonsInWords) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("book.txt"));
  // The file must have some content, because an empty one has a reason of its own and would not
  // give an empty result.
  lmtest::writeBytes(file, QByteArray("text"));
  EXPECT_TRUE(lm::unopenableReason(file).isEmpty());
  // No file of the joined name exists on disk, so judging the whole string would give a reason.
  EXPECT_TRUE(lm::unopenableReason(file + QStringLiteral("\u0001member.fb2")).isEmpty())
      << "a member path is judged by its outer file";
  EXPECT_FALSE(lm::unopenableReason(QString()).isEmpty());
}

}  // namespace
