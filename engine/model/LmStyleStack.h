// The style stack: one set of style words per open element of the source.
// Every paragraph takes the composed words of the stack at its first symbol.
#pragma once

#include <cstdint>
#include <vector>

#include "model/LmClassList.h"
#include "model/LmStyleWords.h"

namespace lm {

struct LmStyleLevel {
  int32_t elementData0 = 0;
  int32_t elementHash = 0;  // name hash of the level's element
  int32_t elementData2 = 0;
  int32_t elementData3 = 0;
  uint64_t charStyle = 0;
  uint64_t paraStyle = 0;
  uint64_t boxStyle = 0;
  float fontSize = 100.0f;  // percent of the base size
  LmClassList classes;
};

// The horizontal margins of a run of levels, bottom up, as composeHorizontal
// sums them: percentages as shares of what the outer levels leave, ems added.
struct LmMarginSums {
  float remaining = 100.0f;
  float leftPct = 0.0f;
  float rightPct = 0.0f;
  uint64_t leftEm = 0;
  uint64_t rightEm = 0;
};

// What closing an element no level holds takes from levels 1..i: a mask of
// their element names (one of 256 bits for each name, chosen with the
// process's hash seed, so a book cannot pick names that pass for an open
// element) and their largest bottom margin and padding.
struct LmCloseSums {
  uint64_t elements[4] = {};
  uint64_t bottomMargin = 0;
  uint64_t bottomPadding = 0;
};

class LmStyleStack {
 public:
  // Levels are added 64 at a time; a push past kMaxDepth is refused, so
  // hostile nesting costs bounded memory and never writes past the array.
  static constexpr int kGrowth = 64;
  static constexpr int kMaxDepth = 4096;

  LmStyleStack();

  // Depth 0 with a fresh base level: charStyle 100 %, the given paragraph
  // and box words; pending spacing cleared.
  void reset(uint64_t baseParaStyle, uint64_t baseBoxStyle);

  int capacity() const { return static_cast<int>(levels_.size()); }
  int depth() const { return depth_; }
  LmStyleLevel& top() { return levels_[depth_]; }
  const LmStyleLevel& top() const { return levels_[depth_]; }
  // Level i for 0 <= i <= depth; other numbers give the top level. A level
  // below the top may be changed through it, so the sums kept of it and of
  // the levels above it are dropped.
  LmStyleLevel& level(int i);
  const LmStyleLevel& level(int i) const { return levels_[(i >= 0 && i <= depth_) ? i : depth_]; }

  uint64_t& charStyle() { return levels_[depth_].charStyle; }
  uint64_t& paraStyle() { return levels_[depth_].paraStyle; }
  uint64_t& boxStyle() { return levels_[depth_].boxStyle; }

  // A new top level, a copy of the level below (the parsers clear what an
  // element does not inherit). False when the stack is frozen or full.
  bool pushLevel();
  // Makes level `newDepth` the top (0 <= newDepth <= depth); false otherwise.
  bool popToDepth(int newDepth);

  // The in-band codes of the top level.
  char16_t charStyleCode() const { return styleCodeOf(top().charStyle); }
  char16_t fontSizeCode() const { return sizeCodeOf(sizePercent(top().fontSize)); }

  // Nesting level, paraStyle bits 56-59 of the top level, kept in 0..15.
  void incNestLevel();
  void decNestLevel();
  void clearNestLevel();

  // The words a paragraph takes at its first symbol: the top level's words
  // with its size in bits 16-24, the margins and paddings of all levels
  // summed, and the pending top spacing folded in (which moves the pending
  // values to their saved copies).
  uint64_t composeCharStyle() const;
  uint64_t composeParaStyle();
  uint64_t composeBoxStyle();

  // True when no level from 1 to the top is of the element; then also the
  // largest bottom margin and padding of those levels. False when one may be.
  bool lacksElement(uint32_t elementHash, uint64_t& bottomMargin, uint64_t& bottomPadding);

  // After a stored paragraph: top spacing, forced line break and page break
  // before apply to one paragraph only; the section-start bit survives only
  // inside a set-apart block.
  void cleanAfterParagraph();

  // A dropped paragraph gives its top spacing back to the next one.
  void restorePendingSpacing() {
    pendingTopMargin = savedTopMargin;
    pendingTopPadding = savedTopPadding;
  }

  // Pending top margin and padding (fifths of an em) and the values the
  // last paragraph took.
  int32_t pendingTopMargin = 0;
  int32_t savedTopMargin = 0;
  int32_t pendingTopPadding = 0;
  int32_t savedTopPadding = 0;
  // While set, pushes and pops do nothing.
  uint8_t frozen = 0;

 private:
  uint64_t composeHorizontal(uint64_t LmStyleLevel::*word, const std::vector<LmMarginSums>& sums,
                             int32_t& pending, int32_t& saved);
  // Brings the kept sums up to the level below the top.
  void sumLevelsBelowTop();
  // Levels from `from` up may have changed.
  void forgetFrom(int from);

  std::vector<LmStyleLevel> levels_;
  int depth_ = 0;

  // What each paragraph would otherwise walk the whole stack for, kept for
  // the levels below the top, which change only through level() or when a
  // pop makes one of them the top (the top itself is always read afresh).
  // Entry i of the sums covers levels 0..i; entries below summedLevels_ are
  // exact. Levels below cleanLevels_ hold no top spacing, line break or page
  // break before, and levels below sectionCleanLevels_ no section start, as
  // cleanAfterParagraph left them. All three stay at most depth_.
  std::vector<LmMarginSums> paraSums_;
  std::vector<LmMarginSums> boxSums_;
  std::vector<LmCloseSums> closeSums_;
  int summedLevels_ = 0;
  int cleanLevels_ = 0;
  int sectionCleanLevels_ = 0;
};

}  // namespace lm
