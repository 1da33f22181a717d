// LmPagination: how pages are counted (the three page-count modes, the
// whole-book page table of job 14), the current page and page count, and
// moving the current position by page, line, position and to the previous
// page, which is found by laying pages out forwards from earlier paragraphs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/layout/LmLayout.h"
#include "core/layout/LmPageLayout.h"
#include "lumcore/lumcore.h"

namespace lm {

// One entry of the page table, or of the memo of pages reached by moving
// forwards: a page start and, in the memo, the start of the page before it.
struct LmPagePositionStack {
  int32_t start = 0;
  int32_t previous = 0;
};

class LmPagination {
 public:
  enum GotoType : int32_t {
    kNextPage = 1,
    kPreviousPage = 2,
    kLastPage = 3,
    kFirstPage = 4,
    kPosition = 5,
    kPositionAtBreak = 6,
    kNextLine = 7,
    kPreviousLine = 8,
  };

  // The start of the previous and next page, known for one generation and
  // current position (-1 while not known).
  struct Neighbours {
    int32_t generation = -100;
    int32_t position = -1;
    int32_t previous = -1;
    int32_t next = -1;
  };

  explicit LmPagination(LmLayout& layout) : layout_(layout) {}
  LmPagination(const LmPagination&) = delete;
  LmPagination& operator=(const LmPagination&) = delete;

  // The engine's current position (the start of the current page).
  void bindPosition(int32_t* position) { position_ = position; }
  int32_t position() const { return *position_; }
  // Called when the next and previous page bitmaps must be painted anew.
  std::function<void()> onNeighboursStale;
  // The millisecond clock of the pagination time limit.
  std::function<uint64_t()> clock;

  // Job 14 (and the open job in modes 1 and 2): the page table or the
  // characters-per-page estimate.
  void calcPages();
  int32_t pageIndexOf(int32_t position) const;
  int32_t getPageCount(LmPageCount& count);
  int32_t getNextPageStart(int32_t fallback);
  int32_t getPrevPageStart(int32_t fallback);
  // The start of the page (or spread) that ends at the position.
  int32_t findPrevPageStart(int32_t position);
  int32_t alignToLineStart(int32_t position);
  int32_t snapToBreak(int32_t position);
  // 0 after a move, -1 when refused or nothing moves.
  int32_t gotoPosition(int32_t type, int32_t position);

  // Lays out the page (or spread) at `start` into the columns; answers the
  // end of the last column laid out.
  int32_t layoutSpread(int32_t start, LmPageLayout& left, LmPageLayout& right);
  // The current page as laid out for the current position and generation.
  LmPageLayout& currentLeft();
  LmPageLayout& currentRight() { return currentRight_; }
  // End of the current page (the right column's in a spread that reaches it).
  int32_t currentPageEnd();
  // The end of a spread: the right column's when the left one does not
  // reach the book's end.
  int32_t spreadEnd(const LmPageLayout& left, const LmPageLayout& right) const;
  // The characters per page in force; measured ones are measured once a
  // layout.
  int32_t charsPerPage();
  // The painter laid the current page out: its end, so that it is not laid
  // out again to find the next page.
  void rememberCurrentEnd(int32_t start, int32_t end) {
    paintedGeneration_ = layout_.generation();
    paintedStart_ = start;
    paintedEnd_ = end;
  }
  // Whether the painter laid out the page at `start` for this layout.
  bool paintedAt(int32_t start) const {
    return paintedGeneration_ == layout_.generation() && paintedStart_ == start;
  }
  // Marks the current page's layout as needing a new pass.
  void dropCurrentPage() { currentGeneration_ = paintedGeneration_ = -1; }
  void clear();

  // Mode 1: the page table; modes 0 and 2: the memo. Both ascend by start.
  std::vector<LmPagePositionStack> positions;
  Neighbours neighbours;
  // Entries compared by the lookups in the page table and the memo, so
  // that tests and benchmarks see how lookups grow with the page count.
  mutable uint64_t scannedEntries = 0;

 private:
  int32_t mode() const;
  int32_t symbolCount() const;
  // The backward page search (LmBackSearch.cpp).
  struct LineStarts;
  int32_t backSearch(int32_t position);
  int32_t searchStart(int32_t target, int32_t reach, bool& sectionStart);
  int32_t startNear(int32_t position);
  bool startsSection(int32_t position) const;
  int32_t searchPage(int32_t from);
  // Whether the spread just laid out continues into its right column.
  bool searchUsedRightColumn() const;
  bool searchPageEndsBefore(int32_t target) const;
  void collectLineStarts(LineStarts& lines, int32_t target) const;
  size_t firstReaching(LineStarts& lines, size_t count, int32_t target);
  bool cannotReach(const LineStarts& lines, size_t first, size_t count) const;
  int32_t scanLineByLine(int32_t start, int32_t target);
  int32_t afterSpace(int32_t from);
  // Sets the layout-only flag for the life of the guard.
  struct LayoutOnly {
    explicit LayoutOnly(LmLayout& layout) : layout_(layout) { layout.setLayoutOnly(true); }
    ~LayoutOnly() { layout_.setLayoutOnly(false); }
    LmLayout& layout_;
  };
  // Index of the first memo entry at or after `start`.
  size_t memoIndex(int32_t start) const;
  const LmPagePositionStack* memoOf(int32_t position) const;
  // A page reached by moving forwards replaces what a backward search
  // remembered for it; a backward search adds only what is not known.
  void remember(int32_t start, int32_t previous, bool replace = true);
  void neighboursStale() {
    if (onNeighboursStale) onNeighboursStale();
  }

  LmLayout& layout_;
  int32_t fallbackPosition_ = 0;
  int32_t* position_ = &fallbackPosition_;
  LmPageLayout scratch_;        // trial pages of the searches and of counting
  LmPageLayout scratchRight_;
  LmPageLayout currentLeft_;    // the current page, for its end and next start
  LmPageLayout currentRight_;
  int32_t currentGeneration_ = -1;
  int32_t currentStart_ = -1;
  int32_t paintedGeneration_ = -1;
  int32_t paintedStart_ = -1;
  int32_t paintedEnd_ = -1;
  void measureCharsPerPage(LmStyleSettings& options);
  // Whether the paragraph at the position is table cell text or hidden
  // text, which the page layout passes over.
  bool neverLaidOut(int32_t position) const;
  int32_t measuredGeneration_ = -1;
};

}  // namespace lm
