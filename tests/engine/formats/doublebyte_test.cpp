/*
 * Checks the double-byte to Unicode converters of four code pages. One shared table pairs each
 * converter with the lead bytes that have a row and the trail bytes that may map. The first test
 * sweeps every byte pair against that table, the second looks up single pairs through it, and the
 * third compares results when higher bits are set. Throughout, a result of 0 means the pair has no
 * character.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "formats/LmDoubleByteCodePages.h"

namespace {

using Converter = std::function<char16_t(unsigned, unsigned)>;

struct Range {
  unsigned first, last;
};

// Both ends of a range are inclusive, and an empty list matches nothing.
bool inRanges(unsigned value, const std::vector<Range>& ranges) {
  for (const Range& r : ranges) {
    if (value >= r.first && value <= r.last) return true;
  }
  return false;
}

struct Page {
  int codePage;
  Converter convert;
  std::vector<Range> leadsWithRow;
  std::vector<Range> trails;
};

// The pairs each page maps are checked against iconv in the model's tests;
// here the shape of each table: which leads have a row, which trails count.
const std::vector<Page>& pages() {
  // Built once, so the begin() and end() calls in KnownPairs refer to the same vector.
  static const std::vector<Page> all = {
      {932, lm::cp932ToUnicode,
       {{0x81, 0x84}, {0x87, 0x9F}, {0xE0, 0xEA}, {0xED, 0xEE}, {0xFA, 0xFC}},
       {{0x40, 0x7E}, {0x80, 0xFC}}},
      {936, lm::cp936ToUnicode, {{0x81, 0xFE}}, {{0x40, 0x7E}, {0x80, 0xFE}}},
      {949, lm::cp949ToUnicode, {{0x81, 0xC8}, {0xCA, 0xFD}},
       {{0x41, 0x5A}, {0x61, 0x7A}, {0x81, 0xFE}}},
      {950, lm::cp950ToUnicode, {{0xA1, 0xC6}, {0xC9, 0xF9}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
  };
  return all;
}

TEST(DoubleByteCodePages, RowsAndTrailsHaveTheirBoundaries) {
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.codePage);
    for (unsigned lead = 0; lead <= 0xFF; ++lead) {
      int mapped = 0;
      for (unsigned trail = 0; trail <= 0xFF; ++trail) {
        const char16_t c = page.convert(lead, trail);
        if (c == 0) continue;
        ++mapped;
        // One direction only: a trail inside the ranges may still be unmapped under a given lead.
        EXPECT_TRUE(inRanges(trail, page.trails)) << std::hex << lead << " " << trail;
        EXPECT_FALSE(c >= 0xE400 && c <= 0xE7FF) << std::hex << lead << " " << trail;
      }
      // Fails both ways: a listed lead with an empty row, or an unlisted one that maps something.
      // For 932, lead 0x85 falls between 0x84 and 0x87, so mapped must stay 0.
      EXPECT_EQ(mapped > 0, inRanges(lead, page.leadsWithRow)) << std::hex << lead;
    }
  }
}

TEST(DoubleByteCodePages, KnownPairs) {
  struct Case {
    int codePage;
    unsigned lead, trail;
    char16_t expected;
  };
  const Case cases[] = {
      {932, 0x82, 0xA0, 0x3042}, {932, 0x81, 0x40, 0x3000}, {932, 0xF0, 0x40, 0},
      {932, 0x85, 0x40, 0},      {932, 0x87, 0x40, 0x2460},  // NEC row 13
      {932, 0xFA, 0x40, 0x2170},                              // IBM extension
      {936, 0xB0, 0xA1, 0x554A}, {936, 0x81, 0x7F, 0},      {936, 0x81, 0x40, 0x4E02},
      {949, 0xB0, 0xA1, 0xAC00}, {949, 0xC9, 0xA1, 0},      {949, 0xFE, 0xA1, 0},
      {949, 0x81, 0x41, 0xAC02},
      {950, 0xA4, 0x40, 0x4E00}, {950, 0xC6, 0xA1, 0},      {950, 0xC7, 0x40, 0},
      {950, 0xC8, 0xFE, 0},      {950, 0xF9, 0xFE, 0x2593}, {950, 0xC6, 0x40, 0x8B96},
  };
  for (const Case& c : cases) {
    // The result is dereferenced directly, so a new case needs its code page in pages().
    const Page& page = *std::find_if(pages().begin(), pages().end(),
                                     [&](const Page& p) { return p.codePage == c.codePage; });
    EXPECT_EQ(page.convert(c.lead, c.trail), c.expected)
        << c.codePage << " " << std::hex << c.lead << " " << c.trail;
  }
}

TEST(DoubleByteCodePages, OnlyTheLowEightBitsCount) {
  for (const Page& page : pages()) {
    for (unsigned pair : {0xB0A1u, 0xA440u, 0x82A0u, 0x8140u}) {
      const unsigned lead = pair >> 8;
      const unsigned trail = pair & 0xFF;
      // For 0xB0A1 this compares (0x12B0, 0xFFFFFFA1) with (0xB0, 0xA1).
      EXPECT_EQ(page.convert(lead | 0x1200, trail | 0xFFFFFF00), page.convert(lead, trail));
    }
  }
}

}  // namespace
