// LmEngine's operations on the painted current page: what lies under a tap
// (and what the tap does to the selection), the rectangle of a text range,
// and what the page marks are made of.
#include "core/engine/LmEngine.h"
#include "core/page/LmHitTest.h"
#include "core/page/LmPageMarks.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {
constexpr int32_t kRefused = -1;
}

// The right column of a spread is drawn from the middle plus the right
// margin; hit tests and rectangles measure from where painting drew.
LmPaintedColumn LmEngine::paintedColumn(bool right) {
  LmPaintedColumn column;
  column.layout = &painter_.column(0, right);
  column.lines = std::min(layout_.linesToFinish(*column.layout),
                          static_cast<int32_t>(column.layout->lines.size()));
  const LmPageMetrics& m = layout_.metrics();
  column.x = right ? layout_.windowWidth() / 2 + m.right : m.left;
  return column;
}

LmMarkSources LmEngine::markSources() const {
  LmMarkSources sources;
  sources.bookmarks = &bookmarks_;
  sources.selectionMode = selectionMode_;
  sources.selection = selection_;
  sources.hits = book_ ? &book_->searchResults : nullptr;
  return sources;
}

LmTapInfo* LmEngine::getInfoByTap(int32_t x, int32_t y, int32_t type) {
  LmHitTest::reset(tapInfo_);
  tapInfo_.x = x;
  tapInfo_.y = y;
  LmFormat* book = readyBook();
  if (!book) return nullptr;
  const bool spread = layout_.twoColumns();
  const LmPaintedColumn left = paintedColumn(false);
  const LmPaintedColumn right = spread ? paintedColumn(true) : LmPaintedColumn{};
  const bool inRight = spread && x >= layout_.windowWidth() / 2;

  LmHitTest::Context context;
  context.book = book;
  context.tolerance = static_cast<int32_t>(15 * settings_.scale);
  context.cellInset = layout_.font().naturalSpaceWidth;
  context.selectionMode = selectionMode_;
  context.selection = &selection_;
  LmHitTest test(context);
  if (!test.hitTestColumn(tapInfo_, inRight ? right : left, left, spread ? &right : nullptr, type))
    return nullptr;

  LmTapInfo& info = tapInfo_;
  if (info.position >= 0 && !bookmarks_.empty())
    info.bookmarkId = LmHitTest::bookmarkAt(bookmarks_, info.position);
  // A tap that found no character (a table row outside its cells) moves no
  // selection: there is no word to move it to.
  const bool word = info.position >= 0 && info.wordStart >= 0 && info.wordEnd >= 0;
  switch (selectionMode_) {
    case 0:
      if ((type == 1 || type == 2 || type == 3) && !info.lineKind && word)
        setSelection(type, info.wordStart, info.wordEnd);
      else
        test.resolveHit(info);
      break;
    case 1:
      if (word)
        setSelection(1, info.wordStart,
                     selection_.end < info.wordStart ? info.wordEnd : selection_.end);
      break;
    case 2:
      if (word)
        setSelection(2, info.wordEnd < selection_.start ? info.wordStart : selection_.start,
                     info.wordEnd);
      break;
    case 3:
      if (word) setSelection(3, info.wordStart, info.wordEnd);
      break;
    default:
      break;  // mode 4: the tap only reports
  }
  return &tapInfo_;
}

int32_t LmEngine::getTextRect(int32_t from, int32_t to, LmTextRect* rect) {
  if (!readyBook() || !rect || from > to) return kRefused;
  const LmPaintedColumn left = paintedColumn(false);
  if (layout_.twoColumns()) {
    const LmPaintedColumn right = paintedColumn(true);
    LmHitTest::textRect(left, &right, from, to, *rect);
  } else {
    LmHitTest::textRect(left, nullptr, from, to, *rect);
  }
  return 0;
}
