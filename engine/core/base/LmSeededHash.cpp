#include "core/base/LmSeededHash.h"

#include <chrono>
#include <exception>
#include <random>

namespace lm {

uint64_t hashSeed() {
  static const uint64_t seed = [] {
    // The clock alone where the system offers no random device.
    uint64_t drawn =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      drawn ^= (uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
    }
    return drawn;
  }();
  return seed;
}

}  // namespace lm
