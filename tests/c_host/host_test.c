/* A host in plain C11 that knows the engine only through its public header:
 * it opens a book, pages through it and reads the text of every page, so
 * that the header stays usable from C. Its owner callback calls the engine
 * again, as a C host does. Usage: test_c_host BOOK; exit status 0 on
 * success. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "lumcore/lumcore.h"

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gChanged = PTHREAD_COND_INITIALIZER;
static int gOpenResult = -1;
static LmEngine* gEngine = NULL;
static int gCallbacks = 0;

static void onEvent(uint32_t message, int32_t event, int32_t value) {
  (void)message;
  /* A callback may call the engine again. */
  if (gEngine) tlm_getSelectionMode(gEngine);
  pthread_mutex_lock(&gLock);
  ++gCallbacks;
  if (event == TLM_JOB_OPEN_BOOK) gOpenResult = value;
  pthread_cond_broadcast(&gChanged);
  pthread_mutex_unlock(&gLock);
}

static void onLog(const LmWChar* text, int32_t level) {
  (void)text;
  (void)level;
}

/* The UTF-8 path as UTF-16; ASCII and two-byte sequences are enough here. */
static void widen(const char* path, LmWChar* out, size_t capacity) {
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)path; *p && n + 1 < capacity; ++p) {
    if (*p < 0x80) {
      out[n++] = *p;
    } else if ((*p & 0xE0) == 0xC0 && p[1]) {
      out[n++] = (LmWChar)(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
      ++p;
    }
  }
  out[n] = 0;
}

static int contains(const LmWChar* text, const char* ascii) {
  const size_t length = strlen(ascii);
  for (; text && *text; ++text) {
    size_t i = 0;
    while (i < length && text[i] == (LmWChar)ascii[i]) ++i;
    if (i == length) return 1;
  }
  return 0;
}

static int waitForOpen(void) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 30;
  pthread_mutex_lock(&gLock);
  while (gOpenResult < 0)
    if (pthread_cond_timedwait(&gChanged, &gLock, &until) != 0) break;
  const int result = gOpenResult;
  pthread_mutex_unlock(&gLock);
  return result;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: test_c_host BOOK\n");
    return 2;
  }
  LmEngine* engine = NULL;
  if (tlm_createLumcore(&engine) != 0 || !engine) return 1;
  LmInitParams init;
  memset(&init, 0, sizeof init);
  init.scale = 1.0;
  init.notesPerPage = 2;
  init.hyphenationLanguage = TLM_HYPHENATION_NONE;
  init.pageCountMode = TLM_PAGE_COUNT_ESTIMATE;
  init.logCallback = onLog;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner;
  memset(&owner, 0, sizeof owner);
  owner.callback = onEvent;
  tlm_initializeOwner(engine, &owner);
  gEngine = engine;

  LmProfile profile;
  memset(&profile, 0, sizeof profile);
  profile.fontsize = 18.0f;
  const char* family = "DejaVu Sans";
  for (size_t i = 0; family[i]; ++i) profile.fontname[i] = (LmWChar)family[i];
  profile.fontwidth = 100;
  profile.justify = 1;
  profile.shownotes = 1;
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, 480, 640);

  LmWChar path[4096];
  widen(argv[1], path, sizeof path / sizeof path[0]);
  LmOpenParams request; /* read and written by the open job until it reports */
  memset(&request, 0, sizeof request);
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  int failures = 0;
  if (tlm_openBook(engine, path, &request) != 0 || waitForOpen() != TLM_RESULT_DONE) {
    fprintf(stderr, "%s: no open\n", argv[1]);
    failures = 1;
  } else {
    LmBookProperties* book = tlm_getBookProperties(engine, false);
    if (!book || !contains(tlm_getBookPropertiesSTDTitle(book), "Sample")) ++failures;
    tlm_gotoPosition(engine, TLM_GOTO_FIRST_PAGE, 0);
    LmPageCount count;
    int pages = 0;
    int sawChapter = 0;
    while (pages < 1000 && tlm_getPageCount(engine, &count) == 0) {
      ++pages;
      const LmPageBitmap* bitmap = tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, 480, 640);
      if (!bitmap || !bitmap->pixels || bitmap->width < 480) ++failures;
      const LmWChar* text =
          tlm_getTextByPositionSTD(engine, count.pageStart, count.pageEnd - 1, false);
      if (contains(text, "Chapter")) sawChapter = 1;
      if (count.atEnd || tlm_gotoPosition(engine, TLM_GOTO_NEXT_PAGE, 0) != 0) break;
    }
    if (pages < 1 || !sawChapter) ++failures;
    if (tlm_closeBook(engine) != 0) ++failures;
    printf("test_c_host: %d pages\n", pages);
  }
  gEngine = NULL;
  tlm_freeLumcore(&engine);
  pthread_mutex_lock(&gLock);
  if (gCallbacks == 0) ++failures;
  pthread_mutex_unlock(&gLock);
  return failures == 0 ? 0 : 1;
}
