// Upper halves (bytes 0x80..0xFF) of the single-byte code pages, generated
// into LmCodePageTables.cpp by tools/codepages/gen_codepage_tables.py.
#pragma once

#include <cstdint>

namespace lm {

// The 128-unit table of a single-byte page, or null for any other number.
const char16_t* singleByteTable(int32_t codePage);

extern const char16_t kSingleByte1251[128];
extern const char16_t kSingleByte1252[128];

}  // namespace lm
