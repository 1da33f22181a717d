// lmtool: opens a book through the engine's C interface, as a host does,
// and prints what the engine answers.
//
//   lmtool text BOOK [options]       the book's properties and its text, page by page
//   lmtool info BOOK                 the book's properties only
//   lmtool scan BOOK                 the metadata scan: title, authors, genres,
//                                    series and the cover's size
//   lmtool png BOOK FIRST LAST DIR   pages FIRST..LAST (from 1) as DIR/page-N.png,
//                                    drawn as the page tests draw them; options
//                                    --size WxH, --columns 2, --assets DIR/
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <cstdlib>

#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"
#include "tools/render_host.h"

namespace {

// Guards gOpenResult, which onEvent writes and main waits for when it runs `info`. The other
// commands don't use these three.
std::mutex gLock;
std::condition_variable gChanged;
// -1 until the open job reports; main stops waiting at 0 or more, and takes 0 as success.
int gOpenResult = -1;

// Other events are passed over, since their values would end main's wait with the result of the
// wrong job.
void onEvent(uint32_t, int32_t event, int32_t value) {
  if (event != TLM_JOB_OPEN_BOOK) return;
  std::lock_guard<std::mutex> hold(gLock);
  gOpenResult = value;
  gChanged.notify_all();
}

// Null becomes an empty string, so callers can hand the result to printf as it is.
std::string utf8(const LmWChar* text) { return text ? lm::toUtf8(text) : std::string(); }

// Goes to stderr, which keeps the engine's messages out of the book text on stdout. Levels of 0
// and below are dropped.
void printLog(const LmWChar* text, int32_t level) {
  if (level > 0) std::fprintf(stderr, "lumcore: %s\n", utf8(text).c_str());
}

void printProperties(LmEngine* engine) {
  LmBookProperties* book = tlm_getBookProperties(engine, false);
  if (!book) return;
  std::printf("title: %s\n", utf8(tlm_getBookPropertiesSTDTitle(book)).c_str());
  for (int i = 0; i < tlm_getBookPropertiesSTDAuthorsCount(book); ++i)
    std::printf("author: %s\n", utf8(tlm_getBookPropertiesSTDAuthorsItem(book, i)).c_str());
  std::printf("length: %d\n", book->textLength);
}

}  // namespace

// Reads flag and value pairs starting at `from`. An unknown flag is skipped together with its
// value, and a last flag without a value is ignored. What is not given keeps its default: "--size
// 640" sets the width to 640 and leaves the height at 800.
lmtest::RenderOptions renderOptions(int argc, char** argv, int from) {
  lmtest::RenderOptions options;
  for (int i = from; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0) {
      std::sscanf(argv[i + 1], "%dx%d", &options.width, &options.height);
    } else if (std::strcmp(argv[i], "--columns") == 0) {
      options.twoColumns = std::atoi(argv[i + 1]) == 2;
    } else if (std::strcmp(argv[i], "--assets") == 0) {
      options.assets = argv[i + 1];
    }
  }
  return options;
}

// The book's text page by page, as the page tests lay it out.
int printText(int argc, char** argv) {
  lmtest::RenderOptions options = renderOptions(argc, argv, 3);
  lmtest::BookHost host(options);
  if (!host.open(argv[2])) {
    std::fprintf(stderr, "%s: error\n", argv[2]);
    return 1;
  }
  printProperties(host.engine);
  LmPageCount count{};
  // Collecting the starts pages through the book to its end, so the loop below has to go back to
  // each page by its start.
  const std::vector<int32_t> starts = host.pageStarts();
  for (size_t page = 0; page < starts.size(); ++page) {
    tlm_gotoPosition(host.engine, 5, starts[page]);
    tlm_getPageCount(host.engine, &count);
    std::printf("--- page %zu (%d..%d)\n", page + 1, count.pageStart, count.pageEnd);
    std::printf("%s\n", utf8(tlm_getTextByPositionSTD(host.engine, count.pageStart,
                                                     count.pageEnd - 1, false)).c_str());
  }
  return 0;
}

// Renders a range of pages with the page tests' profile.
int renderPages(int argc, char** argv) {
  // main prints the usage text on a 2, so this status is kept for missing arguments and failures
  // below return 1.
  if (argc < 6) return 2;
  lmtest::RenderOptions options = renderOptions(argc, argv, 6);
  // Pages count from 1 and `page - 1` indexes starts, so a lower FIRST is raised to 1. The loop
  // also stops at the last page: 0 to 99 in a book of 12 pages writes 1 to 12. A FIRST past the
  // end writes nothing and still counts as success.
  const int first = std::max(std::atoi(argv[3]), 1);
  const int last = std::atoi(argv[4]);
  lmtest::BookHost host(options);
  if (!host.open(argv[2])) {
    std::fprintf(stderr, "%s: error\n", argv[2]);
    return 1;
  }
  const std::vector<int32_t> starts = host.pageStarts();
  for (int page = first; page <= last && page <= static_cast<int>(starts.size()); ++page) {
    const LmPageBitmap* bitmap = host.pageAt(starts[static_cast<size_t>(page - 1)]);
    if (!bitmap) return 1;
    const std::string name = std::string(argv[5]) + "/page-" + std::to_string(page) + ".png";
    // The size is the one the host gave the engine, so the rows copied match the page it was asked
    // to paint. A failed write ends the run, but the pages before it stay on disk.
    if (!lmtest::writePng(name, lmtest::visiblePixels(*bitmap, options.width, options.height),
                          options.width, options.height))
      return 1;
    std::printf("%s\n", name.c_str());
  }
  return 0;
}

// Needs no owner or waiting, unlike an open: the scan hands back its result from the call itself.
int printScan(const char* book) {
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0 || !engine) return 1;
  LmInitParams init{};
  init.scale = 1.0;
  init.logCallback = printLog;
  tlm_initializeLumcore(engine, &init);
  const std::u16string path = lm::fromUtf8(book);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  request.wantCover = 1;
  const LmBookProperties* p = tlm_scanMetaData(engine, path.c_str(), &request);
  if (p) {
    std::printf("title: %s\n", utf8(tlm_getBookPropertiesSTDTitle(p)).c_str());
    for (int i = 0; i < tlm_getBookPropertiesSTDAuthorsCount(p); ++i)
      std::printf("author: %s\n", utf8(tlm_getBookPropertiesSTDAuthorsItem(p, i)).c_str());
    for (int i = 0; i < tlm_getBookPropertiesSTDGenresCount(p); ++i)
      std::printf("genre: %s\n", utf8(tlm_getBookPropertiesSTDGenresItem(p, i)).c_str());
    for (int i = 0; i < tlm_getBookPropertiesSTDSeriesCount(p); ++i)
      std::printf("series: %s\n", utf8(tlm_getBookPropertiesSTDSeriesItem(p, i)).c_str());
    // The cover was asked for with wantCover; a book without one prints 0.
    std::printf("cover: %d\n", p->cover ? p->coverSize : 0);
  }
  // Everything is printed before the engine is freed. After that p only decides the exit status
  // and is not read through.
  tlm_freeLumcore(&engine);
  return p ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "text") == 0) return printText(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "scan") == 0) return printScan(argv[2]);
  // Let through with too few arguments, so that renderPages can ask for the usage text of its own
  // command.
  if (argc >= 2 && std::strcmp(argv[1], "png") == 0) {
    const int status = renderPages(argc, argv);
    if (status == 2) std::fprintf(stderr, "usage: lmtool png BOOK FIRST LAST DIR [options]\n");
    return status;
  }
  if (argc < 3 || std::strcmp(argv[1], "info") != 0) {
    std::fprintf(stderr, "usage: lmtool text|info|scan BOOK | png BOOK FIRST LAST DIR\n");
    return 2;
  }
  // From here on the command is `info`. It sets no profile or screen size, which BookHost does for
  // the commands that lay out pages.
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0 || !engine) return 1;
  LmInitParams init{};
  init.versionWord = 6162;
  init.scale = 1.0;
  init.scaledLength = 768;
  init.tableMode = 1;
  init.notesPerPage = 2;
  init.logCallback = printLog;
  tlm_initializeLumcore(engine, &init);
  // The owner is set before the book is opened, so that onEvent is in place when the job ends.
  LmOwner owner{};
  owner.callback = onEvent;
  tlm_initializeOwner(engine, &owner);

  std::u16string path = lm::fromUtf8(argv[2]);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  // Stays 1 when the engine refuses the open. There is no wait in that case, as no event could be
  // counted on to end it.
  int status = 1;
  if (tlm_openBook(engine, path.c_str(), &request) == 0) {
    std::unique_lock<std::mutex> hold(gLock);
    // The condition is tested under the lock before sleeping, so a result that arrived before this
    // line is not missed. There is no time limit. path and request live past the wait, so they
    // outlast the job.
    gChanged.wait(hold, [] { return gOpenResult >= 0; });
    status = gOpenResult;
  }
  if (status != 0) {
    std::fprintf(stderr, "%s: error\n", argv[2]);
  } else {
    printProperties(engine);
  }
  tlm_freeLumcore(&engine);
  // Any failure becomes 1, which keeps an engine result of 2 from looking like the usage error.
  return status == 0 ? 0 : 1;
}
