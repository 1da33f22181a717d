#include "ArrowKeyWatch.h"

#include <algorithm>

namespace lumext {

namespace {

bool contains(const std::vector<uint8_t>& keys, uint8_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

bool ArrowKeyWatch::movesOn(const std::vector<uint8_t>& down, int64_t elapsedMs) {
  // A held key once released is let go of for good: its next press is new.
  std::erase_if(held_, [&](uint8_t key) { return !contains(down, key); });
  for (const uint8_t key : down) {
    if (!contains(held_, key)) return true;
  }
  // Held since before the load began, so repeated no later than this.
  return !held_.empty() && repeatDelayMs_ >= 0 && elapsedMs >= repeatDelayMs_;
}

}  // namespace lumext
