// The engine library's exported functions. Each is a thin shell: it takes
// its lock, calls one operation of the engine and returns its answer. No C++
// exception leaves a shell: one caught here is logged and answered with the
// function's refusal value.
#include <exception>
#include <mutex>

#include "core/engine/LmEngine.h"
#include "core/base/LmLog.h"
#include "core/drawing/LmPlatform.h"
#include "platform/fonts/LmFontMatcher.h"

using namespace lm;

namespace {

// Called from the catch blocks below, so a caught exception leaves one log line at the exception
// level: for `openBook` it reads "except openBook".
void logFailure(const char16_t* what) {
  std::u16string line = u"except ";
  line += what;
  logText(line, kLogException);
}

// Runs `work` under the engine's API lock; a null engine or an exception
// answers `refused`.
template <typename Result, typename Work>
Result underApiLock(LmEngine* engine, const char16_t* name, Result refused, Work work) {
  // The null test has to come before the lock, because the lock is a member of the engine. A null
  // engine is logged as an ordinary error, for instance "openBook: no engine", and `work` is not
  // run.
  if (!engine) {
    std::u16string line = name;
    line += u": no engine";
    logText(line, kLogError);
    return refused;
  }
  // Taking the lock is inside the try as well, so a lock that fails to be taken also ends in
  // `refused`. When `work` throws, the call object is destroyed before the handler runs, so the
  // failure is logged with the lock already released.
  try {
    // Events of the call reach the owner once the lock is released.
    LmApiCall call(engine->apiLock);
    // The answer is computed first, then the call object's destructor releases the lock and
    // delivers the deferred events, and only then does the host get the answer. An owner callback
    // for an event of this call therefore runs before the exported function has returned.
    return work(*engine);
  } catch (...) {
    logFailure(name);
    return refused;
  }
}

// Text of an engine string for a host: null when missing or empty.
const LmWChar* textOf(const LmWideString* text) {
  // The pointer leads into the string's own buffer and nothing is copied, so it holds only while
  // that string lives unchanged. Since an empty text also gives null, a host has a single case to
  // test for "no text".
  return text && !text->empty() ? text->c_str() : nullptr;
}

// A missing list counts as 0, so a host that loops up to the count asks for no item at all.
template <typename List>
int32_t countOf(const List* list) {
  return list ? static_cast<int32_t>(list->size()) : 0;
}

// The return type follows the list: a const list yields a pointer to a const element, a mutable
// list a mutable one. The element stays in the list, so the pointer dies when the list is
// destroyed or moves its elements.
template <typename List>
auto itemOf(List* list, int32_t index) -> decltype(&(*list)[0]) {
  // A list of 3 accepts the indexes 0 to 2; 3 and -1 both give null. The negative test must stay
  // ahead of the cast to size_t below, which would turn -1 into a huge index.
  if (!list || index < 0 || index >= static_cast<int32_t>(list->size())) return nullptr;
  return &(*list)[static_cast<size_t>(index)];
}

// An index out of range passes through as a null item and comes out as null text. An item that is
// present but empty gives null too, so null does not mark the end of a list; the count does.
const LmWChar* listText(const LmWideStringList* list, int32_t index) {
  const std::u16string* item = itemOf(list, index);
  return textOf(item);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- engine life and set-up

LM_API int32_t tlm_createLumcore(LmEngine** engine) {
  // With nowhere to put the engine nothing is begun, not even the font loading. No lock is taken
  // in this function, since the lock comes into being with the engine.
  if (!engine) return -1;
  // Before anything else: fontconfig takes longer to load than the host
  // takes to set the engine up and open a book, and the first page waits
  // for it.
  lm::loadFontconfigInBackground();
  // If the constructor or the allocation throws, the assignment does not happen and the host's
  // variable would keep its old content. The handler therefore stores null itself, and the return
  // below derives its answer from that.
  try {
    *engine = new LmEngine();
  } catch (...) {
    *engine = nullptr;
  }
  // A host that checks only the answer must not go on with a null engine.
  return *engine ? 0 : -1;
}

// This does not go through `underApiLock`, since the lock it would hold is part of the object
// being deleted. It waits for the jobs by polling, deletes the engine and clears the host's
// pointer, so a second call with the same variable finds null and answers 0.
LM_API int32_t tlm_freeLumcore(LmEngine** engine) {
  if (!engine || !*engine) return 0;
  LmEngine* doomed = *engine;
  // This refuses during the reporting after the work as well: the busy count falls only when the
  // last callback has returned, so the loop below could not end on this thread. The host's pointer
  // is left as it was, and the engine can be freed later from another thread.
  if (doomed->job.onOwnWorker()) {
    // The worker calling back would wait for itself for ever.
    logText(u"freeLumcore: not from an owner callback on a worker", kLogError);
    return -1;
  }
  // An opening is waited out first, without a lock held. That alone is not enough: the opening
  // count falls before the job's finishing events are sent, so the loop below still has to wait
  // for the busy count.
  try {
    while (doomed->job.openingCount.load() != 0) sleepMs(10);
    // Both locks are held for good once no job runs: no other call can
    // enter any more. They are let go while a job still runs, so that its
    // owner callback may call the engine and the job may end.
    for (;;) {
      // Two locks are needed because `tlm_scanMetaData` runs under the scan lock alone; holding
      // the API lock would not keep a scan out.
      doomed->apiLock.lock();
      doomed->scanLock.lock();
      // The worker lowers this count as its last touch of the engine, after its final event. The
      // count is read with the API lock held, so no exported call that starts jobs under that lock
      // can raise it between the test and the break.
      if (doomed->job.busyCount.load() == 0) break;
      // Both locks are released for the pause. A callback of the running job that calls an
      // exported function would otherwise block on the API lock, the job would not finish and the
      // count would not reach 0.
      doomed->scanLock.unlock();
      doomed->apiLock.unlock();
      sleepMs(10);
    }
    // Destroying a mutex that is still locked is undefined behaviour, so both are released just
    // before the delete.
    doomed->apiLock.unlock();
    doomed->scanLock.unlock();
    delete doomed;
  } catch (...) {
    logFailure(u"free");
  }
  *engine = nullptr;
  return 0;
}

LM_API int32_t tlm_initializeLumcore(LmEngine* engine, const LmInitParams* params) {
  // The lambda captures its arguments by reference, here and in the shells below. That holds
  // because `work` is run before `underApiLock` returns; it must not be kept or handed to a worker
  // thread.
  return underApiLock(engine, u"initializeLumcore", -1,
                      [&](LmEngine& e) { return e.initialize(params); });
}

LM_API int32_t tlm_initializeOwner(LmEngine* engine, const LmOwner* owner) {
  return underApiLock(engine, u"initializeOwner", -1,
                      [&](LmEngine& e) { return e.initializeOwner(owner); });
}

LM_API int32_t tlm_setServiceBitmap(LmEngine* engine, LmPageBitmap* error, LmPageBitmap* colon,
                                    LmPageBitmap* wait, LmPageBitmap* separator,
                                    LmPageBitmap* selectionStart, LmPageBitmap* selectionEnd) {
  // The order is a contract with the engine, which sees only positions: 0 error, 1 colon, 2 wait,
  // 3 separator, 4 selection start, 5 selection end. The array lives on this function's stack, so
  // the engine must copy the pointers it wants to keep, not the array's address.
  LmPageBitmap* const slots[6] = {error, colon, wait, separator, selectionStart, selectionEnd};
  return underApiLock(engine, u"setServiceBitmap", -1,
                      [&](LmEngine& e) { return e.setServiceBitmap(slots); });
}

LM_API int32_t tlm_setNewProfile(LmEngine* engine, LmProfile* profile) {
  return underApiLock(engine, u"setNewProfile", -1,
                      [&](LmEngine& e) { return e.setNewProfile(profile); });
}

LM_API int32_t tlm_setNewScreenSize(LmEngine* engine, int32_t width, int32_t height) {
  return underApiLock(engine, u"setNewScreenSize", -1,
                      [&](LmEngine& e) { return e.setNewScreenSize(width, height); });
}

LM_API int32_t tlm_updateDPI(LmEngine* engine, float scale) {
  return underApiLock(engine, u"updateDPI", -1, [&](LmEngine& e) { return e.updateDPI(scale); });
}

LM_API int32_t tlm_updateBookStyles(LmEngine* engine, const LmStyleColours* colours,
                                    int32_t hyphenationLanguage) {
  return underApiLock(engine, u"updateBookStyles", -1, [&](LmEngine& e) {
    return e.updateBookStyles(colours, hyphenationLanguage);
  });
}

// Takes the same record type as `tlm_initializeLumcore`, but hands it to the engine's option
// update instead of its set-up.
LM_API int32_t tlm_updateOptionsParameters1(LmEngine* engine, const LmInitParams* params) {
  return underApiLock(engine, u"updateOptionsParameters1", -1,
                      [&](LmEngine& e) { return e.updateOptions(params); });
}

// ---------------------------------------------------------------- books

LM_API int32_t tlm_openBook(LmEngine* engine, const LmWChar* path, LmOpenParams* params) {
  // While a book is being opened, a second open is refused at once, before the lock is asked for.
  // A null engine skips this test so that `underApiLock` can log it. The worker lowers the count
  // before it sends its finishing events, so an owner callback for those events gets past this
  // test and may ask for the next book.
  if (engine && engine->job.openingCount.load() != 0) return -1;
  return underApiLock(engine, u"openBook", -1,
                      [&](LmEngine& e) { return e.openBook(path, params); });
}

LM_API int32_t tlm_closeBook(LmEngine* engine) {
  // A close during an opening is refused, not queued, and the host has to ask again. Only the open
  // job raises this count; a running search or page count does not trigger the refusal here.
  if (engine && engine->job.openingCount.load() != 0) return -1;
  return underApiLock(engine, u"closeBook", -1, [&](LmEngine& e) { return e.closeBook(); });
}

LM_API int32_t tlm_createDebugFile(LmEngine* engine, const LmWChar* prefix) {
  return underApiLock(engine, u"createDebugFile", -1,
                      [&](LmEngine& e) { return e.createDebugFile(prefix); });
}

// Uses the scan lock instead of the API lock, so a scan can run while another thread is inside an
// ordinary exported call, and only scans wait for one another. The code in the engine that it
// reaches must not count on the API lock being held.
LM_API LmBookProperties* tlm_scanMetaData(LmEngine* engine, const LmWChar* path,
                                          LmOpenParams* params) {
  // `underApiLock` would take the wrong lock, so its null test, try and refusal are written out
  // here.
  if (!engine) {
    logText(u"scanMetaData: no engine", kLogError);
    return nullptr;
  }
  try {
    std::lock_guard<std::mutex> hold(engine->scanLock);
    return engine->scanMetaData(path, params);
  } catch (...) {
    logFailure(u"scanMetaData");
    return nullptr;
  }
}

// ---------------------------------------------------------------- book properties

LM_API LmBookProperties* tlm_getBookProperties(LmEngine* engine, bool withPages) {
  // The refusal value fixes the template's result type. A bare nullptr would make it nullptr_t,
  // which cannot carry the engine's answer, hence the cast here and in the other shells that
  // return pointers.
  return underApiLock(engine, u"getBookProperties", static_cast<LmBookProperties*>(nullptr),
                      [&](LmEngine& e) { return e.getBookProperties(withPages); });
}

// This and the accessors below work on the record alone, with no engine and no lock. The host must
// make sure the record is neither changed nor released while it reads, and the returned text
// points into the record's own string.
LM_API const LmWChar* tlm_getBookPropertiesSTDTitle(const LmBookProperties* book) {
  return book ? textOf(book->title) : nullptr;
}

// A null record and a record without an author list both count 0, so the host need not test for
// either before it loops.
LM_API int32_t tlm_getBookPropertiesSTDAuthorsCount(const LmBookProperties* book) {
  return book ? countOf(book->authors) : 0;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDAuthorsItem(const LmBookProperties* book,
                                                          int32_t index) {
  return book ? listText(book->authors, index) : nullptr;
}

// Series, genres and contents follow the pattern of the authors: take the count, then ask for the
// items 0 to count - 1.
LM_API int32_t tlm_getBookPropertiesSTDSeriesCount(const LmBookProperties* book) {
  return book ? countOf(book->series) : 0;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDSeriesItem(const LmBookProperties* book,
                                                         int32_t index) {
  return book ? listText(book->series, index) : nullptr;
}

LM_API int32_t tlm_getBookPropertiesSTDGenresCount(const LmBookProperties* book) {
  return book ? countOf(book->genres) : 0;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDGenresItem(const LmBookProperties* book,
                                                         int32_t index) {
  return book ? listText(book->genres, index) : nullptr;
}

LM_API int32_t tlm_getBookPropertiesSTDContentCount(const LmBookProperties* book) {
  return book ? countOf(book->contents) : 0;
}

// The entry comes back mutable although the record is const, since const covers the record's
// pointer to the list and not the list behind it. The host can pass the entry on to
// `tlm_updateContentPosition`, which takes a non-const one.
LM_API LmOneContent* tlm_getBookPropertiesSTDContentItem(const LmBookProperties* book,
                                                         int32_t index) {
  return book ? itemOf(book->contents, index) : nullptr;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDOpenedProp(const LmBookProperties* book) {
  return book ? textOf(book->openedProperties) : nullptr;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDFullPath(const LmBookProperties* book) {
  return book ? textOf(book->fullPath) : nullptr;
}

LM_API const LmWChar* tlm_getBookPropertiesSTDCRC(const LmBookProperties* book) {
  return book ? textOf(book->checksum) : nullptr;
}

// Unlike the accessors above, this one needs the engine and so runs under its API lock.
LM_API int32_t tlm_updateContentPosition(LmEngine* engine, LmOneContent* content) {
  return underApiLock(engine, u"updateContentPosition", -1,
                      [&](LmEngine& e) { return e.updateContentPosition(content); });
}

// ---------------------------------------------------------------- pages and positions

LM_API LmPageBitmap* tlm_getPageBitmap(LmEngine* engine, int32_t which, int32_t width,
                                       int32_t height) {
  return underApiLock(engine, u"getPageBitmap", static_cast<LmPageBitmap*>(nullptr),
                      [&](LmEngine& e) { return e.getPageBitmap(which, width, height); });
}

// With a null engine `count` is not written, so its content means nothing after such a -1.
LM_API int32_t tlm_getPageCount(LmEngine* engine, LmPageCount* count) {
  return underApiLock(engine, u"getPageCount", -1,
                      [&](LmEngine& e) { return e.getPageCount(count); });
}

LM_API int32_t tlm_gotoPosition(LmEngine* engine, int32_t kind, int32_t value) {
  return underApiLock(engine, u"gotoPosition", -1,
                      [&](LmEngine& e) { return e.gotoPosition(kind, value); });
}

LM_API int32_t tlm_getScrollShift(LmEngine* engine, bool direction, int32_t distance,
                                  int32_t* position, int32_t* shift, bool flag) {
  // The engine's operation returns nothing, so the lambda supplies a 0 to give the template a
  // result. That result is dropped and the host gets 0 even after a refusal; with a null engine
  // `position` and `shift` keep the values the host put there.
  underApiLock(engine, u"getScrollShift", 0, [&](LmEngine& e) {
    e.getScrollShift(direction, distance, position, shift, flag);
    return 0;
  });
  return 0;
}

// ---------------------------------------------------------------- hit test, selection, text

LM_API LmTapInfo* tlm_getInfoByTap(LmEngine* engine, int32_t x, int32_t y, int32_t kind) {
  return underApiLock(engine, u"getInfoByTap", static_cast<LmTapInfo*>(nullptr),
                      [&](LmEngine& e) -> LmTapInfo* {
                        LmTapInfo* info = e.getInfoByTap(x, y, kind);
                        // The two pointers are set anew on every call, because a string's buffer
                        // may move when its text changes. They lead into strings of the same
                        // record and last no longer than those; an empty string gives null.
                        if (info) {
                          info->linkText = textOf(&info->linkTextString);
                          info->imageName = textOf(&info->imageNameString);
                        }
                        return info;
                      });
}

// A refusal answers 0 here and in the setter below, not -1, so it looks the same to the host as an
// engine answer of 0.
LM_API int32_t tlm_getSelectionMode(LmEngine* engine) {
  return underApiLock(engine, u"getSelectionMode", 0,
                      [&](LmEngine& e) { return e.getSelectionMode(); });
}

LM_API int32_t tlm_setSelectionMode(LmEngine* engine, int32_t mode) {
  return underApiLock(engine, u"setSelectionMode", 0,
                      [&](LmEngine& e) { return e.setSelectionMode(mode); });
}

LM_API LmSelectionRange* tlm_getSelectionRange(LmEngine* engine) {
  return underApiLock(engine, u"getSelectionRange", static_cast<LmSelectionRange*>(nullptr),
                      [&](LmEngine& e) { return e.getSelectionRange(); });
}

LM_API int32_t tlm_setSelectionRange(LmEngine* engine, int32_t start, int32_t end) {
  return underApiLock(engine, u"setSelectionRange", -1,
                      [&](LmEngine& e) { return e.setSelectionRange(start, end); });
}

LM_API LmSelectedPoint* tlm_getSelectedPoint(LmEngine* engine, bool start) {
  return underApiLock(engine, u"getSelectedPoint", static_cast<LmSelectedPoint*>(nullptr),
                      [&](LmEngine& e) { return e.getSelectedPoint(start); });
}

// Returns the string object itself, which suits only a host built with the same string type and
// layout. The STD form below gives a plain character pointer instead.
LM_API const LmWideString* tlm_getSelectedText(LmEngine* engine, bool wordsOnly) {
  return underApiLock(engine, u"getSelectedText", static_cast<const LmWideString*>(nullptr),
                      [&](LmEngine& e) { return e.getSelectedText(wordsOnly); });
}

LM_API const LmWChar* tlm_getSelectedTextSTD(LmEngine* engine, bool wordsOnly) {
  // The pointer is taken from the string while the lock is still held. Where the plain form hands
  // over an empty string object, this one answers null. The text is not copied, so the host should
  // take its own copy before a call that may change the string.
  return underApiLock(engine, u"getSelectedTextSTD", static_cast<const LmWChar*>(nullptr),
                      [&](LmEngine& e) { return textOf(e.getSelectedText(wordsOnly)); });
}

LM_API int32_t tlm_getTextRect(LmEngine* engine, int32_t from, int32_t to, LmTextRect* rect) {
  return underApiLock(engine, u"getTextRect", -1,
                      [&](LmEngine& e) { return e.getTextRect(from, to, rect); });
}

LM_API const LmWideString* tlm_getTextByPosition(LmEngine* engine, int32_t from, int32_t to,
                                                 bool flag) {
  return underApiLock(engine, u"getTextByPosition", static_cast<const LmWideString*>(nullptr),
                      [&](LmEngine& e) { return e.getTextByPosition(from, to, flag); });
}

// The STD forms from here to the footnote text call the same engine operation as their plain
// partners and differ only in the final step through `textOf`.
LM_API const LmWChar* tlm_getTextByPositionSTD(LmEngine* engine, int32_t from, int32_t to,
                                               bool flag) {
  return underApiLock(engine, u"getTextByPositionSTD", static_cast<const LmWChar*>(nullptr),
                      [&](LmEngine& e) { return textOf(e.getTextByPosition(from, to, flag)); });
}

LM_API const LmWideString* tlm_getSourceText(LmEngine* engine, int32_t from, int32_t to) {
  return underApiLock(engine, u"getSourceText", static_cast<const LmWideString*>(nullptr),
                      [&](LmEngine& e) { return e.getSourceText(from, to); });
}

LM_API const LmWChar* tlm_getSourceTextSTD(LmEngine* engine, int32_t from, int32_t to) {
  return underApiLock(engine, u"getSourceTextSTD", static_cast<const LmWChar*>(nullptr),
                      [&](LmEngine& e) { return textOf(e.getSourceText(from, to)); });
}

LM_API const LmWideString* tlm_getTableSource(LmEngine* engine, int32_t table) {
  return underApiLock(engine, u"getTableSource", static_cast<const LmWideString*>(nullptr),
                      [&](LmEngine& e) { return e.getTableSource(table); });
}

LM_API const LmWChar* tlm_getTableSourceSTD(LmEngine* engine, int32_t table) {
  return underApiLock(engine, u"getTableSourceSTD", static_cast<const LmWChar*>(nullptr),
                      [&](LmEngine& e) { return textOf(e.getTableSource(table)); });
}

LM_API const LmWideString* tlm_getFootNoteText(LmEngine* engine, const LmWChar* linkId) {
  return underApiLock(engine, u"getFootNoteText", static_cast<const LmWideString*>(nullptr),
                      [&](LmEngine& e) { return e.getFootNoteText(linkId); });
}

LM_API const LmWChar* tlm_getFootNoteTextSTD(LmEngine* engine, const LmWChar* linkId) {
  return underApiLock(engine, u"getFootNoteTextSTD", static_cast<const LmWChar*>(nullptr),
                      [&](LmEngine& e) { return textOf(e.getFootNoteText(linkId)); });
}

LM_API LmImageSource* tlm_getImageSource(LmEngine* engine, const LmWChar* name) {
  return underApiLock(engine, u"getImageSource", static_cast<LmImageSource*>(nullptr),
                      [&](LmEngine& e) { return e.getImageSource(name); });
}

// The paragraph functions form a chain: a position gives a paragraph number, and the number gives
// the paragraph's source or start. The last of them goes from the source to the start directly.
LM_API int32_t tlm_getParagraphNum4Position(LmEngine* engine, int32_t position) {
  return underApiLock(engine, u"getParagraphNum4Position", -1,
                      [&](LmEngine& e) { return e.paragraphNumForPosition(position); });
}

LM_API int32_t tlm_getParagraphSource4ParagraphNum(LmEngine* engine, int32_t paragraph) {
  return underApiLock(engine, u"getParagraphSource4ParagraphNum", -1,
                      [&](LmEngine& e) { return e.paragraphSourceForNum(paragraph); });
}

LM_API int32_t tlm_getParagraphStart4ParagraphNum(LmEngine* engine, int32_t paragraph) {
  return underApiLock(engine, u"getParagraphStart4ParagraphNum", -1,
                      [&](LmEngine& e) { return e.paragraphStartForNum(paragraph); });
}

LM_API int32_t tlm_getParagraphStart4ParagraphSource(LmEngine* engine, int32_t source) {
  return underApiLock(engine, u"getParagraphStart4ParagraphSource", -1,
                      [&](LmEngine& e) { return e.paragraphStartForSource(source); });
}

// ---------------------------------------------------------------- search

LM_API int32_t tlm_findText(LmEngine* engine, const LmWChar* text) {
  // The answer concerns the request, not the hits: the search itself runs on the worker thread.
  // The engine copies the text, so the host may release its buffer once this returns.
  return underApiLock(engine, u"findText", -1, [&](LmEngine& e) { return e.findText(text); });
}

// Null has several causes: the search is still running, no book is ready, or nothing was found.
// The list belongs to the open book's model and goes away with it.
LM_API const LmSearchResultList* tlm_getFindTextResult(LmEngine* engine) {
  return underApiLock(engine, u"getFindTextResult", static_cast<const LmSearchResultList*>(nullptr),
                      [&](LmEngine& e) { return e.getFindTextResult(); });
}

// Since the engine gives no list in those cases, a running search counts 0 just like one without
// hits. The host should wait for the job's finishing event before it trusts a 0.
LM_API int32_t tlm_getFindTextResultSTDCount(LmEngine* engine) {
  return underApiLock(engine, u"getFindTextResultSTDCount", 0,
                      [&](LmEngine& e) { return countOf(e.getFindTextResult()); });
}

LM_API LmOneSearchResult* tlm_getFindTextResultSTDItem(LmEngine* engine, int32_t index) {
  return underApiLock(engine, u"getFindTextResultSTDItem", static_cast<LmOneSearchResult*>(nullptr),
                      [&](LmEngine& e) -> LmOneSearchResult* {
                        // The list is the engine's own; only its text pointer is set here.
                        auto* list = const_cast<LmSearchResultList*>(e.getFindTextResult());
                        // A null list is caught by `itemOf`, so an item asked for during a search
                        // is answered with null.
                        LmOneSearchResult* hit = itemOf(list, index);
                        // The pointer is refreshed at each fetch, as the string's buffer may have
                        // moved since. It does not go through `textOf`, so an empty context gives
                        // a pointer to an empty text and not null.
                        if (hit) hit->context = hit->contextText.c_str();
                        return hit;
                      });
}

// ---------------------------------------------------------------- bookmarks

LM_API int32_t tlm_addOneBookmarkSTD(LmEngine* engine, const LmOneBookmark* bookmark,
                                     bool redraw) {
  return underApiLock(engine, u"addOneBookmarkSTD", -1,
                      [&](LmEngine& e) { return e.addBookmark(bookmark, redraw); });
}

LM_API int32_t tlm_clearBookmarksSTD(LmEngine* engine) {
  return underApiLock(engine, u"clearBookmarksSTD", -1,
                      [&](LmEngine& e) { return e.clearBookmarks(); });
}

// Hands over a whole list in one call, where `tlm_addOneBookmarkSTD` takes a single bookmark and
// leaves the moment of repainting to its `redraw` argument.
LM_API int32_t tlm_updateBookmarks(LmEngine* engine, const LmBookmarkList* bookmarks) {
  return underApiLock(engine, u"updateBookmarks", -1,
                      [&](LmEngine& e) { return e.updateBookmarks(bookmarks); });
}

// ---------------------------------------------------------------- fonts

LM_API const LmFontList* tlm_getFontList(LmEngine* engine) {
  return underApiLock(engine, u"getFontList", static_cast<const LmFontList*>(nullptr),
                      [&](LmEngine& e) { return e.getFontList(); });
}

// Count and item are fetched in separate calls, each with its own hold of the lock. Should the
// list shrink in between, the range check in `itemOf` answers null for an index that no longer
// exists.
LM_API int32_t tlm_getFontListSTDCount(LmEngine* engine) {
  return underApiLock(engine, u"getFontListSTDCount", 0,
                      [&](LmEngine& e) { return countOf(e.getFontList()); });
}

LM_API LmOneFont* tlm_getFontListSTDItem(LmEngine* engine, int32_t index) {
  return underApiLock(engine, u"getFontListSTDItem", static_cast<LmOneFont*>(nullptr),
                      [&](LmEngine& e) {
                        // The cast only drops the const so that the entry fits the exported return
                        // type. The entry still belongs to the engine's list, and the host must
                        // not free it.
                        return itemOf(const_cast<LmFontList*>(e.getFontList()), index);
                      });
}

// ---------------------------------------------------------------- image files

LM_API LmPageBitmap* tlm_loadImageFromFileSystem(int32_t ignored, const LmWChar* path,
                                                 bool makeBitmap) {
  // Loading an image involves no engine, so there is no lock to take and `underApiLock` does not
  // fit. The try is still needed to keep exceptions from crossing the C interface.
  try {
    return loadImageFile(ignored, path, makeBitmap);
  } catch (...) {
    logFailure(u"loadImageFromFileSystem");
    return nullptr;
  }
}

LM_API LmPageBitmap** tlm_freeImageFromFileSystem(LmPageBitmap** image) {
  try {
    return freeImageFile(image);
  } catch (...) {
    // After an exception the host gets its own argument back, so the address it passed in is not
    // lost.
    logFailure(u"freeImageFromFileSystem");
    return image;
  }
}

}  // extern "C"
