// Page columns laid out by hand, as painting leaves them: every character
// 10 pixels wide, ascent 8, descent 2, baselines given. Words are separated
// by inserted spaces (position -1) and a '~' at a line's end is an inserted
// break hyphen (position -2); every other unit takes the next text position,
// spaces included, as in the book's text.
#pragma once

#include <string>

#include "core/page/LmHitTest.h"
#include "core/layout/LmPageLayout.h"
#include "model/LmStyleWords.h"

namespace lmtest {

constexpr int32_t kCharWidth = 10;

class PaintedColumn {
 public:
  explicit PaintedColumn(int32_t x = 0, int32_t firstPosition = 0) : next_(firstPosition) {
    column.x = x;
    column.layout = &layout;
    layout.lines.clear();
    layout.start = firstPosition;
    layout.end = firstPosition;
  }

  // Adds a drawn line; answers its index. `linkFrom`/`linkTo`: character
  // indexes of the line that carry the link bit.
  int32_t line(const std::u16string& text, int32_t baseline, bool paragraphStart = false,
               bool noteLine = false, int32_t indent = 0) {
    lm::LmLine& l = layout.lines.emplace_back();
    l.baselineY = baseline;
    l.ascent = 8;
    l.descent = 2;
    l.paragraphStart = paragraphStart;
    l.noteLine = noteLine;
    l.leftIndent = indent;
    for (char16_t u : text) {
      if (u == u'~') {
        l.push(u'-', 0, lm::kInsertedHyphen, kCharWidth);
      } else if (u == u' ') {
        l.push(u' ', 0, lm::kInsertedSpace, kCharWidth);
        ++next_;
      } else {
        l.push(u, 0, next_++, kCharWidth);
      }
    }
    // A line that ends a word without a hyphen is followed by a space in the
    // book.
    if (!text.empty() && text.back() != u'~') ++next_;
    layout.lineIndex = static_cast<int32_t>(layout.lines.size());
    column.lines = layout.lineIndex;
    layout.end = next_;
    return layout.lineIndex - 1;
  }

  // Sets style bits on characters [from, to] of a line.
  void style(int32_t lineIndex, int32_t from, int32_t to, uint64_t bits) {
    for (int32_t i = from; i <= to; ++i) layout.lines[lineIndex].styles[i] |= bits;
  }
  // The centre of character `i` of a line.
  int32_t centreX(int32_t lineIndex, int32_t i) const {
    const lm::LmLine& l = layout.lines[lineIndex];
    return column.x + l.leftIndent + l.firstIndent + i * kCharWidth + kCharWidth / 2;
  }
  int32_t centreY(int32_t lineIndex) const { return layout.lines[lineIndex].baselineY - 3; }
  int32_t nextPosition() const { return next_; }
  void skipTo(int32_t position) { next_ = position; layout.start = layout.end = position; }

  lm::LmPageLayout layout;
  lm::LmPaintedColumn column;

 private:
  int32_t next_;
};

}  // namespace lmtest
