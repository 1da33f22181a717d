// LmEngine's book operations: the open worker (job 10), releasing the book,
// the debug dump (job 12), the book properties and the metadata scan.
#include <algorithm>
#include <thread>

#include "containers/LmFiles.h"
#include "containers/LmStopwatch.h"
#include "core/engine/LmContainerChain.h"
#include "core/engine/LmEngine.h"
#include "core/base/LmHugePageReserve.h"
#include "core/base/LmLayoutMemory.h"
#include "core/base/LmLog.h"
#include "core/base/LmThreadHeap.h"
#include "core/drawing/LmPlatform.h"
#include "formats/LmBinarySniff.h"
#include "formats/LmFormatDispatch.h"
#include "model/LmFormat.h"

using namespace lm;

namespace {

constexpr uint32_t kFlagWholeSource = 0x80000000u;
constexpr uint32_t kFormatFlagsMask = 0x00FFFFFFu;

const char16_t* chainFailure(LmChain::Outcome outcome) {
  switch (outcome) {
    case LmChain::kNoMember: return u"open request error (0)!";
    case LmChain::kBrokenTop: return u"open request error (2)!";
    default: return u"open request error (1)!";
  }
}

// The cover's encoded bytes for a properties record, loaded into the
// model's own picture record.
void attachCover(LmFormat& model, LmBookProperties& p) {
  p.cover = nullptr;
  p.coverSize = 0;
  if (model.coverName.empty()) return;
  std::u16string name = model.coverName;
  LmOneImage* image = model.getImage(name);
  if (!image) return;
  if (image->notLoaded) LmImage::loadImagePayload(*image, model);
  if (image->data.empty()) return;
  p.cover = image->data.data();
  p.coverSize = static_cast<int32_t>(image->data.size());
}

// How much of the worker's heap is brought in before an EPUB is read: its
// open makes a few kilobytes of small allocations a member (names, manifest
// and spine records, style sheets, links, contents), and each fresh page of
// them would cost a fault.
size_t openHeapFor(const LmFiles& top) {
  constexpr size_t kPerMember = 3 * 1024;
  constexpr size_t kLeast = 256 * 1024;  // less saves too little to ask for
  constexpr size_t kMost = size_t{4} << 20;
  if (top.typeName() != u"epub") return 0;
  const size_t bytes = top.members().size() * kPerMember;
  return bytes < kLeast ? 0 : std::min(bytes, kMost);
}

}  // namespace

int32_t LmEngine::failOpen(const char16_t* message) {
  bookFiles_.reset();
  book_.reset();
  imageCache_.clearDecoded();
  interlockedDecrement(bookState_);
  logText(message, kLogError);
  return TLM_RESULT_FAILED;
}

int32_t LmEngine::openWorker(const std::u16string& path, LmOpenParams* params) {
  // The pages reserved at set-up are this open's; what it leaves goes back.
  struct GiveBackReserve {
    ~GiveBackReserve() { releaseHugePageReserve(); }
  } giveBack;
  logText(u"open request...");
  logText(path);
  bookmarks_.clear();
  LmOpenParams fallback{};
  fallback.requestedCodePage = -1;
  fallback.defaultCodePage = 1251;
  LmOpenParams& request = params ? *params : fallback;

  // The settings are those the first page is shown with: its text fonts
  // are matched while the book is read.
  fontCache_.expectBaseFonts(display_);
  LmChain chain = buildContainerChain(path, request, false);
  if (chain.outcome != LmChain::kBuilt) return failOpen(chainFailure(chain.outcome));
  const WarmThreadHeap warmHeap(openHeapFor(*chain.top));

  // What no format claims is read as text. Binary data is refused, unless
  // the host names a code page to read it in.
  std::unique_ptr<LmFormat> parser = createClaimingParser(chain.top.get(), chain.extension);
  if (!parser) {
    if (request.requestedCodePage == -1 && holdsBinaryData(chain.top.get())) {
      logText(u"not a book: the file's first block is binary data", kLogError);
      return failOpen(chainFailure(LmChain::kBrokenTop));
    }
    parser = createTextParser();
  }
  book_ = std::move(parser);
  bookFiles_ = std::move(chain.top);
  timeContainerStage(false);
  timeParseStage(true);
  request.flags |= kFlagWholeSource;
  book_->formatFlags = static_cast<int32_t>(request.flags & kFormatFlagsMask);
  // The fonts of the first page, and their glyphs, are made while the rest
  // of the book is read.
  const int32_t firstPage = std::max(request.startPosition, 0);
  book_->watchFirstPage(firstPage, [this, firstPage] { expectFirstPageFonts(firstPage); });
  book_->openFormat(&request, bookFiles_.get(), &settings_);
  request.flags &= kFormatFlagsMask;
  if (book_->getSymbolCount() < 1) return failOpen(u"open request error (3)!");

  book_->finishParse();
  // The text's unused end is given back: the first page's layout memory
  // may come in now without adding to the open's peak.
  if (holdsLayoutMemory_) bringLayoutMemoryIn();
  bookPath_ = bookFiles_->pathKey();
  timeParseStage(false);
  int32_t start = request.startPosition;
  currentPosition_ = start < 0 || start >= book_->getSymbolCount() ? 0 : start;
  settings_.pageCountModeInForce = book_->reflowable ? settings_.pageCountModeOption : 1;
  interlockedIncrement(bookState_);  // parsed: 2
  if (settings_.measureCharsPerPage) settings_.remeasurePending = 1;
  syncLayout();
  // A book shorter than a page from there is prepared now.
  if (book_->stopWatchingFirstPage()) expectFirstPageFonts(currentPosition_);
  if (settings_.pageCountModeInForce != 0) {
    pages_.calcPages();
  } else {
    // A start inside the last word shows that word, not its last letters.
    currentPosition_ = book_->store.clampToLastSymbol(currentPosition_);
    book_->lastPageTimeMs = 0;
  }
  // Raised before the book is ready: from then on the host reads it.
  raiseGeneration();
  styleFontsPending_ = true;
  interlockedIncrement(bookState_);  // ready: 3
  logText(u"open request ok!");
  return TLM_RESULT_DONE;
}

void LmEngine::releaseBook() {
  moveStateTo(TLM_STATE_OPENING);
  layout_.services().book = nullptr;
  pages_.clear();
  bookFiles_.reset();
  book_.reset();
  imageCache_.clearDecoded();
  interlockedDecrement(bookState_);
}

int32_t LmEngine::debugDumpWorker(const std::u16string& prefix) {
  int32_t result = book_ && book_->dumpDebug(prefix.c_str()) == 0 ? TLM_RESULT_DONE
                                                                   : TLM_RESULT_FAILED;
  interlockedDecrement(bookState_);
  return result;
}

LmBookProperties* LmEngine::getBookProperties(bool withPages) {
  if (bookState() != TLM_STATE_READY || !book_) return nullptr;
  fillBookProperties(withPages);
  return &bookProperties_;
}

void LmEngine::fillBookProperties(bool withPages) {
  LmFormat& model = *book_;
  LmBookProperties& p = bookProperties_;
  p = LmBookProperties{};
  p.title = &model.title;
  p.authors = &model.authors;
  p.series = &model.series;
  p.genres = &model.genres;
  p.language = &model.language;
  p.contents = &model.contents;
  p.reflowable = model.reflowable;
  p.hasSource = model.sourceView;
  p.sourceEditable = model.sourceEdit;
  p.fullPath = &bookPath_;
  p.checksum = &model.rootTagText;
  model.getFormatInfo();
  p.openedProperties = &model.formatInfo;
  for (LmOneContent& entry : model.contents)
    entry.title = entry.titleText.empty() ? nullptr : entry.titleText.c_str();
  if (withPages)
    for (LmOneContent& entry : model.contents)
      if (entry.position != -1) entry.page = pageNumberOf(entry.position);
  p.textLength = model.getSymbolCount();
  attachCover(model, p);
}

int32_t LmEngine::updateContentPosition(LmOneContent* content) {
  if (bookState() != TLM_STATE_READY || !book_ || !content || content->position >= 0) return -1;
  if (book_->updateContentPosition(content) != 0) return -1;
  content->page = content->position != -1 ? pageNumberOf(content->position) : 0;
  return 0;
}

// Counted as the page count counts the current page: from 1, in the page
// table when there is one, else from the characters per page.
int32_t LmEngine::pageNumberOf(int32_t position) {
  if (settings_.pageCountModeInForce == 1) return pages_.pageIndexOf(position) + 1;
  return position / pages_.charsPerPage() + 1;
}

LmBookProperties* LmEngine::scanMetaData(const char16_t* path, LmOpenParams* params) {
  logText(u"scan request...");
  scanProperties_ = LmBookProperties{};
  if (!path || !params) return nullptr;
  logText(path);
  params->flags &= ~kFlagWholeSource;
  LmChain chain = buildContainerChain(path, *params, true);
  if (chain.outcome == LmChain::kNotScanned || chain.outcome == LmChain::kNoMember)
    return &scanProperties_;
  if (chain.outcome != LmChain::kBuilt) return nullptr;
  scanFiles_.reset();
  scanObject_.reset();
  std::unique_ptr<LmFormat> scanner = createScanner(chain.top.get());
  if (!scanner) return &scanProperties_;
  scanner->openFormat(params, chain.top.get(), &settings_);
  scanner->finishParse();
  if (scanner->getSymbolCount() == 0) return nullptr;
  scanFiles_ = std::move(chain.top);
  scanObject_ = std::move(scanner);
  scanProperties_.title = &scanObject_->title;
  scanProperties_.authors = &scanObject_->authors;
  scanProperties_.genres = &scanObject_->genres;
  scanProperties_.series = &scanObject_->series;
  scanProperties_.reflowable = scanObject_->reflowable;
  if (params->wantCover) attachCover(*scanObject_, scanProperties_);
  logText(u"scan request ok!");
  return &scanProperties_;
}
