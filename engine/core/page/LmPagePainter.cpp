/*
 * Answers requests for the current, next or previous page with a painted bitmap, reusing one whose
 * generation and key still match. A request prepares the bitmap, then either adopts a neighbour
 * already painted for that position or lays out the columns and paints them, from page to line to
 * run to picture or table row. Drawing moves x and y along in logical order, and the current font
 * is a shared record that select changes, so it must be selected before it is read. The baselines
 * and columns left by painting are what getScrollShift later measures.
 */
#include "core/page/LmPagePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/drawing/LmAppliedSettings.h"
#include "core/base/LmCharTable.h"
#include "core/drawing/LmImage.h"
#include "core/drawing/LmPlatform.h"
#include "core/layout/LmRtlReorder.h"
#include "core/base/LmStrings.h"
#include "model/LmFormat.h"

namespace lm {

namespace {

constexpr char16_t kImageMark = 3;
constexpr int32_t kInvalid = -101;
constexpr LmColorRef kShadowColour = 0x808080;
constexpr LmColorRef kTranslucent = 0x80000000u;
constexpr LmColorRef kCellShade = 0x30000000u;
// Runs are split where these differ: justification points (bit 63) and
// first letters (bit 35) among them.
constexpr uint64_t kRunMask = 0x800000087FFF5DFFull;

// Service picture slots.
constexpr int kErrorPicture = 0;
constexpr int kColonPicture = 1;
constexpr int kWaitPicture = 2;
constexpr int kSeparatorPicture = 3;
constexpr int kStartHandle = 4;
constexpr int kEndHandle = 5;

bool has(uint64_t style, uint64_t bits) { return (style & bits) != 0; }

bool validPicture(const LmPageBitmap* picture) {
  return picture && picture->width > 0 && picture->height > 0;
}

}  // namespace

// The current bitmap is left alone; the two neighbours get a generation that request does not
// accept as a match, so they are painted again when next asked for.
void LmPagePainter::markNeighboursStale() {
  if (!bitmaps_) return;
  (*bitmaps_)[1].generation = kInvalid;
  (*bitmaps_)[2].generation = kInvalid;
}

// Answers null outside a request, because the pictures are reached through context_. An entry may
// itself be null, so callers test the result with validPicture before drawing it.
const LmPageBitmap* LmPagePainter::service(int slot) const {
  if (!context_ || !context_->serviceImages) return nullptr;
  return (*context_->serviceImages)[static_cast<size_t>(slot)];
}

void LmPagePainter::select(uint64_t style) { layout_.selectStyle(style); }

// Slot 0 means no colour class and falls back to the page background. Entry 0 of the array is the
// selection colour, which the callers read directly.
LmColorRef LmPagePainter::classColour(uint64_t style) const {
  const std::array<LmColorRef, 8>& colours = *context_->styleColours;
  const uint64_t slot = kCharHighlightSlot.get(style);
  if (slot >= 1 && slot <= 7) return colours[slot];
  return layout_.services().applied->backgroundColour;
}

// ---------------------------------------------------------------- requests

LmPageBitmap* LmPagePainter::getPageBitmap(int32_t which, int32_t width, int32_t height,
                                           Context& context) {
  if (!bitmaps_) return nullptr;
  // The drawing methods below reach the caller's context through this pointer. It is cleared again
  // on return because the context may not outlive the call.
  context_ = &context;
  LmPageBitmap* answer = request(which, width, height, context);
  context_ = nullptr;
  return answer;
}

LmPageBitmap* LmPagePainter::request(int32_t which, int32_t width, int32_t height,
                                     Context& context) {
  std::array<LmPageBitmap, 3>& bitmaps = *bitmaps_;
  // Makes sure the slot has a bitmap of the wanted size. When it was made anew its old pixels are
  // gone: for slot 0 the generation is raised, which also outdates both neighbours, while a remade
  // neighbour outdates itself alone.
  auto prepare = [&](int32_t slot) {
    const int32_t made = createPageBitmap(bitmaps[static_cast<size_t>(slot)], width, height);
    if (made < 0) return false;
    if (made == 1) {
      if (context.bookState == TLM_STATE_READY) {
        if (slot == 0) {
          ++*context.generation;
          layout_.setGeneration(*context.generation);
        } else {
          bitmaps[static_cast<size_t>(slot)].generation = kInvalid;
        }
      } else {
        // The generation is raised only while no job runs: an open or a
        // pagination reads it on the worker, and raises it when it is done.
        if (context.bookState == TLM_STATE_NO_BOOK) ++*context.generation;
        // The new bitmap holds no wait page yet, so the record that would let paintServicePage
        // return early is dropped.
        servicePage_.fresh = false;
      }
    }
    return bitmaps[static_cast<size_t>(slot)].pixels != nullptr;
  };

  // Without a ready book a single request is answered, the one for the current page, and it
  // borrows the previous-page bitmap. The current bitmap and its columns stay untouched meanwhile.
  if (context.bookState != TLM_STATE_READY) {
    if (which != kCurrent || !prepare(2)) return nullptr;
    return paintServicePage(width, height, context);
  }
  // This copy is good for the neighbour path. Preparing slot 0 may raise the generation, so the
  // current-page path reads it again through the context.
  const int32_t generation = *context.generation;
  const int32_t current = pages_.position();
  const int32_t total = layout_.services().book ? layout_.services().book->getSymbolCount() : 0;
  LmPagination::Neighbours& near = pages_.neighbours;
  // The starts of the next and previous page are remembered for one generation and position; -1
  // stands for not yet worked out. A change of either key drops both at once.
  auto neighbours = [&]() -> LmPagination::Neighbours& {
    if (near.generation != generation || near.position != current)
      near = LmPagination::Neighbours{generation, current, -1, -1};
    return near;
  };

  // The page asked for is painted alone: a neighbour is painted when it is
  // asked for, and a page turn then shows it without painting again.
  if (which == kCurrent) {
    if (!prepare(0)) return nullptr;
    LmPageBitmap& bitmap = bitmaps[0];
    // Compares against the generation as it stands after prepare, so a bitmap just remade fails
    // the test and is painted.
    if (bitmap.generation != *context.generation || bitmap.position != current) {
      if (takeNeighbour(current, context)) return &bitmaps[0];
      bitmap.generation = *context.generation;
      bitmap.position = current;
      bitmap.secondKey = current;
      canvas_.beginPage(LmCanvas::kPageSurface, bitmap, layout_.services().applied->backgroundColour);
      // paintPage takes margins and column offsets from the layout's metrics, so these are
      // prepared before it runs.
      layout_.preparePageMetrics();
      paintPage(current, true, 0, bitmap, context);
      // The page itself is unchanged but the selection counter has moved since it was painted. The
      // columns of slot 0 are kept and only marked and drawn again, which is why layOut is false.
      canvas_.endPage(LmCanvas::kPageSurface, &bitmap, width, height);
    } else if (*context.selectionMode != 0 && context.selectionCounter != paintedCounters_[0]) {
      canvas_.beginPage(LmCanvas::kPageSurface, bitmap, layout_.services().applied->backgroundColour);
      layout_.preparePageMetrics();
      paintPage(current, false, 0, bitmap, context);
      canvas_.endPage(LmCanvas::kPageSurface, &bitmap, width, height);
    }
    return &bitmaps[0];
  }

  const int32_t slot = which == kNext ? 1 : 2;
  // There is no page after the last symbol and none before position 0. With no book the total is
  // 0, so a request for the next page ends here too.
  if (which == kNext ? current >= total : current <= 0) return nullptr;
  if (!prepare(slot)) return nullptr;
  LmPageBitmap& bitmap = bitmaps[static_cast<size_t>(slot)];
  // The key tells which current position the neighbour was painted for, while position holds where
  // its own page starts. For a current position of 120 the next page has key 120 and the previous
  // page -123.
  const int32_t key = which == kNext ? current : previousKey(current);
  if (bitmap.generation == generation && bitmap.secondKey == key) return &bitmap;
  LmPagination::Neighbours& record = neighbours();
  // A reference into the remembered neighbours, so a start worked out below is kept for later
  // requests at the same position.
  int32_t& start = which == kNext ? record.next : record.previous;
  if (start < 0)
    start = which == kNext ? pages_.getNextPageStart(current) : pages_.getPrevPageStart(current);
  // Pagination answering the current position again means there is no further page that way. The
  // bitmap's keys are left as they were.
  if (start == current || start < 0) return nullptr;
  bitmap.generation = generation;
  bitmap.secondKey = key;
  bitmap.position = start;
  canvas_.beginPage(LmCanvas::kPageSurface, bitmap, layout_.services().applied->backgroundColour);
  layout_.preparePageMetrics();
  paintPage(start, true, slot, bitmap, context);
  canvas_.endPage(LmCanvas::kPageSurface, &bitmap, width, height);
  return &bitmap;
}

// A neighbour painted for this generation whose page starts at the current
// position becomes the current bitmap, with its columns: the pixels are
// those a fresh paint would give. Not while a selection is shown, which
// only the current page draws (end points, handles).
bool LmPagePainter::takeNeighbour(int32_t current, Context& context) {
  if (*context.selectionMode != 0) return false;
  std::array<LmPageBitmap, 3>& bitmaps = *bitmaps_;
  for (int32_t slot : {1, 2}) {
    LmPageBitmap& neighbour = bitmaps[static_cast<size_t>(slot)];
    // Size and selection counter are compared as well as generation and position: a bitmap of
    // another size, or one drawn with older marks, is painted again instead.
    if (neighbour.generation != *context.generation || neighbour.position != current ||
        neighbour.width != bitmaps[0].width || neighbour.height != bitmaps[0].height ||
        paintedCounters_[static_cast<size_t>(slot)] != context.selectionCounter)
      continue;
    // Bitmap, both columns and counter must move together. A later selection repaint draws from
    // the columns of slot 0 without laying them out, and so needs the ones that belong to these
    // pixels.
    std::swap(bitmaps[0], neighbour);
    std::swap(column(0, false), column(slot, false));
    std::swap(column(0, true), column(slot, true));
    std::swap(paintedCounters_[0], paintedCounters_[static_cast<size_t>(slot)]);
    bitmaps[0].secondKey = current;
    // Suppose page 100 was current and its bitmap goes to slot 1 with second key 100. After
    // turning back to 100, a request for the next page would look for key 100 and get page 100
    // itself; the invalid generation prevents that.
    neighbour.generation = kInvalid;  // the old current page: no key of this slot
    // Repeats what a fresh paint of slot 0 does besides drawing: the page end is remembered and
    // the selection end points are cleared.
    pages_.rememberCurrentEnd(current, pages_.spreadEnd(column(0, false), column(0, true)));
    if (context.selectedPoints)
      for (int i = 0; i < 2; ++i) context.selectedPoints[i] = LmSelectedPoint{-1, -1, -1, -1};
    return true;
  }
  return false;
}

// The wait page reads nothing a job writes on the worker: no book, no font,
// no generation and no bitmap's generation (a pagination marks the
// neighbour bitmaps stale). It is keyed by the painter's own record and,
// with no book, by the generation, which then no job writes.
LmPageBitmap* LmPagePainter::paintServicePage(int32_t width, int32_t height, Context& context) {
  LmPageBitmap& bitmap = (*bitmaps_)[2];
  const bool noBook = context.bookState == TLM_STATE_NO_BOOK;
  // Keys -1 and -2 lie above anything previousKey gives for a position from 0 up, so the wait page
  // is not mistaken for a previous page once the book is ready.
  const int32_t key = noBook ? -1 : -2;
  // While a job runs the recorded generation is compared with itself, so the test below always
  // passes on that part and the shared counter is not read.
  const int32_t generation = noBook ? *context.generation : servicePage_.generation;
  if (servicePage_.fresh && bitmap.secondKey == key && servicePage_.generation == generation)
    return &bitmap;
  servicePage_ = ServicePage{true, generation};
  bitmap.secondKey = key;
  // No page starts at -1, so takeNeighbour cannot adopt the wait page as the current one.
  bitmap.position = -1;
  width_ = width;
  height_ = height;
  const LmAppliedSettings& a = *layout_.services().applied;
  canvas_.beginPage(LmCanvas::kServiceSurface, bitmap, a.backgroundColour);
  drawBackground(LmCanvas::kServiceSurface, bitmap);
  const LmPageBitmap* separator = service(kSeparatorPicture);
  if (a.twoColumns && validPicture(separator)) {
    const float sc = layout_.scale();
    // A negative margin is taken as a percentage of the smaller of half the width and the height.
    // With margin -10 on 1200 by 800 this gives 600 * 10 / 100 = 60, and the picture below covers
    // 555 to 645, centred on the gutter. The 64-bit product keeps the multiplication from
    // overflowing.
    int32_t g = static_cast<int32_t>(int64_t{-a.margins[1]} * std::min(width / 2, height) / 100);
    g = std::max(g, static_cast<int32_t>(30 * sc));
    canvas_.drawImage(LmCanvas::kServiceSurface, width / 2 - 3 * g / 4, 0, 3 * g / 4 * 2, height,
                      separator, true, false, false);
    // The edge pictures are centred on the page's edges, so half of each falls outside. With
    // margin -10 on 1200 by 800, l is 45: one runs from -45 to 45, the other from 1155 to 1245.
    const int32_t l = static_cast<int32_t>(int64_t{-a.margins[0]} * std::min(width / 2, height) /
                                           100) * 3 / 4;
    canvas_.drawImage(LmCanvas::kServiceSurface, -l, 0, 2 * l, height, separator, true, false, false);
    canvas_.drawImage(LmCanvas::kServiceSurface, width - l, 0, 2 * l, height, separator, true,
                      false, false);
  }
  const LmPageBitmap* wait = service(kWaitPicture);
  // The wait picture, at its own size in the middle, appears while a job runs; with no book the
  // page stays at background and separators.
  if (context.bookState != TLM_STATE_NO_BOOK && validPicture(wait))
    canvas_.drawImage(LmCanvas::kServiceSurface, (width - wait->width) / 2,
                      (height - wait->height) / 2, wait->width, wait->height, wait, true, false,
                      false);
  canvas_.endPage(LmCanvas::kServiceSurface, &bitmap, width, height);
  return &bitmap;
}

// Uses width_ and height_, which both callers set first. A nine-patch counts only together with a
// skin image. The page surface goes through the memo, while the service surface is drawn directly
// and leaves the memo as it was.
void LmPagePainter::drawBackground(bool pageSurface, LmPageBitmap&) {
  const LmLayout::Services& s = layout_.services();
  const LmAppliedSettings& a = *s.applied;
  LmNinePatch* patch = a.skinImage ? const_cast<LmNinePatch*>(s.ninePatch) : nullptr;
  if (pageSurface == LmCanvas::kPageSurface) {
    canvas_.drawBackgroundRepeated(backgroundMemo_, pageSurface, width_, height_,
                                   a.backgroundColour, a.skinImage, a.backgroundType, patch);
  } else if (patch) {
    canvas_.drawNinePatch(pageSurface, width_, height_, a.backgroundColour, a.skinImage, patch);
  } else {
    canvas_.drawBackground(pageSurface, width_, height_, a.backgroundColour, a.skinImage,
                           a.backgroundType);
  }
}

// ---------------------------------------------------------------- a page

void LmPagePainter::paintPage(int32_t start, bool layOut, int32_t slot, LmPageBitmap& bitmap,
                              Context& context) {
  const LmPageMetrics& m = layout_.metrics();
  width_ = layout_.windowWidth();
  height_ = layout_.windowHeight();
  const int32_t w = width_;
  drawBackground(LmCanvas::kPageSurface, bitmap);
  const LmPageBitmap* separator = service(kSeparatorPicture);
  const bool separators = validPicture(separator) && !layout_.services().ninePatch;
  LmPageLayout& left = column(slot, false);
  LmPageLayout& right = column(slot, true);
  // Recorded on each paint, so that request and takeNeighbour can tell whether the marks in this
  // bitmap are still those of the current selection.
  paintedCounters_[static_cast<size_t>(slot)] = context.selectionCounter;
  // Without layOut the columns must still hold this slot's page from an earlier paint. The end is
  // remembered for slot 0 alone, since painting a neighbour does not move the reader.
  if (layOut) {
    pages_.layoutSpread(start, left, right);
    if (slot == 0) pages_.rememberCurrentEnd(start, pages_.spreadEnd(left, right));
    layout_.finishPage(left);
    if (layout_.twoColumns()) layout_.finishPage(right);
  }
  // Marks are bits in the characters' styles, so they have to be set after the columns are filled
  // and before the lines are split into runs.
  if (context.markPage) {
    context.markPage(left);
    if (layout_.twoColumns()) context.markPage(right);
  }
  // drawRun fills in an end point only when it meets the matching character. Clearing both first
  // keeps a handle from being drawn at a place found on another page.
  if (slot == 0 && context.selectedPoints) {
    for (int i = 0; i < 2; ++i) context.selectedPoints[i] = LmSelectedPoint{-1, -1, -1, -1};
  }
  if (separators) {
    drawSeparators(separator);
  } else {
    for (DrawMemo& memo : separatorMemos_) memo.forget();
  }
  if (layout_.twoColumns()) {
    drawPageLines(left, m.left, m.top, slot);
    // With two columns m.right is the distance from the middle of the page to the right column's
    // text.
    drawPageLines(right, w / 2 + m.right, m.top, slot);
    bitmap.scrollGap = 0;
  } else {
    drawPageLines(left, m.left, m.top, slot);
    bitmap.scrollGap = 0;
    // The gap is the height left under the last line: a column 800 high filled to 770 leaves 30.
    // It is kept just for a scrolled page without top and bottom margins or notes, and
    // getScrollShift takes it off the page's shift.
    if (layout_.scrollMode() && m.top == 0 && m.bottom == 0 && !left.hasNotes())
      bitmap.scrollGap = std::max(left.height - left.y, 0);
  }
  // Comes after the lines, both because drawRun has then found the end points and because the
  // handles must lie on top of the text.
  if (slot == 0) drawSelectionHandles();
  // Mode 4 lasts for one paint: it is non-zero, so request takes the repaint branch when the
  // counter has moved, and afterwards the selection is off.
  if (context.selectionMode && *context.selectionMode == 4) *context.selectionMode = 0;
}

// Memo 0 belongs to the gutter, 1 to the left edge and 2 to the right. With w 1200 and m.right 40
// the gutter picture covers 570 to 630. With m.left 64, l is 48 and the left picture runs from -51
// to 45, a sixteenth of l further out than centred.
void LmPagePainter::drawSeparators(const LmPageBitmap* separator) {
  const LmPageMetrics& m = layout_.metrics();
  const int32_t w = width_;
  const int32_t h = height_;
  auto draw = [&](size_t memo, int32_t x, int32_t width) {
    canvas_.drawImageRepeated(separatorMemos_[memo], LmCanvas::kPageSurface, x, 0, width, h,
                              separator, true, false, false);
  };
  if (layout_.twoColumns()) {
    const int32_t r = m.right;
    draw(0, w / 2 - 3 * r / 4, 3 * r / 2);
    const int32_t l = m.left * 3 / 4;
    draw(1, -l - l / 16, 2 * l);
    draw(2, w + l / 16 - l, 2 * l);
  } else {
    separatorMemos_[0].forget();  // no gutter
    // One column uses the wider margin on both sides, so the edges match, and at least 10 keeps
    // them visible when the margins are zero.
    const int32_t mm = std::max(std::max(m.left, m.right) * 3 / 4, 10);
    draw(1, -mm - mm / 16, 2 * mm);
    draw(2, w + mm / 16 - mm, 2 * mm);
  }
}

// Draws body lines in the first pass and note lines in the second. It also runs for table cells,
// reached again through drawLine, drawRun and drawTableRow; a cell draws its lineIndex lines, a
// page column as many as linesToFinish gives.
void LmPagePainter::drawPageLines(LmPageLayout& layout, int32_t x0, int32_t y0, int32_t slot) {
  const int32_t n = layout.kind == LmPageLayout::kTableCell ? layout.lineIndex
                                                            : layout_.linesToFinish(layout);
  const LmAppliedSettings& a = *layout_.services().applied;
  const int32_t sc = std::max(static_cast<int32_t>(layout_.scale()), 1);
  int32_t y = y0 + layout.topOffset;
  for (int32_t pass = 0; pass < 2; ++pass) {
    bool ruleDrawn = false;
    for (int32_t i = 0; i < n; ++i) {
      LmLine& line = layout.line(i);
      if (line.noteLine != (pass == 1) || line.empty()) continue;
      if (pass == 1 && !ruleDrawn) {
        // Moves the notes down to the foot of the column. With y0 20, height 800, noteGap 20, no
        // topOffset, 500 of body text and layout.y 600, y goes from 520 to 740, leaving 80 above
        // the column's foot at 820. The rule is then drawn at 730.
        y = y0 + layout.height + layout.noteGap + (y - y0) - layout.y - layout.topOffset;
        const int32_t ruleY = y - layout.noteGap / 2;
        canvas_.drawLine(x0 + 7, ruleY, x0 + 3 * line.availableWidth / 4, ruleY, sc, a.textColour);
        ruleDrawn = true;
      }
      const int32_t x = x0 + line.leftIndent + line.firstIndent;
      // y goes from the line's top to its baseline and, after drawing, on to the next top. From
      // 100 with spaceAbove 4 and ascent 16 the baseline is 120; descent 5 and extra 3 make the
      // next top 128.
      y += line.spaceAbove + line.ascent;
      // Kept in the layout for getScrollShift, which finds line tops from it.
      line.baselineY = y;
      drawLine(line, x, y, layout, slot);
      y += line.descent + line.extra;
    }
  }
}

void LmPagePainter::drawLine(const LmLine& line, int32_t x, int32_t y, const LmPageLayout& layout,
                             int32_t slot) {
  const uint64_t align = kParaAlign.get(line.alignment);
  const int32_t level = static_cast<int32_t>(kParaNestLevel.get(line.paraStyle));
  // The bullet hangs one em left of the text, so it is left out for right-aligned and centred
  // lines. The three signs repeat with depth: level 4 has the same one as level 1.
  if (line.paragraphStart && level > 0 && align != kAlignRight && align != kAlignCenter &&
      !(line.paraStyle & kParaListNoBullet)) {
    static const char16_t kBullets[3] = {0x2022, 0x25E6, 0x25AA};
    const char16_t bullet = kBullets[(level - 1) % 3];
    select(line.styles[0] & ~uint64_t{0x3FF});
    canvas_.drawTextLine(x - layout_.font().emWidth, y, &bullet, 1);
  }
  ShownLine shown;
  // The offsets count from the start of the line, so that x is saved here before the runs move it
  // on.
  shown.x = x;
  shownOffsets(line, shown.offsets);
  int32_t runStart = -1;
  uint64_t runStyle = 0;
  auto flushRun = [&](int32_t end) {
    if (runStart >= 0 && end > runStart)
      x = drawRun(runStart, end - 1, runStyle, x, y, line, shown, layout, slot);
    runStart = -1;
  };
  for (int32_t i = 0; i < line.count(); ++i) {
    const char16_t c = line.chars[i];
    const uint64_t style = line.styles[i];
    // Spaces are left out of the runs, so their widths can differ from the font's without
    // disturbing the words. The pending run is flushed first, since it moves x to where the space
    // begins.
    if (c == u' ') {
      flushRun(i);
      const int32_t width = line.widths[i];
      const uint64_t next = i + 1 < line.count() ? line.styles[i + 1] : 0;
      if (i > 0) {
        const uint64_t before = line.styles[i - 1];
        select(before);
        // A decoration crosses a space only when the characters on both sides have it, so an
        // underline or highlight does not stick out past its last word. A space at the end of the
        // line sees a next style of 0 and gets none.
        const bool underlined = has(before, kCharUnderline | kCharLink) &&
                                has(next, kCharUnderline | kCharLink);
        if (underlined)
          canvas_.drawLine(x, y + 2, x + width + 1, y + 2,
                           std::max(static_cast<int32_t>(layout_.scale()), 1),
                           layout_.font().colour);
        if (has(before, kCharHighlighted) && has(next, kCharHighlighted)) {
          const LmColorRef colour = classColour(before) | kTranslucent;
          if (kCharHighlightSlot.get(before) == 7)
            canvas_.fillRect(true, x, y + 1, x + width, y + 3, colour);
          else
            canvas_.fillRect(true, x, y - line.ascent, x + width, y + line.descent, colour);
        }
        if (has(before, kCharSelected) && has(next, kCharSelected))
          canvas_.fillRect(true, x, y - line.ascent, x + width, y + line.descent,
                           (*context_->styleColours)[0] | kTranslucent);
      }
      x += width;
      continue;
    }
    if (runStart < 0 || (style & kRunMask) != (runStyle & kRunMask)) {
      flushRun(i);
      runStart = i;
      runStyle = style;
    }
  }
  flushRun(line.count());
}

// Draws characters first to last, fills and lines before the text so that the letters stay on top.
// The result is the x after the run in logical order, even where the run is shown elsewhere,
// because drawLine adds up widths logically.
int32_t LmPagePainter::drawRun(int32_t first, int32_t last, uint64_t style, int32_t x, int32_t y,
                               const LmLine& line, const ShownLine& shown,
                               const LmPageLayout& layout, int32_t slot) {
  select(style);
  const LmCurrentFont& font = layout_.font();
  const LmAppliedSettings& a = *layout_.services().applied;
  const int32_t sc = std::max(static_cast<int32_t>(layout_.scale()), 1);
  int32_t width = 0;
  for (int32_t i = first; i <= last; ++i) width += line.widths[i];
  const bool reversed = !shown.offsets.empty();
  auto shownX = [&](int32_t i, int32_t logical) {
    return reversed ? shown.x + shown.offsets[static_cast<size_t>(i)] : logical;
  };
  // What the run covers as shown: a run inside a right-to-left stretch lies
  // elsewhere than its logical place.
  int32_t left = x, right = x + width;
  if (reversed) {
    left = INT32_MAX;
    right = INT32_MIN;
    for (int32_t i = first; i <= last; ++i) {
      left = std::min(left, shownX(i, 0));
      right = std::max(right, shownX(i, 0) + line.widths[i]);
    }
  }

  const bool dropCap = a.firstLetterFlag && has(style, kCharFirstLetter);
  int32_t baseline = y;
  // Lowers the big letter until its top is level with the capitals beside it. With capHeight 60,
  // baseCapHeight 20 and no shift the baseline is y + 40, and the top is y - 20 for both.
  if (dropCap) baseline = y + font.capHeight - font.firstLetterShift - layout_.font().baseCapHeight;

  // Selection end points of the page's text lines (not of footnotes or
  // table cells).
  const int32_t mode = context_->selectionMode ? *context_->selectionMode : 0;
  if (slot == 0 && !line.noteLine && layout.kind != LmPageLayout::kTableCell &&
      context_->selectedPoints && (mode == 1 || mode == 2)) {
    int32_t cx = x;
    for (int32_t i = first; i <= last; ++i) {
      const int32_t p = line.positions[i];
      const int32_t at = shownX(i, cx);
      // The start must match exactly, so it stays at -1 when the selection began on an earlier
      // page. The end is overwritten by each character up to selection.end: for an end of 120 it
      // settles on 120, or on the last one drawn if the page stops sooner.
      if (p == context_->selection.start)
        context_->selectedPoints[0] =
            LmSelectedPoint{at, y - line.ascent, line.ascent + line.descent, p};
      cx += line.widths[i];
      if (p >= 0 && p <= context_->selection.end)
        context_->selectedPoints[1] =
            LmSelectedPoint{at + line.widths[i], y - line.ascent, line.ascent + line.descent, p};
    }
  }

  if (has(style, kCharObject)) {
    for (int32_t i = first; i <= last; ++i) {
      const int32_t w = line.widths[i];
      if (line.chars[i] == kImageMark) {
        // Beside a float the line's first indent makes room for the picture, so the picture goes
        // back to the left by that indent and down by floatLift.
        const bool floatStart = line.floatLift > 0;
        const int32_t ix = floatStart ? x - line.firstIndent : x;
        const int32_t iy = floatStart ? y + line.floatLift : y;
        drawInlineImage(line.positions[i], line.styles[i], w, ix, iy, line.descent);
        if (has(line.styles[i], kCharLink))
          canvas_.drawLine(ix, iy + 2, ix + w + 1, iy + 2, sc, a.linkColour);
      } else if (w > 0) {
        drawTableRow(i, x, y, line, slot);
      }
      x += w;
    }
    return x;
  }

  int32_t textBaseline = baseline;
  // A single character opening a line with floatLift is lowered. The fills below still start at y
  // - ascent but reach down to this baseline, so they cover the whole letter.
  if (first == 0 && line.floatLift > 0 && first == last) textBaseline += line.floatLift;
  if (has(style, kCharHighlighted)) {
    const LmColorRef colour = classColour(style) | kTranslucent;
    if (kCharHighlightSlot.get(style) == 7)
      canvas_.fillRect(true, left, y + 1, right, textBaseline + 3, colour);
    else
      canvas_.fillRect(true, left, y - line.ascent, right, textBaseline + line.descent, colour);
  }
  if (has(style, kCharSelected))
    canvas_.fillRect(true, left, y - line.ascent, right, textBaseline + line.descent,
                     (*context_->styleColours)[0] | kTranslucent);
  // The shift comes after the fills, which keep the height of the line, and before the underline,
  // which follows the shifted text. An ascent of 16 raises a superscript by 8.
  if (has(style, kCharSubscript)) textBaseline += font.descent / 2;
  if (has(style, kCharSuperscript)) textBaseline -= font.ascent / 2;
  if (has(style, kCharUnderline | kCharLink))
    canvas_.drawLine(left, textBaseline + 2, right + 1, textBaseline + 2, sc, font.colour);

  // The text [from, to) of which units [part, partEnd) are drawn.
  auto drawPiece = [&](int32_t px, const char16_t* text, int32_t count, int32_t part,
                       int32_t partEnd) {
    // The text call takes no colour, so the shadow is drawn by changing the colour in the shared
    // font record, which must be put back before the text itself. A scale of 1 gives an offset of
    // 1, and 1.5 gives 2.
    if (has(style, kCharTextShadow)) {
      int32_t offset = static_cast<int32_t>(layout_.scale() + 0.5);
      if (dropCap) offset *= 2;
      LmCurrentFont& record = layout_.font();
      const LmColorRef colour = record.colour;
      record.colour = kShadowColour;
      canvas_.drawTextPart(px + offset, textBaseline + offset, text, count, part, partEnd);
      record.colour = colour;
    }
    canvas_.drawTextPart(px, textBaseline, text, count, part, partEnd);
  };
  // With letter spacing the characters are placed one by one from the widths in the line, as a
  // whole string drawn at once would not follow them.
  if (has(style, kCharLetterSpacing)) {
    int32_t px = x;
    for (int32_t i = first; i <= last; ++i) {
      drawPiece(shownX(i, px), &line.chars[i], 1, 0, 1);
      px += line.widths[i];
    }
    return x + width;
  }
  // A run that ends inside a right-to-left stretch is drawn as part of the
  // whole stretch: a highlighted part of a word keeps its joined forms and
  // its place in the word.
  int32_t from = first, to = last;
  if (reversed) {
    while (from > 0 && isRtlChar(line.chars[from]) && isRtlChar(line.chars[from - 1])) --from;
    while (to + 1 < line.count() && isRtlChar(line.chars[to]) && isRtlChar(line.chars[to + 1]))
      ++to;
  }
  // The text starts earlier than the run, so px steps back over the added characters. For a run of
  // letters 2 to 3 in a five-letter word with widths of 10, px is x - 20, all five are passed and
  // units 2 up to 4 are drawn.
  int32_t px = x;
  for (int32_t i = from; i < first; ++i) px -= line.widths[i];
  drawPiece(px, &line.chars[from], to - from + 1, first - from, last - from + 1);
  return x + width;
}

void LmPagePainter::drawPicture(const LmPageBitmap* picture, int32_t x, int32_t y, int32_t width,
                                int32_t height) {
  canvas_.drawImage(LmCanvas::kPageSurface, x, y, width, height, picture, opaque_, false, tint_);
}

// y is the bottom edge of the picture. The name ':' stands for a service picture; other names are
// decoded only when the style says the size is known. Failing that, the error picture is drawn at
// its own size, without selection or highlight.
void LmPagePainter::drawInlineImage(int32_t position, uint64_t style, int32_t width, int32_t x,
                                    int32_t y, int32_t descent) {
  LmFormat* book = layout_.services().book;
  std::u16string name;
  if (book) book->getEmbeddedName(position, name, 1);
  const LmPageBitmap* picture = nullptr;
  if (name == u":") {
    picture = service(kColonPicture);
  } else if (book && !name.empty() && has(style, kCharKnownImageSize) && layout_.services().images) {
    if (LmOneImage* image = book->getImage(name))
      picture = layout_.services().images->decodeImageToSlot(*image);
  }
  if (!validPicture(picture)) {
    const LmPageBitmap* broken = name == u":" ? service(kColonPicture) : service(kErrorPicture);
    if (validPicture(broken))
      drawPicture(broken, x, y - broken->height, broken->width, broken->height);
    return;
  }
  float s = static_cast<float>(width) / static_cast<float>(picture->width);
  // Near its natural size the picture is drawn unscaled: 400 pixels in a width of 398 give 0.995,
  // which becomes 1, so it is shown 400 wide. Outside that range the height follows the same
  // factor.
  if (s >= 0.99f && s <= 1.02f) s = 1.0f;
  const int32_t w = static_cast<int32_t>(picture->width * s);
  const int32_t h = static_cast<int32_t>(picture->height * s);
  drawPicture(picture, x, y - h, w, h);
  const int32_t sc = std::max(static_cast<int32_t>(layout_.scale()), 1);
  // Selection goes before highlight. The picture is tinted and framed on three sides, with a solid
  // bar in the descent below as the fourth.
  if (has(style, kCharSelected)) {
    const LmColorRef colour = (*context_->styleColours)[0];
    canvas_.fillRect(true, x - 1, y - h - 1, x + w + 1, y + descent, colour | kTranslucent);
    canvas_.drawLine(x - 1, y - h - 1, x - 1, y + descent, sc, colour);
    canvas_.drawLine(x - 1, y - h - 1, x + w + 1, y - h - 1, sc, colour);
    canvas_.drawLine(x + w + 1, y - h - 1, x + w + 1, y + descent, sc, colour);
    canvas_.fillRect(true, x - 1, y, x + w + 1, y + descent, colour);
  } else if (has(style, kCharHighlighted)) {
    const LmColorRef colour = classColour(style) | kTranslucent;
    if (kCharHighlightSlot.get(style) == 7) canvas_.fillRect(true, x, y + 1, x + w, y + 3, colour);
    else canvas_.fillRect(true, x, y + 1, x + w, y + descent, colour);
  }
}

// The embedded name has the form table:row, with rows counted from 0, so '12:3' is the fourth row
// of table 12. A name without a colon, an unknown table or a row out of range draws nothing.
void LmPagePainter::drawTableRow(int32_t index, int32_t x, int32_t y, const LmLine& line,
                                 int32_t slot) {
  LmFormat* book = layout_.services().book;
  if (!book) return;
  std::u16string name;
  book->getEmbeddedName(line.positions[index], name, 2);
  const size_t colon = name.find(u':');
  if (colon == std::u16string::npos) return;
  const int64_t id = wstringToInt(std::u16string_view(name).substr(0, colon));
  const int64_t number = wstringToInt(std::u16string_view(name).substr(colon + 1));
  LmOneTable* table = book->getTableById(static_cast<int32_t>(id));
  if (!table || number < 0 || number >= static_cast<int64_t>(table->rows.size())) return;
  LmOneTableRow& row = table->rows[static_cast<size_t>(number)];
  const LmOneTableRow* below =
      number + 1 < static_cast<int64_t>(table->rows.size()) ? &table->rows[static_cast<size_t>(number + 1)] : nullptr;
  const LmAppliedSettings& a = *layout_.services().applied;
  const int32_t sc = std::max(static_cast<int32_t>(layout_.scale()), 1);
  // Top and bottom take in the spacing around the line, the same sums by which drawPageLines
  // advances, so the vertical rules of successive rows meet.
  const int32_t top = y - line.ascent - line.spaceAbove;
  const int32_t bottom = y + line.descent + line.extra;
  // Read before the loop, because drawing a cell's text selects other fonts and would change the
  // inset of the cells after it.
  const int32_t space = layout_.font().naturalSpaceWidth;
  for (size_t i = 0; i < row.cells.size(); ++i) {
    LmOneTableCell& cell = row.cells[i];
    if (cell.firstPosition == -1 || cell.width <= 0) continue;  // merged into its left neighbour
    const int32_t left = x + cell.x;
    const int32_t right = left + cell.width;
    canvas_.drawLine(left, top, left, bottom, sc, a.textColour);
    canvas_.drawLine(right, top, right, bottom, sc, a.textColour);
    // A first position of -2 marks a cell that carries on from the row above. The border between
    // the two is left out from both sides: as the bottom of the upper cell and as the top of this
    // one.
    const bool continuesBelow = below && i < below->cells.size() && below->cells[i].firstPosition == -2;
    if (!continuesBelow) canvas_.drawLine(left, bottom, right + sc, bottom, sc, a.textColour);
    if (cell.firstPosition != -2) canvas_.drawLine(left, top, right + sc, top, sc, a.textColour);
    if (!cell.fitted && cell.firstPosition >= 0)
      canvas_.fillRect(true, left, top, right, bottom, (*context_->styleColours)[0] | kCellShade);
    if (i >= row.cellLayouts.size() || cell.firstPosition < 0) continue;
    LmPageLayout& cellLayout = *row.cellLayouts[i];
    // paintPage finishes and marks the page columns only, so a cell's own layout gets both here,
    // just before its lines are drawn.
    layout_.finishPage(cellLayout);
    if (context_->markPage) context_->markPage(cellLayout);
    // The text is inset by one space on the left; a cell narrower than two spaces keeps its
    // borders but shows no text.
    if (cell.width >= 2 * space) drawPageLines(cellLayout, left + space, top, slot);
  }
}

void LmPagePainter::drawSelectionHandles() {
  const int32_t mode = context_->selectionMode ? *context_->selectionMode : 0;
  if ((mode != 1 && mode != 2) || !context_->selectedPoints) return;
  const LmPageBitmap* start = service(kStartHandle);
  const LmPageBitmap* end = service(kEndHandle);
  const LmSelectedPoint& a = context_->selectedPoints[0];
  const LmSelectedPoint& b = context_->selectedPoints[1];
  // The start handle is centred on the line's height: top 100, height 20 and a picture 30 high put
  // it at 95. The end handle hangs lower, its foot half a start handle below the line.
  if (validPicture(start) && a.x >= 0)
    drawPicture(start, a.x - start->width / 2, a.top + a.height / 2 - start->height / 2,
                start->width, start->height);
  if (validPicture(end) && b.x >= 0) {
    const int32_t half = validPicture(start) ? start->height / 2 : 0;
    drawPicture(end, b.x - end->width / 2, b.top + b.height + half - end->height, end->width,
                end->height);
  }
}

// ---------------------------------------------------------------- scrolling

void LmPagePainter::getScrollShift(bool direction, int32_t offset, int32_t* shift,
                                   int32_t* position, bool nearest) {
  // Forward measures in the current page, backward in the previous one, using the left column. The
  // line tops come from baselines stored while painting, so that page must have been painted
  // before.
  LmPageLayout& layout = column(direction ? 0 : 2, false);
  const LmPageBitmap* previous = bitmaps_ ? &(*bitmaps_)[2] : nullptr;
  const int32_t gap = previous ? previous->scrollGap : 0;
  int32_t s = shift ? *shift : 0;
  int32_t answer = direction ? layout.end : layout.start;
  int32_t a = offset;
  if (!direction) {
    const int32_t d = s - gap;
    if (d < a) {
      if (position) *position = layout.start;
      if (shift) *shift = a;
      return;
    }
    // Turns a distance scrolled back into one from the previous page's top. With shift 800, gap 30
    // and offset 200, a becomes 570; a line top at 560 is then chosen and the answer is 800 - (30
    // + 560) = 210.
    a = d - a;
  }
  // The whole page is the first candidate, and a line top replaces it only when strictly closer,
  // so the earlier of two equal ones wins.
  int32_t best = std::abs(s - a);
  int32_t top = s;
  const int32_t margin = layout_.metrics().top;
  for (int32_t i = 0; i < layout.lineIndex; ++i) {
    const LmLine& line = layout.line(i);
    if (line.noteLine || line.baselineY < 0) continue;
    const int32_t t = std::max(line.baselineY - line.ascent - line.spaceAbove - margin, 0);
    if (std::abs(a - t) >= best) continue;
    // Unless the nearest is wanted, the snap must go on in the direction of the scroll: forward
    // from 200, a top at 190 is passed over and one at 214 is taken.
    if (!nearest && (direction ? t <= a : t >= a)) continue;
    best = std::abs(a - t);
    top = t;
    answer = i == 0 ? layout.start : lineFirstPosition(line);
  }
  if (position) *position = answer;
  if (shift) *shift = direction ? top : s - (gap + top);
}

}  // namespace lm
