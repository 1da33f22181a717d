#include "ReaderReaper.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lumext {

namespace {

using Clock = std::chrono::steady_clock;

// How long a reader gets to close by itself, then to end when told to.
constexpr auto kCloseWait = std::chrono::milliseconds(3000);
constexpr auto kTerminateWait = std::chrono::milliseconds(1000);
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct Closing {
  pid_t pid;
  Clock::time_point since;
  int signalsSent = 0;
};

// True once the process is reaped, or is no child of ours any more (the
// file manager's own handler may have reaped it).
bool reaped(pid_t pid) {
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  return result == pid || (result < 0 && errno == ECHILD);
}

// Moves one closing reader along; true once it is gone.
bool advance(Closing& reader, Clock::time_point now) {
  if (reaped(reader.pid)) return true;
  const auto waited = now - reader.since;
  if (reader.signalsSent == 0 && waited >= kCloseWait) {
    ::kill(reader.pid, SIGTERM);
    reader.signalsSent = 1;
  }
  if (reader.signalsSent == 1 && waited >= kCloseWait + kTerminateWait) {
    ::kill(reader.pid, SIGKILL);
    reader.signalsSent = 2;
  }
  return false;
}

class Reaper {
 public:
  void adopt(pid_t pid) {
    std::lock_guard lock(mutex_);
    closing_.push_back({pid, Clock::now()});
    if (!running_) {
      if (thread_.joinable()) thread_.join();
      running_ = true;
      thread_ = std::thread([this] { run(); });
    }
  }

  // Waits until the readers still closing are gone, on the usual terms.
  void finish() {
    std::thread last;
    {
      std::lock_guard lock(mutex_);
      last = std::move(thread_);
    }
    if (last.joinable()) last.join();
  }

 private:
  // Runs while there are readers to see through; a later one starts it
  // again.
  void run() {
    std::unique_lock lock(mutex_);
    while (!closing_.empty()) {
      const Clock::time_point now = Clock::now();
      std::erase_if(closing_, [&](Closing& reader) { return advance(reader, now); });
      if (!closing_.empty()) wake_.wait_for(lock, kPollInterval);
    }
    running_ = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Closing> closing_;
  std::thread thread_;
  bool running_ = false;
};

// Never destroyed: readers may still be closing while the process exits.
Reaper& reaper() {
  static auto* instance = new Reaper;
  return *instance;
}

}  // namespace

void reapReader(pid_t pid) {
  if (pid > 0) reaper().adopt(pid);
}

void finishReaping() { reaper().finish(); }

}  // namespace lumext
