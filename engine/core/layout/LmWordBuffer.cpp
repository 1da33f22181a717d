/*
 * Slides a word's unplaced characters to the front of its arrays.
 */
#include "core/layout/LmWordBuffer.h"

#include <algorithm>

namespace lm {

void LmWordBuffer::dropPlaced() {
  const size_t from = static_cast<size_t>(placed);
  const size_t n = static_cast<size_t>(count - placed);
  auto shift = [&](auto& array) {
    std::copy(array.begin() + from, array.begin() + from + n, array.begin());
  };
  shift(positions);
  shift(ascents);
  shift(descents);
  shift(styles);
  shift(chars);
  shift(widths);
  // Takes n + 1 marks, as the boundary after the last character moves too.
  std::copy(marks.begin() + from, marks.begin() + from + n + 1, marks.begin());
  count -= placed;
  // With 3 restyled and 5 placed, 0 remain.
  restyled = std::max(restyled - placed, 0);
  placed = 0;
}

}  // namespace lm
