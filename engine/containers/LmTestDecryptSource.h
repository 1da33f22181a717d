// The in-memory source a host may hand to an open request in place of a disk
// file: one byte per character of its text, the character's low 8 bits.
#pragma once

#include <cstdint>
#include <string>

namespace lm {

class LmTestDecryptSource {
 public:
  explicit LmTestDecryptSource(std::u16string text) : text_(std::move(text)) {}

  // -1 when asked for writing, else 0 (the name is not used).
  int32_t open(const std::u16string& name, bool forWriting);
  int32_t size() const;
  // Copies the low bytes of the characters from the position on into
  // buffer + offset, at most count and never past the size; the position
  // does not move. Answers the bytes copied.
  int32_t read(uint8_t* buffer, int32_t offset, int32_t count) const;
  // Moves to a position inside [0, size); answers the position after the call.
  int32_t seek(int32_t position);
  std::u16string extension() const { return u"epub"; }
  void close() {}

 private:
  std::u16string text_;
  int32_t position_ = 0;
};

}  // namespace lm
