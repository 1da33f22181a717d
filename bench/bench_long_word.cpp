// Books of one huge word and of one huge line: a 50 MB word and a 200 MB
// line without a break, made at run time in the temporary folder. For each
// it prints the open time, the first page, 50 pages forwards, a page in
// the middle, the last page and 5 pages backwards from it, and the
// process's peak memory. Every cost should grow linearly with the text.
//
// Usage: bench_long_word [MEGABYTES_OF_WORD MEGABYTES_OF_LINE]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/LmStrings.h"
#include "job_report.h"
#include "lumcore/lumcore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;


double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A plain-text book of `bytes` bytes repeating `piece`, without a line feed.
std::filesystem::path writeBook(const std::string& name, const std::string& piece,
                                size_t bytes) {
  auto path = std::filesystem::temp_directory_path() /
              ("lumora-bench-" + name + "-" + std::to_string(::getpid()) + ".txt");
  std::ofstream out(path, std::ios::binary);
  std::string block;
  while (block.size() < (1u << 20)) block += piece;
  for (size_t written = 0; written < bytes; written += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  return path;
}

void run(const char* label, const std::filesystem::path& path) {
  LmEngine* engine = nullptr;
  if (tlm_createLumcore(&engine) != 0) {
    std::printf("%s: engine not created\n", label);
    return;
  }
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = lmbench::onEvent;
  tlm_initializeOwner(engine, &owner);
  tlm_setNewScreenSize(engine, kWidth, kHeight);

  const std::u16string widePath = lm::fromUtf8(path.string());
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1252;
  lmbench::expectJob();
  auto start = Clock::now();
  // A refused open sends no event: waiting for one would never end.
  const int32_t refused = tlm_openBook(engine, widePath.c_str(), &request);
  if (refused != 0) {
    std::printf("%s: open refused, result %d\n", label, refused);
    tlm_freeLumcore(&engine);
    return;
  }
  const int result = lmbench::waitForJob();
  std::printf("%s: open %.0f ms, result %d\n", label, msSince(start), result);
  if (result != 0) {
    tlm_freeLumcore(&engine);
    return;
  }
  start = Clock::now();
  tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::printf("%s: first page %.0f ms\n", label, msSince(start));
  start = Clock::now();
  for (int i = 0; i < 50 && tlm_gotoPosition(engine, TLM_GOTO_NEXT_PAGE, 0) == 0; ++i)
    tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::printf("%s: 50 pages forwards %.0f ms\n", label, msSince(start));
  LmBookProperties* book = tlm_getBookProperties(engine, false);
  const int32_t length = book ? book->textLength : 0;
  start = Clock::now();
  tlm_gotoPosition(engine, TLM_GOTO_POSITION, length / 2);
  tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::printf("%s: a page in the middle %.0f ms\n", label, msSince(start));
  start = Clock::now();
  tlm_gotoPosition(engine, TLM_GOTO_LAST_PAGE, 0);
  tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::printf("%s: the last page %.0f ms\n", label, msSince(start));
  start = Clock::now();
  for (int i = 0; i < 5 && tlm_gotoPosition(engine, TLM_GOTO_PREVIOUS_PAGE, 0) == 0; ++i)
    tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  std::printf("%s: 5 pages backwards %.0f ms\n", label, msSince(start));
  tlm_freeLumcore(&engine);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t wordMb = argc > 2 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const size_t lineMb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
  const auto word = writeBook("word", "abcdefghijklmnopqrstuvwxyz", wordMb << 20);
  run((std::to_string(wordMb) + " MB word").c_str(), word);
  std::filesystem::remove(word);
  const auto line = writeBook("line", "every unhappy family is unhappy in its own way; ", lineMb << 20);
  run((std::to_string(lineMb) + " MB line").c_str(), line);
  std::filesystem::remove(line);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
