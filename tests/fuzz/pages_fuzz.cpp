// Any bytes at all, read as a book and paged as a reader does, through the
// exported functions: the open, the first pages with their bitmaps, the last
// page and the turns back from it (the backward search), the page count,
// and what a reader asks of a page: taps on links, notes, pictures and
// tables, a selected word, the page's text and its source, a search and its
// results, and the contents with a move to each entry. The other targets stop at
// the model; this one reaches the layout, hyphenation, tables, right-to-left
// runs, footnotes and the painter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "book_file.h"
#include "job_report.h"
#include "lumcore/lumcore.h"
#include "reader_engine.h"

namespace {

// The page's look: the second input byte switches what a reader's settings
// switch.
LmProfile profileFor(uint8_t look) {
  LmProfile profile = lmbench::readerProfile(16.0f);
  profile.twoColumns = look & 1;
  profile.justify = (look & 2) == 0;
  profile.shownotes = (look & 4) == 0;
  profile.scrollMode = (look >> 3) & 1;
  profile.sectiononnewpage = (look >> 4) & 1;
  profile.firstletter = (look >> 5) & 3;
  profile.handgingpunctuation = look >> 7;
  return profile;
}

// One engine serves every input, as one reader opens book after book.
LmEngine* sharedEngine() {
  static LmEngine* engine = lmbench::newReaderEngine(0);
  return engine;
}

int32_t openAndWait(LmEngine* engine, const std::u16string& path) {
  lmbench::expectJob();
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  if (tlm_openBook(engine, path.c_str(), &request) != 0) return -1;
  return lmbench::waitForJob(TLM_JOB_OPEN_BOOK);
}

// Taps over the page as a reader's finger does, following what they hit.
void tapAround(LmEngine* engine, int32_t width, int32_t height) {
  for (int32_t y = height / 8; y < height; y += height / 4) {
    for (int32_t x = width / 8; x < width; x += width / 4) {
      const LmTapInfo* tap = tlm_getInfoByTap(engine, x, y, TLM_TAP_PLAIN);
      if (tap == nullptr) continue;
      if (tap->noteLink && tap->linkText) tlm_getFootNoteTextSTD(engine, tap->linkText);
      if (tap->inlineImage && tap->imageName) tlm_getImageSource(engine, tap->imageName);
      if (tap->tableCell) tlm_getTableSourceSTD(engine, tap->target);
    }
  }
  if (tlm_getInfoByTap(engine, width / 2, height / 2, TLM_TAP_SELECT_WORD))
    tlm_getSelectedTextSTD(engine, false);
  tlm_setSelectionMode(engine, TLM_SELECTION_NONE);
}

void paint(LmEngine* engine, int32_t width, int32_t height) {
  tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, width, height);
}

// A search, its results listed, and the first one shown selected.
void search(LmEngine* engine, int32_t width, int32_t height) {
  lmbench::expectJob();
  if (tlm_findText(engine, u"the") != 0 || lmbench::waitForJob(TLM_JOB_FIND_TEXT) != 0) return;
  const int32_t found = tlm_getFindTextResultSTDCount(engine);
  for (int32_t i = 0; i < found && i < 8; ++i) tlm_getFindTextResultSTDItem(engine, i);
  const LmOneSearchResult* first = found > 0 ? tlm_getFindTextResultSTDItem(engine, 0) : nullptr;
  if (first == nullptr || tlm_gotoPosition(engine, TLM_GOTO_POSITION_AT_BREAK, first->start) != 0)
    return;
  tlm_setSelectionRange(engine, first->start, first->end);
  LmTextRect rect{};
  tlm_getTextRect(engine, first->start, first->end, &rect);
  paint(engine, width, height);
  tlm_setSelectionMode(engine, TLM_SELECTION_NONE);
}

// The page's source, as the source view shows it, and the paragraph it
// begins in.
void readSource(LmEngine* engine) {
  LmPageCount count{};
  if (tlm_getPageCount(engine, &count) != 0 || count.pageStart < 0) return;
  tlm_getSourceTextSTD(engine, count.pageStart, count.pageEnd);
  const int32_t paragraph = tlm_getParagraphNum4Position(engine, count.pageStart);
  const int32_t source = tlm_getParagraphSource4ParagraphNum(engine, paragraph);
  tlm_getParagraphStart4ParagraphNum(engine, paragraph);
  tlm_getParagraphStart4ParagraphSource(engine, source);
}

// The contents panel: each entry's position resolved, and a move to the
// first few.
void walkContents(LmEngine* engine, int32_t width, int32_t height) {
  const LmBookProperties* book = tlm_getBookProperties(engine, true);
  if (book == nullptr) return;
  const int32_t entries = tlm_getBookPropertiesSTDContentCount(book);
  for (int32_t i = 0; i < entries && i < 64; ++i) {
    LmOneContent* entry = tlm_getBookPropertiesSTDContentItem(book, i);
    if (entry == nullptr) continue;
    if (entry->position < 0) tlm_updateContentPosition(engine, entry);
    if (i < 3 && entry->position >= 0 &&
        tlm_gotoPosition(engine, TLM_GOTO_POSITION, entry->position) == 0)
      paint(engine, width, height);
  }
}

}  // namespace

// The first byte picks the name the book is found under and the page size,
// the second the page's look; the rest is the book.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const char* const kExtensions[] = {".html", ".fb2", ".txt", ".rtf", ".xhtml", ".epub"};
  const uint8_t pick = data[0];
  const std::string path = lmfuzz::writeBookFile(
      "pages_fuzz", kExtensions[pick % std::size(kExtensions)], data + 2, size - 2);
  if (path.empty()) return 0;

  LmEngine* engine = sharedEngine();
  if (engine == nullptr) return 0;
  // Narrow pages fill with few characters: tables, long words and notes
  // meet the page's edges sooner.
  const int32_t width = (pick & 0x40) ? 160 : 320;
  const int32_t height = (pick & 0x80) ? 120 : 240;
  LmProfile profile = profileFor(data[1]);
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, width, height);
  if (openAndWait(engine, std::u16string(path.begin(), path.end())) == TLM_RESULT_DONE) {
    paint(engine, width, height);
    LmPageCount count{};
    tlm_getPageCount(engine, &count);
    tapAround(engine, width, height);
    tlm_getTextByPositionSTD(engine, 0, 400, false);
    readSource(engine);
    search(engine, width, height);
    walkContents(engine, width, height);
    for (int turn = 0; turn < 3; ++turn) {
      tlm_gotoPosition(engine, TLM_GOTO_NEXT_PAGE, 0);
      paint(engine, width, height);
    }
    tlm_gotoPosition(engine, TLM_GOTO_LAST_PAGE, 0);
    paint(engine, width, height);
    for (int turn = 0; turn < 3; ++turn) {
      tlm_gotoPosition(engine, TLM_GOTO_PREVIOUS_PAGE, 0);
      paint(engine, width, height);
    }
    tlm_closeBook(engine);
  }
  std::remove(path.c_str());
  return 0;
}
