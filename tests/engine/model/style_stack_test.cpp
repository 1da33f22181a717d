/*
 * Checks a stack of style levels, each with char, para and box words, a font size and an element
 * hash, where level 0 is the base and depth() is the index of the top. A push copies the top's
 * style words upwards, the tests edit the copy, and the compose calls fold the levels into one
 * word of each kind. Composing also uses up the pending top spacing, so the order of calls on one
 * stack matters. The later tests compare a stack in long use with one built afresh, and probe the
 * quick answer about elements no level holds.
 */
#include <gtest/gtest.h>

#include <utility>

#include "model/LmStyleStack.h"

namespace {

using namespace lm;

TEST(StyleStack, BaseLevelAfterReset) {
  LmStyleStack stack;
  stack.pendingTopMargin = 7;
  // 0x88 << 48 sets bits 51 and 55: an indent of 8 with the em flag.
  stack.reset(kParaAlign.value(kAlignLeft), 0x88ull << 48);
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_EQ(stack.capacity(), 64);
  EXPECT_EQ(stack.charStyle(), 0x640000u);
  EXPECT_EQ(stack.paraStyle(), kParaAlign.value(kAlignLeft));
  EXPECT_EQ(stack.boxStyle(), 0x88ull << 48);
  EXPECT_EQ(stack.top().fontSize, 100.0f);
  EXPECT_EQ(stack.pendingTopMargin, 0);
}

// The nest level has four bits, 56 to 59, so it must stop at 15 and at 0. All other bits are set
// here, so that a carry or borrow out of the field would show in its neighbours, from bit 60 up.
TEST(StyleStack, NestLevelSaturatesWithoutTouchingOtherBits) {
  LmStyleStack stack;
  const uint64_t others = ~kParaNestLevel.mask();
  stack.paraStyle() = others;
  for (int i = 0; i < 20; ++i) stack.incNestLevel();
  EXPECT_EQ(kParaNestLevel.get(stack.paraStyle()), 15u);
  EXPECT_EQ(stack.paraStyle() & others, others);
  for (int i = 0; i < 20; ++i) stack.decNestLevel();
  EXPECT_EQ(kParaNestLevel.get(stack.paraStyle()), 0u);
  EXPECT_EQ(stack.paraStyle(), others);
  stack.incNestLevel();
  stack.clearNestLevel();
  EXPECT_EQ(stack.paraStyle(), others);
}

TEST(StyleStack, Codes) {
  LmStyleStack stack;
  // Bold is bit 0 and link bit 2, which gives 0xE400 + 5. The cover flag, bit 32, has no place in
  // the code and must not spill into it.
  stack.charStyle() |= kCharBold | kCharLink | kCharCover;
  EXPECT_EQ(stack.charStyleCode(), 0xE405);
  struct {
    float size;
    // The code is 0xEC00 plus the rounded percent, at most 511: 99.5 becomes 100, or 0x64. The
    // limit has to apply before the conversion to an integer, which is undefined for a float as
    // large as 1e38.
    char16_t code;
  } cases[] = {{600.0f, 0xEDFF}, {99.5f, 0xEC64}, {100.0f, 0xEC64}, {0.0f, 0xEC00}, {1e38f, 0xEDFF}};
  for (const auto& c : cases) {
    stack.top().fontSize = c.size;
    EXPECT_EQ(stack.fontSizeCode(), c.code) << c.size;
  }
}

TEST(StyleStack, GrowsPastItsCapacityAndRefusesPastItsDepth) {
  LmStyleStack stack;
  stack.charStyle() |= kCharItalic;
  int pushed = 0;
  while (stack.pushLevel()) ++pushed;
  // The base takes one of the kMaxDepth levels, so one push fewer succeeds.
  EXPECT_EQ(pushed, LmStyleStack::kMaxDepth - 1);
  EXPECT_EQ(stack.depth(), LmStyleStack::kMaxDepth - 1);
  EXPECT_GE(stack.capacity(), LmStyleStack::kMaxDepth);
  EXPECT_EQ(stack.charStyle(), 0x640000u | kCharItalic);  // copied up all the way
  stack.charStyle() |= kCharBold;
  EXPECT_TRUE(stack.popToDepth(1));
  EXPECT_EQ(stack.charStyle(), 0x640000u | kCharItalic);
  // From depth 1, a target above the top or below the base is refused and the depth stays as it
  // was.
  EXPECT_FALSE(stack.popToDepth(5));
  EXPECT_FALSE(stack.popToDepth(-1));
  EXPECT_EQ(stack.depth(), 1);
}

TEST(StyleStack, FrozenStackNeitherPushesNorPops) {
  LmStyleStack stack;
  ASSERT_TRUE(stack.pushLevel());
  stack.frozen = 1;
  EXPECT_FALSE(stack.pushLevel());
  EXPECT_FALSE(stack.popToDepth(0));
  EXPECT_EQ(stack.depth(), 1);
}

TEST(StyleStack, CleanAfterParagraphClearsOneParagraphBitsOnEveryLevel) {
  const uint64_t oneShot = kParaMarginTop.value(9) | kParaLineBreak | kParaPageBreakBefore;
  const uint64_t kept = kParaMarginBottom.value(4) | kParaAlign.value(kAlignCenter);
  for (bool setApart : {false, true}) {
    LmStyleStack stack;
    stack.paraStyle() = oneShot | kept | kParaSectionStart;
    stack.boxStyle() = kBoxPaddingTop.value(3) | kBoxPaddingBottom.value(2);
    ASSERT_TRUE(stack.pushLevel());
    // Only the top is set apart, yet the section start is then expected to stay on both levels:
    // the top's flag decides for the whole stack.
    if (setApart) stack.charStyle() |= kCharSetApart;
    stack.cleanAfterParagraph();
    for (int i = 0; i <= 1; ++i) {
      const uint64_t section = setApart ? kParaSectionStart : 0;
      EXPECT_EQ(stack.level(i).paraStyle, kept | section) << i << setApart;
      EXPECT_EQ(stack.level(i).boxStyle, kBoxPaddingBottom.value(2)) << i;
    }
  }
}

TEST(StyleStack, ComposeSumsMarginsOverLevels) {
  LmStyleStack stack;
  // Three nested levels of 10 % left margin: 10, then 19, then 27.1 -> 27.
  const uint64_t expected[] = {10, 19, 27};
  for (uint64_t want : expected) {
    ASSERT_TRUE(stack.pushLevel());
    // Each level takes its 10 % from the width the levels below leave: 10 + 10 % of 90 is 19, then
    // 19 + 10 % of 81 is 27.1.
    stack.paraStyle() = kParaMarginLeftPct.value(10);
    EXPECT_EQ(kParaMarginLeftPct.get(stack.composeParaStyle()), want);
  }
  // Em margins sum and are lowered in step to a total of 254.
  LmStyleStack em;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(em.pushLevel());
    em.paraStyle() = kParaMarginLeftEm.value(100) | kParaMarginRightEm.value(30);
  }
  // The sums are 300 and 90, together 390, which is 136 too many. Each side gives up half of that,
  // 68, leaving 232 and 22; scaling both by one factor would give other numbers.
  const uint64_t para = em.composeParaStyle();
  EXPECT_EQ(kParaMarginLeftEm.get(para) + kParaMarginRightEm.get(para), 254u);
  EXPECT_EQ(kParaMarginLeftEm.get(para), 232u);
  EXPECT_EQ(kParaMarginRightEm.get(para), 22u);
}

TEST(StyleStack, ComposeFoldsPendingTopSpacingOnce) {
  LmStyleStack stack;
  stack.paraStyle() = kParaMarginTop.value(5) | kParaMarginBottom.value(3) | kParaLineBreak;
  stack.pendingTopMargin = 10;
  stack.pendingTopPadding = 300;
  // The result is kept in a variable because composing zeroes the pending margin: a second call
  // would see only the level's own 5.
  uint64_t para = stack.composeParaStyle();
  EXPECT_EQ(kParaMarginTop.get(para), 10u);  // larger of pending and own, never the sum
  EXPECT_EQ(kParaMarginBottom.get(para), 3u);
  EXPECT_NE(para & kParaLineBreak, 0u);
  EXPECT_EQ(stack.pendingTopMargin, 0);
  EXPECT_EQ(stack.savedTopMargin, 10);
  // The field gets at most 254, but the full 300 is remembered, so restoring brings back the uncut
  // value.
  EXPECT_EQ(kBoxPaddingTop.get(stack.composeBoxStyle()), 254u);
  stack.restorePendingSpacing();
  EXPECT_EQ(stack.pendingTopMargin, 10);
  EXPECT_EQ(stack.pendingTopPadding, 300);

  // The size comes from the float of the top level, rounded, not from the 100 that the char word
  // still holds.
  stack.top().fontSize = 150.4f;
  EXPECT_EQ(kCharSize.get(stack.composeCharStyle()), 150u);
}

// The stack keeps the sums of the levels below its top between paragraphs:
// whatever changes a level, composing gives what a stack built afresh with
// the same levels gives.
LmStyleStack freshStack(const LmStyleStack& from) {
  LmStyleStack fresh;
  for (int i = 0; i <= from.depth(); ++i) {
    if (i > 0) fresh.pushLevel();
    // The base exists already, so only the levels above it are pushed; the assignment then
    // replaces whatever the push copied.
    fresh.top() = from.level(i);
  }
  return fresh;
}

// Composing here also leaves the stack with sums in use, so that the next change has something to
// make stale. Calling this only at the end would miss a sum not brought up to date.
void expectSameComposition(LmStyleStack& stack, const char* step) {
  LmStyleStack fresh = freshStack(stack);
  EXPECT_EQ(stack.composeParaStyle(), fresh.composeParaStyle()) << step;
  EXPECT_EQ(stack.composeBoxStyle(), fresh.composeBoxStyle()) << step;
}

TEST(StyleStack, ComposedSumsFollowEveryChangeOfALevel) {
  LmStyleStack stack;
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(stack.pushLevel());
    stack.paraStyle() = kParaMarginLeftPct.value(5 + i) | kParaMarginRightEm.value(3);
    stack.boxStyle() = kBoxPaddingLeftEm.value(2) | kBoxPaddingRightPct.value(7);
  }
  expectSameComposition(stack, "first");

  // Level 2 lies well below the top at 6, so its old margin is already part of the sums.
  stack.level(2).paraStyle = kParaMarginLeftPct.value(40) | kParaMarginTop.value(6);
  expectSameComposition(stack, "lower level changed");

  // Level 3 was counted below the top, becomes the top, changes, and goes below the top again with
  // the push. Its old values must not survive in the sums.
  ASSERT_TRUE(stack.popToDepth(3));
  stack.paraStyle() = kParaMarginRightPct.value(20);
  stack.boxStyle() = kBoxPaddingTop.value(4);
  ASSERT_TRUE(stack.pushLevel());
  stack.paraStyle() = 0;
  expectSameComposition(stack, "popped, changed, pushed");

  // Cleaning changes lower levels too, dropping the top margin of level 2 and the top padding of
  // level 3.
  stack.cleanAfterParagraph();
  ASSERT_TRUE(stack.pushLevel());
  stack.paraStyle() = kParaMarginTop.value(9);
  expectSameComposition(stack, "cleaned, then spacing above");
  stack.cleanAfterParagraph();
  stack.level(1).boxStyle |= kBoxPaddingTop.value(5);
  expectSameComposition(stack, "cleaned, then spacing below");
  // The last cleaning removed all other top padding, so just the 5 added to level 1 remains.
  EXPECT_EQ(kBoxPaddingTop.get(stack.composeBoxStyle()), 5u);
}

TEST(StyleStack, SectionStartKeptInASetApartBlockIsClearedLater) {
  LmStyleStack stack;
  stack.paraStyle() = kParaSectionStart;
  ASSERT_TRUE(stack.pushLevel());
  stack.charStyle() |= kCharSetApart;
  stack.cleanAfterParagraph();
  // The push copies the set-apart flag as well, so it is taken off the new top before the second
  // cleaning. That cleaning must go back to levels 0 and 1, which the first one had visited but
  // left with their section start.
  ASSERT_TRUE(stack.pushLevel());
  stack.paraStyle() |= kParaSectionStart | kParaLineBreak;
  stack.charStyle() &= ~kCharSetApart;
  stack.cleanAfterParagraph();
  // std::as_const picks the reading access to a level, so the check itself counts as no change.
  for (int i = 0; i <= stack.depth(); ++i)
    EXPECT_EQ(std::as_const(stack).level(i).paraStyle, 0u) << i;
}

TEST(StyleStack, LacksElementAnswersForEveryLevelAboveTheBase) {
  LmStyleStack stack;
  stack.top().elementHash = 7;  // the base level is never closed
  stack.paraStyle() = kParaMarginBottom.value(50);
  const int32_t names[] = {11, 12, 13};
  for (int32_t name : names) {
    ASSERT_TRUE(stack.pushLevel());
    stack.top().elementHash = name;
    // Assigned rather than added, since the push copied the base's 50, which would otherwise count
    // as the margin of level 1.
    stack.paraStyle() = kParaMarginBottom.value(static_cast<uint64_t>(name));
    stack.boxStyle() = kBoxPaddingBottom.value(static_cast<uint64_t>(20 - name));
  }
  uint64_t margin = 0, padding = 0;
  for (int32_t name : names) EXPECT_FALSE(stack.lacksElement(static_cast<uint32_t>(name), margin, padding));

  // A name no level holds, as far as the quick mask tells: the largest
  // bottom spacing of levels 1 up.
  uint32_t absent = 100;
  while (!stack.lacksElement(absent, margin, padding)) ++absent;
  // The two maxima come from different levels: margin 13 from level 3, padding 20 - 11 = 9 from
  // level 1.
  EXPECT_EQ(margin, 13u);
  EXPECT_EQ(padding, 9u);

  stack.top().elementHash = static_cast<int32_t>(absent);  // the top is read afresh
  EXPECT_FALSE(stack.lacksElement(absent, margin, padding));
  stack.top().elementHash = 13;
  stack.level(1).elementHash = static_cast<int32_t>(absent);  // so is a level changed below
  EXPECT_FALSE(stack.lacksElement(absent, margin, padding));
  ASSERT_TRUE(stack.popToDepth(0));
  // With only the base left, neither its hash 7 nor its margin of 50 counts.
  EXPECT_TRUE(stack.lacksElement(7, margin, padding));
  EXPECT_EQ(margin, 0u);
}

// Closing an element that no level holds must not walk the whole stack: a
// book can pick names against any fixed choice of mask bits, here the names
// a multiplicative hash into 64 bits gives the open element's bit.
TEST(StyleStack, NamesPickedAgainstAFixedMaskRarelyPassForAnOpenElement) {
  // The top six bits of the 32-bit product, a bit number from 0 to 63. About one name in 64 shares
  // the open element's bit, some 6250 of the 400000 tried.
  auto fixedBit = [](uint32_t hash) { return (hash * 0x9E3779B1u) >> 26; };
  LmStyleStack stack;
  constexpr uint32_t kOpen = 0x1234567;
  for (int i = 0; i < 4000; ++i) {
    ASSERT_TRUE(stack.pushLevel());
    // All levels hold the same hash, so a name that passes does so by chance of the mask alone,
    // not because many different elements have filled it.
    stack.top().elementHash = static_cast<int32_t>(kOpen);
  }
  uint64_t margin = 0, padding = 0;
  int picked = 0, passed = 0;
  for (uint32_t name = 1; name < 400000; ++name) {
    if (name == kOpen || fixedBit(name) != fixedBit(kOpen)) continue;
    ++picked;
    // False for an absent name is allowed, as it only costs a walk over the levels; the test
    // limits how often that happens.
    if (!stack.lacksElement(name, margin, padding)) ++passed;
  }
  ASSERT_GT(picked, 5000);
  EXPECT_LT(passed, picked / 16);  // about one in 256
}

}  // namespace
