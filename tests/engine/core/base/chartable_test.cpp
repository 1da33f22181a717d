/*
 * Checks the character lookups and the base-32 parser in lm against literal expected values.
 * Categories and base-32 numbers run through tables of cases in a loop, while case partners and
 * predicates are spelled out one call at a time. The tests share no state, and all checks are
 * EXPECTs, so one wrong value does not hide the others.
 */
#include <gtest/gtest.h>

#include "core/base/LmCharTable.h"

namespace {

struct CategoryCase {
  char16_t unit;
  uint8_t category;
};

TEST(CharTable, CategoriesOfTheUnicode60Repertoire) {
  // Lookups work on single UTF-16 units, so a lone surrogate such as 0xD800 has a category of its
  // own, 19. Unassigned units give 0.
  const CategoryCase cases[] = {
      {u'A', 1},   {u'z', 2},   {0x01C5, 3}, {0x02B0, 4}, {0x05D0, 5}, {0x0301, 6},
      {0x20DD, 7}, {0x0903, 8}, {u'7', 9},   {0x2160, 10}, {0x00B2, 11}, {u' ', 12},
      {0x2028, 13}, {0x2029, 14}, {0x0009, 15}, {0x200B, 16}, {0xE000, 18}, {0xD800, 19},
      {u'-', 20},  {u'(', 21},  {u')', 22},  {u'_', 23},  {u'!', 24},  {u'+', 25},
      {u'$', 26},  {u'^', 27},  {0x00A9, 28}, {0x00AB, 29}, {0x00BB, 30}, {0x4E00, 5},
      {0xAC00, 5}, {0x0378, 0},
      // Assigned only after 6.0: unassigned here (U+20BA TURKISH LIRA SIGN is 6.2).
      {0x20BA, 0}, {0x061C, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lm::charCategory(c.unit), c.category) << std::hex << int(c.unit);
  }
}

TEST(CharTable, CasePartners) {
  EXPECT_EQ(lm::toLowerChar(u'A'), u'a');
  EXPECT_EQ(lm::toLowerChar(0x0410), 0x0430);  // Cyrillic A
  EXPECT_EQ(lm::toLowerChar(0x0430), 0x0430);
  EXPECT_EQ(lm::toLowerChar(0x00DF), 0x00DF);  // sharp s has no one-unit partner
  EXPECT_EQ(lm::toLowerChar(0x0391), 0x03B1);  // Greek Alpha
  EXPECT_EQ(lm::toLowerChar(0x0130), 0x0069);  // dotted capital I
  EXPECT_EQ(lm::toLowerChar(u'5'), u'5');
  EXPECT_EQ(lm::toLowerChar(0x01C5), 0x01C5);  // title case is not upper case
  // The partner sits above the low 8 bits of the info value, hence the shift.
  EXPECT_EQ(lm::charInfo(u'a') >> 8, u'A');    // lower-case letters keep their upper partner
}

TEST(CharTable, Predicates) {
  EXPECT_TRUE(lm::isLetter(0x0416));
  EXPECT_FALSE(lm::isLetter(u'9'));
  EXPECT_TRUE(lm::isLetterOrDigit(u'9'));
  EXPECT_FALSE(lm::isLetterOrDigit(u'.'));
  EXPECT_TRUE(lm::isPunctuation(u','));
  EXPECT_TRUE(lm::isPunctuation(0x00AB));
  // Having a punctuation category is not enough: '_' has 23 in the table above and is still
  // refused.
  EXPECT_FALSE(lm::isPunctuation(u'_'));
  EXPECT_FALSE(lm::isPunctuation(u'^'));
  // The pairs here straddle the range's edges: 0x3000 and 0xFF1F are in, 0x2FFF and 0xFF20 are
  // out.
  EXPECT_TRUE(lm::isCjk(0xFF1F));
  EXPECT_FALSE(lm::isCjk(0xFF20));
  EXPECT_TRUE(lm::isCjk(0x3000));
  EXPECT_FALSE(lm::isCjk(0x2FFF));
  EXPECT_TRUE(lm::isNoLineStart(0x3002));
  EXPECT_FALSE(lm::isNoLineStart(0x3003));
  EXPECT_TRUE(lm::isNoLineEnd(0xFF08));
  EXPECT_TRUE(lm::isBreakAfter(u'\\'));
  EXPECT_TRUE(lm::isBreakAfter(0x2014));
  EXPECT_FALSE(lm::isBreakAfter(0x2012));
  EXPECT_TRUE(lm::isRtlChar(0x05D0));
  EXPECT_TRUE(lm::isRtlChar(0xFEFF));
  EXPECT_FALSE(lm::isRtlChar(0x0700));
  EXPECT_FALSE(lm::isRtlChar(0xFB4F));
  EXPECT_TRUE(lm::isHexDigit(u'F'));
  EXPECT_FALSE(lm::isHexDigit(u'g'));
}

TEST(CharTable, Base32) {
  struct Case {
    const char16_t* text;
    // Leaves the final character out of the number: "0001A" gives 1, where reading the A too would
    // give 1 * 32 + 10 = 42.
    bool skipLast;
    uint64_t value;
  };
  // Digits run from 0 to 9, then A to V in either case, so "10" is 32. One character outside them,
  // as in "a-1" or "W", makes the whole result 0, the same as empty text. The long runs of V hold
  // more than 64 one bits and must still give all ones.
  const Case cases[] = {
      {u"0001", false, 1}, {u"V", false, 31}, {u"10", false, 32}, {u"0001A", true, 1},
      {u"v", false, 31},   {u"a-1", false, 0}, {u"W", false, 0},  {u"", false, 0},
      {u"", true, 0},      {u"VVVVVVVVVVVVV", false, 0xFFFFFFFFFFFFFFFFull}, {u"1VVVVVVVVVVVVV", false, 0xFFFFFFFFFFFFFFFFull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lm::parseBase32(c.text, c.skipLast), c.value) << std::u16string_view(c.text).size();
  }
}

}  // namespace
