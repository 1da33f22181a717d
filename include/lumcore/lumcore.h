/*
 * lumcore.h -- the book engine's public interface.
 *
 * The engine library exports exactly the tlm_ functions below, with C
 * linkage, and nothing else. Every record that crosses the boundary is
 * declared here. Fields keep their documented order; on 64-bit hosts the
 * natural alignment of pointers replaces the historical 32-bit offsets.
 *
 * Text is zero-terminated UTF-16 (LmWChar). Colours are 0x00BBGGRR values.
 * Some records carry the engine's own string and list objects; a C host sees
 * them as opaque storage and reads them only through the STD functions.
 */
#ifndef LUMCORE_LUMCORE_H
#define LUMCORE_LUMCORE_H

#include <stdint.h>

#ifdef __cplusplus
#include <string>
#include <vector>
#else
#include <stdbool.h>
#include <uchar.h>
#endif

#if defined(LUMCORE_BUILDING)
#define LM_API __attribute__((visibility("default")))
#else
#define LM_API
#endif

#ifdef __cplusplus
extern "C++" {
typedef char16_t LmWChar;
typedef std::u16string LmWideString;
typedef std::vector<std::u16string> LmWideStringList;
}
#define LM_WIDE_STRING LmWideString
#else
typedef char16_t LmWChar;
/* Storage of one engine string object (libstdc++ std::u16string). */
typedef struct LmWideString { void* opaque[4]; } LmWideString;
typedef struct LmWideStringList LmWideStringList;
#define LM_WIDE_STRING LmWideString
#endif

typedef uint32_t LmColorRef;

#ifdef __cplusplus
class LmEngine;
#else
typedef struct LmEngine LmEngine;
#endif

/* Book states, job codes, notification events and job results. */
enum TLM_BOOK_STATE {
  TLM_STATE_NO_BOOK = 0,
  TLM_STATE_OPENING = 1,
  TLM_STATE_PAGINATING = 2,
  TLM_STATE_READY = 3,
  TLM_STATE_BUSY = 4
};

enum TLM_JOB {
  TLM_JOB_OPEN_BOOK = 10,
  TLM_JOB_DEBUG_DUMP = 12,
  TLM_JOB_FIND_TEXT = 13,
  TLM_JOB_CALC_PAGES = 14
};

enum TLM_NOTIFY {
  TLM_NOTIFY_CHANGED = 1,
  TLM_NOTIFY_JOB_STARTED = 2,
  TLM_NOTIFY_JOB_FINISHED = 3
};

enum TLM_JOB_RESULT {
  TLM_RESULT_DONE = 0,
  TLM_RESULT_FAILED = 1,
  TLM_RESULT_EXCEPTION = 2
};

/* tlm_gotoPosition kinds; the value is read by the two position kinds. */
enum TLM_GOTO {
  TLM_GOTO_NEXT_PAGE = 1,
  TLM_GOTO_PREVIOUS_PAGE = 2,
  TLM_GOTO_LAST_PAGE = 3,
  TLM_GOTO_FIRST_PAGE = 4,
  TLM_GOTO_POSITION = 5,
  TLM_GOTO_POSITION_AT_BREAK = 6, /* moved back to a break */
  TLM_GOTO_LINE_FORWARD = 7,
  TLM_GOTO_LINE_BACK = 8
};

/* tlm_getPageBitmap pages; any value other than 1 and 2 is the previous
 * page. While no book is ready only the current page answers. */
enum TLM_PAGE {
  TLM_PAGE_CURRENT = 1,
  TLM_PAGE_NEXT = 2,
  TLM_PAGE_PREVIOUS = 3
};

/* Selection modes (tlm_getSelectionMode, tlm_setSelectionMode). */
enum TLM_SELECTION {
  TLM_SELECTION_NONE = 0,
  TLM_SELECTION_MOVE_START = 1, /* taps move the start */
  TLM_SELECTION_MOVE_END = 2,   /* taps move the end */
  TLM_SELECTION_WORD = 3,       /* one word selected */
  TLM_SELECTION_CLEARED = 4     /* cleared; the next paint removes the highlight */
};

/* tlm_getInfoByTap kinds; other values act as a plain tap. */
enum TLM_TAP {
  TLM_TAP_PLAIN = 0,
  TLM_TAP_START_MOVE_START = 1, /* start selection mode 1 at the word */
  TLM_TAP_START_MOVE_END = 2,   /* start selection mode 2 at the word */
  TLM_TAP_SELECT_WORD = 3
};

/* Hyphenation languages (LmInitParams, tlm_updateBookStyles). */
enum TLM_HYPHENATION {
  TLM_HYPHENATION_NONE = 0,
  TLM_HYPHENATION_ENGLISH = 1,
  TLM_HYPHENATION_RUSSIAN = 2,
  TLM_HYPHENATION_RUSSIAN_ENGLISH = 3,
  TLM_HYPHENATION_KEEP = 255
};

/* Page-count modes. A host asks for 0 or 2 (1 is taken as 0); a book with
 * fixed pages is always counted with its page table (1). */
enum TLM_PAGE_COUNT {
  TLM_PAGE_COUNT_ESTIMATE = 0,     /* from the characters per page */
  TLM_PAGE_COUNT_TABLE = 1,        /* the page table */
  TLM_PAGE_COUNT_FIRST_PAGES = 2   /* counted when the book opens */
};

/* level: 0 information, 1 exception caught, 2 error. */
typedef void (*LmLogCallback)(const LmWChar* text, int32_t level);

/* Called on the notifying thread with (message number, event, value).
 * Events raised by a tlm_ call arrive on the caller's thread after the call
 * has released the engine; job events arrive on the job's worker thread.
 * A callback may call any tlm_ function of its engine, with two limits on
 * a worker thread: tlm_freeLumcore is refused (-1), and a job started from
 * the callback of a job's own start events (1 and 2) is refused. A job
 * started from event 3 may report its first events before the ending job's
 * (job code, result). */
typedef void (*LmOwnerCallback)(uint32_t message, int32_t event, int32_t value);

typedef struct LmPageBitmap {
  int32_t generation;   /* layout generation painted; -101 invalid, -100 new */
  int32_t position;     /* text position the painted page starts at */
  int32_t width;        /* pixels; a page bitmap has the window's size */
  int32_t height;
  int32_t secondKey;    /* the key the bitmap was requested and painted for */
  int32_t scrollGap;    /* free height below the text in scroll mode */
  void* bitmap;         /* engine-owned pixel buffer object, null when none */
  uint8_t* pixels;      /* top-down rows of B, G, R, A bytes (A = 0xFF) */
  void* image;          /* decoded picture of an image file; null for pages */
  int32_t stride;       /* bytes from one row to the next */
} LmPageBitmap;

typedef struct LmInitParams {
  int32_t versionWord;          /* 6162; not read */
  int32_t pageCountMode;        /* 0 estimate, 1 taken as 0, 2 counted at open */
  double scale;                 /* clamped to 1.0..6.0 */
  int32_t reserved1;
  const LmWChar* dictionaryFolder;  /* hyphenation pattern files; null none */
  int32_t hyphenationLanguage;  /* 0 none, 1 en, 2 ru, 3 ru+en, 255 keep */
  uint8_t cjkFormatting;
  int32_t charsPerPage;         /* 0: 1024; -1: measured; >0: the value */
  int32_t scaledLength;         /* base width at scale 1; <= 0 from screen */
  uint8_t hideNotes;
  int32_t tableMode;
  int32_t notesPerPage;         /* footnote line limit 1..255, else 2 */
  const char* cssFb2;
  const char* cssFb3;
  const char* cssHtml;
  const char* cssMobi;
  const char* cssEpub;
  int32_t reserved2;
  const char* cssDefault;
  LmLogCallback logCallback;
  int32_t reserved3;
} LmInitParams;

typedef struct LmOwner {
  void* window;                 /* null: use the callback */
  LmOwnerCallback callback;
  uint32_t message;             /* notification message number */
  uint32_t spareWord;           /* not read */
} LmOwner;

typedef struct LmProfile {
  uint8_t fontbold;
  float fontsize;
  int32_t fontsizemono;
  int32_t fontsizetitle;
  int32_t fontsizeflet;
  LmWChar fontname[64];
  LmWChar fontnamemono[64];
  LmWChar fontnamefantasy[64];
  LmWChar fontnamefletter[64];
  int32_t interline;
  int32_t reserved[3];
  int32_t fontweight;
  int32_t fontwidth;
  uint8_t fontcleartype;
  int32_t fontsizenotes;
  int32_t fontshiftflet;
  LmColorRef colortext;
  LmColorRef colorbg;
  LmColorRef colorlink;
  LmColorRef colorfletter;
  uint8_t ovrbold;
  LmColorRef colorbold;
  uint8_t ovritalic;
  LmColorRef coloritalic;
  uint8_t ovrbolditalic;
  LmColorRef colorbolditalic;
  uint8_t ovrcode;
  LmColorRef colorcode;
  LmPageBitmap* skinImage;
  int32_t bgtype;               /* low four bits used */
  uint8_t twoColumns;
  int32_t mleft;
  int32_t mright;
  int32_t mtop;
  int32_t mbottom;
  uint8_t scrollMode;
  uint8_t sectiononnewpage;
  uint8_t justify;
  uint8_t shownotes;
  int32_t paragraphspacing;
  uint8_t verticalalign;
  uint8_t handgingpunctuation;
  int32_t firstletter;          /* bits 0..1 mode, bit 2 flag */
} LmProfile;

/* The open job reads and writes this record (busy, flags) from tlm_openBook
 * until it reports event 3; keep it, and the path, alive and unchanged
 * until then. */
typedef struct LmOpenParams {
  int32_t busy;                 /* 1 while the open job runs */
  int32_t requestedCodePage;    /* -1: detect */
  int32_t defaultCodePage;
  uint32_t flags;               /* bits 0..23 format flags; bit 31 engine's */
  int32_t startPosition;
  int32_t reserved1;
  int32_t reserved2;
  int32_t reserved3;
  void* source;                 /* in-memory source object; null: the file */
  uint8_t wantCover;
  uint8_t hideCover;
  int32_t memberNameCodePage;   /* ZIP names not flagged as UTF-8 */
  int32_t reserved4;
  int32_t hostWord;             /* not read */
} LmOpenParams;

typedef struct LmOneContent {
  const LmWChar* title;         /* set when handed out; null when empty */
  int32_t position;             /* -1 while unknown */
  int32_t level;                /* 0..9 */
  int32_t reserved;
  int32_t page;
  int32_t itemIndex;            /* used to resolve the position */
  LM_WIDE_STRING titleText;
} LmOneContent;

#ifdef __cplusplus
extern "C++" {
typedef std::vector<LmOneContent> LmContentList;
}
#else
typedef struct LmContentList LmContentList;
#endif

typedef struct LmBookProperties {
  const LmWideString* title;
  const LmWideStringList* authors;
  LmContentList* contents;      /* null in a scan record */
  const LmWideStringList* series;
  const LmWideStringList* genres;
  const LmWideString* language; /* null in a scan record */
  int32_t textLength;           /* symbols; 0 in a scan record */
  int32_t coverSize;
  const uint8_t* cover;         /* encoded as stored; null: no cover */
  uint8_t reflowable;           /* 0: the book has fixed pages */
  uint8_t hasSource;
  uint8_t sourceEditable;
  const LmWideString* openedProperties;
  const LmWideString* fullPath;
  const LmWideString* checksum;
} LmBookProperties;

typedef struct LmPageCount {
  int32_t pageStart;            /* -1 when not ready */
  int32_t pageEnd;              /* -1 when not ready */
  int32_t pageCount;
  int32_t currentPage;          /* from 1 */
  uint8_t atStart;
  uint8_t atEnd;
  uint8_t fixedPages;
  int32_t charsPerPage;         /* -1 when pages come from the page table */
} LmPageCount;

typedef struct LmStyleColours {
  LmColorRef colours[8];        /* 0 selection; 1..7 highlight classes */
} LmStyleColours;

typedef struct LmOneBookmark {
  int32_t id;
  int32_t start;
  int32_t end;
  int32_t kind;                 /* highlight class */
  int32_t reserved;
  LM_WIDE_STRING text1;         /* copied with the record, not read */
  LM_WIDE_STRING text2;
} LmOneBookmark;

typedef struct LmOneSearchResult {
  int32_t start;
  int32_t end;
  const LmWChar* context;       /* set by tlm_getFindTextResultSTDItem */
  LM_WIDE_STRING contextText;
} LmOneSearchResult;

typedef struct LmOneFont {
  const LmWChar* familyName;
  LM_WIDE_STRING familyText;
} LmOneFont;

typedef struct LmTextRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} LmTextRect;

typedef struct LmSelectionRange {
  int32_t start;                /* inclusive text positions */
  int32_t end;
  int32_t reserved;             /* -1 */
} LmSelectionRange;

typedef struct LmSelectedPoint {
  int32_t x;
  int32_t top;
  int32_t height;
  int32_t position;
} LmSelectedPoint;

typedef struct LmImageSource {
  int32_t width;                /* -1 when the picture cannot be decoded */
  int32_t height;
  const uint8_t* bytes;
  int32_t byteCount;
} LmImageSource;

typedef struct LmTapInfo {
  int32_t x;
  int32_t y;
  int32_t position;             /* -100 none */
  uint8_t lineKind;
  uint8_t internalLink;
  uint8_t noteLink;
  uint8_t externalLink;
  uint8_t inlineImage;
  uint8_t anchorLink;
  uint8_t tableCell;
  int32_t wordStart;
  int32_t wordEnd;
  int32_t target;
  const LmWChar* linkText;      /* null when empty */
  const LmWChar* imageName;     /* null when empty */
  int32_t bookmarkId;           /* -1 none */
  LM_WIDE_STRING linkTextString;
  LM_WIDE_STRING imageNameString;
} LmTapInfo;

#ifdef __cplusplus
extern "C++" {
typedef std::vector<LmOneBookmark> LmBookmarkList;
typedef std::vector<LmOneSearchResult> LmSearchResultList;
typedef std::vector<LmOneFont> LmFontList;
}
#else
typedef struct LmBookmarkList LmBookmarkList;
typedef struct LmSearchResultList LmSearchResultList;
typedef struct LmFontList LmFontList;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Engine life and set-up. */
LM_API int32_t tlm_createLumcore(LmEngine** engine);
LM_API int32_t tlm_freeLumcore(LmEngine** engine);
LM_API int32_t tlm_initializeLumcore(LmEngine* engine, const LmInitParams* params);
LM_API int32_t tlm_initializeOwner(LmEngine* engine, const LmOwner* owner);
LM_API int32_t tlm_setServiceBitmap(LmEngine* engine, LmPageBitmap* error, LmPageBitmap* colon,
                                    LmPageBitmap* wait, LmPageBitmap* separator,
                                    LmPageBitmap* selectionStart, LmPageBitmap* selectionEnd);
LM_API int32_t tlm_setNewProfile(LmEngine* engine, LmProfile* profile);
LM_API int32_t tlm_setNewScreenSize(LmEngine* engine, int32_t width, int32_t height);
LM_API int32_t tlm_updateDPI(LmEngine* engine, float scale);
LM_API int32_t tlm_updateBookStyles(LmEngine* engine, const LmStyleColours* colours,
                                    int32_t hyphenationLanguage);
LM_API int32_t tlm_updateOptionsParameters1(LmEngine* engine, const LmInitParams* params);

/* Books. */
LM_API int32_t tlm_openBook(LmEngine* engine, const LmWChar* path, LmOpenParams* params);
LM_API int32_t tlm_closeBook(LmEngine* engine);
LM_API int32_t tlm_createDebugFile(LmEngine* engine, const LmWChar* prefix);
LM_API LmBookProperties* tlm_scanMetaData(LmEngine* engine, const LmWChar* path,
                                          LmOpenParams* params);

/* Book properties. */
LM_API LmBookProperties* tlm_getBookProperties(LmEngine* engine, bool withPages);
LM_API const LmWChar* tlm_getBookPropertiesSTDTitle(const LmBookProperties* book);
LM_API int32_t tlm_getBookPropertiesSTDAuthorsCount(const LmBookProperties* book);
LM_API const LmWChar* tlm_getBookPropertiesSTDAuthorsItem(const LmBookProperties* book,
                                                          int32_t index);
LM_API int32_t tlm_getBookPropertiesSTDSeriesCount(const LmBookProperties* book);
LM_API const LmWChar* tlm_getBookPropertiesSTDSeriesItem(const LmBookProperties* book,
                                                         int32_t index);
LM_API int32_t tlm_getBookPropertiesSTDGenresCount(const LmBookProperties* book);
LM_API const LmWChar* tlm_getBookPropertiesSTDGenresItem(const LmBookProperties* book,
                                                         int32_t index);
LM_API int32_t tlm_getBookPropertiesSTDContentCount(const LmBookProperties* book);
LM_API LmOneContent* tlm_getBookPropertiesSTDContentItem(const LmBookProperties* book,
                                                         int32_t index);
LM_API const LmWChar* tlm_getBookPropertiesSTDOpenedProp(const LmBookProperties* book);
LM_API const LmWChar* tlm_getBookPropertiesSTDFullPath(const LmBookProperties* book);
LM_API const LmWChar* tlm_getBookPropertiesSTDCRC(const LmBookProperties* book);
LM_API int32_t tlm_updateContentPosition(LmEngine* engine, LmOneContent* content);

/* Pages and positions. */
LM_API LmPageBitmap* tlm_getPageBitmap(LmEngine* engine, int32_t which, int32_t width,
                                       int32_t height);
LM_API int32_t tlm_getPageCount(LmEngine* engine, LmPageCount* count);
LM_API int32_t tlm_gotoPosition(LmEngine* engine, int32_t kind, int32_t value);
LM_API int32_t tlm_getScrollShift(LmEngine* engine, bool direction, int32_t distance,
                                  int32_t* position, int32_t* shift, bool flag);

/* Hit test, selection and text. */
LM_API LmTapInfo* tlm_getInfoByTap(LmEngine* engine, int32_t x, int32_t y, int32_t kind);
LM_API int32_t tlm_getSelectionMode(LmEngine* engine);
LM_API int32_t tlm_setSelectionMode(LmEngine* engine, int32_t mode);
LM_API LmSelectionRange* tlm_getSelectionRange(LmEngine* engine);
LM_API int32_t tlm_setSelectionRange(LmEngine* engine, int32_t start, int32_t end);
LM_API LmSelectedPoint* tlm_getSelectedPoint(LmEngine* engine, bool start);
LM_API const LmWideString* tlm_getSelectedText(LmEngine* engine, bool wordsOnly);
LM_API const LmWChar* tlm_getSelectedTextSTD(LmEngine* engine, bool wordsOnly);
LM_API int32_t tlm_getTextRect(LmEngine* engine, int32_t from, int32_t to, LmTextRect* rect);
LM_API const LmWideString* tlm_getTextByPosition(LmEngine* engine, int32_t from, int32_t to,
                                                 bool flag);
LM_API const LmWChar* tlm_getTextByPositionSTD(LmEngine* engine, int32_t from, int32_t to,
                                               bool flag);
LM_API const LmWideString* tlm_getSourceText(LmEngine* engine, int32_t from, int32_t to);
LM_API const LmWChar* tlm_getSourceTextSTD(LmEngine* engine, int32_t from, int32_t to);
LM_API const LmWideString* tlm_getTableSource(LmEngine* engine, int32_t table);
LM_API const LmWChar* tlm_getTableSourceSTD(LmEngine* engine, int32_t table);
LM_API const LmWideString* tlm_getFootNoteText(LmEngine* engine, const LmWChar* linkId);
LM_API const LmWChar* tlm_getFootNoteTextSTD(LmEngine* engine, const LmWChar* linkId);
LM_API LmImageSource* tlm_getImageSource(LmEngine* engine, const LmWChar* name);
LM_API int32_t tlm_getParagraphNum4Position(LmEngine* engine, int32_t position);
LM_API int32_t tlm_getParagraphSource4ParagraphNum(LmEngine* engine, int32_t paragraph);
LM_API int32_t tlm_getParagraphStart4ParagraphNum(LmEngine* engine, int32_t paragraph);
LM_API int32_t tlm_getParagraphStart4ParagraphSource(LmEngine* engine, int32_t source);

/* Search. */
LM_API int32_t tlm_findText(LmEngine* engine, const LmWChar* text);
LM_API const LmSearchResultList* tlm_getFindTextResult(LmEngine* engine);
LM_API int32_t tlm_getFindTextResultSTDCount(LmEngine* engine);
LM_API LmOneSearchResult* tlm_getFindTextResultSTDItem(LmEngine* engine, int32_t index);

/* Bookmarks. */
LM_API int32_t tlm_addOneBookmarkSTD(LmEngine* engine, const LmOneBookmark* bookmark,
                                     bool redraw);
LM_API int32_t tlm_clearBookmarksSTD(LmEngine* engine);
LM_API int32_t tlm_updateBookmarks(LmEngine* engine, const LmBookmarkList* bookmarks);

/* Fonts. */
LM_API const LmFontList* tlm_getFontList(LmEngine* engine);
LM_API int32_t tlm_getFontListSTDCount(LmEngine* engine);
LM_API LmOneFont* tlm_getFontListSTDItem(LmEngine* engine, int32_t index);

/* Image files; no engine. */
LM_API LmPageBitmap* tlm_loadImageFromFileSystem(int32_t ignored, const LmWChar* path,
                                                 bool makeBitmap);
LM_API LmPageBitmap** tlm_freeImageFromFileSystem(LmPageBitmap** image);

#ifdef __cplusplus
}
#endif

#endif /* LUMCORE_LUMCORE_H */
