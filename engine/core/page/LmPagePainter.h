// LmPagePainter: the current, next and previous page bitmaps, each painted
// anew only when its layout generation or key changes: background, text
// lines with their decorations, list bullets, inline pictures, table rows,
// the footnote block with its rule, column separators and selection handles.
// While no book is ready the current-page request shows the wait page.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/drawing/LmCanvas.h"
#include "core/layout/LmLayout.h"
#include "core/layout/LmPageLayout.h"
#include "core/layout/LmPagination.h"
#include "lumcore/lumcore.h"

namespace lm {

class LmPagePainter {
 public:
  enum Which : int32_t { kCurrent = 1, kNext = 2, kPrevious = 3 };

  // What the painter reads and writes of the engine for one request.
  struct Context {
    int32_t bookState = 0;
    int32_t* generation = nullptr;       // raised when the current bitmap is remade
    const std::array<LmPageBitmap*, 6>* serviceImages = nullptr;
    const std::array<LmColorRef, 8>* styleColours = nullptr;
    int32_t* selectionMode = nullptr;
    LmSelectionRange selection{-1, -1, -1};
    int32_t selectionCounter = 0;
    LmSelectedPoint* selectedPoints = nullptr;  // start, end
    // Marks bookmarks, the selection and search hits on a laid-out column.
    std::function<void(LmPageLayout&)> markPage;
  };

  LmPagePainter(LmLayout& layout, LmPagination& pages, LmCanvas& canvas)
      : layout_(layout), pages_(pages), canvas_(canvas) {}
  LmPagePainter(const LmPagePainter&) = delete;
  LmPagePainter& operator=(const LmPagePainter&) = delete;

  // The engine's three page bitmaps: current, next, previous.
  void bindBitmaps(std::array<LmPageBitmap, 3>* bitmaps) { bitmaps_ = bitmaps; }
  LmPageBitmap* getPageBitmap(int32_t which, int32_t width, int32_t height, Context& context);
  // The next and previous bitmaps must be painted anew.
  void markNeighboursStale();
  // A page column of a bitmap slot (0 current, 1 next, 2 previous).
  LmPageLayout& column(int32_t slot, bool right) {
    return columns_[static_cast<size_t>(slot * 2 + (right ? 1 : 0))];
  }
  // Snaps a scroll offset to a line top (scroll mode).
  void getScrollShift(bool direction, int32_t offset, int32_t* shift, int32_t* position,
                      bool nearest);
  void setPictureFlags(bool opaque, bool tint) {
    opaque_ = opaque;
    tint_ = tint;
  }
  // The wait page must be painted anew (a job starts: the settings it was
  // painted with may have changed since). Host thread only.
  void dropServicePage() { servicePage_.fresh = false; }
  // Key of the previous-page bitmap for a current position: below the
  // service keys -1 and -2 whatever the position.
  static int32_t previousKey(int32_t position) { return -position - 3; }

 private:
  LmPageBitmap* paintServicePage(int32_t width, int32_t height, Context& context);
  void paintPage(int32_t start, bool layOut, int32_t slot, LmPageBitmap& bitmap,
                 Context& context);
  void drawBackground(bool pageSurface, LmPageBitmap& bitmap);
  // The separator picture stretched over the page's height at its edges,
  // and at the gutter between two columns.
  void drawSeparators(const LmPageBitmap* separator);
  void drawPageLines(LmPageLayout& layout, int32_t x0, int32_t y0, int32_t slot);
  void drawLine(const LmLine& line, int32_t x, int32_t y, const LmPageLayout& layout,
                int32_t slot);
  // Where a line's characters are shown: offsets from x, empty when the
  // line has no right-to-left stretch and is shown in logical order.
  struct ShownLine {
    int32_t x = 0;
    std::vector<int32_t> offsets;
  };
  int32_t drawRun(int32_t first, int32_t last, uint64_t style, int32_t x, int32_t y,
                  const LmLine& line, const ShownLine& shown, const LmPageLayout& layout,
                  int32_t slot);
  void drawInlineImage(int32_t position, uint64_t style, int32_t width, int32_t x, int32_t y,
                       int32_t descent);
  void drawTableRow(int32_t index, int32_t x, int32_t y, const LmLine& line, int32_t slot);
  void drawSelectionHandles();
  void drawPicture(const LmPageBitmap* picture, int32_t x, int32_t y, int32_t width,
                   int32_t height);
  LmColorRef classColour(uint64_t style) const;
  const LmPageBitmap* service(int slot) const;
  LmPageBitmap* request(int32_t which, int32_t width, int32_t height, Context& context);
  bool takeNeighbour(int32_t current, Context& context);
  void select(uint64_t style);

  LmLayout& layout_;
  LmPagination& pages_;
  LmCanvas& canvas_;
  std::array<LmPageLayout, 6> columns_;
  std::array<LmPageBitmap, 3>* bitmaps_ = nullptr;
  Context* context_ = nullptr;  // during a request only
  // The selection counter each slot was painted with.
  std::array<int32_t, 3> paintedCounters_{-1, -1, -1};
  // What the wait page in the previous-page bitmap was painted for; its
  // key is the bitmap's second key.
  struct ServicePage {
    bool fresh = false;
    int32_t generation = 0;  // the generation, with no book
  };
  ServicePage servicePage_;
  // A background picture and the separators come out the same on every
  // page of one look.
  DrawMemo backgroundMemo_;
  std::array<DrawMemo, 3> separatorMemos_;
  int32_t width_ = 0;   // of the page being painted
  int32_t height_ = 0;
  bool opaque_ = true;
  bool tint_ = false;
};

}  // namespace lm
