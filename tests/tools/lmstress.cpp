// lmstress: several engines on several threads at once, as a file manager
// previewing books while the reader runs. Each thread creates its engine,
// scans the books' metadata and opens them in turn, pages through them,
// reads their text, searches and closes them, until the time is up; run
// under ThreadSanitizer it shows races between engines (fonts, style sheets,
// the log, the archive libraries).
//
//   lmstress SECONDS BOOK...    exit status 0 when every thread ended in time
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kThreads = 8;
// A job that has not ended by then is taken as a hang.
constexpr auto kJobBound = std::chrono::seconds(60);

// The events of one engine; the owner's message number is the slot.
struct Slot {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int32_t, int32_t>> events;
};
Slot gSlots[kThreads];
std::atomic<bool> gFailed{false};

void onEvent(uint32_t message, int32_t event, int32_t value) {
  if (message >= kThreads) return;
  Slot& slot = gSlots[message];
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.events.emplace_back(event, value);
  }
  slot.changed.notify_all();
}

void onLog(const LmWChar*, int32_t) {}

// The result of job `code`, or -1 when it did not end in time.
int32_t waitForJob(int slotIndex, int32_t code) {
  Slot& slot = gSlots[slotIndex];
  std::unique_lock<std::mutex> hold(slot.lock);
  int32_t result = -1;
  const bool ended = slot.changed.wait_for(hold, kJobBound, [&] {
    for (const auto& [event, value] : slot.events)
      if (event == code) {
        result = value;
        return true;
      }
    return false;
  });
  slot.events.clear();
  if (!ended) {
    std::fprintf(stderr, "thread %d: job %d did not end\n", slotIndex, code);
    gFailed = true;
  }
  return result;
}

void clearEvents(int slotIndex) {
  std::lock_guard<std::mutex> hold(gSlots[slotIndex].lock);
  gSlots[slotIndex].events.clear();
}

LmEngine* makeEngine(int slotIndex) {
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0) return nullptr;
  LmInitParams init{};
  init.scale = 1.0;
  init.notesPerPage = 2;
  init.logCallback = onLog;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = onEvent;
  owner.message = static_cast<uint32_t>(slotIndex);
  tlm_initializeOwner(engine, &owner);
  LmProfile profile{};
  profile.fontsize = 14.0f + static_cast<float>(slotIndex);
  const std::u16string font = slotIndex % 2 ? u"DejaVu Sans" : u"DejaVu Serif";
  std::copy(font.begin(), font.end(), profile.fontname);
  profile.fontwidth = 100;
  profile.justify = 1;
  profile.shownotes = 1;
  profile.twoColumns = slotIndex % 3 == 0;
  profile.firstletter = slotIndex % 2 ? 0 : (1 | 4);
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, 400 + 40 * slotIndex, 300 + 30 * slotIndex);
  tlm_getFontListSTDCount(engine);
  return engine;
}

// One book: its metadata scan with the cover, then the open, a few pages
// forward with their bitmaps and text, a search, a jump back, the close.
void readBook(LmEngine* engine, int slotIndex, const std::u16string& path) {
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  request.wantCover = 1;
  if (const LmBookProperties* scanned = tlm_scanMetaData(engine, path.c_str(), &request))
    tlm_getBookPropertiesSTDTitle(scanned);
  request.wantCover = 0;
  clearEvents(slotIndex);
  if (tlm_openBook(engine, path.c_str(), &request) != 0) return;
  if (waitForJob(slotIndex, TLM_JOB_OPEN_BOOK) != TLM_RESULT_DONE) return;
  LmPageCount count{};
  for (int page = 0; page < 6 && tlm_getPageCount(engine, &count) == 0; ++page) {
    tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, 400 + 40 * slotIndex, 300 + 30 * slotIndex);
    tlm_getTextByPositionSTD(engine, count.pageStart, count.pageEnd - 1, false);
    if (count.atEnd || tlm_gotoPosition(engine, TLM_GOTO_NEXT_PAGE, 0) != 0) break;
  }
  clearEvents(slotIndex);
  if (tlm_findText(engine, u"the") == 0) {
    waitForJob(slotIndex, TLM_JOB_FIND_TEXT);
    tlm_getFindTextResultSTDCount(engine);
  }
  tlm_gotoPosition(engine, TLM_GOTO_LAST_PAGE, 0);
  tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, 400 + 40 * slotIndex, 300 + 30 * slotIndex);
  tlm_closeBook(engine);
}

void run(int slotIndex, Clock::time_point deadline, const std::vector<std::u16string>& books,
         std::atomic<long>& opened) {
  // The threads start spread over the list, so that a short run still
  // reads every book.
  size_t next = static_cast<size_t>(slotIndex) * books.size() / kThreads;
  while (Clock::now() < deadline && !gFailed) {
    LmEngine* engine = makeEngine(slotIndex);
    if (!engine) return;
    // A few books per engine, then a new engine.
    for (int round = 0; round < 3 && Clock::now() < deadline && !gFailed; ++round) {
      readBook(engine, slotIndex, books[next++ % books.size()]);
      ++opened;
    }
    tlm_freeLumcore(&engine);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: lmstress SECONDS BOOK...\n");
    return 2;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
  std::vector<std::u16string> books;
  for (int i = 2; i < argc; ++i) books.push_back(lm::fromUtf8(argv[i]));
  std::atomic<long> opened{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back(run, i, deadline, std::cref(books), std::ref(opened));
  for (std::thread& thread : threads) thread.join();
  std::printf("lmstress: %d threads, %ld books read\n", kThreads, opened.load());
  return gFailed ? 1 : 0;
}
