// A container layer over bytes in memory, with an optional member list.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/LmFiles.h"

namespace lmtest {

// Serves reads from a string it owns, so tests can run code that expects a file layer without
// touching disk.
class MemoryFiles : public lm::LmFiles {
 public:
  explicit MemoryFiles(std::string bytes, std::vector<lm::LmFileZipEntry> list = {})
      : bytes_(std::move(bytes)) {
    open(u"memory", nullptr, &list);
    size_ = static_cast<int32_t>(bytes_.size());
    kindName_ = u"memory";
  }

  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override {
    // A position equal to the size passes and reads 0 bytes; only one beyond it fails.
    if (position < 0 || count < 0 || position > size_) return -1;
    // With 10 bytes, asking for 5 at position 8 gives 2.
    const int32_t n = std::min(count, size_ - position);
    std::memcpy(destination, bytes_.data() + position, static_cast<size_t>(n));
    return n;
  }
  std::u16string describe() override { return u"memory layer"; }
  int32_t dumpLayers(const std::u16string&, int32_t level) override {
    return failDump ? -1 : level + 1;
  }

  // Set by a test to make dumpLayers return -1.
  bool failDump = false;

 private:
  std::string bytes_;
};

}  // namespace lmtest
