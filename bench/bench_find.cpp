// The find job on a real book: opens it through the exported functions and
// times whole-book searches from the request to the job's last event, and
// the model's search alone.
// Usage: bench_find [book.fb2]   (default: ../shared/bench/anna-karenina.fb2
// beside the source tree).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/engine/LmEngine.h"
#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"
#include "model/LmFormat.h"

namespace {

namespace fs = std::filesystem;

// Zero stands for no finished job. It is cleared before each request, because a code left from an
// earlier job of the same kind would let waitFor return at once.
std::atomic<int32_t> gLastJob{0};
std::atomic<int32_t> gLastResult{-1};

void owner(uint32_t, int32_t event, int32_t value) {
  if (event >= TLM_JOB_OPEN_BOOK) {
    // The result is stored before the job code: waitFor reads it as soon as it sees the code, so
    // the other order could hand it the previous job's result.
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
  // A refused request returns here without waiting, since waitFor has no time limit and ends only
  // when the event arrives.
  if (tlm_openBook(engine, wide.c_str(), &request) != 0) return -1;
  return waitFor(TLM_JOB_OPEN_BOOK);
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
  if (open(engine, book, request) != TLM_RESULT_DONE) {
    std::fprintf(stderr, "cannot open %s\n", book.c_str());
    return 1;
  }
  const int32_t length = tlm_getBookProperties(engine, false)->textLength;

  // Every word is searched in the same open book, so the cost of opening stays out of the times.
  for (const char16_t* word : {u"Levin", u"the", u"Karenina", u"xylophone"}) {
    std::vector<double> times;
    int32_t hits = 0;
    for (int round = 0; round < 11; ++round) {
      gLastJob = 0;
      const auto start = std::chrono::steady_clock::now();
      if (tlm_findText(engine, word) != 0) return 1;
      // waitFor polls with sleeps of 50 microseconds, so the time as a job can include a little
      // waiting after the event itself.
      waitFor(TLM_JOB_FIND_TEXT);
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      hits = tlm_getFindTextResultSTDCount(engine);
    }
    // Sorting puts the median in the middle: with 11 rounds, index 11 / 2 = 5 has five times on
    // either side.
    std::sort(times.begin(), times.end());
    // The model's search alone, without starting the worker and its events.
    std::vector<double> alone;
    {
      // These calls go straight to the model, past the exported functions, so the engine's lock is
      // taken by hand. The inner block releases it before the next word's job is requested.
      std::lock_guard<std::mutex> hold(engine->apiLock);
      for (int round = 0; round < 11; ++round) {
        const auto start = std::chrono::steady_clock::now();
        engine->book()->findText(word);
        alone.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
    }
    std::sort(alone.begin(), alone.end());
    std::printf("find \"%s\" in %s (%d symbols): %d hits, %.1f ms as a job, %.1f ms the "
                "search alone (medians of %zu)\n",
                lm::toUtf8(word).c_str(), book.filename().c_str(), length, hits,
                times[times.size() / 2], alone[alone.size() / 2], times.size());
  }
  tlm_freeLumcore(&engine);
  return 0;
}
