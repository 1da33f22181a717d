/*
 * Checks that name hashes are base 31 sums, with case folded for elements but not for classes, and
 * that a class list stops growing at eight.
 */
#include <gtest/gtest.h>

#include "model/LmClassList.h"

namespace lm {
namespace {

TEST(CssNameHash, ElementNamesFoldCaseClassNamesDoNot) {
  EXPECT_EQ(hashCSSName(u"body"), 0x2E39A2u);
  EXPECT_EQ(hashCSSName(u"BODY"), 0x2E39A2u);
  EXPECT_EQ(hashCSSNameLower("body"), 0x2E39A2u);
  EXPECT_NE(hashClassName(u"Note"), hashClassName(u"note"));
  EXPECT_EQ(hashClassName(u"ab"), uint64_t{'a'} * 31 + 'b');
}

TEST(CssClassList, HoldsAtMostEight) {
  LmClassList list;
  EXPECT_TRUE(list.empty());
  // Adds 1 to 10; 9 and 10 are dropped, so the last slot keeps 8.
  for (int i = 0; i < 10; ++i) list.add(static_cast<uint64_t>(i) + 1);
  EXPECT_EQ(list.count, 8);
  EXPECT_EQ(list.hashes[7], 8u);
  list.setSingle(42);
  EXPECT_EQ(list.count, 1);
  list.clear();
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace lm
