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

std::string utf8(const LmWChar* text) {
  std::string out;
  for (; text && *text; ++text) {
    char32_t c = *text;
    if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Paths reach the engine as UTF-16; Linux paths are taken as UTF-8.
std::u16string wide(const char* text) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    char32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) c = (c << 6) | (*p++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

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

  std::u16string path = wide(argv[2]);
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
