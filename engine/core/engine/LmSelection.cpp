// The text selection: the mode changes the host asks for (the whole page,
// its first word), its range as the host reads and sets it, and its text.
#include <algorithm>

#include "core/engine/LmEngine.h"
#include "core/page/LmHitTest.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {
constexpr int32_t kRefused = -1;

bool selecting(int32_t mode) { return mode >= 1 && mode <= 3; }

constexpr char16_t kTableRowMark = 15;

bool isRowMark(const LmLine& line) { return line.count() == 1 && line.chars[0] == kTableRowMark; }

// The first word of a line: its characters up to the first space, as the
// smallest and largest text positions among them; false when none has one.
bool firstWordOf(const LmLine& line, int32_t& start, int32_t& end) {
  start = end = -1;
  for (int32_t k = 0; k < line.count() && line.chars[static_cast<size_t>(k)] != u' '; ++k) {
    const int32_t p = line.positions[static_cast<size_t>(k)];
    if (p < 0) continue;
    start = start < 0 ? p : std::min(start, p);
    end = std::max(end, p);
  }
  return start >= 0;
}

// The table row a row mark at `position` names, or null.
LmOneTableRow* rowOfMark(LmFormat& book, int32_t position) {
  LmHitTest::Context context;
  context.book = &book;
  int32_t row = 0;
  LmOneTable* table = LmHitTest(context).tableRowAt(position, row);
  return table ? &table->rows[static_cast<size_t>(row)] : nullptr;
}

// The first word of the page: from its first line, or, when that line is a
// table row, from the first laid-out line of the first cell that has one
// (later rows of the table too).
bool firstWordOfPage(LmFormat& book, const LmPageLayout& column, int32_t& start,
                            int32_t& end) {
  if (column.lineIndex < 1) return false;
  const LmLine& first = column.line(0);
  if (!isRowMark(first)) return firstWordOf(first, start, end);
  int32_t rowNumber = 0;
  LmHitTest::Context context;
  context.book = &book;
  LmOneTable* table = LmHitTest(context).tableRowAt(first.positions[0], rowNumber);
  if (!table) return firstWordOf(first, start, end);
  for (size_t r = static_cast<size_t>(rowNumber); r < table->rows.size(); ++r) {
    const LmOneTableRow& row = table->rows[r];
    for (size_t c = 0; c < row.cells.size() && c < row.cellLayouts.size(); ++c) {
      const LmPageLayout* cell = row.cellLayouts[c].get();
      if (row.cells[c].firstPosition < 0 || !cell || cell->lineIndex < 1 ||
          cell->line(0).empty())
        continue;
      return firstWordOf(cell->line(0), start, end);
    }
  }
  return false;
}

}  // namespace

int32_t LmEngine::setSelectionMode(int32_t requested) {
  LmFormat* book = readyBook();
  if (!book) return 0;
  if (requested == 4) requested = 0;
  if (requested == selectionMode_) return selectionMode_;
  if (selectionMode_ == 4) return 0;  // the next page paint ends the clearing first
  if (selectionMode_ == 0) {
    const LmPageLayout& left = painter_.column(0, false);
    if (requested == 1 || requested == 2) {
      // The whole page.
      int32_t start = left.start;
      if (left.lineIndex > 0) {
        const LmLine& first = left.line(0);
        start = std::max(start, lineFirstPosition(first));
        if (isRowMark(first))
          if (const LmOneTableRow* row = rowOfMark(*book, first.positions[0]))
            if (row->startPosition >= 0) start = std::min(start, row->startPosition);
      }
      const LmPageLayout& right = painter_.column(0, true);
      const bool spread = layout_.twoColumns() && right.lineIndex > 0;
      const int32_t end = (spread ? right.end : left.end) - 1;
      if (start >= 0 && end >= start) setSelection(requested, start, end);
    } else if (requested == 3) {
      int32_t start = -1, end = -1;
      if (firstWordOfPage(*book, left, start, end))
        setSelection(3, std::min(start, std::max(left.start, 0)), end);
    }
    return selectionMode_;
  }
  if (requested == 0) {
    setSelection(4, -100, -100);
    return 0;
  }
  if (selectionMode_ != 3 && (requested == 1 || requested == 2))
    setSelection(requested, selection_.start, selection_.end);
  return selectionMode_;
}

LmSelectionRange* LmEngine::getSelectionRange() {
  if (bookState() != TLM_STATE_READY || !selecting(selectionMode_)) return nullptr;
  return &selection_;
}

int32_t LmEngine::setSelectionRange(int32_t start, int32_t end) {
  LmFormat* book = readyBook();
  // A reversed range is refused too: nothing could paint or read it.
  if (!book || !selecting(selectionMode_) || start < 0 || end < start ||
      end >= book->getSymbolCount())
    return kRefused;
  if (start == selection_.start && end == selection_.end) return 0;
  ++selectionCounter_;
  selection_ = LmSelectionRange{start, end, -1};
  longSelection_ = end - start > 0x8000;
  return notifyChanged();
}

const LmWideString* LmEngine::getSelectedText(bool cleanUp) {
  LmFormat* book = readyBook();
  if (!book) return nullptr;
  switch (selectionMode_) {
    case 1:
    case 2:
      if (longSelection_) return nullptr;
      return modelText(book->getTextByPosition(selection_.start, selection_.end, cleanUp));
    case 3:
      return modelText(book->getWordAt(selection_.start, selection_.end));
    default:
      return nullptr;
  }
}

LmSelectedPoint* LmEngine::getSelectedPoint(bool start) {
  selectedPoints_[0].position = selection_.start;
  selectedPoints_[1].position = selection_.end;
  return &selectedPoints_[start ? 0 : 1];
}
