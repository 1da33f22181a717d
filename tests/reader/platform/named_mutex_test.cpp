/*
 * Checks that NamedMutex excludes other processes and other threads, that waits time out, and that
 * the death of a holder frees it. The tests that need a second process fork a child through
 * holdInChild(), which returns once the child owns the mutex, so no test depends on guessing how
 * long the child takes to start. openIn() has to succeed before wait(), and release() gives back
 * one successful wait().
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/mutex/NamedMutex.h"

namespace {

using lm::NamedMutex;
using Clock = std::chrono::steady_clock;

// A child process that takes the mutex, says so through a pipe and holds it
// until it is killed or the hold time passes.
pid_t holdInChild(const std::string& folder, const std::string& name, int holdMs) {
  // Returns the child's id once it holds the mutex, or -1 if the pipe, the fork or the child's
  // wait fails. The caller must reap the child with exitCode().
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    NamedMutex mutex;
    // _exit leaves without running the exit handlers and flushing the buffers inherited from the
    // test process.
    if (!mutex.openIn(folder, name) || !mutex.wait(5000)) _exit(1);
    char ok = 1;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    mutex.release();
    _exit(0);
  }
  // The parent has to close its own write end; otherwise a child that dies without writing would
  // leave the read below blocked for ever instead of at end of file.
  close(ready[1]);
  char ok = 0;
  if (read(ready[0], &ok, 1) != 1) ok = 0;
  close(ready[0]);
  return ok ? pid : -1;
}

// Waits for the child to be gone. A child killed by a signal has no exit code and gives -1.
int exitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedMutex, SharedBetweenProcessesWithTimeout) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const pid_t holder = holdInChild(folder, "lmviewcpp-test", 3000);
  ASSERT_GT(holder, 0);

  NamedMutex mutex;
  ASSERT_TRUE(mutex.openIn(folder, "lmviewcpp-test"));
  const auto start = Clock::now();
  // The child holds on for 3000 ms, so 1000 ms must run out first; the later wait of 10000 ms
  // leaves ample time for its release.
  EXPECT_FALSE(mutex.wait(1000));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_GE(waited.count(), 1000);

  // Once the holder lets go, the waiter gets it.
  EXPECT_TRUE(mutex.wait(10000));
  mutex.release();
  EXPECT_EQ(exitCode(holder), 0);
}

TEST(NamedMutex, DeadHolderLeavesItFree) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const pid_t holder = holdInChild(folder, "m", 60000);
  ASSERT_GT(holder, 0);
  NamedMutex mutex;
  ASSERT_TRUE(mutex.openIn(folder, "m"));
  // A time of 0 tries once and does not wait.
  EXPECT_FALSE(mutex.wait(0));
  kill(holder, SIGKILL);
  // Reaping first makes sure the killed process is really gone before the mutex is tried again.
  exitCode(holder);
  EXPECT_TRUE(mutex.wait(1000));
  mutex.release();
}

TEST(NamedMutex, DifferentNamesDoNotMeet) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const pid_t holder = holdInChild(folder, "one", 2000);
  ASSERT_GT(holder, 0);
  NamedMutex other;
  ASSERT_TRUE(other.openIn(folder, "two"));
  // The child still holds "one" in the same folder, so getting "two" without waiting shows that
  // they are separate.
  EXPECT_TRUE(other.wait(0));
  other.release();
  kill(holder, SIGKILL);
  exitCode(holder);
}

TEST(NamedMutex, RecursiveForItsThreadExclusiveAcrossThreads) {
  QTemporaryDir dir;
  NamedMutex mutex;
  ASSERT_TRUE(mutex.openIn(dir.path().toStdString(), "threads"));
  ASSERT_TRUE(mutex.wait(0));
  ASSERT_TRUE(mutex.wait(0));  // the owner may take it again
  // Starts as true so that the first check proves the thread stored a failure. join() makes the
  // plain bool safe to read afterwards.
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = mutex.wait(50); }).join();
  EXPECT_FALSE(otherGotIt);
  mutex.release();
  std::thread([&] { otherGotIt = mutex.wait(50); }).join();
  EXPECT_FALSE(otherGotIt) << "one release of two keeps it owned";
  mutex.release();
  std::thread([&] {
    otherGotIt = mutex.wait(50);
    // Ownership belongs to the thread, so the one that took it has to give it back before it ends.
    if (otherGotIt) mutex.release();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(NamedMutex, ReleaseWithoutOwnershipIsHarmless) {
  QTemporaryDir dir;
  NamedMutex mutex;
  ASSERT_TRUE(mutex.openIn(dir.path().toStdString(), "x"));
  // A release by a thread that owns nothing must not upset the count; the wait after it still
  // succeeds.
  mutex.release();
  EXPECT_TRUE(mutex.wait(0));
  mutex.release();
}

TEST(NamedMutex, RefusesNamesThatAreNoSingleComponentAndMissingFolders) {
  NamedMutex mutex;
  EXPECT_FALSE(mutex.openIn("/tmp", "a/b"));
  EXPECT_FALSE(mutex.openIn("/tmp", ""));
  EXPECT_FALSE(mutex.openIn("/nonexistent-folder-for-lumora", "x"));
  // After a failed openIn() there is nothing to own, so wait() reports failure.
  EXPECT_FALSE(mutex.wait(0));
}

}  // namespace
