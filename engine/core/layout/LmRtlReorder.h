// Right-to-left reordering of a laid-out line for display. The line is cut
// into runs of one character class, numbers written with separators are
// joined into single runs, and then either the whole line (when it has no
// left-to-right letters) or each right-to-left segment of a mixed line is
// reversed run by run. Characters inside a run keep their logical order:
// the canvas shapes and draws a right-to-left run as a whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/layout/LmLine.h"

namespace lm {

// One run of the line being reordered.
struct LmArabicWord {
  int32_t first = 0;  // character indexes, inclusive
  int32_t last = 0;
  int32_t kind = 0;   // run class
};

// Where each character of a line is shown, from the line's start: a stretch
// of right-to-left characters keeps its logical order in the line and is
// shown reversed in its own place. Answers whether the line has such a
// stretch; offsets is left empty when it has none.
bool shownOffsets(const LmLine& line, std::vector<int32_t>& offsets);

class LmRtlReorder {
 public:
  enum RunClass : int32_t {
    kRightToLeft = 1,
    kSpace = 2,
    kOther = 3,
    kLetter = 4,
    kDigit = 5,
    kControl = 6,
  };

  // Rearranges the line's characters in place; true when the whole line
  // was reversed (a right-to-left line).
  bool reorderRtlRuns(LmLine& line);

  const std::vector<LmArabicWord>& runs() const { return runs_; }

 private:
  bool buildRuns(const LmLine& line);
  void joinNumbers(const LmLine& line);
  std::u16string classText(const LmLine& line) const;
  void reorderRtlSegments(LmLine& line);
  void reverseRuns(LmLine& line, int32_t a, int32_t b);
  bool isAngle(const LmLine& line, int32_t run) const;

  LmLine scratch_;
  std::vector<LmArabicWord> runs_;
};

}  // namespace lm
