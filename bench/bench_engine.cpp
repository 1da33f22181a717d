// The engine benchmark: opens a book through the exported functions at
// 1280x800 and prints, one line each, the time from the open request to the
// first page bitmap, the time to lay out the whole book into a page table
// (job 14's pagination), one page turn, and the process's peak memory. As
// the reference it times MuPDF drawing the same book's first page as text
// (`mutool draw -F txt`), for which MuPDF lays out the whole book. Then it
// opens the same book as a KF8 (AZW3) book, made once by calibre's
// ebook-convert when that is installed, and prints its open-to-first-page
// time.
//
// Usage: bench_engine [BOOK]   (default: the shared Anna Karenina)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/LmEngine.h"
#include "core/base/LmStrings.h"
#include "job_report.h"
#include "reader_engine.h"
#include "quiet_child.h"
#include "lumcore/lumcore.h"
#include "model/LmFormat.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;


double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds of `mutool draw -F txt` of the first page, or -1.
double mutoolFirstPage(const std::string& book) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    lmbench::discardInChild(false);
    execlp("mutool", "mutool", "draw", "-F", "txt", "-o", "/dev/null", "-W",
           std::to_string(kWidth).c_str(), "-H", std::to_string(kHeight).c_str(), book.c_str(),
           "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return msSince(start);
}

LmEngine* newEngine() {
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  init.notesPerPage = 2;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = lmbench::onEvent;
  tlm_initializeOwner(engine, &owner);
  LmProfile profile = lmbench::readerProfile(20.0f);
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, kWidth, kHeight);
  return engine;

}

// Times the open request to the first page bitmap, and the open job alone.
bool openToFirstPage(LmEngine* engine, const std::string& book, double& opened,
                     double& firstPage) {
  const std::u16string path = lm::fromUtf8(book);
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  lmbench::expectJob();
  const auto start = Clock::now();
  if (tlm_openBook(engine, path.c_str(), &request) != 0) return false;
  const int result = lmbench::waitForJob();
  opened = msSince(start);
  if (result != 0 || !tlm_getPageBitmap(engine, 1, kWidth, kHeight)) {
    std::fprintf(stderr, "%s: cannot open\n", book.c_str());
    return false;
  }
  firstPage = msSince(start);
  return true;
}

// The book as AZW3, converted once into the temporary folder; empty when
// calibre's ebook-convert is not installed.
std::string kf8Copy(const std::string& book) {
  namespace fs = std::filesystem;
  const fs::path copy = fs::temp_directory_path() /
                        ("lumora-bench-" + fs::path(book).stem().string() + ".azw3");
  if (!fs::exists(copy) && !lmbench::runQuietly({"ebook-convert", book, copy.string()}))
    return {};
  return fs::exists(copy) ? copy.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  // The shared benchmark book lies beside the repository (or beside the
  // folder of worktrees).
  std::string book = argc > 1 ? argv[1] : "";
  for (const char* candidate : {LUMORA_SOURCE_DIR "/../shared/bench/anna-karenina.fb2",
                                LUMORA_SOURCE_DIR "/../../shared/bench/anna-karenina.fb2"})
    if (book.empty() && std::filesystem::exists(candidate)) book = candidate;
  LmEngine* engine = newEngine();

  // Open to first page.
  double opened = 0, firstPage = 0;
  if (!openToFirstPage(engine, book, opened, firstPage)) return 1;

  // Whole-book pagination: the page table of job 14 (mode 1).
  lm::LmStyleSettings& options = *engine->layout().services().settings;
  options.pageCountModeInForce = 1;
  auto start = Clock::now();
  engine->pagination().calcPages();
  const double pagination = msSince(start);
  const size_t pages = engine->pagination().positions.size();
  const bool complete = options.pageCountModeInForce == 1;
  options.pageCountModeInForce = 0;
  engine->pagination().positions.clear();

  // Page turns: next page and its bitmap, in the middle of the book.
  tlm_gotoPosition(engine, 5, engine->layout().services().book->getSymbolCount() / 2);
  tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::vector<double> turns;
  for (int i = 0; i < 50; ++i) {
    start = Clock::now();
    if (tlm_gotoPosition(engine, 1, 0) != 0) break;
    tlm_getPageBitmap(engine, 1, kWidth, kHeight);
    turns.push_back(msSince(start));
  }
  std::sort(turns.begin(), turns.end());
  const double turn = turns.empty() ? -1 : turns[turns.size() / 2];
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  tlm_freeLumcore(&engine);

  const std::string kf8 = kf8Copy(book);
  double kf8Opened = -1, kf8FirstPage = -1;
  if (!kf8.empty()) {
    LmEngine* kf8Engine = newEngine();
    if (!openToFirstPage(kf8Engine, kf8, kf8Opened, kf8FirstPage)) kf8FirstPage = -1;
    tlm_freeLumcore(&kf8Engine);
  }

  const double mupdf = mutoolFirstPage(book);
  std::printf("book: %s at %dx%d\n", book.c_str(), kWidth, kHeight);
  std::printf("open to first page: %.1f ms (open job %.1f ms)\n", firstPage, opened);
  std::printf("whole-book pagination: %.1f ms, %zu pages%s\n", pagination, pages,
              complete ? "" : " (stopped at the time limit)");
  std::printf("page turn (median of %zu): %.2f ms\n", turns.size(), turn);
  std::printf("peak memory: %ld MB\n", usage.ru_maxrss / 1024);
  if (kf8FirstPage < 0)
    std::printf("AZW3 open to first page: not available (needs calibre's ebook-convert)\n");
  else
    std::printf("AZW3 open to first page: %.1f ms (open job %.1f ms)\n", kf8FirstPage, kf8Opened);
  if (mupdf < 0) {
    std::printf("mutool draw -F txt, first page: not available\n");
  } else {
    std::printf("mutool draw -F txt, first page (whole-book layout): %.1f ms\n", mupdf);
    std::printf("first page: %.1f times sooner than MuPDF (goal 20)\n", mupdf / firstPage);
    std::printf("pagination: %.1f times faster than MuPDF's layout (goal 3)\n", mupdf / pagination);
  }
  return 0;
}
