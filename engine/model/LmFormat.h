// The document model of one book, and the base class of every format parser.
//
// A parser fills the model through the building operations below (and its
// own addSymbol and parseRange); the engine reads it through the paragraph
// store, the text windows and the queries. Positions are symbol positions:
// indexes of UTF-16 units over all paragraph texts laid end to end. Source
// offsets are byte offsets into the decoded stream of the container layer the
// parser reads. -1 means none.
//
// The model takes no locks: the engine serialises every use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/LmSeededHash.h"
#include "lumcore/lumcore.h"
#include "model/LmDefaultStyles.h"
#include "model/LmDumpFile.h"
#include "model/LmModelRecords.h"
#include "model/LmParagraphStore.h"
#include "model/LmStyleStack.h"
#include "model/LmStyleWords.h"
#include "model/LmTextWindow.h"

namespace lm {

class LmFiles;

// A source item of a parser (the EPUB reading order): its two texts make a
// link target (path and fragment).
struct LmSourceItem {
  std::u16string first;
  std::u16string second;
};

// What addSymbol recorded for the first symbol of the current paragraph.
struct LmParagraphStart {
  int32_t sourceStart = -1;
  int32_t sourceEnd = -1;
  int32_t firstSymbol = 0;
  LmStyleWords style;
  int32_t stackDepth = 0;
  int32_t tableId = -1;
  int32_t cellState = 0;
  uint8_t hasVisible = 0;  // a unit other than a blank, U+00A0 or a code
};

class LmFormat {
 public:
  LmFormat();
  virtual ~LmFormat();
  LmFormat(const LmFormat&) = delete;
  LmFormat& operator=(const LmFormat&) = delete;

  // ---- the sixteen virtual operations, in order ----------------------------

  // Base: binds the container layer and the style settings, resets the style
  // stack, the running position and the minimum margins. Parsers call it
  // first, then parse the whole book.
  virtual int32_t openFormat(LmOpenParams* params, LmFiles* files,
                             const LmStyleSettings* settings);
  virtual void loadPartition(int32_t index);
  virtual int32_t getFixedPageCount();
  virtual int32_t getFixedPageStart(int32_t page);
  // Called by finishParse: sets the has-notes flag.
  virtual void afterParse();
  // The parser's own part of the debug dump (its style sheets).
  virtual void dumpFormatDebug(LmDumpFile& file);
  // Resolves a contents entry whose target is not parsed yet; 0 when done.
  virtual int32_t updateContentPosition(LmOneContent* entry);
  // Finds or adds the image record of a name ("*" the cover); null for an
  // empty name or a cover request without a cover.
  virtual LmOneImage* getImage(std::u16string& name);
  // The parser's n-th source item (1-based), or null.
  virtual const LmSourceItem* getItem(int32_t n);
  virtual void setCodePage(int32_t codePage, bool buildTable);
  virtual void setCodePageNoTable(int32_t codePage);
  // Closes the current paragraph: stores it, or drops it when it holds
  // nothing visible (the running position goes back).
  virtual void newParagraph();
  virtual void addLineBreak();
  virtual void parseRange(int32_t start, int32_t end) = 0;
  // Adds one unit to the current paragraph. Implementations end in
  // appendSymbol, which keeps the model consistent.
  virtual void addSymbol(char16_t unit, bool flag) = 0;

  // ---- plain accessors ------------------------------------------------------

  int32_t getSymbolCount() const { return store.runningPosition; }
  int32_t getParagraphCount() const { return store.getParagraphCount(); }
  bool hasNotes() const { return hasNotesFlag != 0; }
  std::vector<std::unique_ptr<LmOneImage>>& getImages() { return images; }
  LmFiles* files() const { return files_; }
  const LmStyleSettings* styleSettings() const { return settings_; }

  // ---- building operations --------------------------------------------------

  // The common work of every addSymbol: a unit that does not come from
  // insertSymbol, insertString or the style helpers is book text, and book
  // text can never carry in-band codes or marks (codes are dropped, control
  // units become a blank or are dropped). Then, unless the skip depth is
  // set, the unit is appended; the first unit records the paragraph start.
  // With the collect-text flag and `flag`, it also goes to the collected text.
  void appendSymbol(char16_t unit, bool flag);
  // True when up to `bound` more units of book text fit the open paragraph
  // with the position count and the model's size limit clear of them by a
  // wide margin, so that a parser's run of text may skip appendSymbol's
  // checks of both; near either, each unit goes the general way.
  bool roomForRun(int32_t bound) const;
  // addSymbol with the generated-symbol flag set: marks, codes and generated
  // characters.
  void insertSymbol(char16_t unit, bool flag);
  void insertString(const char16_t* text, bool flag);
  void insertString(std::u16string_view text, bool flag);
  static void appendChar(std::u16string& text, char16_t unit) { text.push_back(unit); }
  static void clearText(std::u16string& text) { text.clear(); }

  // Links and notes.
  static std::unique_ptr<LmOneLink> newLink(const std::u16string& name, int32_t position,
                                            int32_t kind);
  void addLink(const std::u16string& name);
  void addLinkAt(const std::u16string& name, int32_t position, int32_t kind);
  void closeNoteLink();

  void addContent(const LmOneContent& entry);
  bool addTable(LmOneTable table);

  // Code pages and sniffing through the container.
  bool readHeadText(LmFiles* layer, int32_t codePage, char16_t* out, int32_t count,
                    bool lowerCase);
  char16_t readCharAt(int32_t codePage, int32_t& offset);
  int32_t detectCodePage(bool utf16Bom, bool utf8Bom, bool utf8Scan, bool detector);
  static std::u16string parseFieldCode(std::u16string code);

  void resetMinMargins();
  void applyMinMargins();
  // After the parse: closes a paragraph the parser left open, applies the
  // minimum margins, cleans the contents, closes notes.
  void finishParse();

  // Empties every list the model owns.
  void clearModel();

  // What the model holds, counted as it is built: paragraph records and
  // their text, links, tables with their rows and cells. A book that would
  // take more than maxModelBytes is cut there, with a log line: no book can
  // take the machine's memory.
  static constexpr int64_t kMaxModelBytes = int64_t{1} << 30;
  int64_t modelBytes = 0;
  int64_t maxModelBytes = kMaxModelBytes;
  uint8_t modelCut = 0;  // the limit was reached: nothing more is added
  // Bookkeeping of one heap block beyond its bytes.
  static constexpr int64_t kAllocationBytes = 16;
  // Heap bytes behind a string (none for a short one kept inside it).
  static int64_t heapBytes(const std::u16string& text);
  // The same for a text of that capacity (a copy's capacity is its length).
  static int64_t heapBytes(size_t capacity);
  // Counts `bytes` more when they fit under the limit; else cuts the book
  // (once, with a log line) and answers false.
  bool admitModelBytes(int64_t bytes);

  // ---- style helpers on the top level of the stack ---------------------------

  // OR / AND NOT into the top charStyle; the new style code goes into the
  // text when the paragraph already holds text (or the in-band-codes flag is
  // set), also while content is skipped.
  void setCharStyle(int32_t bits);
  void clearCharStyle(int32_t bits);
  void setCharBits(uint64_t bits) { styleStack.charStyle() |= bits; }
  void clearCharBits(uint64_t bits) { styleStack.charStyle() &= ~bits; }
  void setParaBits(uint64_t bits) { styleStack.paraStyle() |= bits; }
  void clearParaBits(uint64_t bits) { styleStack.paraStyle() &= ~bits; }
  void setBoxBits(uint64_t bits) { styleStack.boxStyle() |= bits; }
  void clearBoxBits(uint64_t bits) { styleStack.boxStyle() &= ~bits; }
  void incNestLevel() { styleStack.incNestLevel(); }
  void decNestLevel() { styleStack.decNestLevel(); }
  void clearNestLevel() { styleStack.clearNestLevel(); }
  char16_t charStyleCode() const { return styleStack.charStyleCode(); }
  char16_t fontSizeCode() const { return styleStack.fontSizeCode(); }
  // Writes the style code and the size code of the top level into the text.
  void writeStyleCodes();
  void setParserFlags(uint64_t bits) { parserFlags |= bits; }
  void clearParserFlags(uint64_t bits) { parserFlags &= ~bits; }
  void saveSkipDepth() {
    savedSkipDepth = skipDepth;
    skipDepth = 0;
  }
  void restoreSkipDepth() { skipDepth = savedSkipDepth; }

  // ---- text windows ---------------------------------------------------------

  // The window holding `position`: its units from the window start, `text`
  // and `styles` indexed from there, and the count of units. Only units from
  // `decodedFrom` on are decoded (a paragraph start at or before `position`):
  // a caller reading below it asks again there.
  int32_t getLayoutWindow(int32_t position, const char16_t*& text, const uint64_t*& styles,
                          int32_t key, const LmWindowSettings& settings,
                          int32_t* decodedFrom = nullptr);
  int32_t getPagingWindow(int32_t position, const char16_t*& text, const uint64_t*& styles,
                          int32_t key, const LmWindowSettings& settings,
                          int32_t* decodedFrom = nullptr);
  void setCurrentParagraph(LmOneParagraph* paragraph);
  // Display preparation of a paragraph (once).
  void prepareParagraph(int32_t number);

  // ---- queries ----------------------------------------------------------------

  int32_t findText(const char16_t* query);
  // The text of a range widened to whole words; a word reaching more than
  // kMaxWordWidening units beyond the range (a page of the default size) is
  // cut at the range. A word cut at the start is taken whole too, unless
  // `cutWordBefore` leaves it to the range before (which ran on to the
  // word's end if that was within the limit), so that the text of
  // consecutive pages joins without a word twice; a range inside such a
  // word then gives nothing.
  static constexpr int32_t kMaxWordWidening = 1024;
  const char16_t* getTextByPosition(int32_t start, int32_t end, bool cleanUp,
                                    bool cutWordBefore = false);
  const char16_t* getWordAt(int32_t position, int32_t limit);
  // The name in the mark of `kind` (0 a link, 1 a picture, 2 a table row)
  // that holds the position, without a leading '#'. The view lies in the
  // paragraph's text and lasts until the model changes.
  std::u16string_view embeddedName(int32_t position, int32_t kind);
  void getEmbeddedName(int32_t position, std::u16string& out, int32_t kind);
  LmOneLink* findTargetPosition(std::u16string& target, bool needLinks, int32_t& loadedCount);
  bool expandItemLink(std::u16string& name);
  LmOneTable* findTableByName(const std::u16string& name);
  LmOneTable* getTableById(int32_t id);
  const char16_t* getTableSource(int32_t id);
  const char16_t* getSourceText(int32_t start, int32_t end);
  const char16_t* getFormatInfo();
  static bool isPunctuation(char16_t unit);
  // Names compared with case folded through the character table.
  static bool namesEqual(std::u16string_view a, std::u16string_view b);

  // ---- debug dump -------------------------------------------------------------

  // Writes the container layers and then "<path>_tlmdeb.f"; 0 when written.
  int32_t dumpDebug(const char16_t* path);

  // ---- members, by meaning --------------------------------------------------

  // Pagination figures for the dump, written by the engine.
  int64_t lastPageCount = 0;
  int64_t lastPageTimeMs = 0;

  std::vector<LmOneSearchResult> searchResults;
  // Each hit keeps its context (some 400 bytes): a search stops here, with a
  // log line, so that a query that matches nearly every letter of a large
  // book cannot take the machine's memory.
  static constexpr size_t kMaxSearchHits = 1000000;
  size_t maxSearchHits = kMaxSearchHits;

  // Metadata.
  std::vector<std::u16string> authors;
  std::vector<std::u16string> genres;
  std::vector<std::u16string> series;
  std::u16string title;
  std::u16string language;
  std::u16string rootTagText;     // the container's identification text
  std::u16string extraProperty;   // further text of the book properties
  std::u16string formatInfo;      // built by getFormatInfo

  uint8_t softHyphenFlag = 0;
  std::vector<LmOneContent> contents;
  std::u16string coverName;

  uint8_t pageFlag = 0;       // copied into the page-position record; nothing sets it
  uint8_t reflowable = 1;
  uint8_t sourceView = 0;     // the book has a source text to show
  uint8_t sourceEdit = 0;

  LmStyleStack styleStack;

  // Source encoding.
  std::unique_ptr<uint32_t[]> dbcsTable;  // 65,536 entries for 932/936/949/950
  int32_t codePage = -1;
  uint8_t codePageUnknown = 1;

  std::u16string collectedText;

  LmParagraphStore store{this};

  // About a page of text: this many paragraphs from a position on, or the
  // paragraphs starting within this many symbols of it.
  static constexpr int32_t kFirstPageParagraphs = 24;
  static constexpr int32_t kFirstPageSymbols = 4096;
  // `stored` is called once, on the parsing thread, when about a page of
  // text from `position` on is stored, so that what showing it needs can
  // be prepared while the rest of the book is read.
  void watchFirstPage(int32_t position, std::function<void()> stored);
  // Ends the watch; true when the page was not reached.
  bool stopWatchingFirstPage();

  std::vector<std::unique_ptr<LmOneImage>> images;
  std::vector<LmOneTable> tables;
  std::vector<std::unique_ptr<LmOneLink>> links;

  // Parse state.
  int32_t sourceOffset = 0;    // byte offset the parser is at
  int32_t tagOffset = 0;       // offset of the current markup tag
  int32_t runStart = 0;        // offset where the current text run began
  int32_t skipDepth = 0;       // while non-zero, content is dropped
  int32_t savedSkipDepth = 0;
  uint8_t collectText = 0;
  int32_t tokenizerState = 0;
  uint8_t preformatted = 0;
  int32_t scriptDepth = 0;
  uint8_t titleCapture = 0;
  uint8_t headingCapture = 0;
  uint8_t styleCapture = 0;
  uint8_t xmlFlag = 0;
  int32_t headingLevel = 0;
  int32_t titleStart = -1;
  uint8_t generatedSymbol = 0;  // set while insertSymbol runs
  uint8_t noteFlag = 0;         // inside a footnote or endnote body
  uint64_t parserFlags = 0;
  std::u16string parserText;

  int32_t softHyphenCount = 0;

  // The paragraph under construction.
  std::u16string currentText;
  uint8_t inBandCodes = 0;
  LmParagraphStart paraStart;

  // The paragraph being examined by a reader.
  const char16_t* decodedText = nullptr;
  int32_t decodedLength = 0;

  int32_t formatFlags = 0;  // low 24 bits of the open request's flags

  std::unique_ptr<LmTextWindow> layoutWindow;
  std::unique_ptr<LmTextWindow> pagingWindow;

  int32_t fb2Word = -2;
  std::u16string formatName;
  std::vector<uint8_t> readBuffer;  // sized by the reader that uses it
  std::u16string resultText;
  uint8_t hasNotesFlag = 0;

  // Table under construction and the table builder's scratch.
  LmOneTable tableUnderConstruction;
  LmOneTableRow currentRow;
  LmOneTableCell currentCell;
  int32_t tableCellState = 0;
  int32_t tableNestDepth = 0;
  int32_t tableStartPosition = -1;

  // An image whose data lies in the source itself.
  int32_t binaryStart = -1;
  int32_t binaryEnd = -1;
  int32_t binaryEncoding = 0;
  std::u16string binaryId;

  // Smallest non-zero margins and paddings of the current parse (0xFFFF
  // unset), per byte of the low words of paraStyle and boxStyle.
  uint32_t minMargins[8];
  int32_t firstParagraphOfParse = 0;

 protected:
  // The picture record of that name (compared as namesEqual does), or null.
  LmOneImage* findImage(std::u16string_view name);
  // The index in `links` of the first link of that name (compared as
  // namesEqual does) at or after `from`, else of the first one before it;
  // -1 when no link has the name.
  int64_t findLinkFrom(std::u16string_view name, size_t from);

  LmFiles* files_ = nullptr;
  const LmStyleSettings* settings_ = nullptr;

 private:
  int32_t fillTextWindow(LmTextWindow& window, int32_t position, const char16_t*& text,
                         const uint64_t*& styles, int32_t key, const LmWindowSettings& settings,
                         int32_t* decodedFrom);
  void beginWindow(LmTextWindow::Slot& slot, int32_t start, int32_t position,
                   const LmWindowSettings& settings);
  void decodeWindow(LmTextWindow::Slot& slot, int32_t goal, LmTextWindow::Resume& resume);
  void changeCharStyle(uint64_t newStyle);
  void countModelBytes(int64_t bytes);
  // False (and the book cut) once the open paragraph would pass the limit.
  bool roomForText();
  bool qualifiesForMinMargins(const LmStyleWords& style) const;
  void closeNotes();
  void storeRootTag();
  void cleanContents();
  // Where the last hit's context walk passed the earliest place the next
  // hit's context can begin, with the hidden-text state there: hits come in
  // order, so each walk goes on from there instead of from its paragraph's
  // start.
  struct HitContextCursor {
    int32_t paragraph = -1;
    int32_t unit = 0;
    bool hidden = false;
    bool styleHidden = false;
  };
  void buildHitContext(LmOneSearchResult& hit, int32_t fromParagraph, int32_t toParagraph,
                       HitContextCursor& cursor);
  void noteFirstPageParagraph();

  std::function<void()> firstPageStored_;
  int32_t firstPageStart_ = 0;
  int32_t firstPageParagraphs_ = 0;

  // Picture records by case-folded name, so that a book of many pictures
  // finds each at constant cost; records appended to `images` since the
  // last lookup are indexed at the next one.
  std::unordered_map<std::u16string, size_t, SeededStringHash> imageIndex_;
  size_t imagesIndexed_ = 0;
  // Link indexes by case-folded name, in list order, filled at lookups as
  // the picture index is: every note on a laid-out line and every contents
  // entry looks up a target, and a scan of the list each time grows with
  // the square of a book's links.
  std::unordered_map<std::u16string, std::vector<size_t>, SeededStringHash> linkIndex_;
  size_t linksIndexed_ = 0;
  // Tables by id, the first of an id, filled the same way: layout looks up
  // the table of every table line.
  std::unordered_map<int32_t, size_t> tableIndex_;
  size_t tablesIndexed_ = 0;
};

}  // namespace lm
