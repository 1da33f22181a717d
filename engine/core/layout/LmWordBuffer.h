// LmWordBuffer: the characters of the word being collected for the line
// builder, with their measures and the break marks between them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lm {

struct LmWordBuffer {
  // A word is cut before it reaches the capacity.
  static constexpr int32_t kCapacity = 386;
  static constexpr int32_t kCutLength = 384;
  // flags: bit 0 break marks computed; bit 1 cut by the collector.
  static constexpr int32_t kMarksComputed = 1;
  static constexpr int32_t kCut = 2;

  int32_t count = 0;
  int32_t placed = 0;  // characters moved into lines while the word is placed
  int32_t flags = 0;
  int32_t restyled = 0;  // characters at the front already restyled
  int32_t capDepth = 0;  // how far a drop cap's letters reach below the baseline
  std::array<int32_t, kCapacity> positions{};
  std::array<int32_t, kCapacity> ascents{};
  std::array<int32_t, kCapacity> descents{};
  std::array<uint64_t, kCapacity> styles{};
  std::array<char16_t, kCapacity> chars{};
  std::array<char, kCapacity + 2> marks{};  // the boundary before character k
  std::array<int32_t, kCapacity> widths{};

  void reset() {
    count = 0;
    placed = 0;
    flags = 0;
    restyled = 0;
    capDepth = 0;
    marks[0] = '0';
  }
  // Empties the word (marks and flags stay for the next one).
  void clear() {
    count = 0;
    placed = 0;
    restyled = 0;
    capDepth = 0;
  }
  int32_t width(int32_t from, int32_t to) const {  // characters [from, to)
    int32_t sum = 0;
    for (int32_t i = from; i < to; ++i) sum += widths[static_cast<size_t>(i)];
    return sum;
  }
  // Moves the unplaced characters to the front.
  void dropPlaced();
};

}  // namespace lm
