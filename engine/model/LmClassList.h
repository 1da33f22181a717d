// The class names of one element as 64-bit hashes, and the two name hashes
// of the style engine.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/base/LmCharTable.h"

namespace lm {

// Class names hash to 64 bits without case folding, so a class matches only
// in the same case: h = h * 31 + unit, from 0.
constexpr uint64_t hashClassName(std::u16string_view name) {
  uint64_t h = 0;
  for (char16_t c : name) h = h * 31 + c;
  return h;
}

// Element and property names in style sheets hash to 32 bits over the
// lower-cased units: h = h * 31 + lower(unit), from 0, wrapping.
inline uint32_t hashCSSName(std::u16string_view name) {
  uint32_t h = 0;
  for (char16_t c : name) h = h * 31 + toLowerChar(c);
  return h;
}

// The same for names known at compile time in lower case (ASCII).
constexpr uint32_t hashCSSNameLower(std::string_view name) {
  uint32_t h = 0;
  for (char c : name) h = h * 31 + static_cast<unsigned char>(c);
  return h;
}

// The class hashes of one element: at most eight, further classes are dropped.
struct LmClassList {
  static constexpr int kCapacity = 8;

  int32_t count = 0;
  uint64_t hashes[kCapacity] = {};

  void clear() { count = 0; }
  bool empty() const { return count <= 0; }
  void add(uint64_t hash) {
    if (count >= 0 && count < kCapacity) hashes[count++] = hash;
  }
  void setSingle(uint64_t hash) {
    hashes[0] = hash;
    count = 1;
  }
};

}  // namespace lm
