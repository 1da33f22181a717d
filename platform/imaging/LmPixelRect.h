// A rectangle of a picture's pixels.
#pragma once

#include <cstdint>

namespace lm {

// Left and top inclusive, right and bottom exclusive.
struct PixelRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  bool operator==(const PixelRect&) const = default;
};

}  // namespace lm
