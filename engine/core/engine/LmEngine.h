// LmEngine: the object behind one engine handle. It holds the open book,
// the job record, the locks, the page bitmaps, the applied settings and the
// records its getters hand out. Every exported function calls one operation
// of it (core/LmExports.cpp).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/drawing/LmAppliedSettings.h"
#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmFontCache.h"
#include "core/layout/LmHyphenator.h"
#include "core/drawing/LmImage.h"
#include "core/engine/LmJobs.h"
#include "core/layout/LmLayout.h"
#include "core/page/LmPagePainter.h"
#include "core/layout/LmPagination.h"
#include "lumcore/lumcore.h"
#include "model/LmDefaultStyles.h"

namespace lm {
class LmFiles;
class LmFormat;
struct LmMarkSources;
struct LmPaintedColumn;
}  // namespace lm

class LmEngine {
 public:
  LmEngine();
  ~LmEngine();
  LmEngine(const LmEngine&) = delete;
  LmEngine& operator=(const LmEngine&) = delete;

  std::mutex apiLock;
  std::mutex scanLock;
  lm::LmThreadData job;

  int32_t bookState() const { return bookState_.load(); }
  // The open book's model, or null.
  lm::LmFormat* book() const { return book_.get(); }
  int32_t currentPosition() const { return currentPosition_; }
  // Puts the engine in a book state without a book, for tests of the gates.
  void setBookStateForTests(int32_t state) { moveStateTo(state); }
  // Takes a model built elsewhere (and the layer it reads) as the open,
  // ready book, for tests.
  void adoptBookForTests(std::unique_ptr<lm::LmFormat> book,
                         std::unique_ptr<lm::LmFiles> files);

  // Set-up.
  int32_t initialize(const LmInitParams* params);
  int32_t initializeOwner(const LmOwner* owner);
  int32_t setServiceBitmap(LmPageBitmap* const slots[6]);
  int32_t setNewProfile(LmProfile* profile);
  int32_t setNewScreenSize(int32_t width, int32_t height);
  int32_t updateDPI(float scale);
  int32_t updateBookStyles(const LmStyleColours* colours, int32_t language);
  int32_t updateOptions(const LmInitParams* params);

  // Books and jobs.
  int32_t openBook(const char16_t* path, LmOpenParams* params);
  int32_t closeBook();
  int32_t createDebugFile(const char16_t* prefix);
  LmBookProperties* scanMetaData(const char16_t* path, LmOpenParams* params);
  LmBookProperties* getBookProperties(bool withPages);
  int32_t updateContentPosition(LmOneContent* content);

  // Worker operations (worker thread, no lock). Each answers a job result.
  int32_t openWorker(const std::u16string& path, LmOpenParams* params);
  int32_t debugDumpWorker(const std::u16string& prefix);
  int32_t findWorker(const std::u16string& text);
  int32_t calcPagesWorker();
  // After an exception inside job `code`: the open job releases the book;
  // the others return the book to ready.
  void recoverFromJobException(int32_t code);

  // Pages and positions.
  LmPageBitmap* getPageBitmap(int32_t which, int32_t width, int32_t height);
  int32_t getPageCount(LmPageCount* count);
  int32_t gotoPosition(int32_t kind, int32_t value);
  void getScrollShift(bool direction, int32_t distance, int32_t* position, int32_t* shift,
                      bool flag);

  // Hit test, selection and text.
  LmTapInfo* getInfoByTap(int32_t x, int32_t y, int32_t kind);
  int32_t getSelectionMode() const { return selectionMode_; }
  int32_t setSelectionMode(int32_t mode);
  LmSelectionRange* getSelectionRange();
  int32_t setSelectionRange(int32_t start, int32_t end);
  LmSelectedPoint* getSelectedPoint(bool start);
  const LmWideString* getSelectedText(bool wordsOnly);
  int32_t getTextRect(int32_t from, int32_t to, LmTextRect* rect);
  const LmWideString* getTextByPosition(int32_t from, int32_t to, bool flag);
  const LmWideString* getSourceText(int32_t from, int32_t to);
  const LmWideString* getTableSource(int32_t table);
  const LmWideString* getFootNoteText(const char16_t* linkId);
  LmImageSource* getImageSource(const char16_t* name);
  int32_t paragraphNumForPosition(int32_t position);
  int32_t paragraphSourceForNum(int32_t paragraph);
  int32_t paragraphStartForNum(int32_t paragraph);
  int32_t paragraphStartForSource(int32_t source);

  // Search.
  int32_t findText(const char16_t* text);
  const LmSearchResultList* getFindTextResult();

  // Bookmarks.
  int32_t addBookmark(const LmOneBookmark* bookmark, bool redraw);
  int32_t clearBookmarks();
  int32_t updateBookmarks(const LmBookmarkList* bookmarks);

  // Fonts.
  const LmFontList* getFontList() const { return &fontCache_.getFontList(); }

  // Releases the open book: state to 1, the book dropped, state to 0.
  void releaseBook();
  // Event 1 to the owner.
  int32_t notifyChanged();

  // Settings in force, for layout, painting and the parsers.
  const lm::LmStyleSettings& styleSettings() const { return settings_; }
  const lm::LmAppliedSettings& appliedSettings() const { return applied_; }
  const std::array<LmColorRef, 8>& styleColours() const { return styleColours_; }
  int32_t generation() const { return generation_; }
  const LmBookmarkList& bookmarks() const { return bookmarks_; }
  lm::LmHyphenator& hyphenator() { return hyphenator_; }
  lm::LmImage& imageCache() { return imageCache_; }
  lm::LmFontCache& fontCache() { return fontCache_; }
  lm::LmCanvas& canvas() { return canvas_; }
  // What font selection reads of the settings in force.
  const lm::LmFontDisplay& fontDisplay() const { return display_; }
  lm::LmLayout& layout() { return layout_; }
  lm::LmPagination& pagination() { return pages_; }
  lm::LmPagePainter& painter() { return painter_; }
  LmPageBitmap* serviceImage(int slot) const { return serviceImages_[static_cast<size_t>(slot)]; }

  // Re-derives what layout and painting use from the settings; drops the
  // page cache.
  void applySettings();
  // Marks the next and previous pages unpainted and empties the page table.
  void dropPageCache();
  // Re-lays the book out after a profile or screen change; -1 unless ready.
  int32_t repaginate();
  // Stores a selection; raises the selection counter and notifies when it
  // changed.
  void setSelection(int32_t mode, int32_t start, int32_t end);
  void resetSelectedPoints();

 private:
  // Moves the book state to exactly `target`, one interlocked step at a time.
  void moveStateTo(int32_t target);
  bool startJobOrRevert(int32_t code, int32_t revertState);
  void raiseGeneration() { ++generation_; }
  void setDefaultOptions();
  void setDefaultFonts();
  void takeCharsPerPage(int32_t word);
  void loadHyphenation(int32_t language);
  // Points the layout at the engine's fonts, canvas, pictures and settings.
  void bindLayout();
  // The layout sees the book, the generation and the screen in force.
  void syncLayout();
  // Has the fonts of the paragraphs a page from the position shows, and the
  // glyphs of their text, made ready on the matching thread.
  void expectFirstPageFonts(int32_t position);
  // Once a page and its count are shown after an open or a change of
  // settings: has the faces of the book's paragraph fonts matched, so that
  // a turn meeting a heading or an epigraph does not wait for fontconfig.
  void expectStyleFonts();

  // Waits until no job runs, so that a setter never changes what a worker
  // is reading; the setter then acts as if called after the job.
  void waitForIdleWorker();
  int32_t failOpen(const char16_t* message);
  void fillBookProperties(bool withPages);
  // The page number of a contents entry at the position.
  int32_t pageNumberOf(int32_t position);
  // The open book when it is ready and not empty; null otherwise.
  lm::LmFormat* readyBook() const;
  // The model's result text when a query answered `text`, else null.
  const LmWideString* modelText(const char16_t* text) const;
  // A column of the current page as it was last painted.
  lm::LmPaintedColumn paintedColumn(bool right);
  // What the page marks are made of: bookmarks, selection, search hits.
  lm::LmMarkSources markSources() const;

  // The open book: its parser with the model, and the container chain the
  // parser reads. The chain is destroyed before the parser.
  std::unique_ptr<lm::LmFiles> bookFiles_;
  std::unique_ptr<lm::LmFormat> book_;
  std::u16string bookPath_;  // path key of the chain
  int32_t currentPosition_ = 0;
  LmBookProperties bookProperties_{};
  // The last metadata scan.
  std::unique_ptr<lm::LmFiles> scanFiles_;
  std::unique_ptr<lm::LmFormat> scanObject_;
  LmBookProperties scanProperties_{};

  std::atomic<int32_t> bookState_{TLM_STATE_NO_BOOK};
  bool holdsLog_ = false;  // counted among the engines that keep the log callback
  bool holdsLayoutMemory_ = false;  // the layout block, held from the screen size on
  int32_t generation_ = 0;
  int32_t screenWidth_ = 0;
  int32_t screenHeight_ = 0;
  std::array<LmPageBitmap, 3> pageBitmaps_{};
  std::array<LmPageBitmap*, 6> serviceImages_{};
  int32_t selectionMode_ = 0;
  LmSelectionRange selection_{-1, -1, -1};
  int32_t selectionCounter_ = 0;
  bool longSelection_ = false;
  lm::LmStyleSettings settings_;
  lm::LmAppliedSettings applied_;
  std::array<LmColorRef, 8> styleColours_ = lm::kDefaultStyleColours;
  LmSelectedPoint selectedPoints_[2]{};
  LmTapInfo tapInfo_{};
  LmBookmarkList bookmarks_;
  // Drawing services; the canvas and the font cache share the current font.
  lm::LmCurrentFont currentFont_;
  lm::LmFontCache fontCache_;
  lm::LmCanvas canvas_;
  lm::LmFontDisplay display_;
  // Set by the open's worker and by the settings, taken by the host's next
  // page count.
  std::atomic<bool> styleFontsPending_{false};
  lm::LmHyphenator hyphenator_;
  lm::LmImage imageCache_;
  // Layout and painting.
  lm::LmLayout layout_;
  lm::LmPagination pages_{layout_};
  lm::LmNinePatch ninePatch_;
  const LmPageBitmap* ninePatchSkin_ = nullptr;
  lm::LmPagePainter painter_{layout_, pages_, canvas_};
};
