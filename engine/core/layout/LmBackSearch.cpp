// The backward page search: the start of the page (or spread) that ends at
// a position. Pages are laid out forwards from a paragraph start some pages
// earlier, which gives every line start up to the position; the page start
// is the first of those line starts whose page reaches the position, found
// by laying out pages from a few of them (a guess from the line heights,
// then halving). The pages before it that the same line starts give are
// remembered too, so that the next turns back lay nothing out.
#include <algorithm>

#include "core/drawing/LmAppliedSettings.h"
#include "core/layout/LmPagination.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

// The search starts this many symbols before its target at most at a
// time inside a long paragraph, so that paging back in a paragraph of
// millions of symbols lays out a few pages, not the paragraph from its
// start.
constexpr int32_t kBackReach = 16384;
// Pages found by one search: the first is the answer, the others are
// remembered for the next turns back.
constexpr int32_t kPagesPerSearch = 3;
// How far back, in pages, the search looks for the start of the section
// the target lies in, where sections start on new pages.
constexpr int32_t kSectionPages = 12;
// Guessed symbols of a page when no page of this layout has been shown.
constexpr int32_t kMinPageGuess = 512;

// Whether the paragraph opens a section that starts on a new page.
bool opensSection(const LmOneParagraph* p) {
  return p && (p->style.paraStyle & kParaPageBreakBefore);
}

}  // namespace

struct LmPagination::LineStarts {
  std::vector<int32_t> starts;   // ascending line starts from the first page's start
  std::vector<int32_t> heights;  // height each line takes below the one before
  std::vector<int32_t> above;    // the space above each line, less at a page's top
  std::vector<int32_t> ends;     // end of the page from each start, -1 until laid out
  bool dropCap = false;          // a drop cap changes how lines break beside it
  bool irregular = false;        // pictures, table rows, floats: heights depend on the page
};

// Lays out from `from`: answers the end; the lines of the columns are kept
// in the scratch layouts.
int32_t LmPagination::searchPage(int32_t from) {
  if (layout_.twoColumns()) return layoutSpread(from, scratch_, scratchRight_);
  layout_.layoutPage(layout_.columnWidth(), layout_.columnHeight(), scratch_, from);
  return scratch_.end;
}

bool LmPagination::searchUsedRightColumn() const {
  return layout_.twoColumns() && scratch_.end < symbolCount();
}

// Whether the page just laid out ends before `target`: a line after its
// last one starts before the target.
bool LmPagination::searchPageEndsBefore(int32_t target) const {
  const LmPageLayout& last = searchUsedRightColumn() ? scratchRight_ : scratch_;
  const LmLine& next = last.line(last.lineIndex);
  return !next.empty() && next.firstPosition >= last.end && target > lineFirstPosition(next);
}

// The text lines of the page just laid out that start after the last
// known line start and before `target`.
void LmPagination::collectLineStarts(LineStarts& lines, int32_t target) const {
  const LmPageLayout* right = searchUsedRightColumn() ? &scratchRight_ : nullptr;
  for (const LmPageLayout* column : {&scratch_, right}) {
    if (!column) continue;
    for (int32_t i = 0; i < column->lineIndex; ++i) {
      const LmLine& line = column->line(i);
      if (line.noteLine) continue;
      if (line.capDepth > 0) lines.dropCap = true;
      if (line.floatLift != 0 || line.objects > 0)
        lines.irregular = true;
      const int32_t height = line.advance() + line.extra;
      if (line.firstPosition == lines.starts.back()) {
        lines.heights.back() = height;
        lines.above.back() = line.spaceAbove;
      }
      if (line.firstPosition <= lines.starts.back() || line.firstPosition >= target) continue;
      lines.starts.push_back(line.firstPosition);
      lines.heights.push_back(height);
      lines.above.push_back(line.spaceAbove);
      lines.ends.push_back(-1);
    }
  }
}

// A start for laying pages out forwards, about `reach` symbols before the
// target: a paragraph start, or a point after a space inside a long
// paragraph. A section that starts on a new page is not crossed: its start
// is taken, and `sectionStart` is set.
int32_t LmPagination::searchStart(int32_t target, int32_t reach, bool& sectionStart) {
  const LmFormat& book = *layout_.services().book;
  const bool sections = layout_.services().settings->sectionOnNewPage != 0;
  sectionStart = false;
  const int32_t want = std::max(target - reach, 0);
  const int32_t top = std::max(book.store.findParagraphNum(target - 1), 0);
  const int32_t bottom = std::max(book.store.findParagraphNum(want), 0);
  for (int32_t k = top; sections && k >= bottom; --k) {
    const LmOneParagraph* p = book.store.getParagraph(k);
    if (opensSection(p)) {
      sectionStart = true;
      return p->firstSymbol;
    }
  }
  return startNear(want);
}

// The start of the paragraph holding the position, or a point after a
// space before it inside a long paragraph.
int32_t LmPagination::startNear(int32_t position) {
  const LmFormat& book = *layout_.services().book;
  const int32_t k = std::max(book.store.findParagraphNum(position), 0);
  const LmOneParagraph* p = book.store.getParagraph(k);
  const int32_t first = p ? p->firstSymbol : 0;
  return position - first > kBackReach ? afterSpace(position) : first;
}

// Whether a section that starts on a new page starts at the position.
bool LmPagination::startsSection(int32_t position) const {
  const LmFormat& book = *layout_.services().book;
  const LmOneParagraph* p = book.store.getParagraph(book.store.findParagraphNum(position));
  return opensSection(p) && p->firstSymbol == position;
}

// Whether the lines from line start `first` up to line start `count`
// cannot all fit on one page: below the first line (whose space above may
// shrink at the page's top) every line takes at least the height it took
// among the pages laid out forwards, and footnotes only add to it. Where
// heights depend on the page (pictures, table rows, floats, two columns) nothing is
// known.
bool LmPagination::cannotReach(const LineStarts& lines, size_t first, size_t count) const {
  if (lines.irregular || layout_.twoColumns()) return false;
  int64_t used = lines.heights[first] - lines.above[first];
  for (size_t i = first + 1; i < count; ++i) used += lines.heights[i];
  const int32_t slack = static_cast<int32_t>(2 * layout_.scale());
  return used - slack > layout_.columnHeight();
}

// The index of the first line start whose page reaches `target`, among
// the first `count` line starts; `count` when none does.
size_t LmPagination::firstReaching(LineStarts& lines, size_t count, int32_t target) {
  auto reaches = [&](size_t i) {
    if (lines.ends[i] < 0) lines.ends[i] = searchPage(lines.starts[i]);
    return lines.ends[i] >= target;
  };
  if (reaches(0)) return 0;
  // The guess: the first line start from which the lines up to the target
  // fit into the page's height.
  const int32_t room = layout_.columnHeight() * (layout_.twoColumns() ? 2 : 1);
  size_t guess = count;
  for (int32_t used = 0; guess > 1 && used + lines.heights[guess - 1] <= room; --guess)
    used += lines.heights[guess - 1];
  // Pages from later starts end no earlier: the pages already laid out
  // bound the search.
  size_t low = 0;  // its page ends before the target
  size_t high = count;
  for (size_t i = 1; i < count; ++i) {
    if (lines.ends[i] < 0) continue;
    if (lines.ends[i] < target) low = std::max(low, i);
    else high = std::min(high, i);
  }
  if (low >= high) {  // lines that break differently beside the page's start
    low = 0;
    high = count;
  }
  if (high - low > 1) guess = std::clamp(guess, low + 1, high - 1);
  // Then the line start before or after it, where the page usually
  // changes between the two.
  auto narrow = [&](size_t i) {
    if (i <= low || i >= high) return;
    if (cannotReach(lines, i, count)) low = i;
    else if (reaches(i)) high = i;
    else low = i;
  };
  if (guess < count) {
    narrow(guess);
    narrow(high == guess ? guess - 1 : guess + 1);
  }
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (reaches(middle)) high = middle;
    else low = middle;
  }
  return high;
}

// The start of the page (or spread) that ends at `target`.
int32_t LmPagination::backSearch(int32_t target) {
  if (target <= 0 || !layout_.services().book) return 0;
  const LmStyleSettings& options = *layout_.services().settings;
  const bool painted = paintedGeneration_ == layout_.generation();
  const int32_t shown = painted ? paintedEnd_ - paintedStart_ : 0;
  const int32_t perPage = std::max({shown, options.charsPerPage, kMinPageGuess});
  // Where sections start on new pages, paging forwards passes every
  // section's start: pages laid out from there are the pages paging
  // forwards shows, also where several starts would end at the target.
  const bool sections = options.sectionOnNewPage != 0;
  int32_t reach = perPage * kPagesPerSearch + perPage / 2;
  // Before a section's start every start late in the section before ends
  // there: only that section's own start tells which one paging forwards
  // shows, however far back it lies.
  const int32_t sectionReach = !sections ? 0
                               : startsSection(target) && !layout_.twoColumns()
                                   ? target
                                   : perPage * kSectionPages;
  int32_t start = 0;
  int32_t end = 0;
  bool anchored = false;  // a start that paging forwards passes
  for (;;) {
    bool sectionStart = false;
    start = sectionReach > reach ? searchStart(target, sectionReach, sectionStart) : -1;
    if (!sectionStart && start != 0) start = searchStart(target, reach, sectionStart);
    end = searchPage(start);
    // A section may start in a spread's right column: there only the
    // book's start is a start that paging forwards passes.
    anchored = start == 0 || (sectionStart && !layout_.twoColumns());
    if (searchPageEndsBefore(target)) break;
    // A page from here reaches the target: from the book's start or from a
    // section's start, it is the page.
    if (start == 0 || sectionStart) return start;
    reach = reach > target / 2 ? target : reach * 2;
  }

  // Pages from there to the target, and every line start on them.
  LineStarts lines;
  lines.starts.push_back(start);
  lines.heights.push_back(0);
  lines.above.push_back(0);
  lines.ends.push_back(end);
  collectLineStarts(lines, target);
  std::vector<int32_t> pages{start};
  int32_t pagesEnd = end;
  while (pagesEnd < target) {
    const int32_t from = pagesEnd;
    pagesEnd = searchPage(from);
    collectLineStarts(lines, target);
    const auto at = std::lower_bound(lines.starts.begin(), lines.starts.end(), from);
    if (at != lines.starts.end() && *at == from)
      lines.ends[static_cast<size_t>(at - lines.starts.begin())] = pagesEnd;
    pages.push_back(from);
    if (pagesEnd <= from) break;
  }
  // Paging forwards from there comes to the target: the last of those
  // pages is the one before it. Pages laid out forwards meet the pages
  // paging forwards shows wherever two starts end at the same place, so
  // the pages nearer the target are remembered as well, all of them from
  // a start that paging forwards passes.
  if (pagesEnd == target && pages.size() > 1) {
    const size_t trusted = anchored ? 1 : 2;
    for (size_t i = pages.size() - 1; i > trusted && mode() != 1; --i)
      remember(pages[i - 1], pages[i - 2], false);
    return pages.back();
  }
  if (lines.dropCap) return scanLineByLine(start, target);

  size_t count = lines.starts.size();
  int32_t found = -1;
  for (int32_t page = 0; page < kPagesPerSearch; ++page) {
    const size_t at = firstReaching(lines, count, target);
    const int32_t previous = lines.starts[std::min(at, count - 1)];
    if (page == 0) found = previous;
    else if (mode() != 1) remember(target, previous, false);
    // The page before that one lies among the same line starts only when
    // the first of them ends before it.
    if (at == 0 || at >= count || lines.ends[0] >= previous) break;
    target = previous;
    count = at;
  }
  return found;
}

// Forwards a line at a time from `start`, for
// lines that break differently when a page starts among them (beside a
// drop cap): the first start whose page ends at the target, so that paging
// forwards from it comes back there; where none does, the first whose page
// reaches past the target: its page repeats a little text rather than skip
// any.
int32_t LmPagination::scanLineByLine(int32_t start, int32_t target) {
  const int32_t total = symbolCount();
  int32_t end = searchPage(start);
  int32_t overshoot = -1;
  for (int32_t guard = 0; guard < total + 1; ++guard) {
    if (end == target) return start;
    if (end > target && overshoot < 0) overshoot = start;
    int32_t nextStart = -1;
    for (int32_t i = 1; i < scratch_.lineIndex && nextStart < 0; ++i)
      if (!scratch_.line(i).noteLine) nextStart = scratch_.line(i).firstPosition;
    if (nextStart < 0) nextStart = scratch_.line(scratch_.lineIndex).firstPosition;
    if (nextStart <= start || nextStart >= target) break;
    start = nextStart;
    end = searchPage(start);
  }
  return overshoot >= 0 ? overshoot : start;
}

}  // namespace lm
