// lmtool: opens a book through the engine's C interface, as a host does,
// and prints what the engine answers.
//
//   lmtool text BOOK     the book's properties and its text, page by page
//   lmtool info BOOK     the book's properties only
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/LmStrings.h"
#include "lumcore/lumcore.h"

namespace {

std::mutex gLock;
std::condition_variable gChanged;
int gOpenResult = -1;

void onEvent(uint32_t, int32_t event, int32_t value) {
  if (event != TLM_JOB_OPEN_BOOK) return;
  std::lock_guard<std::mutex> hold(gLock);
  gOpenResult = value;
  gChanged.notify_all();
}

std::string utf8(const LmWChar* text) { return text ? lm::toUtf8(text) : std::string(); }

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

void printPages(LmEngine* engine) {
  tlm_setNewScreenSize(engine, 600, 800);
  LmPageCount count{};
  for (int page = 1; tlm_getPageCount(engine, &count) == 0; ++page) {
    std::printf("--- page %d (%d..%d)\n", page, count.pageStart, count.pageEnd);
    std::printf("%s\n",
                utf8(tlm_getTextByPositionSTD(engine, count.pageStart, count.pageEnd, false))
                    .c_str());
    if (count.atEnd || tlm_gotoPosition(engine, 1, 0) != 0) break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "text") != 0 && std::strcmp(argv[1], "info") != 0)) {
    std::fprintf(stderr, "usage: lmtool text|info BOOK\n");
    return 2;
  }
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
  LmOwner owner{};
  owner.callback = onEvent;
  tlm_initializeOwner(engine, &owner);

  std::u16string path = lm::fromUtf8(argv[2]);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  int status = 1;
  if (tlm_openBook(engine, path.c_str(), &request) == 0) {
    std::unique_lock<std::mutex> hold(gLock);
    gChanged.wait(hold, [] { return gOpenResult >= 0; });
    status = gOpenResult;
  }
  if (status != 0) {
    std::fprintf(stderr, "%s: error\n", argv[2]);
  } else {
    printProperties(engine);
    if (std::strcmp(argv[1], "text") == 0) printPages(engine);
  }
  tlm_freeLumcore(&engine);
  return status == 0 ? 0 : 1;
}
