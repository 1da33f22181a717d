#include "core/layout/LmPageLayout.h"

#include <algorithm>
#include <utility>

namespace lm {

bool LmPageLayout::hasNotes() const {
  for (int32_t i = 0; i < lineIndex; ++i)
    if (line(i).noteLine) return true;
  return false;
}

namespace {

// Characters a page line has room for from the start: a full line of text,
// so that its four arrays do not grow word by word on every fresh line.
// Table cells, many of them short, grow as they need.
constexpr int32_t kPageLineRoom = 128;

// A fresh line in place of the old one, with the old one's room.
void resetKeepingRoom(LmLine& line) {
  LmLine fresh;
  fresh.chars = std::move(line.chars);
  fresh.styles = std::move(line.styles);
  fresh.positions = std::move(line.positions);
  fresh.widths = std::move(line.widths);
  fresh.clearChars();
  line = std::move(fresh);
}

void giveRoom(LmLine& line, int32_t kind) {
  if (kind == LmPageLayout::kPageColumn) line.reserve(kPageLineRoom);
}

}  // namespace

void initPageLayout(LmPageLayout& layout, int32_t kind) {
  layout.lines.resize(1);
  resetKeepingRoom(layout.lines[0]);
  giveRoom(layout.lines[0], kind);
  layout.lineIndex = 0;
  layout.start = -1;
  layout.end = -1;
  layout.kind = kind;
}

void freePageLines(LmPageLayout& layout) {
  layout.lines.clear();
  layout.lines.shrink_to_fit();
  layout.lines.resize(1);
  layout.lineIndex = 0;
}

void advanceLine(LmPageLayout& layout) {
  ++layout.lineIndex;
  if (layout.lineIndex >= static_cast<int32_t>(layout.lines.size()))
    giveRoom(layout.lines.emplace_back(), layout.kind);
  LmLine& next = layout.current();
  next.clearChars();
  next.finished = false;
  next.noteLine = false;
}

void endFloat(LmPageLayout& layout, bool currentLineEmpty) {
  if (!layout.floatActive) return;
  layout.floatActive = false;
  const int32_t rest = layout.floatBottom - layout.textY;
  if (rest <= 0) return;
  LmLine* target = nullptr;
  if (!currentLineEmpty) {
    target = &layout.current();
  } else {
    for (int32_t i = layout.lineIndex - 1; i >= 1 && !target; --i)
      if (!layout.line(i).noteLine) target = &layout.line(i);
  }
  if (target) target->descent += rest;
  layout.textY += rest;
  layout.y += rest;
}

int32_t lineLastPosition(const LmLine& line) {
  int32_t last = -1;
  for (int32_t p : line.positions) last = std::max(last, p);
  return last;
}

int32_t lineFirstPosition(const LmLine& line) {
  if (line.empty()) return -1;
  int32_t first = line.positions[0];
  for (int32_t p : line.positions)
    if (p >= 0 && (first < 0 || p < first)) first = p;
  return first;
}

}  // namespace lm
