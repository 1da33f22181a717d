// Owner of one open file: the bottom layer, members read from disk, the debug
// dumps and the hyphenation loader read and write through it. Positions and
// sizes are 32-bit; files of 2 GB and more are refused.
#pragma once

#include <cstdint>
#include <string>

namespace lm {

class LmFileHandle {
 public:
  LmFileHandle() = default;
  LmFileHandle(const LmFileHandle&) = delete;
  LmFileHandle& operator=(const LmFileHandle&) = delete;
  ~LmFileHandle();

  // Reading: an existing regular file (a FIFO or device would block the
  // worker, so they are refused); its size is taken now. Writing: created or
  // truncated. Answers 0, or -1 when it cannot be opened.
  int32_t open(const std::u16string& path, bool forWriting);
  // Bytes read at the file position into buffer + offset (0 at the end), or
  // -1; the position advances by the bytes read.
  int32_t read(uint8_t* buffer, int32_t offset, int32_t count);
  // Bytes written from buffer + offset, or -1.
  int32_t write(const uint8_t* buffer, int32_t offset, int32_t count);
  // Sets the position from the start; answers it, or -1.
  int32_t seek(int32_t position);
  // The size taken at opening, or -1 when closed.
  int32_t size() const;
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Size of a regular file named by an absolute path (starting with '/');
  // 0 for any other path or when it cannot be opened.
  static int32_t fileSize(const std::u16string& path);

 private:
  int fd_ = -1;
  int32_t size_ = 0;
  int64_t position_ = 0;
  bool writing_ = false;
};

}  // namespace lm
