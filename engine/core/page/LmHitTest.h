// LmHitTest: what lies under a point of the painted page. It finds the
// laid-out character under a tap (links with a tolerance on every side,
// other text directly or within a band), the word around it, also over
// words hyphenated across lines and columns, table cells, and resolves the
// hit to a picture, a link, a note, a table or an outside link. It also
// measures the screen rectangle of a text range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/layout/LmPageLayout.h"
#include "lumcore/lumcore.h"

namespace lm {

class LmFormat;
struct LmOneTable;

// One page column as it was painted: its layout, the number of its lines
// that were drawn, and the x its lines are placed from (before their
// indents).
struct LmPaintedColumn {
  LmPageLayout* layout = nullptr;
  int32_t lines = 0;
  int32_t x = 0;
};

class LmHitTest {
 public:
  struct Context {
    LmFormat* book = nullptr;
    int32_t tolerance = 15;   // trunc(15 x display scale)
    int32_t cellInset = 0;    // painting draws a cell's lines this far inside it
    int32_t selectionMode = 0;
    LmSelectionRange* selection = nullptr;  // widened in place at its moving end
  };

  explicit LmHitTest(const Context& context) : c_(context) {}

  // Position and word bounds -100, no kinds, no texts, no bookmark.
  static void reset(LmTapInfo& info);

  // Finds the character under the tap in `column`, one of the spread's
  // `left` and `right` columns (right null in one column). True when a
  // character, or a table row, was hit.
  bool hitTestColumn(LmTapInfo& info, const LmPaintedColumn& column, const LmPaintedColumn& left,
                     const LmPaintedColumn* right, int32_t type);
  // The hit in a table row whose mark at `markPosition` starts at `rowX`.
  bool hitTestTableRow(LmTapInfo& info, int32_t type, int32_t rowX, int32_t markPosition);
  // The table and the row index a row mark names, or null.
  LmOneTable* tableRowAt(int32_t position, int32_t& row);
  // Turns a picture or link hit into its name and target (plain taps).
  void resolveHit(LmTapInfo& info);

  // The first bookmark covering the position, or -1.
  static int32_t bookmarkAt(const LmBookmarkList& bookmarks, int32_t position);
  // The rectangle from the first character of [from, to] to the last one on
  // the painted columns; its sides stay -1 when none is there.
  static void textRect(const LmPaintedColumn& left, const LmPaintedColumn* right, int32_t from,
                       int32_t to, LmTextRect& rect);

 private:
  struct Lines;
  bool linkPass(LmTapInfo& info, const LmPaintedColumn& column);
  bool bandPass(LmTapInfo& info, const Lines& lines, int32_t type);
  bool searchLine(LmTapInfo& info, const Lines& lines, int32_t index, int32_t tolerance,
                  int32_t type, bool firstSweep);
  void widenSelection(const LmTapInfo& info);
  void extendWordBack(LmTapInfo& info, const Lines& lines, int32_t index);
  void extendWordForward(LmTapInfo& info, const Lines& lines, int32_t index);

  Context c_;
  std::vector<int32_t> shown_;  // shown offsets of the line being searched
};

}  // namespace lm
