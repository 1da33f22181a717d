// The reader's end of the lister plug-in's channel: the lines it knows, the
// option that names the channel, whose channel it listens to, and what
// becomes of the lister's keys pressed in the embedded reader's window.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
#include <vector>

#include "app/CommandLine.h"
#include "app/ListerChannel.h"
#include "support/WindowRun.h"

namespace {

using lm::ListerMessage;

TEST(ListerChannel, Lines) {
  struct Case {
    const char* line;
    ListerMessage::Kind kind;
    int key;
    unsigned modifiers;
  };
  const Case cases[] = {
      {"find", ListerMessage::Find, 0, 0},
      {"copy", ListerMessage::Copy, 0, 0},
      {"select-all", ListerMessage::SelectAll, 0, 0},
      {"close", ListerMessage::Close, 0, 0},
      {"quick-view", ListerMessage::QuickView, 0, 0},
      {"quick-view 1", ListerMessage::Unknown, 0, 0},
      {"escape", ListerMessage::Unknown, 0, 0},
      {"key-down 16777239 0", ListerMessage::KeyDown, 0x01000017, 0},
      {"key-up 65 67108864", ListerMessage::KeyUp, 65, 0x04000000},
      // Bits beyond the modifiers are dropped.
      {"key-down 65 4294967295", ListerMessage::KeyDown, 65, 0xFE000000},
      {"", ListerMessage::Unknown, 0, 0},
      {"copy now", ListerMessage::Unknown, 0, 0},
      {"Copy", ListerMessage::Unknown, 0, 0},
      {"key-down", ListerMessage::Unknown, 0, 0},
      {"key-down 65", ListerMessage::Unknown, 0, 0},
      {"key-down x 0", ListerMessage::Unknown, 0, 0},
      {"key-down 0 0", ListerMessage::Unknown, 0, 0},
      {"key-down -5 0", ListerMessage::Unknown, 0, 0},
      {"key-down 65 -1", ListerMessage::Unknown, 0, 0},
      {"key-down 65 0 1", ListerMessage::Unknown, 0, 0},
  };
  for (const Case& c : cases) {
    const ListerMessage m = lm::parseListerMessage(QByteArray(c.line));
    EXPECT_EQ(m.kind, c.kind) << c.line;
    EXPECT_EQ(m.key, c.key) << c.line;
    EXPECT_EQ(m.modifiers, c.modifiers) << c.line;
  }
}

TEST(ListerChannel, TheOptionNamesADescriptorAboveTheStandardThree) {
  EXPECT_EQ(lm::parseCommandLine({"lmview", "--lister-fd=3", "--", "b.fb2"}).listerFd, 3);
  const lm::CommandLine line = lm::parseCommandLine({"lmview", "--lister-fd=3", "b.fb2"});
  EXPECT_EQ(line.arguments, QStringList({"lmview", "b.fb2"}));
  EXPECT_TRUE(line.unknownOption.isEmpty());
  EXPECT_EQ(lm::parseCommandLine({"lmview", "--lister-fd=1"}).listerFd, -1);
  EXPECT_EQ(lm::parseCommandLine({"lmview", "--lister-fd=x"}).listerFd, -1);
  EXPECT_EQ(lm::parseCommandLine({"lmview", "b.fb2"}).listerFd, -1);
}

TEST(ListerChannel, OnlyTheParentsSocketIsListenedTo) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  // Made by this process: the other end is no parent of it.
  EXPECT_FALSE(lm::listerPeerIsParent(ends[1]));
  // A child that inherited the socket finds its parent at the other end.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(lm::listerPeerIsParent(ends[1]) ? 0 : 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ends[0]);
  close(ends[1]);
  // Not a socket at all.
  EXPECT_FALSE(lm::listerPeerIsParent(0));
}

// Esc as the window system delivers it: to the window, then to the
// widget that has the focus.
void pressEscape(lm::TMainActivity_LMVIEW& form) {
  QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
  lmtest::WindowRun::settle();
}

TEST(ListerKeys, InAListerWindowEscIsReportedAndStillReachesTheReader) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerKeys escape(run.form(), [&](const QByteArray& line) { reported += line == "escape"; });
  QCoreApplication::instance()->installEventFilter(&escape);
  pressEscape(run.form());
  EXPECT_EQ(reported, 1);
  // A short Esc with nothing selected shows the reader's menu.
  EXPECT_NE(run.form().activeDialog(), nullptr);
  // The menu panel has the keyboard now: Esc is the panel's.
  ASSERT_NE(QApplication::focusWidget(), &run.form());
  pressEscape(run.form());
  EXPECT_EQ(reported, 1);
}

// Text typed into the reader's search field is the reader's, the lister's
// keys among it too; Ctrl+Tab, which gives the keyboard back, still counts.
TEST(ListerKeys, KeysTypedIntoTheReadersFieldsAreTheReaders) {
  lmtest::WindowRun run;
  std::vector<QByteArray> reported;
  lm::ListerKeys keys(run.form(), [&](const QByteArray& line) { reported.push_back(line); });
  QCoreApplication::instance()->installEventFilter(&keys);
  run.form().showSearch();
  lmtest::WindowRun::settle();
  QWidget* field = QApplication::focusWidget();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field, &run.form());
  for (const Qt::Key key : {Qt::Key_L, Qt::Key_N, Qt::Key_3, Qt::Key_P, Qt::Key_Escape})
    QTest::keyClick(run.form().windowHandle(), key);
  lmtest::WindowRun::settle();
  EXPECT_TRUE(reported.empty()) << reported.front().toStdString();
  run.form().showSearch();
  lmtest::WindowRun::settle();
  QTest::keyClick(run.form().windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
  lmtest::WindowRun::settle();
  EXPECT_EQ(reported, (std::vector<QByteArray>{"lister-key 16777217 67108864"}));
}

TEST(ListerKeys, InTheQuickViewEscIsReportedAndKeptFromTheReader) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerKeys escape(run.form(), [&](const QByteArray& line) { reported += line == "escape"; });
  escape.setQuickView();
  QCoreApplication::instance()->installEventFilter(&escape);
  pressEscape(run.form());
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(run.form().activeDialog(), nullptr) << "the reader acted on Esc";
  pressEscape(run.form());
  EXPECT_EQ(reported, 2);
  // Only Esc is kept back: the reader's other keys still work.
  QTest::keyClick(run.form().windowHandle(), Qt::Key_F2);
  lmtest::WindowRun::settle();
  EXPECT_EQ(reported, 2);
}

// The keys the lister has for itself, and near misses the reader keeps.
TEST(ListerKeys, LinesForTheListersKeysOnly) {
  const auto line = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return lm::listerKeyLine(key, modifiers);
  };
  EXPECT_EQ(line(Qt::Key_Escape), "escape");
  EXPECT_EQ(line(Qt::Key_1), "lister-key 49 0");
  EXPECT_EQ(line(Qt::Key_8), "lister-key 56 0");
  EXPECT_EQ(line(Qt::Key_N), "lister-key 78 0");
  EXPECT_EQ(line(Qt::Key_P, Qt::ShiftModifier), "lister-key 80 33554432");
  EXPECT_EQ(line(Qt::Key_3, Qt::AltModifier), "lister-key 51 134217728");
  EXPECT_EQ(line(Qt::Key_Tab, Qt::ControlModifier), "lister-key 16777217 67108864");
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
  } readers[] = {
      {Qt::Key_0, {}},          {Qt::Key_9, {}},
      {Qt::Key_3, Qt::ControlModifier},  // a reader's profile
      {Qt::Key_3, Qt::KeypadModifier},   {Qt::Key_P, Qt::ControlModifier},  // the reader's Goto
      {Qt::Key_N, Qt::ControlModifier},  {Qt::Key_Tab, {}},
      {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
      {Qt::Key_M, {}},          {Qt::Key_PageDown, {}},
      {Qt::Key_F11, {}},
  };
  for (const auto& key : readers) EXPECT_EQ(line(key.key, key.modifiers), QByteArray()) << key.key;
}

// A press of the lister's key is reported once, with none for its release,
// and the reader still gets the key, in the quick view too.
TEST(ListerKeys, AListersKeyIsReportedOnceAndStillReachesTheReader) {
  lmtest::WindowRun run;
  std::vector<QByteArray> reported;
  lm::ListerKeys keys(run.form(), [&](const QByteArray& line) { reported.push_back(line); });
  keys.setQuickView();
  QCoreApplication::instance()->installEventFilter(&keys);
  struct Seen : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
      return false;
    }
    std::vector<int> keys;
  } seen;
  run.form().installEventFilter(&seen);
  QTest::keyClick(run.form().windowHandle(), Qt::Key_3);
  QTest::keyClick(run.form().windowHandle(), Qt::Key_N);
  QTest::keyClick(run.form().windowHandle(), Qt::Key_PageDown);
  lmtest::WindowRun::settle();
  EXPECT_EQ(reported, (std::vector<QByteArray>{"lister-key 51 0", "lister-key 78 0"}));
  EXPECT_EQ(seen.keys, (std::vector<int>{Qt::Key_3, Qt::Key_N, Qt::Key_PageDown}));
}

TEST(ListerKeys, AnEscThePluginRelayedIsNotReportedBack) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerKeys escape(run.form(), [&](const QByteArray& line) { reported += line == "escape"; });
  QCoreApplication::instance()->installEventFilter(&escape);
  QCoreApplication::postEvent(run.form().windowHandle(),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  lmtest::WindowRun::settle();
  EXPECT_EQ(reported, 0);
}

}  // namespace
