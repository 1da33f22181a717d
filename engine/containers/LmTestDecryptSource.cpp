/*
 * Serves a string as bytes; since read leaves the position alone, a caller must seek to go on.
 */
#include "containers/LmTestDecryptSource.h"

#include <algorithm>
#include <climits>

namespace lm {

int32_t LmTestDecryptSource::open(const std::u16string&, bool forWriting) {
  return forWriting ? -1 : 0;
}

int32_t LmTestDecryptSource::size() const {
  return static_cast<int32_t>(std::min<size_t>(text_.size(), INT32_MAX));
}

int32_t LmTestDecryptSource::read(uint8_t* buffer, int32_t offset, int32_t count) const {
  int32_t i = 0;
  while (i < count && position_ + i < size()) {
    buffer[offset + i] = static_cast<uint8_t>(text_[position_ + i] & 0xFF);
    ++i;
  }
  return i;
}

int32_t LmTestDecryptSource::seek(int32_t position) {
  // A position outside the text, its end included, is ignored, so callers compare the answer with
  // what they asked for.
  if (position >= 0 && position < size()) position_ = position;
  return position_;
}

}  // namespace lm
