// A debug-dump file: UTF-16LE text written to a new file (an existing file
// of that name is replaced).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lm {

class LmDumpFile {
 public:
  LmDumpFile() = default;
  ~LmDumpFile();
  LmDumpFile(const LmDumpFile&) = delete;
  LmDumpFile& operator=(const LmDumpFile&) = delete;

  // Creates the file at the UTF-16 path; false when it cannot be created.
  bool create(std::u16string_view path);
  bool isOpen() const { return fd_ >= 0; }
  // Writes the units as UTF-16LE, without a terminator.
  void write(std::u16string_view text);
  void writeAscii(std::string_view text);
  // True once any write fell short.
  bool failed() const { return failed_; }
  // Closes the file; false when a write or the close failed.
  bool close();

 private:
  void writeBytes(const void* data, size_t size);

  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace lm
