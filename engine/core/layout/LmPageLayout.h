// LmPageLayout: one laid-out page column or table cell, its lines and the
// height they use, with the state of a left float and of the footnotes at
// its foot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/layout/LmLine.h"

namespace lm {

struct LmPageLayout {
  static constexpr int32_t kPageColumn = 0;
  static constexpr int32_t kTableCell = 2;

  LmPageLayout() : lines(1) {}

  std::vector<LmLine> lines;  // grows by one when the next index reaches the end
  int32_t start = -1;         // text position the layout started at
  int32_t end = -1;           // text position after the last character laid out
  int32_t lineIndex = 0;      // closed lines; lines[lineIndex] is being filled
  int32_t y = 0;              // height used, footnotes included
  int32_t height = 0;         // height available
  int32_t topOffset = 0;      // vertical offset when drawn
  int32_t noteGap = 0;        // space above the first footnote
  bool notesStarted = false;
  int32_t textY = 0;          // height used by the text lines only
  bool floatActive = false;
  int32_t floatX = 0;         // left edge of the text beside the float
  int32_t floatBottom = 0;    // text y at which the float ends (0 until known)
  int32_t kind = kPageColumn;
  bool verticalJustifyOff = false;  // a picture page: no vertical justification

  LmLine& current() { return lines[static_cast<size_t>(lineIndex)]; }
  const LmLine& line(int32_t i) const { return lines[static_cast<size_t>(i)]; }
  LmLine& line(int32_t i) { return lines[static_cast<size_t>(i)]; }
  // Whether a footnote line was closed on this layout.
  bool hasNotes() const;
};

// One empty line, start and end -1, the kind.
void initPageLayout(LmPageLayout& layout, int32_t kind);
// Frees every line's arrays.
void freePageLines(LmPageLayout& layout);
// Closes the line being filled: the line index moves on and a fresh line
// (reusing its arrays) becomes the current one.
void advanceLine(LmPageLayout& layout);
// Ends a left float early: its rest is added below the current line, or,
// when that is empty, below the nearest earlier text line.
void endFloat(LmPageLayout& layout, bool currentLineEmpty);

// The greatest text position among the line's characters (-1 for none).
int32_t lineLastPosition(const LmLine& line);
// The first character's position, replaced by any later smaller one that
// is not negative.
int32_t lineFirstPosition(const LmLine& line);

}  // namespace lm
