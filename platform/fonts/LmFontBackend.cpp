/*
 * Sums the per-unit widths that measure() writes into a temporary array, so extents agree with
 * measured advances.
 */
#include "platform/fonts/LmFontBackend.h"

#include <vector>

namespace lm {

int32_t Font::extent(const char16_t* text, int32_t count) {
  if (text == nullptr || count <= 0) return 0;
  std::vector<int32_t> widths(static_cast<size_t>(count));
  measure(text, count, widths.data());
  int32_t sum = 0;
  for (int32_t w : widths) sum += w;
  return sum;
}

}  // namespace lm
