// A mutex shared by every process that opens the same name: an advisory
// flock() on a lock file named after it in the user's runtime folder. It is
// recursive for the owning thread and serialises the threads of one process
// as well. A process that dies while holding it leaves it free again.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace lm {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Creates or opens the mutex of that name (a single file-name component)
  // in $XDG_RUNTIME_DIR, or /tmp when that cannot hold it. False when
  // neither can.
  bool open(const std::string& name);
  // The same inside a chosen folder.
  bool openIn(const std::string& folder, const std::string& name);
  bool isOpen() const { return fd_ >= 0; }
  const std::string& lockPath() const { return lockPath_; }

  // Waits at most the given time for ownership; true when this thread now
  // owns it (again, when it already did).
  bool wait(int timeoutMs);
  // Gives one level of ownership back; does nothing on a thread that does
  // not own it.
  void release();
  void close();

  bool ownedByThisThread() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  int fd_ = -1;
  std::string lockPath_;
  std::timed_mutex local_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // touched only by the owner
};

}  // namespace lm
