/*
 * Hands paths to the reader from a second process and checks what the window makes of them. The
 * helper's exit code tells only whether the message was taken; how the opening went comes later,
 * through engineNotified. The fixture makes a new window for each test and skips where Qt does not
 * run on xcb.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>

#include "platform/x11/X11CopyData.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// Starts the sender and runs the reader's event loop until it has ended;
// its exit code.
int send(const QString& path, const QString& identifier = QString()) {
  QProcess sender;
  QStringList arguments{path};
  if (!identifier.isEmpty()) arguments.append(identifier);
  sender.start(QStringLiteral(LMVIEW_SEND_COPYDATA), arguments);
  if (!sender.waitForStarted(5000)) return -1;
  // The reader must go on handling events here, since the sender waits up to 10000 ms for it to
  // take the message. The limit of 20000 outlasts that wait.
  WindowRun::waitFor([&] { return sender.state() == QProcess::NotRunning; }, 20000);
  return sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
}

class CopyDataX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    run = std::make_unique<WindowRun>();
  }
  void TearDown() override { run.reset(); }

  std::unique_ptr<WindowRun> run;
};

TEST_F(CopyDataX11, TheWindowCarriesItsClassName) {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const xcb_window_t found = lm::findWindowByClass(connection, "TMainActivity_LMVIEW");
  xcb_disconnect(connection);
  EXPECT_EQ(found, xcb_window_t(run->form().winId()));
}

TEST_F(CopyDataX11, ASecondProcessHandsOverABook) {
  const QString sample = lmtest::fixture(QStringLiteral("sample.fb2"));
  int code = -1;
  QObject::connect(&run->form(), &lm::TMainActivity_LMVIEW::engineNotified, &run->form(),
                   [&](int c) {
                     if (c == lm::kEngineBookOpened || c == lm::kEngineOpenFailed) code = c;
                   });
  EXPECT_EQ(send(sample), 0);
  ASSERT_TRUE(WindowRun::waitFor([&] { return code != -1; }, 30000));
  EXPECT_EQ(code, lm::kEngineBookOpened);
  EXPECT_EQ(run->form().windowTitle(), QStringLiteral("Lumora \u2022 sample.fb2"));
  EXPECT_EQ(run->binding().fullPath, sample);

  // Back to -1, meaning no result yet; otherwise the next wait would end at once on the first
  // book's code.
  code = -1;
  EXPECT_EQ(send(run->root() + QStringLiteral("/no such book.fb2")), 0) << "taken, then refused";
  ASSERT_TRUE(WindowRun::waitFor([&] { return code != -1; }, 30000));
  EXPECT_EQ(code, lm::kEngineOpenFailed);
  EXPECT_EQ(run->form().windowTitle(), QStringLiteral("error"));
}

// The sender uses 181274 when no identifier is given. With 12 it still ends with 0, so only the
// log and the unopened book show that the message was ignored.
TEST_F(CopyDataX11, AWrongIdentifierIsTakenAndIgnored) {
  EXPECT_EQ(send(lmtest::fixture(QStringLiteral("sample.fb2")), QStringLiteral("12")), 0);
  run->settle();
  EXPECT_FALSE(run->binding().bookOpen);
  EXPECT_TRUE(run->logLines().contains(QStringLiteral("window0: wmcopy: wrong structure")));
}

}  // namespace
