// The paragraph a laid-out line begins in. Its number comes with the style
// word of the line's first unit, but a laid-out line keeps only the low 23
// bits of it: bit 63 marks justification points there. A book with more
// paragraphs than that asks the paragraphs by the unit's position, and
// takes the answer when it agrees with the bits the word kept.
#pragma once

#include <cstdint>

#include "model/LmStyleWords.h"

namespace lm {

// The paragraph numbers a laid-out line's words can tell apart.
constexpr int32_t kLineParagraphs = int32_t{1} << 23;

constexpr int32_t lineParagraphBits(uint64_t style) {
  return static_cast<int32_t>(kCharParagraph.get(style) % kLineParagraphs);
}

// find(position) gives the number of the paragraph holding the position,
// or -1.
template <typename FindParagraph>
int32_t lineParagraph(uint64_t style, int32_t position, int32_t paragraphs, FindParagraph find) {
  const int32_t number = lineParagraphBits(style);
  if (paragraphs <= kLineParagraphs) return number;
  const int32_t found = find(position);
  return found >= 0 && found % kLineParagraphs == number ? found : number;
}

}  // namespace lm
