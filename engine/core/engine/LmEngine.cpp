#include "core/engine/LmEngine.h"

#include "containers/LmFiles.h"
#include "model/LmFormat.h"

#include <thread>

#include "core/base/LmBookPath.h"
#include "core/base/LmHugePageReserve.h"
#include "core/base/LmLayoutMemory.h"
#include "core/base/LmLog.h"
#include "core/drawing/LmPlatform.h"

using namespace lm;

namespace {
constexpr int32_t kRefused = -1;
}

LmEngine::LmEngine() {
  job.engine = this;
  for (LmPageBitmap& bitmap : pageBitmaps_) {
    bitmap = newPageBitmap();
    bitmap.generation = -1;
  }
  for (LmSelectedPoint& point : selectedPoints_) point = LmSelectedPoint{-1, -1, -1, -1};
  bindLayout();
}

LmEngine::~LmEngine() {
  // The worker's last act is lowering the busy count; after it, it touches
  // nothing of ours.
  while (job.busyCount.load() != 0) std::this_thread::yield();
  job.stopWorker();
  scanFiles_.reset();
  scanObject_.reset();
  releaseBook();
  releaseHugePageReserve();  // an engine set up and never opening leaves none behind
  if (holdsLayoutMemory_) releaseLayoutMemoryHold();
  for (LmPageBitmap& bitmap : pageBitmaps_) releasePageBitmap(bitmap);
  logText(u"disconnect");
  if (holdsLog_) releaseLogCallback();
}

// ---------------------------------------------------------------- books and jobs

void LmEngine::moveStateTo(int32_t target) {
  for (;;) {
    int32_t state = bookState_.load();
    if (state == target) return;
    if (state < target) interlockedIncrement(bookState_);
    else interlockedDecrement(bookState_);
  }
}

bool LmEngine::startJobOrRevert(int32_t code, int32_t revertState) {
  painter_.dropServicePage();
  if (startJob(job, code)) return true;
  moveStateTo(revertState);
  return false;
}

int32_t LmEngine::openBook(const char16_t* path, LmOpenParams* params) {
  if (!path || !params) {
    logText(u"open request without a path or a request record", kLogError);
    return kRefused;
  }
  if (bookState() != TLM_STATE_NO_BOOK) return kRefused;
  interlockedIncrement(bookState_);
  // A job waits for the previous one before it may touch the job record.
  job.waitUntilIdle();
  // Made absolute once: the names a book gives resolve against its folder.
  job.jobText = absoluteBookPath(path);
  job.openParams = params;
  bookmarks_.clear();
  return startJobOrRevert(TLM_JOB_OPEN_BOOK, TLM_STATE_NO_BOOK) ? 0 : kRefused;
}

int32_t LmEngine::closeBook() {
  job.waitUntilIdle();
  if (bookState() != TLM_STATE_READY) return kRefused;
  releaseBook();
  notifyChanged();
  return 0;
}

int32_t LmEngine::createDebugFile(const char16_t* prefix) {
  if (!prefix) {
    logText(u"debug dump without a path prefix", kLogError);
    return kRefused;
  }
  if (bookState() != TLM_STATE_READY) return kRefused;
  interlockedIncrement(bookState_);
  job.waitUntilIdle();
  job.jobText = prefix;
  return startJobOrRevert(TLM_JOB_DEBUG_DUMP, TLM_STATE_READY) ? 0 : kRefused;
}

int32_t LmEngine::findText(const char16_t* text) {
  if (!text) {
    logText(u"find request without a text", kLogError);
    return kRefused;
  }
  if (bookState() != TLM_STATE_READY) return kRefused;
  interlockedIncrement(bookState_);
  job.waitUntilIdle();
  job.jobText = text;
  // The pages are painted again, with the hits, once the search ends. The
  // raise happens here on the host's thread: the host paints the wait page
  // while the worker runs, and painting reads the generation.
  raiseGeneration();
  return startJobOrRevert(TLM_JOB_FIND_TEXT, TLM_STATE_READY) ? 0 : kRefused;
}

void LmEngine::recoverFromJobException(int32_t code) {
  if (code == TLM_JOB_OPEN_BOOK) releaseBook();
  else if (code == TLM_JOB_DEBUG_DUMP || code == TLM_JOB_FIND_TEXT || code == TLM_JOB_CALC_PAGES)
    moveStateTo(TLM_STATE_READY);
}

void LmEngine::waitForIdleWorker() { job.waitUntilIdle(); }

int32_t LmEngine::notifyChanged() {
  job.notify(TLM_NOTIFY_CHANGED, 0);
  return 0;
}

// ---------------------------------------------------------------- hit test, selection, text

void LmEngine::setSelection(int32_t mode, int32_t start, int32_t end) {
  if (mode == selectionMode_ && start == selection_.start && end == selection_.end) return;
  ++selectionCounter_;
  selectionMode_ = mode;
  selection_ = LmSelectionRange{start, end, -1};
  longSelection_ = end - start > 0x8000;
  if (book_) book_->searchResults.clear();
  notifyChanged();
}

void LmEngine::resetSelectedPoints() {
  for (LmSelectedPoint& point : selectedPoints_) {
    point.x = -1;
    point.top = -1;
    point.height = -1;
  }
}

// ---------------------------------------------------------------- bookmarks

int32_t LmEngine::addBookmark(const LmOneBookmark* bookmark, bool redraw) {
  waitForIdleWorker();
  if (!bookmark || bookState() != TLM_STATE_READY) return kRefused;
  bookmarks_.push_back(*bookmark);
  if (redraw) {
    raiseGeneration();
    notifyChanged();
  }
  return 0;
}

int32_t LmEngine::clearBookmarks() {
  waitForIdleWorker();
  bookmarks_.clear();
  raiseGeneration();
  return notifyChanged();
}

int32_t LmEngine::updateBookmarks(const LmBookmarkList* bookmarks) {
  waitForIdleWorker();
  if (!bookmarks || bookState() != TLM_STATE_READY) return kRefused;
  bookmarks_ = *bookmarks;
  raiseGeneration();
  return notifyChanged();
}
