/*
 * Wraps one POSIX descriptor for either reading or writing, as chosen at opening; the other
 * direction then answers -1. The file position is kept here and handed to pread and pwrite, so the
 * descriptor's own offset plays no part. Opening again closes the earlier file first, and the
 * destructor closes the last one.
 */
#include "containers/LmFileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/base/LmLog.h"
#include "core/base/LmStrings.h"

namespace lm {

LmFileHandle::~LmFileHandle() { close(); }

int32_t LmFileHandle::open(const std::u16string& path, bool forWriting) {
  close();
  std::string bytes = toUtf8(path);
  if (forWriting) {
    fd_ = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return -1;
    writing_ = true;
    size_ = 0;
    position_ = 0;
    return 0;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open; it means nothing for the
  // regular files that are accepted.
  int fd = ::open(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat info {};
  // Tested on the descriptor, so the answer is about the very file that was opened. fd_ is set
  // only after the checks pass, so a refusal leaves the handle closed.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (info.st_size > INT32_MAX) {
    ::close(fd);
    logText(u"file of 2 GB or more refused", kLogError);
    return -1;
  }
  fd_ = fd;
  writing_ = false;
  size_ = static_cast<int32_t>(info.st_size);
  position_ = 0;
  return 0;
}

int32_t LmFileHandle::read(uint8_t* buffer, int32_t offset, int32_t count) {
  if (fd_ < 0 || writing_ || count < 0 || offset < 0) return -1;
  int32_t total = 0;
  while (total < count) {
    // Repeats after a short read or a signal. position_ moves only once the loop is done, so a
    // failed read leaves it where it was.
    ssize_t got = ::pread(fd_, buffer + offset + total, static_cast<size_t>(count - total),
                          static_cast<off_t>(position_ + total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<int32_t>(got);
  }
  position_ += total;
  return total;
}

int32_t LmFileHandle::write(const uint8_t* buffer, int32_t offset, int32_t count) {
  if (fd_ < 0 || !writing_ || count < 0 || offset < 0) return -1;
  int32_t total = 0;
  while (total < count) {
    ssize_t put = ::pwrite(fd_, buffer + offset + total, static_cast<size_t>(count - total),
                           static_cast<off_t>(position_ + total));
    if (put < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Nothing written without an error would otherwise loop forever, so it counts as failure.
    if (put == 0) return -1;
    total += static_cast<int32_t>(put);
  }
  position_ += total;
  return total;
}

int32_t LmFileHandle::seek(int32_t position) {
  if (fd_ < 0 || position < 0) return -1;
  // Not checked against the size: a read from beyond the end gives 0 bytes.
  position_ = position;
  return position;
}

int32_t LmFileHandle::size() const { return fd_ < 0 ? -1 : size_; }

void LmFileHandle::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  position_ = 0;
  writing_ = false;
}

int32_t LmFileHandle::fileSize(const std::u16string& path) {
  if (path.empty() || path[0] != u'/') return 0;
  LmFileHandle file;
  if (file.open(path, false) != 0) return 0;
  return file.size();
}

}  // namespace lm
