// The reader's single gateway to the engine library: no other reader code
// calls a tlm_ function. Creates and initialises the engine, binds it to
// the main window, opens books, turns the engine's notifications into
// result codes for the main window and frees the engine at exit.
#pragma once

#include <QEvent>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/EngineSetup.h"
#include "lumcore/lumcore.h"
#include "settings/Pref.h"

class QObject;

namespace lm {

class PageCounter;
struct PageCountKey;

// One entry of the contents list.
struct ContentItem {
  int position = -1;  // -1 while not resolved
  int level = 0;
  QString title;
  LmOneContent* content = nullptr;  // the engine's entry; valid while the book is open
  void* treeNode = nullptr;         // filled by the contents panel
  int listIndex = 0;
};

// Positions left by jumps.
struct BackStack {
  int index = 0;
  int count = 0;
  int entries[17] = {};
};

// An engine notification on its way to the window thread.
class EngineNotifyEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = QEvent::Type(1025);  // WM_USER+1
  EngineNotifyEvent(int event, int result) : QEvent(kType), event(event), result(result) {}
  const int event;
  const int result;
};

// Result codes of onEngineMessage.
enum EngineMessageCode {
  kEngineNothing = 0,
  kEngineJobStarted = 1,
  kEngineBookOpened = 2,
  kEngineOpenFailed = 3,
  kEngineFindDone = 4,
  kEngineFindFailed = 5,
  kEngineDumpDone = 6,
  kEngineDumpFailed = 7,
};

// The page number the status line shows: the left page of what is shown,
// counting each page once. A turn to the next or the previous page (or
// spread) steps from the number before; anything else is placed from the
// engine's characters per page.
struct PageNumber {
  int start = -1;
  int end = -1;
  int current = -1;
  int total = -1;
};
PageNumber numberPage(const PageNumber& before, const LmPageCount& now, int textLength,
                      int columns);

class EngineBinding : public SkinImageSource {
 public:
  EngineBinding();
  ~EngineBinding() override;
  EngineBinding(const EngineBinding&) = delete;
  EngineBinding& operator=(const EngineBinding&) = delete;

  void initEngine();
  void freeEngine();
  // Binds the engine to the main window and opens the book of the command
  // line; null unbinds.
  void attachOwner(QObject* window);
  int onEngineMessage(int event, int highWord, int result);
  int applyProfile();
  bool updateEngineOptions();
  bool updateScale(float scale);

  // Closes the current book and asks the engine to open this one; true
  // when the engine took the request. While an open job runs the path is
  // held back (the last one wins) until openHeldBook.
  bool openBook(const QString& path, int codePage, int flags);
  // Opens the held-back path once the running open job has reported.
  bool openHeldBook();
  void resetBookData();
  // Closes the current book without opening another, as a failed open
  // leaves it; nothing while an open job runs.
  void closeBook();

  // Moves through the book. None checks bookOpen: without a ready book the
  // engine refuses and nothing changes.
  void nextPage() { gotoPosition(1, 0); }
  void previousPage() { gotoPosition(2, 0); }
  void lineForward() { gotoPosition(7, 0); }
  void lineBack() { gotoPosition(8, 0); }
  void pushAndGoto(int value, int type);
  void gotoPositionSnapped(int position) { gotoPosition(6, position); }
  // Back to a page start shown before, exactly: snapping would move it.
  void gotoPageStart(int position) { gotoPosition(5, position); }
  void gotoStart();
  void gotoEnd();
  void nextChapter();
  void previousChapter();
  // The back/forward stack of positions left by jumps.
  void historyPush(int position);
  void pushBackPosition(int position) { historyPush(position); }
  void historyBack();
  void historyForward();
  void historyJump(int index);
  // Display profile steps, each handed to the engine.
  void fontSizeUp();
  void fontSizeDown();
  void lineSpacingUp();
  void lineSpacingDown();
  void switchDayNight();
  bool resolveContentPosition(ContentItem* item);
  ContentItem* findContentAt(int position);
  // The book-information text of a bar: 0 file name, 1 title, 2 author,
  // 3 author and title, 4 chapter with page progress; the file name when
  // that is empty.
  QString barText(int kind);
  QString chapterProgressText(int start, int position, int next, const QString& title) const;
  // After each painted page: selection mode, page figures, bars.
  void updateReadingState();
  // The count of the book's pages for the shown layout, once it arrived;
  // until then pages are numbered by numberPage.
  PageCounter* pageCounter() { return pageCounter_.get(); }
  PageCountKey layoutKey() const;
  // The counted page (spread) starts of the layout shown; null until they
  // arrive. Page numbers of a spread's columns both count.
  const std::vector<int>* countedStarts() const;
  int columns() const;
  // What the engine was handed, for a second engine set up alike.
  EngineSetup engineSetup() const;

  // Page bitmaps at the page-surface size: the current page, the next and
  // the previous one; null when the engine refuses.
  LmPageBitmap* currentPageBitmap(int width, int height);
  LmPageBitmap* pageBitmapCurrent(int width, int height) { return pageBitmap(1, width, height); }
  LmPageBitmap* pageBitmapNext(int width, int height) { return pageBitmap(2, width, height); }
  LmPageBitmap* pageBitmapPrevious(int width, int height) { return pageBitmap(0, width, height); }

  // Hit tests and the selection.
  virtual LmTapInfo* tapInfo(int x, int y);
  virtual LmTapInfo* tapInfoAs(int x, int y, int type);
  virtual int selectionMode();
  virtual int setSelectionMode(int mode);
  virtual int setSelectionRange(int start, int end);
  QString selectedText();

  // Search: the text is kept here until the find job reports.
  bool startSearch(const QString& text);
  bool searchRunning() const { return searchPending_; }
  int searchResultCount();
  LmOneSearchResult* searchResultItem(int index);

  virtual void fetchImage(const QString& name, bool show);
  virtual void showTableSource(int table);
  QString bookSourceText();
  void createDebugDump();

  LmPageBitmap* loadServiceImage(const QString& name, bool fromSkins) override;
  void freeServiceImage(LmPageBitmap** image) override;

  static void engineLogCallback(const LmWChar* text, int32_t level);
  static void logBook(const QString& text, bool error = false);

  // The option words handed to the engine, for a given assets folder.
  void fillInitParams(const QString& assetsFolder);

  LmOwner owner{};
  LmEngine* engine = nullptr;
  int lastResult = 0;
  LmInitParams initParams{};
  LmOpenParams openParams{};
  QString openPath;
  LmPageCount pageCount{};
  LmPageBitmap* serviceImages[5] = {};
  int lastSurfaceWidth = -1;
  int lastSurfaceHeight = -1;
  int paintedGeneration = -1;  // layout generation of the page last painted
  int chapterIndex = -1;
  QStringList fontNames;

  // The open book.
  bool bookOpen = false;
  int pageStart = -1;
  int pageEnd = -1;
  QString fullPath;
  QString filePath;
  QString fileName;
  QString title;
  QStringList authors;
  QList<ContentItem> contents;
  bool hasSourceText = false;
  bool sourceEditable = false;
  int pageTotal = -1;
  int textLength = 0;
  int historyId = -1;
  float readPercent = 0;
  int currentPage = -1;
  int charsPerPage = 0;
  bool reflowable = false;

  // Why the last open failed, in words, and the path; empty after a
  // successful open and while one runs.
  QString openFailure;
  QString failedPath;
  void noteOpenFailure(const QString& path);

  BackStack backStack;
  bool positionChanged = false;
  int lastSelectionMode = 0;
  LmImageSource* imageSource = nullptr;
  QString imageName;
  QString tableSource;

 protected:
  // The engine's go-to-position; every move goes through it.
  virtual int gotoPosition(int type, int value);

 private:
  void readFontList();
  void readOpenedBook();
  // The profile as the settings and the window decide it now (the columns,
  // the skin); null without settings.
  LmProfile* decideProfile();
  // Asks for a count of the shown layout's pages when none was asked for.
  void askForPageCount();
  void numberShownPage();
  void onPagesCounted();

  LmPageBitmap* pageBitmap(int which, int width, int height);
  QString chapterText();

  QString dictionaryFolder_;  // keeps initParams.dictionaryFolder alive
  std::array<QByteArray, 6> styleSheets_;
  LmProfile handedProfile_{};  // the last profile the engine took
  float handedScale_ = 1;
  std::unique_ptr<PageCounter> pageCounter_;
  bool openPending_ = false;  // an accepted open request has not reported yet
  QString heldPath_;          // asked for while an open job ran
  QString searchText_;        // the engine's find job reads it until it reports
  bool searchPending_ = false;
  QString dumpPrefix_;        // likewise for the debug dump
};

// The path parts of an opened book's full path: the outer file before the
// first U+0001, and its name after the last '\' or '/'.
QString outerFilePath(const QString& fullPath);
QString fileNameOf(const QString& filePath);
// Why a path cannot be opened as a book, in words: missing, a folder, empty
// or unreadable; empty when nothing is wrong with the file as such.
QString unopenableReason(const QString& path);

// The path with leading and trailing characters below U+0021 removed.
QString trimControlAndBlanks(const QString& path);

}  // namespace lm
