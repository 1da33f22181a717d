/*
 * Answers questions about single UTF-16 units from a 0x10000-entry table, unpacked once from a
 * list of runs, and from three small sorted sets for line breaking. charInfo is a plain index into
 * that table, which the header's category and case helpers build on. The base-32 parser uses
 * neither.
 */
#include "core/base/LmCharTable.h"

#include <algorithm>
#include <array>
#include <memory>

#include "generated/LmCharTableData.h"

namespace lm {

namespace {

using CharTable = std::array<uint32_t, 0x10000>;

std::unique_ptr<CharTable> expandTable() {
  auto table = std::make_unique<CharTable>();
  for (int r = 0; r < kCharTableRunCount; ++r) {
    const CharTableRun& run = kCharTableRuns[r];
    // A run reaches up to the next run's start, the last one to 0x10000, so the runs must be in
    // ascending order.
    uint32_t end = r + 1 < kCharTableRunCount ? kCharTableRuns[r + 1].start : 0x10000;
    for (uint32_t c = run.start; c < end; ++c) {
      // With category 1 and offset 32, unit 0x41 gets partner 0x61 and the entry 0x6101.
      uint32_t partner = run.hasPartner ? static_cast<uint32_t>(c + run.partnerOffset) : 0;
      (*table)[c] = run.category | (partner << 8);
    }
  }
  return table;
}

// Built on first use, so a static initializer elsewhere may call charInfo before kLoaded is set.
const CharTable& table() {
  static const std::unique_ptr<CharTable> instance = expandTable();
  return *instance;
}

// Forces the expansion at library load, so no caller pays for it mid-layout.
[[maybe_unused]] const CharTable& kLoaded = table();

// The set must be in ascending order, or the binary search can miss members.
template <size_t N>
bool inSorted(const std::array<char16_t, N>& set, char16_t c) {
  return std::binary_search(set.begin(), set.end(), c);
}

constexpr std::array<char16_t, 19> kNoLineStart = {
    0x2019, 0x201D, 0x2024, 0x2025, 0x2026, 0x3000, 0x3001, 0x3002, 0x300B, 0x3011,
    0xFF01, 0xFF02, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F};
constexpr std::array<char16_t, 6> kNoLineEnd = {0x3008, 0x300A, 0x3010, 0x3014, 0x3018, 0xFF08};
constexpr std::array<char16_t, 11> kBreakAfter = {u'+',   u'-',   u'/',   u'>',   u'\\', u']',
                                                  0x2010, 0x2011, 0x2013, 0x2014, 0x2015};

}  // namespace

uint32_t charInfo(char16_t c) { return table()[c]; }

bool isCjk(char16_t c) {
  return (c >= 0x3000 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4E) || (c >= 0xFF01 && c <= 0xFF1F);
}

bool isNoLineStart(char16_t c) { return inSorted(kNoLineStart, c); }
bool isNoLineEnd(char16_t c) { return inSorted(kNoLineEnd, c); }
bool isBreakAfter(char16_t c) { return inSorted(kBreakAfter, c); }

uint64_t parseBase32(std::u16string_view text, bool skipLast) {
  if (skipLast && !text.empty()) text.remove_suffix(1);
  uint64_t value = 0;
  unsigned shift = 0;
  // Goes from the last digit back, five bits each: "1A" gives 10 + (1 << 5) = 42. Digits past bit
  // 63 add nothing, yet an invalid one there still makes the result 0.
  for (size_t i = text.size(); i-- > 0; shift += 5) {
    char16_t c = text[i];
    uint64_t digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'A' && c <= u'V') digit = c - u'A' + 10;
    else if (c >= u'a' && c <= u'v') digit = c - u'a' + 10;
    else return 0;
    if (shift < 64) value |= digit << shift;  // bits beyond 64 drop out
  }
  return value;
}

}  // namespace lm
