/*
 * Holds decoded members by index within a byte budget. find and store stamp entries from one
 * rising clock, and the lowest stamp is dropped first.
 */
#include "containers/LmRarMemberCache.h"

#include <algorithm>

namespace lm {

const std::vector<uint8_t>* LmRarMemberCache::find(int32_t index) {
  for (Entry& entry : entries_) {
    if (entry.index == index) {
      entry.lastUse = ++clock_;
      // The pointer lasts only until the next store or clear, which may move or destroy the entry.
      return &entry.bytes;
    }
  }
  return nullptr;
}

bool LmRarMemberCache::store(int32_t index, std::vector<uint8_t>&& bytes) {
  if (bytes.size() > kLargestKept) return false;
  auto same = std::find_if(entries_.begin(), entries_.end(),
                           [index](const Entry& entry) { return entry.index == index; });
  // The old copy goes first, so that its bytes do not push out other members.
  if (same != entries_.end()) {
    bytes_ -= same->bytes.size();
    entries_.erase(same);
  }
  while (!entries_.empty() && bytes_ + bytes.size() > kBudget) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    bytes_ -= oldest->bytes.size();
    entries_.erase(oldest);
  }
  bytes_ += bytes.size();
  entries_.push_back(Entry{index, ++clock_, std::move(bytes)});
  return true;
}

void LmRarMemberCache::clear() {
  entries_.clear();
  bytes_ = 0;
}

}  // namespace lm
