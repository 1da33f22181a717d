// Members of a solid RAR archive decoded on the way to the one asked for.
// A solid archive can only be decoded from its start, so its neighbours of
// the wanted member are kept for the next reads (a comic's next pages)
// instead of being decoded again: a bounded least-recently-used store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lm {

class LmRarMemberCache {
 public:
  // Bytes kept in all; a member larger than a quarter of this is not kept.
  static constexpr size_t kBudget = size_t{64} << 20;
  static constexpr size_t kLargestKept = kBudget / 4;

  // The member's bytes, or null; a hit counts as a use.
  const std::vector<uint8_t>* find(int32_t index);
  // Keeps the bytes, dropping the least recently used members beyond the
  // budget; false when the member is too large to keep.
  bool store(int32_t index, std::vector<uint8_t>&& bytes);
  void clear();
  size_t bytes() const { return bytes_; }
  size_t count() const { return entries_.size(); }

 private:
  struct Entry {
    int32_t index = -1;
    uint64_t lastUse = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<Entry> entries_;
  size_t bytes_ = 0;
  uint64_t clock_ = 0;
};

}  // namespace lm
