// A bounds-checked little-endian view of a buffer read from a Word file:
// every value past the end reads as 0, so a hostile offset or length never
// leaves the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lm {

// Writes `value` into the `width` bits of `word` from `shift` on.
inline void setField(uint64_t& word, int shift, int width, uint64_t value) {
  const uint64_t mask = ((1ull << width) - 1) << shift;
  word = (word & ~mask) | ((value << shift) & mask);
}

class WordBytes {
 public:
  WordBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit WordBytes(const std::vector<uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool has(size_t at, size_t count) const { return at <= size_ && count <= size_ - at; }
  const uint8_t* at(size_t offset) const { return offset <= size_ ? data_ + offset : data_ + size_; }
  size_t room(size_t offset) const { return offset <= size_ ? size_ - offset : 0; }

  uint32_t u8(size_t at) const { return at < size_ ? data_[at] : 0; }
  uint32_t u16(size_t at) const { return u8(at) | (u8(at + 1) << 8); }
  uint32_t u32(size_t at) const { return u16(at) | (u16(at + 2) << 16); }
  int32_t i32(size_t at) const { return static_cast<int32_t>(u32(at)); }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace lm
