#include "core/base/LmSeededHash.h"

#include <chrono>
#include <random>

namespace lm {

uint64_t hashSeed() {
  static const uint64_t seed = [] {
    std::random_device device;
    const uint64_t drawn = (uint64_t{device()} << 32) ^ device();
    // Where the device is a fixed sequence, the clock still varies the seed.
    return drawn ^ static_cast<uint64_t>(
                       std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  return seed;
}

}  // namespace lm
