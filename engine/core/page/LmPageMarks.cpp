#include "core/page/LmPageMarks.h"

#include <algorithm>

#include "model/LmStyleWords.h"

namespace lm {

namespace {

constexpr uint64_t kHighlightBits = kCharHighlighted | kCharHighlightSlot.mask();

// The lines a column may draw: the closed ones and the one being filled.
int32_t markedLines(const LmPageLayout& column) {
  return std::min(column.lineIndex + 1, static_cast<int32_t>(column.lines.size()));
}

// The position a character is marked by: its own, or for a break hyphen
// that of the character before it.
int32_t markedPosition(const LmLine& line, int32_t i) {
  const int32_t p = line.positions[static_cast<size_t>(i)];
  return p == kInsertedHyphen && i > 0 ? line.positions[static_cast<size_t>(i - 1)] : p;
}

bool covered(const LmLine& line, int32_t i, int32_t start, int32_t end) {
  const int32_t p = markedPosition(line, i);
  return p >= start && p <= end;
}

// A range meets the column when one of its ends lies inside it, or when it
// starts before the column and ends after it.
bool meets(int32_t start, int32_t end, const LmPageLayout& column, bool spanning) {
  auto inside = [&](int32_t p) { return p >= column.start && p < column.end; };
  return inside(start) || inside(end) ||
         (spanning && start < column.start && end >= column.end);
}

template <typename Mark>
void forEachCovered(LmPageLayout& column, int32_t start, int32_t end, bool textLinesOnly,
                    Mark mark) {
  const int32_t n = markedLines(column);
  for (int32_t l = 0; l < n; ++l) {
    LmLine& line = column.line(l);
    if (textLinesOnly && line.noteLine) continue;
    for (int32_t i = 0; i < line.count(); ++i) mark(line.styles[static_cast<size_t>(i)],
                                                    covered(line, i, start, end));
  }
}

void markBookmarks(LmPageLayout& column, const LmBookmarkList& bookmarks) {
  for (const LmOneBookmark& b : bookmarks) {
    if (b.kind == 0 || !meets(b.start, b.end, column, true)) continue;
    const bool coloured = b.kind >= 2 && b.kind <= 7;
    const uint64_t bits = kCharHighlighted | kCharHighlightSlot.value(static_cast<uint64_t>(b.kind));
    // A later bookmark of another kind replaces what an earlier one set.
    forEachCovered(column, b.start, b.end, false, [&](uint64_t& style, bool in) {
      if (!in) return;
      style &= ~kHighlightBits;
      if (coloured) style |= bits;
    });
  }
}

void markSelection(LmPageLayout& column, int32_t mode, const LmSelectionRange& range) {
  const bool on = mode >= 1 && mode <= 3;
  forEachCovered(column, range.start, range.end, true, [&](uint64_t& style, bool in) {
    if (on && in) style |= kCharSelected;
    else style &= ~kCharSelected;
  });
}

struct HitRange {
  int32_t start;
  int32_t end;
};

void markHitRangesOneByOne(LmPageLayout& column, const std::vector<HitRange>& ranges,
                           uint64_t bits) {
  for (const HitRange& r : ranges)
    forEachCovered(column, r.start, r.end, false, [&](uint64_t& style, bool in) {
      if (in) style = (style & ~kHighlightBits) | bits;
    });
}

void markHits(LmPageLayout& column, const std::vector<LmOneSearchResult>& hits) {
  const uint64_t bits = kCharHighlighted | kCharHighlightSlot.value(1);
  // Hits are in text order: skip those that end before the column.
  auto first = std::lower_bound(hits.begin(), hits.end(), column.start,
                                [](const LmOneSearchResult& h, int32_t p) { return h.end < p; });
  std::vector<HitRange> ranges;
  bool rising = true;  // starts and ends both in order, as the search leaves them
  for (auto hit = first; hit != hits.end() && hit->start < column.end; ++hit) {
    if (!meets(hit->start, hit->end, column, false)) continue;
    if (!ranges.empty() && (hit->start < ranges.back().start || hit->end < ranges.back().end))
      rising = false;
    ranges.push_back({hit->start, hit->end});
  }
  if (ranges.empty()) return;
  if (!rising) {
    markHitRangesOneByOne(column, ranges, bits);
    return;
  }
  // With both in order, a position is covered when the first hit ending at
  // or after it starts at or before it: a page full of hits costs its
  // characters times the log of its hits, not the two multiplied.
  const int32_t n = markedLines(column);
  for (int32_t l = 0; l < n; ++l) {
    LmLine& line = column.line(l);
    for (int32_t i = 0; i < line.count(); ++i) {
      const int32_t p = markedPosition(line, i);
      auto r = std::lower_bound(ranges.begin(), ranges.end(), p,
                                [](const HitRange& h, int32_t q) { return h.end < q; });
      if (r == ranges.end() || r->start > p) continue;
      uint64_t& style = line.styles[static_cast<size_t>(i)];
      style = (style & ~kHighlightBits) | bits;
    }
  }
}

}  // namespace

void applyBookmarkMarks(LmPageLayout& column, const LmMarkSources& sources) {
  // A page painted again without a new layout still carries the marks of
  // the last paint: highlights of hits that a selection has since emptied
  // must not stay.
  const int32_t n = markedLines(column);
  for (int32_t l = 0; l < n; ++l)
    for (uint64_t& style : column.line(l).styles) style &= ~kHighlightBits;
  if (sources.bookmarks) markBookmarks(column, *sources.bookmarks);
  if (sources.selectionMode != 0) {
    markSelection(column, sources.selectionMode, sources.selection);
    return;
  }
  if (sources.hits && !sources.hits->empty()) markHits(column, *sources.hits);
}

}  // namespace lm
