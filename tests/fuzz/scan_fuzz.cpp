// Any bytes at all, scanned for their metadata through the exported
// functions, as a library catalogue scans a folder of books: the container
// chain the scan builds, the scanner the detectors choose (FictionBook 2
// and 3, EPUB, Mobipocket and KF8, comic archives), and the record it
// answers, whose every text and cover byte is read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "book_file.h"
#include "lumcore/lumcore.h"
#include "reader_engine.h"

namespace {

// One engine serves every input, as one catalogue scans book after book.
LmEngine* sharedEngine() {
  static LmEngine* engine = lmbench::newReaderEngine(0);
  return engine;
}

// Sums the units of a text, so that each is read.
uint32_t readText(const LmWChar* text) {
  uint32_t sum = 0;
  for (; text != nullptr && *text != 0; ++text) sum += *text;
  return sum;
}

uint32_t readList(const LmBookProperties* p, int32_t (*count)(const LmBookProperties*),
                  const LmWChar* (*item)(const LmBookProperties*, int32_t)) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < count(p); ++i) sum += readText(item(p, i));
  return sum;
}

uint32_t readRecord(const LmBookProperties* p) {
  uint32_t sum = readText(tlm_getBookPropertiesSTDTitle(p));
  sum += readList(p, tlm_getBookPropertiesSTDAuthorsCount, tlm_getBookPropertiesSTDAuthorsItem);
  sum += readList(p, tlm_getBookPropertiesSTDSeriesCount, tlm_getBookPropertiesSTDSeriesItem);
  sum += readList(p, tlm_getBookPropertiesSTDGenresCount, tlm_getBookPropertiesSTDGenresItem);
  for (int32_t i = 0; p->cover != nullptr && i < p->coverSize; ++i) sum += p->cover[i];
  return sum;
}

}  // namespace

// The first byte picks the name the book is found under and whether the
// cover is asked for; the rest is the book.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* const kExtensions[] = {".fb2", ".fb3", ".epub", ".mobi",
                                            ".azw3", ".cbz", ".zip", ".fb2.zip"};
  const uint8_t pick = data[0];
  const std::string path = lmfuzz::writeBookFile(
      "scan_fuzz", kExtensions[pick % std::size(kExtensions)], data + 1, size - 1);
  if (path.empty()) return 0;

  LmEngine* engine = sharedEngine();
  if (engine != nullptr) {
    LmOpenParams request{};
    request.requestedCodePage = -1;
    request.defaultCodePage = 1251;
    request.wantCover = (pick & 0x80) ? 1 : 0;
    const std::u16string name(path.begin(), path.end());
    if (const LmBookProperties* p = tlm_scanMetaData(engine, name.c_str(), &request)) {
      static volatile uint32_t sink = 0;
      sink = sink + readRecord(p);
    }
  }
  std::remove(path.c_str());
  return 0;
}
