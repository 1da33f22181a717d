/*
 * Hands paths to a running window as copied UTF-16 data, through openHandedPath and as dropped
 * URLs, and checks which book opens, what is refused and what is logged. The first two helpers
 * build the raw bytes and the Qt drop events. An open reports its result through the
 * engineNotified signal, so waitForOpenResult listens while it runs an action and returns the
 * opened or failed code. Refused paths are judged by that code, the window title, the open flag
 * and the log.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "app/Book.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// Two bytes are copied for each UTF-16 unit and two zero bytes end the text: a path of 5 units
// gives 10 bytes, or 12 when terminated.
QByteArray utf16Bytes(const QString& text, bool terminated) {
  QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  if (terminated) bytes.append(2, '\0');
  return bytes;
}

// Drops the files on the window as a file manager would.
void drop(WindowRun& run, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  const QPointF at(50, 50);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Both events only point to the local data, which is enough because sendEvent returns after the
  // event has been handled.
  QApplication::sendEvent(&run.form(), &enter);
  QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&run.form(), &event);
}

// Listening starts before the action, so a result reported during the call itself is not missed.
// The return value is -1 if neither code arrives within 30 seconds.
int waitForOpenResult(WindowRun& run, const std::function<void()>& action) {
  int code = -1;
  const auto watch = QObject::connect(&run.form(), &lm::TMainActivity_LMVIEW::engineNotified,
                                      &run.form(), [&](int c) {
                                        if (c == lm::kEngineBookOpened || c == lm::kEngineOpenFailed)
                                          code = c;
                                      });
  action();
  WindowRun::waitFor([&] { return code != -1; }, 30000);
  // The lambda writes to a local variable, so the connection must be gone before this function
  // returns, or a later open would write to a dead one.
  QObject::disconnect(watch);
  run.settle();
  return code;
}

TEST(HandedPaths, CopiedDataOpensTheBookItNames) {
  WindowRun run;
  const QString sample = lmtest::fixture(QStringLiteral("sample.fb2"));
  EXPECT_EQ(waitForOpenResult(run, [&] {
              // The size passed along counts bytes and includes the terminator, hence twice the
              // length plus 2.
              run.form().onCopyData(lm::kCopyDataOpenBook, utf16Bytes(sample, true),
                                    uint32_t(sample.size() * 2 + 2));
            }),
            lm::kEngineBookOpened);
  EXPECT_EQ(run.form().windowTitle(), QStringLiteral("Lumora \u2022 sample.fb2"));
  EXPECT_EQ(run.binding().fullPath, sample);
}

TEST(HandedPaths, TwoMessagesOpenTheSecondBookAfterTheFirst) {
  WindowRun run;
  const QString first = lmtest::writeLongBook(run.root());
  const QString second = lmtest::fixture(QStringLiteral("sample.fb2"));
  QStringList opened;
  QObject::connect(&run.form(), &lm::TMainActivity_LMVIEW::engineNotified, &run.form(), [&](int c) {
    // The name is taken at each notification because the binding holds one current book, and the
    // second would have replaced the first by the end of the test.
    if (c == lm::kEngineBookOpened) opened.append(run.binding().fileName);
  });
  // The event loop is not run between the two calls, so the second path arrives while the first
  // book is still being opened.
  for (const QString& path : {first, second})
    run.form().onCopyData(lm::kCopyDataOpenBook, utf16Bytes(path, true), uint32_t(path.size() * 2 + 2));
  ASSERT_TRUE(WindowRun::waitFor([&] { return opened.size() == 2; }, 30000)) << opened.join(u',').toStdString();
  EXPECT_EQ(opened, (QStringList{QStringLiteral("long.fb2"), QStringLiteral("sample.fb2")}));
  EXPECT_EQ(run.form().windowTitle(), QStringLiteral("Lumora \u2022 sample.fb2"));
  EXPECT_TRUE(run.logLines().contains(QStringLiteral("book: open held back: ") + second))
      << "the second arrived while the first was opening";
}

// Six bad messages must open nothing. A foreign message number, empty data and a size of 0 count
// as a wrong structure; the other three carry a size that does not fit the text.
TEST(HandedPaths, CopiedDataIsCheckedBeforeItIsRead) {
  WindowRun run;
  const QString sample = lmtest::fixture(QStringLiteral("sample.fb2"));
  const int n = int(sample.size());
  lm::TMainActivity_LMVIEW& form = run.form();
  form.onCopyData(181273, utf16Bytes(sample, true), uint32_t(2 * n + 2));
  form.onCopyData(lm::kCopyDataOpenBook, QByteArray(), uint32_t(2 * n + 2));
  form.onCopyData(lm::kCopyDataOpenBook, utf16Bytes(sample, true), 0);
  // This size leaves out the terminator. For a path of 30 units the right size is 62, and the log
  // shows 60/60: the size given, then the bytes of text found.
  form.onCopyData(lm::kCopyDataOpenBook, utf16Bytes(sample, true), uint32_t(2 * n));
  // No terminator in what arrived: the text is measured inside the bytes.
  form.onCopyData(lm::kCopyDataOpenBook, utf16Bytes(sample, false), uint32_t(2 * n + 2));
  // The size claims far more than was sent; the text is still measured as 2 * n bytes, and the
  // message is refused.
  form.onCopyData(lm::kCopyDataOpenBook, utf16Bytes(sample, true), uint32_t(2 * n + 4000));
  run.settle();
  EXPECT_FALSE(run.binding().bookOpen);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Lumora \u2022 "));
  const QStringList lines = run.logLines();
  EXPECT_EQ(lines.count(QStringLiteral("window0: wmcopy: wrong structure")), 3);
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: wmcopy: wrong size %1/%2").arg(2 * n).arg(2 * n)));
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: wmcopy: wrong size %1/%2").arg(2 * n + 2).arg(2 * n)));
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: wmcopy: wrong size %1/%2").arg(2 * n + 4000).arg(2 * n)));
}

TEST(HandedPaths, PathsThatAreNoBooksShowTheFailedOpen) {
  WindowRun run;
  QDir(run.root()).mkpath(QStringLiteral("a folder"));
  const QString empty = run.root() + QStringLiteral("/empty.fb2");
  lmtest::writeBytes(empty, QByteArray());
  // The log checks below use the first two entries by index, so their order matters. The device
  // /dev/zero exists and can be read without end, so existence alone must not be enough to open a
  // path.
  const QString cases[] = {
      run.root() + QStringLiteral("/missing.fb2"),
      run.root() + QStringLiteral("/a folder"),
      QStringLiteral("/dev/zero"),
      empty,
  };
  for (const QString& path : cases) {
    // A book first, so that the failed open visibly replaces it.
    ASSERT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), lm::kEngineBookOpened);
    // The first three paths are refused as not being files, while the empty file gets as far as
    // the engine and fails there. Both ways must end in the same notification.
    EXPECT_EQ(waitForOpenResult(run, [&] { run.form().openHandedPath(path); }), lm::kEngineOpenFailed)
        << path.toStdString();
    EXPECT_EQ(run.form().windowTitle(), QStringLiteral("error")) << path.toStdString();
    EXPECT_FALSE(run.binding().bookOpen) << path.toStdString();
  }
  const QStringList lines = run.logLines();
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: open refused, not a file: ") + cases[0]));
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: open refused, not a file: ") + cases[1]));
  EXPECT_TRUE(lines.contains(QStringLiteral("window0: open refused, not a file: /dev/zero")));
  // Only the start and end of the line are compared, as the text between them is not fixed here.
  bool emptyLogged = false;
  for (const QString& line : lines)
    emptyLogged |= line.startsWith(QStringLiteral("book: open error")) && line.endsWith(empty);
  EXPECT_TRUE(emptyLogged) << "the engine's failed open of a file that is no book";
  // Still running: a good book opens afterwards.
  EXPECT_EQ(run.open(lmtest::fixture(QStringLiteral("sample.fb2"))), lm::kEngineBookOpened);
}

TEST(HandedPaths, DroppingOpensOnlyTheFirstFile) {
  WindowRun run;
  const QString longBook = lmtest::writeLongBook(run.root());
  const QString sample = lmtest::fixture(QStringLiteral("sample.fb2"));
  EXPECT_EQ(waitForOpenResult(run, [&] {
              drop(run, {QUrl::fromLocalFile(longBook), QUrl::fromLocalFile(sample)});
            }),
            lm::kEngineBookOpened);
  // If the second file were opened too, it could follow the first as a held back open, so the
  // window gets time for that before the name is read.
  run.settle();
  EXPECT_EQ(run.binding().fileName, QStringLiteral("long.fb2"));
  EXPECT_EQ(waitForOpenResult(run, [&] { drop(run, {QUrl::fromLocalFile(run.root())}); }),
            lm::kEngineOpenFailed)
      << "a dropped folder";
  EXPECT_EQ(run.form().windowTitle(), QStringLiteral("error"));
}

}  // namespace
