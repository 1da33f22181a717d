// LmEngine's page operations: the layout's bindings, whole-book pagination
// (job 14), page bitmaps, the page count, moving the current position and
// the scroll shift.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/LmLayoutMemory.h"
#include "core/engine/LmEngine.h"
#include "core/page/LmPageMarks.h"
#include "core/drawing/LmPlatform.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {
constexpr int32_t kRefused = -1;
}

void LmEngine::bindLayout() {
  layout_.setFontRecord(&currentFont_);
  canvas_.setCurrentFontRecord(&currentFont_);
  LmLayout::Services& s = layout_.services();
  s.fonts = &fontCache_;
  s.canvas = &canvas_;
  s.hyphenator = &hyphenator_;
  s.images = &imageCache_;
  s.settings = &settings_;
  s.applied = &applied_;
  pages_.bindPosition(&currentPosition_);
  pages_.onNeighboursStale = [this]() {
    pageBitmaps_[1].generation = -101;
    pageBitmaps_[2].generation = -101;
  };
  painter_.bindBitmaps(&pageBitmaps_);
}

void LmEngine::syncLayout() {
  LmLayout::Services& s = layout_.services();
  s.book = book_.get();
  s.errorPicture = serviceImages_[0];
  s.colonPicture = serviceImages_[1];
  layout_.setGeneration(generation_);
  layout_.setWindow(screenWidth_, screenHeight_);
}

void LmEngine::expectFirstPageFonts(int32_t position) {
  // About a page of paragraphs from the position: a paragraph's style at
  // its first symbol is the style of its text as a rule (a title, a
  // heading, an epigraph). A long paragraph gives a page of its text.
  const LmParagraphStore& store = book_->store;
  std::vector<LmFontCache::StyledText> runs;
  for (int32_t k = std::max(store.findParagraphNum(position), 0);
       k < store.getParagraphCount() &&
       static_cast<int32_t>(runs.size()) < LmFormat::kFirstPageParagraphs;
       ++k) {
    const LmOneParagraph* p = store.getParagraph(k);
    if (p->firstSymbol - position > LmFormat::kFirstPageSymbols) break;
    const std::u16string_view text(p->text);
    runs.push_back(LmFontCache::StyledText{p->style.charStyle,
                                           text.substr(0, LmFormat::kFirstPageSymbols)});
  }
  fontCache_.expectPage(runs, display_);
}

void LmEngine::expectStyleFonts() {
  if (!book_ || !styleFontsPending_.exchange(false)) return;
  fontCache_.expectStyles(book_->store.fontStyles(), display_);
}

int32_t LmEngine::calcPagesWorker() {
  syncLayout();
  pages_.calcPages();
  interlockedIncrement(bookState_);
  return TLM_RESULT_DONE;
}

LmPageBitmap* LmEngine::getPageBitmap(int32_t which, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  const int32_t state = bookState();
  if (state == TLM_STATE_READY) syncLayout();
  LmPagePainter::Context context;
  context.bookState = state;
  context.generation = &generation_;
  context.serviceImages = &serviceImages_;
  context.styleColours = &styleColours_;
  context.selectionMode = &selectionMode_;
  context.selection = selection_;
  context.selectionCounter = selectionCounter_;
  context.selectedPoints = selectedPoints_;
  // Not ready, a job may be writing the book: only the wait page is painted.
  LmMarkSources marks;
  if (state == TLM_STATE_READY) {
    marks = markSources();
    context.markPage = [&marks](LmPageLayout& column) { applyBookmarkMarks(column, marks); };
    prepareLayoutMemory();
  }
  return painter_.getPageBitmap(which, width, height, context);
}

int32_t LmEngine::getPageCount(LmPageCount* count) {
  if (!count) return kRefused;
  if (bookState() != TLM_STATE_READY || !book_) {
    count->pageStart = -1;
    count->pageEnd = -1;
    return kRefused;
  }
  syncLayout();
  const int32_t result = pages_.getPageCount(*count);
  // After the page and its count, which are what the host waits for.
  expectStyleFonts();
  return result;
}

int32_t LmEngine::gotoPosition(int32_t kind, int32_t value) {
  if (bookState() != TLM_STATE_READY || !book_) return kRefused;
  syncLayout();
  if (pages_.gotoPosition(kind, value) != 0) return kRefused;
  return notifyChanged();
}

void LmEngine::getScrollShift(bool direction, int32_t distance, int32_t* position, int32_t* shift,
                              bool flag) {
  if (bookState() != TLM_STATE_READY) {
    if (shift) *shift = 0;
    return;
  }
  painter_.getScrollShift(direction, distance, shift, position, flag);
}
