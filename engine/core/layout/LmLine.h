// LmLine: one laid-out line, with one entry per character (unit, style word,
// text position, width). The line builder fills it, page finishing aligns
// and reorders it, painting, hit testing and selection read it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/LmLayoutMemory.h"

namespace lm {

// Text positions of characters the layout inserts.
constexpr int32_t kInsertedSpace = -1;
constexpr int32_t kInsertedHyphen = -2;

struct LmLine {
  int32_t firstPosition = -1;  // of the first character placed on the line
  bool notFirstOnPage = false;
  int32_t objects = 0;         // embedded-object characters (image, table row)
  bool paragraphEnd = false;
  bool paragraphStart = false;
  int32_t firstIndent = 0;     // negative for a hanging indent
  int32_t leftIndent = 0;
  int32_t rightIndent = 0;
  int32_t spaceAbove = 0;      // margins, paragraph spacing, forced breaks
  int32_t marginAbove = 0;     // the part of spaceAbove from the top margin
  int32_t ascent = 2;
  int32_t descent = 2;
  uint64_t alignment = 0;      // paraStyle bits 50-51
  uint64_t paraStyle = 0;
  uint64_t boxStyle = 0;
  int32_t paragraphNumber = 0;
  int32_t usedWidth = 0;
  int32_t availableWidth = 0;
  LayoutVector<char16_t> chars;
  LayoutVector<uint64_t> styles;
  LayoutVector<int32_t> positions;  // kInsertedSpace, kInsertedHyphen for inserted ones
  LayoutVector<int32_t> widths;
  bool noteLine = false;
  bool finished = false;       // page finishing has processed the line
  int32_t slack = 0;           // width that filled a line ended at a break
  int32_t extra = 0;           // line-spacing extra below the line
  int32_t baselineY = -1;      // set when drawn
  bool reordered = false;      // reversed right to left
  bool cellLine = false;
  int32_t floatLift = 0;
  int32_t textAscent = 2;
  int32_t innerAscent = 2;
  int32_t innerDescent = 2;
  int32_t tableId = -1;
  int32_t tableRow = -1;
  int32_t levelUnit = 0;
  int32_t capDepth = 0;        // how far its drop cap reaches below the baseline

  int32_t count() const { return static_cast<int32_t>(chars.size()); }
  bool empty() const { return chars.empty(); }

  void reserve(int32_t n) {
    chars.reserve(n);
    styles.reserve(n);
    positions.reserve(n);
    widths.reserve(n);
  }
  void push(char16_t c, uint64_t style, int32_t position, int32_t width) {
    chars.push_back(c);
    styles.push_back(style);
    positions.push_back(position);
    widths.push_back(width);
  }
  // n characters at once, from arrays parallel to the line's own.
  void append(const char16_t* c, const uint64_t* style, const int32_t* position,
              const int32_t* width, int32_t n) {
    chars.insert(chars.end(), c, c + n);
    styles.insert(styles.end(), style, style + n);
    positions.insert(positions.end(), position, position + n);
    widths.insert(widths.end(), width, width + n);
  }
  void pop() {
    chars.pop_back();
    styles.pop_back();
    positions.pop_back();
    widths.pop_back();
  }
  void resize(int32_t n) {
    chars.resize(n);
    styles.resize(n);
    positions.resize(n);
    widths.resize(n);
  }
  // Empties the characters and keeps their room.
  void clearChars() { resize(0); }
  // Height the line takes on the page.
  int32_t advance() const { return spaceAbove + ascent + descent; }
};

}  // namespace lm
