// The style stack.
#include "model/LmStyleStack.h"

#include <algorithm>

#include "core/base/LmSeededHash.h"

namespace lm {

namespace {

// The same eight bits hold top space in both words, so composeHorizontal reads box padding through
// the kPara accessors.
constexpr uint64_t kTopSpacing = 0xFFull << 32;  // top margin or top padding

// Lowers both values in step until their sum is at most 254.
void fitPair(uint64_t& a, uint64_t& b) {
  // Once one value reaches 0 only the other still falls. 200 and 100 become 177 and 77; an odd
  // excess ends at 253.
  while (a + b > 254) {
    if (a > 0) --a;
    if (b > 0) --b;
  }
}

// The sums of the levels below with one more level's word added.
LmMarginSums addLevel(LmMarginSums sums, uint64_t word) {
  // A percentage applies to the width still left, not to the whole. With 10 taken on the left and
  // 90 remaining, another 10 adds 9, for a total of 19 with 81 remaining.
  const uint64_t left = kParaMarginLeftPct.get(word), right = kParaMarginRightPct.get(word);
  if (left != 0 || right != 0) {
    sums.leftPct += static_cast<float>(left) * sums.remaining / 100.0f;
    sums.rightPct += static_cast<float>(right) * sums.remaining / 100.0f;
    sums.remaining = 100.0f - sums.leftPct - sums.rightPct;
  }
  // Ems are absolute, so they add up without regard to the remaining share.
  sums.leftEm += kParaMarginLeftEm.get(word);
  sums.rightEm += kParaMarginRightEm.get(word);
  return sums;
}

// The bit of an element name in LmCloseSums::elements: 0..255.
inline uint32_t elementSlot(uint32_t elementHash) { return seededHash32(elementHash) >> 24; }

// Different names can share a slot, so a set bit means the element may be open, while a clear bit
// proves it is not. Slot 200 is bit 8 of elements[3].
inline LmCloseSums addLevel(LmCloseSums sums, const LmStyleLevel& level) {
  const uint32_t slot = elementSlot(static_cast<uint32_t>(level.elementHash));
  sums.elements[slot >> 6] |= 1ull << (slot & 63);
  sums.bottomMargin = std::max(sums.bottomMargin, kParaMarginBottom.get(level.paraStyle));
  sums.bottomPadding = std::max(sums.bottomPadding, kBoxPaddingBottom.get(level.boxStyle));
  return sums;
}

uint64_t roundedSum(float sum) {
  // Written as a negation so that NaN gives 0 too. The upper cap comes before the cast, since
  // converting a float that does not fit the integer is undefined.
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
  // The cached sums and clean counts describe the old base, so none may survive it.
  forgetFrom(0);
}

// An index out of range gives the top. The caches are dropped when the reference is handed out,
// not when it is written through, so fetch it again for a write that follows a compose call.
LmStyleLevel& LmStyleStack::level(int i) {
  if (i < 0 || i > depth_) i = depth_;
  forgetFrom(i);
  return levels_[static_cast<size_t>(i)];
}

// Each count says how many levels from the bottom are still known to be summed or clean, so a
// change at one level spoils that level and those above it.
void LmStyleStack::forgetFrom(int from) {
  summedLevels_ = std::min(summedLevels_, from);
  cleanLevels_ = std::min(cleanLevels_, from);
  sectionCleanLevels_ = std::min(sectionCleanLevels_, from);
}

bool LmStyleStack::pushLevel() {
  if (frozen || depth_ + 1 >= kMaxDepth) return false;
  if (static_cast<size_t>(depth_ + 1) >= levels_.size()) levels_.resize(levels_.size() + kGrowth);
  // The new level inherits everything, side margins included; those left in the copy count again
  // in the sums.
  levels_[static_cast<size_t>(depth_) + 1] = levels_[static_cast<size_t>(depth_)];
  ++depth_;
  return true;
}

bool LmStyleStack::popToDepth(int newDepth) {
  if (frozen || newDepth < 0 || newDepth > depth_) return false;
  depth_ = newDepth;
  forgetFrom(newDepth);  // the new top may change from now on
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

// The size bits in the top's word are replaced by the size worked out from fontSize.
uint64_t LmStyleStack::composeCharStyle() const {
  return kCharSize.set(top().charStyle, sizePercent(top().fontSize));
}

// Entry i covers levels 0 to i, so only levels added since the last call are summed. The top stays
// out because its word can change without forgetFrom being called.
void LmStyleStack::sumLevelsBelowTop() {
  if (paraSums_.size() < static_cast<size_t>(depth_)) {
    paraSums_.resize(levels_.size());
    boxSums_.resize(levels_.size());
    closeSums_.resize(levels_.size());
  }
  for (int i = summedLevels_; i < depth_; ++i) {
    const LmStyleLevel& level = levels_[static_cast<size_t>(i)];
    paraSums_[static_cast<size_t>(i)] =
        addLevel(i > 0 ? paraSums_[static_cast<size_t>(i) - 1] : LmMarginSums{}, level.paraStyle);
    boxSums_[static_cast<size_t>(i)] =
        addLevel(i > 0 ? boxSums_[static_cast<size_t>(i) - 1] : LmMarginSums{}, level.boxStyle);
    // Level 0 is never closed.
    closeSums_[static_cast<size_t>(i)] =
        i > 0 ? addLevel(closeSums_[static_cast<size_t>(i) - 1], level) : LmCloseSums{};
  }
  summedLevels_ = depth_;
}

// Serves both words through the member pointer. The call uses up the pending top space, so a
// second call sees only what the levels hold.
uint64_t LmStyleStack::composeHorizontal(uint64_t LmStyleLevel::*word,
                                         const std::vector<LmMarginSums>& sums, int32_t& pending,
                                         int32_t& saved) {
  uint64_t result = (top().*word) & ~0xFFFFFFFFFFull;  // keep bits 40-63

  // Top spacing: the largest of the pending value and every level's, folded
  // in once (levels below cleanLevels_ hold none).
  int64_t topSpace = pending > 0 ? pending : 0;
  // Top space is a maximum, not a sum: pending 10 with levels of 20 and 15 gives 20.
  for (int i = cleanLevels_; i <= depth_; ++i)
    topSpace = std::max<int64_t>(topSpace, static_cast<int64_t>(kParaMarginTop.get(levels_[i].*word)));
  if (topSpace > 254) topSpace = 254;
  result = kParaMarginTop.set(result, static_cast<uint64_t>(topSpace));
  saved = pending;
  pending = 0;

  // Percentages: inner levels take their share of what the outer ones leave.
  const LmMarginSums total =
      addLevel(depth_ > 0 ? sums[static_cast<size_t>(depth_) - 1] : LmMarginSums{}, top().*word);
  uint64_t leftPct = roundedSum(total.leftPct), rightPct = roundedSum(total.rightPct);
  uint64_t leftEm = total.leftEm, rightEm = total.rightEm;
  fitPair(leftPct, rightPct);
  fitPair(leftEm, rightEm);
  result = kParaMarginLeftPct.set(result, leftPct);
  result = kParaMarginRightPct.set(result, rightPct);
  result = kParaMarginLeftEm.set(result, leftEm);
  result = kParaMarginRightEm.set(result, rightEm);
  return result;
}

uint64_t LmStyleStack::composeParaStyle() {
  sumLevelsBelowTop();
  return composeHorizontal(&LmStyleLevel::paraStyle, paraSums_, pendingTopMargin, savedTopMargin);
}

uint64_t LmStyleStack::composeBoxStyle() {
  sumLevelsBelowTop();
  return composeHorizontal(&LmStyleLevel::boxStyle, boxSums_, pendingTopPadding, savedTopPadding);
}

// True is certain, and only then are the two outputs written: the largest bottom values of the
// levels above the base. False may be a slot collision, so the caller still has to look through
// the levels.
bool LmStyleStack::lacksElement(uint32_t elementHash, uint64_t& bottomMargin,
                                uint64_t& bottomPadding) {
  if (depth_ == 0) {
    bottomMargin = bottomPadding = 0;
    return true;
  }
  // The top is read afresh and compared whole; the levels below by mask.
  const LmStyleLevel& level = top();
  if (static_cast<uint32_t>(level.elementHash) == elementHash) return false;
  sumLevelsBelowTop();
  const LmCloseSums& below = closeSums_[static_cast<size_t>(depth_) - 1];
  const uint32_t slot = elementSlot(elementHash);
  if (below.elements[slot >> 6] & (1ull << (slot & 63))) return false;
  bottomMargin = std::max(below.bottomMargin, kParaMarginBottom.get(level.paraStyle));
  bottomPadding = std::max(below.bottomPadding, kBoxPaddingBottom.get(level.boxStyle));
  return true;
}

void LmStyleStack::cleanAfterParagraph() {
  // While the top is set apart, section starts survive and sectionCleanLevels_ lags behind, so the
  // next ordinary paragraph clears them further down.
  const bool keepSectionStart = (top().charStyle & kCharSetApart) != 0;
  // The levels below these counts hold nothing to clear.
  const int from = keepSectionStart ? cleanLevels_ : std::min(cleanLevels_, sectionCleanLevels_);
  for (int i = depth_; i >= from; --i) {
    LmStyleLevel& level = levels_[static_cast<size_t>(i)];
    level.paraStyle &= ~(kTopSpacing | kParaLineBreak | kParaPageBreakBefore);
    level.boxStyle &= ~kTopSpacing;
    if (!keepSectionStart) level.paraStyle &= ~kParaSectionStart;
  }
  // The count stops short of the top, which may gain new spacing before the next paragraph. The
  // cached sums stay valid, as they use none of the cleared bits.
  cleanLevels_ = depth_;
  if (!keepSectionStart) sectionCleanLevels_ = depth_;
}

}  // namespace lm
