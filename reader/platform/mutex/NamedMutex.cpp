/*
 * Takes two locks in a fixed order: a timed mutex for the threads of this process, then flock()
 * against other processes. The first is needed because threads sharing one descriptor would all be
 * granted the flock. The owner id and depth let the holder enter again without touching either
 * lock, and the last release undoes both in reverse order.
 */
#include "platform/mutex/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace lm {

NamedMutex::~NamedMutex() { close(); }

bool NamedMutex::open(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && openIn(runtime, name)) return true;
  return openIn("/tmp", name);
}

bool NamedMutex::openIn(const std::string& folder, const std::string& name) {
  close();
  if (name.empty() || name.find('/') != std::string::npos) return false;
  const std::string path = folder + "/" + name;
  // Never follow a link planted in a shared folder.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  fd_ = fd;
  lockPath_ = path;
  return true;
}

bool NamedMutex::wait(int timeoutMs) {
  if (fd_ < 0) return false;
  if (ownedByThisThread()) {
    ++depth_;
    return true;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  if (!local_.try_lock_until(deadline)) return false;
  for (;;) {
    // flock() has no timeout, so it is tried every 2 ms. The deadline is checked after an attempt,
    // so a timeout of 0 still tries once.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) break;
    if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
      local_.unlock();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  owner_.store(std::this_thread::get_id());
  depth_ = 1;
  return true;
}

void NamedMutex::release() {
  if (!ownedByThisThread()) return;
  if (--depth_ > 0) return;
  ::flock(fd_, LOCK_UN);
  owner_.store(std::thread::id());
  local_.unlock();
}

void NamedMutex::close() {
  if (fd_ < 0) return;
  if (ownedByThisThread()) {
    // Nested ownership collapses to one level, so a single release frees both locks.
    depth_ = 1;
    release();
  }
  ::close(fd_);  // the lock file stays: another process may hold it open
  fd_ = -1;
  lockPath_.clear();
}

}  // namespace lm
