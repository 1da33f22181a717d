#include "core/layout/LmPagination.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmPlatform.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr int32_t kMode1TablePages = 512;
constexpr uint64_t kMode1TimeLimitMs = 5000;
// Measured characters per page: a book of at most this many pages is
// counted, a longer one measured on this many pages spread over it.
constexpr int32_t kCountedPages = 4;
constexpr int32_t kSampledPages = 12;
constexpr int32_t kAlignTries = 18;

}  // namespace

int32_t LmPagination::mode() const {
  return layout_.services().settings ? layout_.services().settings->pageCountModeInForce : 0;
}

int32_t LmPagination::symbolCount() const {
  const LmFormat* book = layout_.services().book;
  return book ? book->getSymbolCount() : 0;
}

void LmPagination::clear() {
  positions.clear();
  neighbours = Neighbours{};
  dropCurrentPage();
}

int32_t LmPagination::layoutSpread(int32_t start, LmPageLayout& left, LmPageLayout& right) {
  const int32_t width = layout_.columnWidth();
  const int32_t height = layout_.columnHeight();
  layout_.layoutPage(width, height, left, start);
  int32_t end = left.end;
  if (layout_.twoColumns()) {
    layout_.layoutPage(width, height, right, std::min(left.end, symbolCount()));
    end = right.end;
  }
  // A page always moves on, whatever the text holds.
  return std::max(end, start + 1);
}

LmPageLayout& LmPagination::currentLeft() {
  if (currentGeneration_ != layout_.generation() || currentStart_ != position() ||
      currentLeft_.start != position()) {
    LayoutOnly only(layout_);
    layout_.preparePageMetrics();
    layoutSpread(position(), currentLeft_, currentRight_);
    currentGeneration_ = layout_.generation();
    currentStart_ = position();
  }
  return currentLeft_;
}

int32_t LmPagination::spreadEnd(const LmPageLayout& left, const LmPageLayout& right) const {
  return layout_.twoColumns() && left.end < symbolCount() ? right.end : left.end;
}

int32_t LmPagination::currentPageEnd() {
  if (paintedAt(position())) return paintedEnd_;
  LmPageLayout& left = currentLeft();
  return spreadEnd(left, currentRight_);
}

// Measured characters per page replace the estimate from the font, which
// is far off for books with headings, pictures and short paragraphs. They
// are measured once a layout, on pages spread evenly over the book, so that
// the page count holds still while the reader turns pages and a short page
// (a chapter's end) does not swing it; a book of a few pages is counted.
int32_t LmPagination::charsPerPage() {
  LmStyleSettings& options = *layout_.services().settings;
  if (options.measureCharsPerPage && mode() == 0 && measuredGeneration_ != layout_.generation()) {
    measuredGeneration_ = layout_.generation();
    measureCharsPerPage(options);
  }
  return std::max(options.charsPerPage, 1);
}

void LmPagination::measureCharsPerPage(LmStyleSettings& options) {
  const int32_t total = symbolCount();
  if (!layout_.services().book || total <= 0) return;
  LayoutOnly only(layout_);
  layout_.preparePageMetrics();
  int32_t at = 0;
  int32_t pages = 0;
  // The first page, painted already for this layout, is not laid out again.
  // One that reaches the book's end is: there a spread's end (the right
  // column's) and the painted end (the left column's) may differ.
  if (paintedAt(0) && paintedEnd_ < total) {
    at = std::max(paintedEnd_, 1);
    pages = 1;
  }
  while (at < total && pages < kCountedPages) {
    at = layoutSpread(at, scratch_, scratchRight_);
    ++pages;
  }
  if (at >= total) {  // the count is exact: total / (total / pages + 1) + 1 = pages
    options.charsPerPage = total / pages + 1;
    return;
  }
  int64_t symbols = 0;
  int32_t measured = 0;
  for (int32_t i = 0; i < kSampledPages; ++i) {
    const int32_t target =
        static_cast<int32_t>(int64_t(total) * (2 * i + 1) / (2 * kSampledPages));
    // Table cells and hidden text are never a page's start: from there the
    // layout shows the table from its anchor, and the span would count the
    // cells' whole text as one page.
    if (neverLaidOut(target)) continue;
    const int32_t start = startNear(target);
    const int32_t end = layoutSpread(start, scratch_, scratchRight_);
    if (end >= total) continue;  // the book's last page is not a full one
    symbols += end - start;
    ++measured;
  }
  if (measured > 0)
    options.charsPerPage = static_cast<int32_t>(std::max<int64_t>(symbols / measured, 1));
}

bool LmPagination::neverLaidOut(int32_t position) const {
  const LmParagraphStore& store = layout_.services().book->store;
  const LmOneParagraph* p = store.getParagraph(store.findParagraphNum(position));
  return p && (p->style.charStyle & (kCharHidden | kCharTable)) != 0;
}

// ---------------------------------------------------------------- counting

void LmPagination::calcPages() {
  const auto now = [&]() { return clock ? clock() : currentTicks(); };
  const uint64_t started = now();
  positions.clear();
  neighboursStale();
  positions.reserve(1024);
  LmFormat* book = layout_.services().book;
  LmStyleSettings& options = *layout_.services().settings;
  if (!book) return;

  if (!book->reflowable) {
    const int32_t step = layout_.twoColumns() ? 2 : 1;
    for (int32_t i = 0; i < book->getFixedPageCount(); i += step)
      positions.push_back(LmPagePositionStack{book->getFixedPageStart(i), 0});
    book->lastPageTimeMs = static_cast<int64_t>(now() - started);
    book->lastPageCount = static_cast<int64_t>(positions.size());
    return;
  }

  // Mode 2 asks for the page count: the whole book is counted as for a
  // page table, and only a book past the table's limits falls back to the
  // estimate from the pages counted so far.
  if (options.pageCountModeInForce == 2) options.pageCountModeInForce = 1;
  LayoutOnly only(layout_);
  layout_.preparePageMetrics();
  const int32_t total = symbolCount();
  int32_t at = 0;
  while (at < total) {
    positions.push_back(LmPagePositionStack{at, 0});
    if (options.pageCountModeInForce == 1 && positions.size() > kMode1TablePages &&
        now() - started > kMode1TimeLimitMs) {
      options.pageCountModeInForce = 2;
      break;
    }
    at = layoutSpread(at, scratch_, scratchRight_);
  }
  if (options.pageCountModeInForce == 2) {
    if (positions.size() < 4) {
      if (options.measureCharsPerPage) options.remeasurePending = 1;
    } else {
      const int32_t pages = static_cast<int32_t>(positions.size()) - 2;
      options.charsPerPage = std::max((positions.back().start - positions[1].start) / pages, 1);
    }
  }
  book->lastPageTimeMs = static_cast<int64_t>(now() - started);
  book->lastPageCount = static_cast<int64_t>(positions.size());
  const int32_t index = pageIndexOf(position());
  if (options.pageCountModeInForce == 1) {
    if (!positions.empty()) *position_ = positions[static_cast<size_t>(index)].start;
  } else {
    positions.clear();
  }
  currentGeneration_ = -1;
}

int32_t LmPagination::pageIndexOf(int32_t position) const {
  if (mode() != 1) return position;
  if (positions.empty()) return 0;
  // The table ascends: the last entry at or before the position.
  const auto after = std::upper_bound(positions.begin(), positions.end(), position,
                                      [this](int32_t value, const LmPagePositionStack& entry) {
                                        ++scannedEntries;
                                        return value < entry.start;
                                      });
  return after == positions.begin() ? 0 : static_cast<int32_t>(after - positions.begin() - 1);
}

int32_t LmPagination::getPageCount(LmPageCount& count) {
  const LmFormat* book = layout_.services().book;
  const int32_t total = symbolCount();
  count.pageStart = position();
  count.pageEnd = currentPageEnd();
  count.atStart = position() == 0 ? 1 : 0;
  count.atEnd = count.pageEnd >= total ? 1 : 0;
  count.fixedPages = book ? book->pageFlag : 0;
  if (mode() == 1) {
    count.currentPage = pageIndexOf(position()) + 1;
    count.pageCount = static_cast<int32_t>(positions.size());
    count.charsPerPage = -1;
    return 0;
  }
  const int32_t perPage = charsPerPage();
  count.currentPage = static_cast<int32_t>(std::trunc(static_cast<double>(position()) / perPage + 1.5));
  count.pageCount = total / perPage + 1;
  // Only the last page is shown as the last one.
  if (count.atEnd) count.currentPage = count.pageCount;
  else count.pageCount = std::max(count.pageCount, count.currentPage + 1);
  count.charsPerPage = perPage;
  return 0;
}

// ---------------------------------------------------------------- neighbours

// The memo is kept in ascending order of page start, so that paging through
// a long book looks each page up in logarithmic time.
size_t LmPagination::memoIndex(int32_t start) const {
  const auto slot = std::lower_bound(positions.begin(), positions.end(), start,
                                     [this](const LmPagePositionStack& entry, int32_t value) {
                                       ++scannedEntries;
                                       return entry.start < value;
                                     });
  return static_cast<size_t>(slot - positions.begin());
}

const LmPagePositionStack* LmPagination::memoOf(int32_t position) const {
  const size_t at = memoIndex(position);
  return at < positions.size() && positions[at].start == position ? &positions[at] : nullptr;
}

void LmPagination::remember(int32_t start, int32_t previous, bool replace) {
  const size_t at = memoIndex(start);
  if (at < positions.size() && positions[at].start == start) {
    if (replace) positions[at].previous = previous;
  } else
    positions.insert(positions.begin() + static_cast<std::ptrdiff_t>(at),
                     LmPagePositionStack{start, previous});
}

int32_t LmPagination::getNextPageStart(int32_t fallback) {
  if (mode() == 1) {
    const int32_t index = pageIndexOf(position());
    if (index + 1 < static_cast<int32_t>(positions.size()))
      return positions[static_cast<size_t>(index + 1)].start;
    return fallback;
  }
  const int32_t end = currentPageEnd();
  return end < symbolCount() ? end : fallback;
}

int32_t LmPagination::getPrevPageStart(int32_t fallback) {
  if (mode() == 1) {
    const int32_t index = pageIndexOf(position());
    return index > 0 ? positions[static_cast<size_t>(index - 1)].start : fallback;
  }
  if (const LmPagePositionStack* memo = memoOf(position())) return memo->previous;
  return findPrevPageStart(position());
}

// ---------------------------------------------------------------- searching backwards

int32_t LmPagination::findPrevPageStart(int32_t position) {
  LayoutOnly only(layout_);
  layout_.preparePageMetrics();
  return backSearch(position);
}

// The position after the first space in the 256 symbols from `from`, or
// `from` itself.
int32_t LmPagination::afterSpace(int32_t from) {
  LmFormat& book = *layout_.services().book;
  LmWindowSettings settings;
  settings.firstLetterMode = layout_.services().applied->firstLetterMode;
  const int32_t until = std::min(from + 256, symbolCount());
  for (int32_t j = from; j < until;) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    const int32_t windowStart = j & ~(kWindowSize - 1);
    const int32_t units = book.getPagingWindow(j, text, styles, layout_.generation(), settings);
    const int32_t windowEnd = std::min(windowStart + units, until);
    if (windowEnd <= j) break;
    for (; j < windowEnd; ++j)
      if (text[j - windowStart] == u' ') return j + 1;
  }
  return from;
}

int32_t LmPagination::alignToLineStart(int32_t target) {
  LmFormat& book = *layout_.services().book;
  LayoutOnly only(layout_);
  layout_.preparePageMetrics();
  const int32_t width = layout_.columnWidth();
  const int32_t height = layout_.columnHeight();
  LmPageLayout& page = scratch_;
  int32_t k = book.store.findParagraphNum(target);
  if (k < 0) return 0;
  int32_t start = book.store.getParagraph(k)->firstSymbol;
  int32_t first = target;
  for (int32_t attempt = 0; attempt < kAlignTries; ++attempt) {
    if (target == start) {
      if (k == 0) return 0;
      --k;
      while (k > 0 && book.store.getParagraph(k)->tableId >= 0) --k;
      start = book.store.getParagraph(k)->firstSymbol;
    }
    int32_t from = start;
    for (;;) {
      layout_.layoutPage(width, height, page, from);
      if (page.end >= target || page.end <= from) break;
      from = page.end;
    }
    if (page.lineIndex == 0) return target;
    first = page.line(0).firstPosition;
    if (first < target) break;
    start = target;
  }
  int32_t result = first;
  for (int32_t i = 0; i < page.lineIndex; ++i) {
    const LmLine& line = page.line(i);
    if (!line.noteLine && line.firstPosition < target) result = line.firstPosition;
  }
  return result;
}

int32_t LmPagination::snapToBreak(int32_t target) {
  LmFormat& book = *layout_.services().book;
  if (book.getSymbolCount() <= 511 || book.getParagraphCount() <= 2) return target;
  const int32_t k = book.store.findParagraphNum(target);
  if (k < 0) return target;
  const int32_t start = book.store.getParagraph(k)->firstSymbol;
  if (start + 128 >= target) return start;
  LmWindowSettings settings;
  settings.firstLetterMode = layout_.services().applied->firstLetterMode;
  for (int32_t j = start; j < target;) {
    const char16_t* text = nullptr;
    const uint64_t* styles = nullptr;
    const int32_t windowStart = j & ~(kWindowSize - 1);
    const int32_t units = book.getPagingWindow(j, text, styles, layout_.generation(), settings);
    const int32_t windowEnd = std::min(windowStart + units, target);
    if (windowEnd <= j) break;
    for (; j < windowEnd; ++j) {
      const size_t at = static_cast<size_t>(j - windowStart);
      if (((styles[at] & kCharLineStart) || text[at] == u' ') && j + 64 > target) return j;
    }
  }
  return target;
}

// ---------------------------------------------------------------- moving

int32_t LmPagination::gotoPosition(int32_t type, int32_t target) {
  LmFormat* book = layout_.services().book;
  if (!book) return -1;
  const int32_t total = symbolCount();
  if ((type == kPosition || type == kPositionAtBreak) && target >= total) type = kLastPage;
  const int32_t current = position();
  int32_t next = current;

  if (mode() == 1) {
    const int32_t index = pageIndexOf(current);
    const int32_t pages = static_cast<int32_t>(positions.size());
    if (pages == 0) return -1;
    switch (type) {
      case kNextPage:
      case kNextLine:
        if (index + 1 >= pages) return -1;
        next = positions[static_cast<size_t>(index + 1)].start;
        break;
      case kPreviousPage:
      case kPreviousLine:
        if (index <= 0) return -1;
        next = positions[static_cast<size_t>(index - 1)].start;
        break;
      case kLastPage:
        if (index == pages - 1) return -1;
        next = positions.back().start;
        break;
      case kFirstPage:
        if (index == 0) return -1;
        next = positions[0].start;
        break;
      case kPositionAtBreak:
      case kPosition:
        next = positions[static_cast<size_t>(pageIndexOf(std::max(target, 0)))].start;
        break;
      default:
        return -1;
    }
    *position_ = next;
    return 0;
  }

  switch (type) {
    case kNextPage: {
      next = getNextPageStart(-1);
      if (next < 0) return -1;
      remember(next, current);
      break;
    }
    case kPreviousPage:
      // The neighbour bitmaps stay: each is keyed by its own start, so a
      // previous page painted for this position is shown as it is.
      if (const LmPagePositionStack* memo = memoOf(current)) {
        next = memo->previous;
      } else {
        next = findPrevPageStart(current);
      }
      break;
    case kLastPage:
      neighboursStale();
      next = findPrevPageStart(total);
      break;
    case kFirstPage:
      next = 0;
      break;
    case kPositionAtBreak:
    case kPosition: {
      int32_t at = type == kPositionAtBreak ? snapToBreak(target) : target;
      at = std::clamp(book->store.clampToLastSymbol(at), 0, std::max(total - 1, 0));
      if (!memoOf(at)) neighboursStale();
      next = at;
      break;
    }
    case kNextLine: {
      neighboursStale();
      LmPageLayout& left = currentLeft();
      if (left.end >= total || (layout_.twoColumns() && currentRight_.end >= total)) return -1;
      next = -1;
      for (int32_t i = 1; i < left.lineIndex && next < 0; ++i)
        if (!left.line(i).noteLine) next = left.line(i).firstPosition;
      if (next < 0) next = left.end;
      break;
    }
    case kPreviousLine:
      neighboursStale();
      next = alignToLineStart(current);
      break;
    default:
      return -1;
  }
  if (next == current && type != kNextPage && type != kPosition && type != kPositionAtBreak &&
      type != kNextLine)
    return -1;
  *position_ = next;
  return 0;
}

}  // namespace lm
