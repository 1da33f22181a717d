// The reader's end of the lister plug-in's channel: the lines it knows, the
// option that names the channel, whose channel it listens to, and what
// becomes of Esc pressed in the embedded reader's window.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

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

TEST(ListerEscape, InAListerWindowEscIsReportedAndStillReachesTheReader) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerEscape escape([&] { ++reported; });
  QCoreApplication::instance()->installEventFilter(&escape);
  pressEscape(run.form());
  EXPECT_EQ(reported, 1);
  // A short Esc with nothing selected shows the reader's menu.
  EXPECT_NE(run.form().activeDialog(), nullptr);
  // A focused panel does not make the one press count twice.
  pressEscape(run.form());
  EXPECT_EQ(reported, 2);
}

TEST(ListerEscape, InTheQuickViewEscIsReportedAndKeptFromTheReader) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerEscape escape([&] { ++reported; });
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

TEST(ListerEscape, AnEscThePluginRelayedIsNotReportedBack) {
  lmtest::WindowRun run;
  int reported = 0;
  lm::ListerEscape escape([&] { ++reported; });
  QCoreApplication::instance()->installEventFilter(&escape);
  QCoreApplication::postEvent(run.form().windowHandle(),
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  lmtest::WindowRun::settle();
  EXPECT_EQ(reported, 0);
}

}  // namespace
