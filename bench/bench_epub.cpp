// The EPUB benchmark: the shared Anna Karenina as FictionBook 2 and as an
// EPUB that pandoc makes of it (one part per chapter), each opened through
// the exported functions at 1280x800; prints the time from the open request
// to the first page bitmap of both, and their ratio (goal: the EPUB within
// 1.5 times the FB2).
//
// Usage: bench_epub [FB2 BOOK]   (default: the shared Anna Karenina)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "job_report.h"
#include "reader_engine.h"
#include "lumcore/lumcore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;
constexpr int kRounds = 5;


double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program with its arguments (no shell); true when it exits with 0.
bool run(const std::vector<const char*>& arguments) {
  std::vector<char*> argv;
  for (const char* a : arguments) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) >= 0 && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// pandoc's EPUB of the book's text, one part per chapter. pandoc 2.17 does
// not write an EPUB from this FB2 directly (its cover reference fails), so
// the text goes through Markdown.
bool makeEpub(const std::string& fb2, const std::string& folder) {
  const std::string markdown = folder + "/book.md", epub = folder + "/book.epub";
  return run({"pandoc", "--quiet", "-f", "fb2", "-t", "markdown", "-o", markdown.c_str(), fb2.c_str()}) &&
         run({"pandoc", "--quiet", "-f", "markdown", "-t", "epub2", "--epub-chapter-level=2",
              "--metadata=title:Anna Karenina", "-o", epub.c_str(), markdown.c_str()});
}

// The best of a few opens: milliseconds from the open request to the
// first page bitmap, -1 when the book does not open.
double openToFirstPage(const std::string& book) {
  double best = -1;
  for (int round = 0; round < kRounds; ++round) {
    LmEngine* engine = nullptr;
    tlm_createLumcore(&engine);
    LmInitParams init{};
    init.scale = 1.0;
    tlm_initializeLumcore(engine, &init);
    LmOwner owner{};
    owner.callback = lmbench::onEvent;
    tlm_initializeOwner(engine, &owner);
    // Black, ragged text without notes on the page: the two books are
    // compared on the same plain pages.
    LmProfile profile = lmbench::readerProfile(20.0f);
    profile.colortext = 0;
    profile.justify = 0;
    profile.shownotes = 0;
    tlm_setNewProfile(engine, &profile);
    tlm_setNewScreenSize(engine, kWidth, kHeight);

    const std::u16string path = lm::fromUtf8(book);
    LmOpenParams request{};
    request.requestedCodePage = -1;
    request.defaultCodePage = 1251;
    lmbench::expectJob();
    const auto start = Clock::now();
    if (tlm_openBook(engine, path.c_str(), &request) == 0) {
      const int result = lmbench::waitForJob();
      if (result == 0 && tlm_getPageBitmap(engine, 1, kWidth, kHeight)) {
        const double ms = msSince(start);
        if (best < 0 || ms < best) best = ms;
      }
    }
    tlm_freeLumcore(&engine);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fb2 = argc > 1 ? argv[1] : "";
  for (const char* candidate : {LUMORA_SOURCE_DIR "/../shared/bench/anna-karenina.fb2",
                                LUMORA_SOURCE_DIR "/../../shared/bench/anna-karenina.fb2"})
    if (fb2.empty() && std::filesystem::exists(candidate)) fb2 = candidate;
  char folder[] = "/tmp/lmbenchXXXXXX";
  if (fb2.empty() || !mkdtemp(folder)) return 1;
  const std::string epub = std::string(folder) + "/book.epub";
  if (!makeEpub(fb2, folder)) {
    std::printf("pandoc is not available: no EPUB to time\n");
    std::filesystem::remove_all(folder);
    return 0;
  }
  const double fb2Ms = openToFirstPage(fb2);
  const double epubMs = openToFirstPage(epub);
  std::filesystem::remove_all(folder);
  if (fb2Ms < 0 || epubMs < 0) {
    std::fprintf(stderr, "a book did not open\n");
    return 1;
  }
  std::printf("FB2 open to first page: %.1f ms\n", fb2Ms);
  std::printf("EPUB open to first page: %.1f ms\n", epubMs);
  std::printf("EPUB / FB2: %.2f (goal at most 1.5)\n", epubMs / fb2Ms);
  return 0;
}
