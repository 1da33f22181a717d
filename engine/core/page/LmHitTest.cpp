#include "core/page/LmHitTest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/base/LmCharTable.h"
#include "core/base/LmStrings.h"
#include "core/layout/LmRtlReorder.h"
#include "model/LmFormat.h"
#include "model/LmStyleWords.h"

namespace lm {

namespace {

constexpr char16_t kImageMark = 3;
constexpr char16_t kTableRowMark = 15;

bool usable(const LmLine& line) { return !line.empty() && line.baselineY >= 0; }

bool endsWithBreakHyphen(const LmLine& line) {
  return !line.empty() && line.positions.back() == kInsertedHyphen;
}

// The nearest line of the column from `from` on in steps of `step` that is
// not a note line; -1 when none.
int32_t nextTextLine(const LmPaintedColumn& column, int32_t from, int32_t step) {
  for (int32_t i = from; i >= 0 && i < column.lines; i += step)
    if (!column.layout->line(i).noteLine) return i;
  return -1;
}

// Where a line's characters are shown: in logical order from x, or, in a
// line with right-to-left stretches, at their shown offsets.
struct LineOrigin {
  int32_t x;
  const std::vector<int32_t>& offsets;

  LineOrigin(const LmLine& line, int32_t start, std::vector<int32_t>& scratch)
      : x(start), offsets(scratch) {
    shownOffsets(line, scratch);
  }
  bool inOrder() const { return offsets.empty(); }
  // The shown left of character k whose logical left is `logical`.
  int32_t shownX(int32_t k, int32_t logical) const {
    return inOrder() ? logical : x + offsets[static_cast<size_t>(k)];
  }
};

}  // namespace

// The lines a search runs over: a page column (with the spread's other
// columns for words that cross into them) or a table cell.
struct LmHitTest::Lines {
  const LmPaintedColumn* column = nullptr;
  const LmPaintedColumn* before = nullptr;  // the column ahead of it in the spread
  const LmPaintedColumn* after = nullptr;   // the column after it
  bool tableMarks = false;                  // row marks lead into their cells
};

void LmHitTest::reset(LmTapInfo& info) {
  info.position = -100;
  info.wordStart = -100;
  info.wordEnd = -100;
  info.lineKind = 0;
  info.internalLink = 0;
  info.noteLink = 0;
  info.externalLink = 0;
  info.inlineImage = 0;
  info.anchorLink = 0;
  info.tableCell = 0;
  info.linkTextString.clear();
  info.imageNameString.clear();
  info.linkText = nullptr;
  info.imageName = nullptr;
  info.bookmarkId = -1;
}

bool LmHitTest::hitTestColumn(LmTapInfo& info, const LmPaintedColumn& column,
                              const LmPaintedColumn& left, const LmPaintedColumn* right,
                              int32_t type) {
  if (!column.layout) return false;
  if (c_.selectionMode == 0 && type == 0 && linkPass(info, column)) return true;
  Lines lines;
  lines.column = &column;
  lines.tableMarks = true;
  if (right && &column == right) lines.before = &left;
  if (right && &column == &left) lines.after = right;
  return bandPass(info, lines, type);
}

// Links get the tolerance on every side, so a finger finds a short one.
bool LmHitTest::linkPass(LmTapInfo& info, const LmPaintedColumn& column) {
  const int32_t c = c_.tolerance;
  for (int32_t i = 0; i < column.lines; ++i) {
    const LmLine& line = column.layout->line(i);
    if (!usable(line)) continue;
    const int32_t y = line.baselineY;
    if (info.y < y - line.ascent - c || info.y > y + line.descent) continue;
    const LineOrigin origin(line, column.x + line.leftIndent + line.firstIndent, shown_);
    int32_t x = origin.x;
    for (int32_t k = 0; k < line.count(); ++k) {
      const int32_t p = line.positions[static_cast<size_t>(k)];
      const int32_t w = line.widths[static_cast<size_t>(k)];
      const int32_t at = origin.shownX(k, x);
      if ((line.styles[static_cast<size_t>(k)] & kCharLink) && p >= 0 && info.x >= at - c &&
          info.x <= at + w + c) {
        info.lineKind = line.noteLine;
        info.internalLink = 1;
        info.inlineImage = line.chars[static_cast<size_t>(k)] == kImageMark;
        info.position = p;
        info.wordStart = info.wordEnd = p;
        return true;
      }
      x += w;
    }
  }
  return false;
}

// Two sweeps over the lines, first without tolerance, then with it: the
// first line whose band holds the tap is searched, hit or not.
bool LmHitTest::bandPass(LmTapInfo& info, const Lines& lines, int32_t type) {
  const LmPaintedColumn& column = *lines.column;
  for (const int32_t d : {0, c_.tolerance}) {
    for (int32_t i = 0; i < column.lines; ++i) {
      const LmLine& line = column.layout->line(i);
      if (!usable(line) || (c_.selectionMode != 0 && line.noteLine)) continue;
      const int32_t y = line.baselineY;
      int32_t g = d;
      for (int32_t j = i + 1; j < column.lines; ++j) {
        const LmLine& next = column.layout->line(j);
        if (!usable(next) || next.noteLine != line.noteLine) continue;
        g = std::min(g, next.baselineY + next.descent - y - line.descent);
        break;
      }
      if (info.y >= y - line.ascent - d && info.y <= y + line.descent + g)
        return searchLine(info, lines, i, d, type, d == 0);
    }
    if (c_.tolerance == 0) break;
  }
  return false;
}

bool LmHitTest::searchLine(LmTapInfo& info, const Lines& lines, int32_t index, int32_t d,
                           int32_t type, bool firstSweep) {
  const LmPaintedColumn& column = *lines.column;
  const LmLine& line = column.layout->line(index);
  int32_t wordStart = -1, wordEnd = -1, hit = -1;
  const LineOrigin origin(line, column.x + line.leftIndent + line.firstIndent, shown_);
  int32_t x = origin.x;
  for (int32_t k = 0; k < line.count(); ++k) {
    const char16_t ch = line.chars[static_cast<size_t>(k)];
    const int32_t p = line.positions[static_cast<size_t>(k)];
    const int32_t w = line.widths[static_cast<size_t>(k)];
    if (ch == u' ') {
      if (hit >= 0) break;
      wordStart = wordEnd = -1;
      x += w;
      continue;
    }
    if (p >= 0) {
      const bool ideograph = isCjk(ch);
      if (ideograph && hit >= 0) break;
      if (ideograph || wordStart < 0) {
        wordStart = wordEnd = p;
      } else {
        wordStart = std::min(wordStart, p);
        wordEnd = std::max(wordEnd, p);
      }
      const int32_t at = origin.shownX(k, x);
      if (info.x >= at - d && info.x <= at + w + d) {
        hit = k;
        info.lineKind = line.noteLine;
        info.internalLink = (line.styles[static_cast<size_t>(k)] & kCharLink) != 0;
        info.inlineImage = ch == kImageMark;
        info.position = p;
        if (ch == kTableRowMark && lines.tableMarks) {
          info.wordStart = wordStart;
          info.wordEnd = wordEnd;
          if (firstSweep) return hitTestTableRow(info, type, x, p);
          info.position = -100;
          return true;
        }
        if (ideograph) break;
      }
    }
    x += w;
  }
  info.wordStart = wordStart;
  info.wordEnd = wordEnd;
  if (hit < 0) return false;
  if (c_.selectionMode != 0 || type != 0) widenSelection(info);

  bool wholeBefore = true, noBreakAfter = true;
  for (int32_t k = 0; k < line.count(); ++k) {
    const int32_t p = line.positions[static_cast<size_t>(k)];
    if (k < hit && p < 0) wholeBefore = false;
    if (k > hit && p == kInsertedSpace) noBreakAfter = false;
  }
  if (wordStart >= 0 && !line.paragraphStart && wholeBefore) extendWordBack(info, lines, index);
  if (wordEnd >= 0 && noBreakAfter && endsWithBreakHyphen(line))
    extendWordForward(info, lines, index);
  return true;
}

// A tap inside the word that holds the fixed end of the selection takes
// that end to the word's edge.
void LmHitTest::widenSelection(const LmTapInfo& info) {
  LmSelectionRange* s = c_.selection;
  if (!s || info.position < 0) return;
  if (c_.selectionMode == 2 && info.wordStart < s->start && info.position >= s->start)
    s->start = info.wordStart;
  if (c_.selectionMode == 1 && info.wordEnd > s->end && info.position <= s->end)
    s->end = info.wordEnd;
}

// The word began on earlier lines that end with a break hyphen. A line that
// starts a paragraph may still hold the word's start, but nothing before it.
void LmHitTest::extendWordBack(LmTapInfo& info, const Lines& lines, int32_t index) {
  const LmPaintedColumn* column = lines.column;
  int32_t i = nextTextLine(*column, index - 1, -1);
  for (;;) {
    if (i < 0) {
      // Out of lines: the word may go on at the foot of the column before.
      if (column != lines.column || !lines.before || !lines.before->layout) return;
      column = lines.before;
      i = nextTextLine(*column, column->lines - 1, -1);
      if (i < 0) return;
    }
    const LmLine& line = column->layout->line(i);
    if (!endsWithBreakHyphen(line)) return;
    for (int32_t k = line.count() - 2; k >= 0; --k) {
      const int32_t p = line.positions[static_cast<size_t>(k)];
      if (p == kInsertedSpace || line.chars[static_cast<size_t>(k)] == u' ') return;
      if (p >= 0) info.wordStart = std::min(info.wordStart, p);
    }
    if (line.paragraphStart) return;
    i = nextTextLine(*column, i - 1, -1);
  }
}

// The word goes on in later lines, up to the first break in them.
void LmHitTest::extendWordForward(LmTapInfo& info, const Lines& lines, int32_t index) {
  const LmPaintedColumn* column = lines.column;
  int32_t i = nextTextLine(*column, index + 1, 1);
  for (;;) {
    if (i < 0) {
      if (column != lines.column || !lines.after || !lines.after->layout) return;
      column = lines.after;
      i = nextTextLine(*column, 0, 1);
      if (i < 0) return;
    }
    const LmLine& line = column->layout->line(i);
    if (line.paragraphStart) return;
    int32_t k = 0;
    for (; k < line.count(); ++k) {
      const int32_t p = line.positions[static_cast<size_t>(k)];
      if (p < 0) break;
      info.wordEnd = std::max(info.wordEnd, p);
    }
    // Only a line that is all word up to its own break hyphen goes on.
    if (k != line.count() - 1 || !endsWithBreakHyphen(line)) return;
    i = nextTextLine(*column, i + 1, 1);
  }
}

bool LmHitTest::hitTestTableRow(LmTapInfo& info, int32_t type, int32_t rowX,
                                int32_t markPosition) {
  info.position = -100;
  info.tableCell = 1;
  int32_t rowIndex = 0;
  LmOneTable* table = tableRowAt(markPosition, rowIndex);
  if (!table) return true;
  info.target = table->id;
  const LmOneTableRow& row = table->rows[static_cast<size_t>(rowIndex)];
  size_t cellIndex = row.cells.size();
  for (size_t i = 0; i < row.cells.size(); ++i) {
    const LmOneTableCell& cell = row.cells[i];
    if (info.x >= rowX + cell.x && info.x < rowX + cell.x + cell.width) {
      cellIndex = i;
      break;
    }
  }
  if (cellIndex == row.cells.size()) return true;
  // A cell that continues one from a row above is searched in that row.
  const LmOneTableRow* owner = &row;
  for (int32_t r = rowIndex; r >= 0; --r) {
    const LmOneTableRow& candidate = table->rows[static_cast<size_t>(r)];
    if (cellIndex < candidate.cells.size() && candidate.cells[cellIndex].firstPosition >= 0) {
      owner = &candidate;
      break;
    }
    if (r == 0) return true;
  }
  const LmOneTableCell& cell = owner->cells[cellIndex];
  if (cellIndex >= owner->cellLayouts.size() || !owner->cellLayouts[cellIndex]) return true;
  LmPaintedColumn cellColumn;
  cellColumn.layout = owner->cellLayouts[cellIndex].get();
  cellColumn.lines = std::min(cellColumn.layout->lineIndex,
                              static_cast<int32_t>(cellColumn.layout->lines.size()));
  cellColumn.x = rowX + cell.x + c_.cellInset;
  Lines lines;
  lines.column = &cellColumn;
  bandPass(info, lines, type);
  return true;
}

LmOneTable* LmHitTest::tableRowAt(int32_t position, int32_t& row) {
  if (!c_.book) return nullptr;
  std::u16string name;
  c_.book->getEmbeddedName(position, name, 2);
  const size_t colon = name.find(u':');
  if (colon == std::u16string::npos) return nullptr;
  const std::u16string_view view(name);
  const int64_t id = wstringToInt(view.substr(0, colon));
  const int64_t number = wstringToInt(view.substr(colon + 1));
  LmOneTable* table = c_.book->getTableById(static_cast<int32_t>(id));
  if (!table || number < 0 || number >= static_cast<int64_t>(table->rows.size())) return nullptr;
  row = static_cast<int32_t>(number);
  return table;
}

void LmHitTest::resolveHit(LmTapInfo& info) {
  LmFormat* book = c_.book;
  if (!book || info.position < 0) return;
  if (info.inlineImage) {
    std::u16string name;
    book->getEmbeddedName(info.position, name, 1);
    std::u16string lookup = name;
    const LmOneImage* image = name.empty() ? nullptr : book->getImage(lookup);
    // A container's picture is referenced by item ("?N."): report its own name.
    if (image && image->encoding != kImageNone) info.imageNameString = name[0] == u'?' ? image->name : name;
    else info.inlineImage = 0;
  }
  if (info.internalLink) {
    std::u16string name;
    book->getEmbeddedName(info.position, name, 0);
    if (name.empty()) {
      info.internalLink = 0;
      return;
    }
    std::u16string lookup = name;
    int32_t loaded = 0;
    if (const LmOneLink* anchor = book->findTargetPosition(lookup, true, loaded)) {
      info.target = anchor->start;
      info.noteLink = anchor->kind == 1 && !info.lineKind;
      info.linkTextString = name;
      return;
    }
    info.internalLink = 0;
    if (const LmOneTable* table = book->findTableByName(name)) {
      info.anchorLink = 1;
      info.target = table->id;
      return;
    }
    info.externalLink = 1;
    std::u16string expanded = name;
    info.linkTextString = book->expandItemLink(expanded) ? expanded : name;
  }
}

int32_t LmHitTest::bookmarkAt(const LmBookmarkList& bookmarks, int32_t position) {
  for (const LmOneBookmark& b : bookmarks)
    if (b.start <= position && position <= b.end) return b.id;
  return -1;
}

void LmHitTest::textRect(const LmPaintedColumn& left, const LmPaintedColumn* right, int32_t from,
                         int32_t to, LmTextRect& rect) {
  rect = LmTextRect{-1, -1, -1, -1};
  std::vector<int32_t> shown;
  for (const LmPaintedColumn* column : {&left, right}) {
    if (!column || !column->layout) continue;
    const LmPageLayout& layout = *column->layout;
    if (layout.end <= from || layout.start > to) continue;
    for (int32_t i = 0; i < column->lines; ++i) {
      const LmLine& line = layout.line(i);
      if (!usable(line) || line.noteLine) continue;
      const LineOrigin origin(line, column->x + line.leftIndent + line.firstIndent, shown);
      int32_t x = origin.x;
      // The rectangle starts at the left of what the range covers on its
      // first line and ends at the right of what it covers on its last:
      // inside a reversed stretch the range's ends are not its edges.
      int32_t left = INT32_MAX, right = INT32_MIN;
      bool past = false;
      for (int32_t k = 0; k < line.count(); ++k) {
        const int32_t p = line.positions[static_cast<size_t>(k)];
        const int32_t w = line.widths[static_cast<size_t>(k)];
        const int32_t at = origin.shownX(k, x);
        x += w;
        if (p > to) {
          past = true;
          if (origin.inOrder()) break;
        }
        // Both ends take the whole character, so one character has a box.
        if (p >= from && p <= to) {
          left = std::min(left, at);
          right = std::max(right, at + w);
        }
      }
      if (right >= left) {
        if (rect.left < 0) {
          rect.left = left;
          rect.top = line.baselineY - line.ascent;
        }
        rect.right = right;
        rect.bottom = line.baselineY + line.descent;
      }
      if (past) return;
    }
  }
}

}  // namespace lm
