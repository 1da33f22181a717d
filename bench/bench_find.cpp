// The find job on a real book: opens it through the exported functions and
// times whole-book searches from the request to the job's last event.
// Usage: bench_find [book.fb2]   (default: ../shared/bench/anna-karenina.fb2
// beside the source tree). While the engine cannot open the FictionBook
// itself, a plain-text copy of its paragraphs is searched instead.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/LmStrings.h"
#include "lumcore/lumcore.h"

namespace {

namespace fs = std::filesystem;

std::atomic<int32_t> gLastJob{0};
std::atomic<int32_t> gLastResult{-1};

void owner(uint32_t, int32_t event, int32_t value) {
  if (event >= TLM_JOB_OPEN_BOOK) {
    gLastResult = value;
    gLastJob = event;
  }
}

// Waits for the end of job `code`; answers its result.
int32_t waitFor(int32_t code) {
  while (gLastJob.load() != code) std::this_thread::sleep_for(std::chrono::microseconds(50));
  return gLastResult.load();
}

int32_t open(LmEngine* engine, const fs::path& path, LmOpenParams& request) {
  request = LmOpenParams{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  gLastJob = 0;
  const std::u16string wide = lm::fromUtf8(path.string());
  if (tlm_openBook(engine, wide.c_str(), &request) != 0) return -1;
  return waitFor(TLM_JOB_OPEN_BOOK);
}

// The FictionBook's paragraphs as plain-text lines (markup dropped, the
// five predefined entities decoded).
std::string plainCopy(const fs::path& fb2) {
  std::ifstream in(fb2, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string xml = whole.str();
  std::string text;
  for (size_t at = 0; at < xml.size();) {
    if (xml[at] == '<') {
      const size_t close = xml.find('>', at);
      if (close == std::string::npos) break;
      if (xml.compare(at, 4, "</p>") == 0 || xml.compare(at, 3, "<p/") == 0) text += '\n';
      at = close + 1;
    } else if (xml[at] == '&') {
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (auto [name, unit] : kEntities)
        if (xml.compare(at, std::strlen(name), name) == 0) {
          text += unit;
          at += std::strlen(name);
          done = true;
          break;
        }
      if (!done) text += xml[at++];
    } else {
      text += xml[at++];
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path book = argc > 1 ? fs::path(argv[1])
                                 : fs::path(LUMORA_SOURCE_DIR) / ".." / "shared" / "bench" /
                                       "anna-karenina.fb2";
  if (!fs::exists(book)) {
    std::fprintf(stderr, "no book at %s\n", book.c_str());
    return 1;
  }
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);
  LmOwner host{};
  host.callback = owner;
  tlm_initializeOwner(engine, &host);

  LmOpenParams request{};
  std::string kind = "fb2";
  fs::path copy;
  // Any file opens, as plain text at worst: the book counts as read when the
  // book-information text names the FictionBook parser.
  auto openedAsFb2 = [&] {
    const LmBookProperties* properties = tlm_getBookProperties(engine, false);
    const LmWChar* info = properties ? tlm_getBookPropertiesSTDOpenedProp(properties) : nullptr;
    return info && lm::toUtf8(info).find("FB2") != std::string::npos;
  };
  if (open(engine, book, request) != TLM_RESULT_DONE || !openedAsFb2()) {
    tlm_closeBook(engine);
    kind = "plain-text copy";
    copy = fs::temp_directory_path() / ("bench-find-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(copy, std::ios::binary) << plainCopy(book);
    if (open(engine, copy, request) != TLM_RESULT_DONE) {
      std::fprintf(stderr, "cannot open %s\n", copy.c_str());
      return 1;
    }
  }
  const int32_t length = tlm_getBookProperties(engine, false)->textLength;

  for (const char16_t* word : {u"Levin", u"the", u"Karenina", u"xylophone"}) {
    std::vector<double> times;
    int32_t hits = 0;
    for (int round = 0; round < 11; ++round) {
      gLastJob = 0;
      const auto start = std::chrono::steady_clock::now();
      if (tlm_findText(engine, word) != 0) return 1;
      waitFor(TLM_JOB_FIND_TEXT);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      hits = tlm_getFindTextResultSTDCount(engine);
    }
    std::sort(times.begin(), times.end());
    std::printf("find \"%s\" in %s (%s, %d symbols): %d hits, %.1f ms (median of %zu)\n",
                lm::toUtf8(word).c_str(), book.filename().c_str(), kind.c_str(), length, hits,
                times[times.size() / 2], times.size());
  }
  tlm_freeLumcore(&engine);
  if (!copy.empty()) fs::remove(copy);
  return 0;
}
