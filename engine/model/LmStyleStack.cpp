// The style stack.
#include "model/LmStyleStack.h"

#include <algorithm>


namespace lm {

namespace {

constexpr uint64_t kTopSpacing = 0xFFull << 32;  // top margin or top padding

// Lowers both values in step until their sum is at most 254.
void fitPair(uint64_t& a, uint64_t& b) {
  while (a + b > 254) {
    if (a > 0) --a;
    if (b > 0) --b;
  }
}

uint64_t roundedSum(float sum) {
  if (!(sum > 0.0f)) return 0;
  if (sum > 100000.0f) return 100000;
  return static_cast<uint64_t>(sum + 0.5f);
}

}  // namespace

LmStyleStack::LmStyleStack() { reset(0, 0); }

void LmStyleStack::reset(uint64_t baseParaStyle, uint64_t baseBoxStyle) {
  if (levels_.size() < static_cast<size_t>(kGrowth)) levels_.resize(kGrowth);
  depth_ = 0;
  LmStyleLevel base;
  base.charStyle = kCharSize100;
  base.paraStyle = baseParaStyle;
  base.boxStyle = baseBoxStyle;
  levels_[0] = base;
  pendingTopMargin = savedTopMargin = 0;
  pendingTopPadding = savedTopPadding = 0;
}

bool LmStyleStack::pushLevel() {
  if (frozen || depth_ + 1 >= kMaxDepth) return false;
  if (static_cast<size_t>(depth_ + 1) >= levels_.size()) levels_.resize(levels_.size() + kGrowth);
  levels_[static_cast<size_t>(depth_) + 1] = levels_[static_cast<size_t>(depth_)];
  ++depth_;
  return true;
}

bool LmStyleStack::popToDepth(int newDepth) {
  if (frozen || newDepth < 0 || newDepth > depth_) return false;
  depth_ = newDepth;
  return true;
}

void LmStyleStack::incNestLevel() {
  uint64_t& para = paraStyle();
  const uint64_t n = kParaNestLevel.get(para);
  if (n < 15) para = kParaNestLevel.set(para, n + 1);
}

void LmStyleStack::decNestLevel() {
  uint64_t& para = paraStyle();
  const uint64_t n = kParaNestLevel.get(para);
  if (n > 0) para = kParaNestLevel.set(para, n - 1);
}

void LmStyleStack::clearNestLevel() { paraStyle() = kParaNestLevel.set(paraStyle(), 0); }

uint64_t LmStyleStack::composeCharStyle() const {
  return kCharSize.set(top().charStyle, sizePercent(top().fontSize));
}

uint64_t LmStyleStack::composeHorizontal(uint64_t LmStyleLevel::*word, int32_t& pending,
                                         int32_t& saved) {
  uint64_t result = (top().*word) & ~0xFFFFFFFFFFull;  // keep bits 40-63

  // Top spacing: the largest of the pending value and every level's, folded
  // in once.
  int64_t topSpace = pending > 0 ? pending : 0;
  for (int i = 0; i <= depth_; ++i)
    topSpace = std::max<int64_t>(topSpace, static_cast<int64_t>(kParaMarginTop.get(levels_[i].*word)));
  if (topSpace > 254) topSpace = 254;
  result = kParaMarginTop.set(result, static_cast<uint64_t>(topSpace));
  saved = pending;
  pending = 0;

  // Percentages: inner levels take their share of what the outer ones leave.
  float remaining = 100.0f, leftSum = 0.0f, rightSum = 0.0f;
  uint64_t leftEm = 0, rightEm = 0;
  for (int i = 0; i <= depth_; ++i) {
    const uint64_t w = levels_[i].*word;
    const uint64_t left = kParaMarginLeftPct.get(w), right = kParaMarginRightPct.get(w);
    if (left != 0 || right != 0) {
      leftSum += static_cast<float>(left) * remaining / 100.0f;
      rightSum += static_cast<float>(right) * remaining / 100.0f;
      remaining = 100.0f - leftSum - rightSum;
    }
    leftEm += kParaMarginLeftEm.get(w);
    rightEm += kParaMarginRightEm.get(w);
  }
  uint64_t leftPct = roundedSum(leftSum), rightPct = roundedSum(rightSum);
  fitPair(leftPct, rightPct);
  fitPair(leftEm, rightEm);
  result = kParaMarginLeftPct.set(result, leftPct);
  result = kParaMarginRightPct.set(result, rightPct);
  result = kParaMarginLeftEm.set(result, leftEm);
  result = kParaMarginRightEm.set(result, rightEm);
  return result;
}

uint64_t LmStyleStack::composeParaStyle() {
  return composeHorizontal(&LmStyleLevel::paraStyle, pendingTopMargin, savedTopMargin);
}

uint64_t LmStyleStack::composeBoxStyle() {
  return composeHorizontal(&LmStyleLevel::boxStyle, pendingTopPadding, savedTopPadding);
}

void LmStyleStack::cleanAfterParagraph() {
  const bool keepSectionStart = (top().charStyle & kCharSetApart) != 0;
  for (int i = depth_; i >= 0; --i) {
    LmStyleLevel& level = levels_[static_cast<size_t>(i)];
    level.paraStyle &= ~(kTopSpacing | kParaLineBreak | kParaPageBreakBefore);
    level.boxStyle &= ~kTopSpacing;
    if (!keepSectionStart) level.paraStyle &= ~kParaSectionStart;
  }
}

}  // namespace lm
