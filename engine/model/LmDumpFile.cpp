/*
 * Turns each UTF-16 unit into two bytes, low byte first, and pushes them to a POSIX file
 * descriptor. The write calls report no error themselves: a failure sets a flag that stays set
 * until the next create(), and close() answers it.
 */
#include "model/LmDumpFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/base/LmStrings.h"

namespace lm {

LmDumpFile::~LmDumpFile() { close(); }

bool LmDumpFile::create(std::u16string_view path) {
  close();
  failed_ = false;
  const std::string name = toUtf8(path);
  if (name.empty()) return false;
  fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

void LmDumpFile::writeBytes(const void* data, size_t size) {
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    // A call interrupted before it wrote anything is repeated. A short write continues with the
    // rest, while a result of 0 counts as failure, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
}

void LmDumpFile::write(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t u : text) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  if (!bytes.empty()) writeBytes(bytes.data(), bytes.size());
}

void LmDumpFile::writeAscii(std::string_view text) {
  std::u16string wide(text.begin(), text.end());
  write(wide);
}

bool LmDumpFile::close() {
  if (fd_ < 0) return !failed_;
  if (::close(fd_) != 0) failed_ = true;
  // Given up even when the close failed, so that the destructor does not close the same number
  // again.
  fd_ = -1;
  return !failed_;
}

}  // namespace lm
