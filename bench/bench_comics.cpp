// What a comic book costs by its page count: archives of N one-pixel pages
// (a ZIP named .cbz; RAR 4 and RAR 5 archives named .cbr, not solid, and a
// solid RAR 4) are opened through the exported functions and paged through
// forwards, then back, painting every page. One line per archive and size:
// the open, the page turns each way, and the time a page. The cost a page
// stays flat when reading a page does not depend on the pages around it.
//
// Usage: bench_comics [KIND] [PAGES...]   (KIND cbz, rar4, rar5 or solid:
// that archive only; default sizes 1000 4000 16000)
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/LmStrings.h"
#include "job_report.h"
#include "lumcore/lumcore.h"
#include "support/rar_writer.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 400;

// A 1x1 grey PNG.
const std::string kPage(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01"
    "\x00\x00\x00\x01\x08\x00\x00\x00\x00\x3A\x7E\x9B\x55\x00\x00\x00\x0A\x49\x44\x41"
    "\x54\x78\x9C\x63\x68\x00\x00\x00\x82\x00\x81\x77\xCD\x72\xB6\x00\x00\x00\x00\x49"
    "\x45\x4E\x44\xAE\x42\x60\x82",
    67);


double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

LmEngine* newEngine() {
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = lmbench::onEvent;
  tlm_initializeOwner(engine, &owner);
  tlm_setNewScreenSize(engine, kWidth, kHeight);
  return engine;
}

bool openBook(LmEngine* engine, const fs::path& path) {
  lmbench::expectJob();
  const std::u16string wide = lm::fromUtf8(path.string());
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  if (tlm_openBook(engine, wide.c_str(), &request) != 0) return false;
  return lmbench::waitForJob() == 0;
}

std::string pageName(int32_t page) { return "pages/p" + std::to_string(page) + ".png"; }

std::string makeArchive(const std::string& kind, int32_t pages) {
  if (kind == "cbz") {
    std::vector<std::pair<std::string, std::string>> members;
    for (int32_t i = 0; i < pages; ++i) members.emplace_back(pageName(i), kPage);
    return lmtest::makeStoredZip(members);
  }
  std::vector<lmtest::RarMember> members;
  for (int32_t i = 0; i < pages; ++i) members.push_back({pageName(i), kPage});
  if (kind == "rar5") return lmtest::makeRar5(members);
  return lmtest::makeRar4(members, kind == "rar4 solid");
}

// Turns pages one way until the end, painting each; the number turned.
int32_t turnAll(LmEngine* engine, int32_t direction) {
  int32_t turned = 0;
  while (tlm_gotoPosition(engine, direction, 0) == 0) {
    tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, kWidth, kHeight);
    LmPageCount count{};
    if (tlm_getPageCount(engine, &count) != 0) break;
    ++turned;
    if (direction == TLM_GOTO_NEXT_PAGE ? count.atEnd : count.currentPage <= 0) break;
  }
  return turned;
}

void measure(const std::string& kind, int32_t pages) {
  const fs::path path = fs::temp_directory_path() /
                        ("lumora-bench-comics-" + std::to_string(::getpid()) +
                         (kind == "cbz" ? ".cbz" : ".cbr"));
  std::ofstream(path, std::ios::binary) << makeArchive(kind, pages);
  LmEngine* engine = newEngine();
  const auto start = Clock::now();
  if (!openBook(engine, path)) {
    std::printf("%s, %d pages: open failed\n", kind.c_str(), pages);
  } else {
    const double open = secondsSince(start);
    tlm_getPageBitmap(engine, TLM_PAGE_CURRENT, kWidth, kHeight);
    const auto forwardStart = Clock::now();
    const int32_t forward = turnAll(engine, TLM_GOTO_NEXT_PAGE);
    const double forwardTime = secondsSince(forwardStart);
    const auto backStart = Clock::now();
    const int32_t back = turnAll(engine, TLM_GOTO_PREVIOUS_PAGE);
    const double backTime = secondsSince(backStart);
    std::printf("%s, %d pages: open %.2f s, %d pages forward %.2f s, %d back %.2f s, "
                "%.0f us a page\n",
                kind.c_str(), pages, open, forward, forwardTime, back, backTime,
                (forwardTime + backTime) * 1e6 / std::max(forward + back, 1));
  }
  std::fflush(stdout);
  tlm_freeLumcore(&engine);
  fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> kinds = {"cbz", "rar4", "rar5", "rar4 solid"};
  int first = 1;
  if (argc > 1 && !std::isdigit(static_cast<unsigned char>(argv[1][0]))) {
    kinds = {std::string(argv[1]) == "solid" ? "rar4 solid" : argv[1]};
    first = 2;
  }
  std::vector<int32_t> sizes;
  for (int i = first; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 4000, 16000};
  for (const std::string& kind : kinds)
    for (int32_t pages : sizes) measure(kind, pages);
  return 0;
}
