// Rows of the double-byte code pages, generated into LmDoubleByteTable<page>.cpp
// by tools/codepages/gen_codepage_tables.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lm {

// Every row covers the trail bytes 0x40..0xFE; 0 marks a pair without a
// character.
inline constexpr unsigned kDoubleByteTrailFirst = 0x40;
inline constexpr unsigned kDoubleByteTrailCount = 0xFF - kDoubleByteTrailFirst;

struct DoubleByteTable {
  const uint8_t* rowOfLead;  // 256 entries: row + 1, or 0 for a lead without a row
  const char16_t (*rows)[kDoubleByteTrailCount];
};

extern const DoubleByteTable kDoubleByte932;
extern const DoubleByteTable kDoubleByte936;
extern const DoubleByteTable kDoubleByte949;
extern const DoubleByteTable kDoubleByte950;

}  // namespace lm
