#include "core/base/LmSeededHash.h"

#include <chrono>
#include <exception>
#include <random>

namespace lm {

namespace {

uint64_t drawSeed() {
  // The clock alone where the system offers no random device.
  uint64_t drawn =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    drawn ^= (uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
  }
  return drawn;
}

}  // namespace

// Nothing hashes while the library loads, so every use sees the drawn seed.
const uint64_t processHashSeed = drawSeed();

}  // namespace lm
