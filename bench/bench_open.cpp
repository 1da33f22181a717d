// Opens a 50 MB plain-text book through the exported functions and prints
// the open time and the process's peak memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/LmStrings.h"
#include "job_report.h"
#include "lumcore/lumcore.h"

namespace {


// Writes whole lines, so the file may exceed the asked size by less than one line. The stream
// closes on return, which puts everything in the file before the engine opens it; the process id
// keeps runs side by side apart.
std::filesystem::path writeBook(size_t bytes) {
  auto path = std::filesystem::temp_directory_path() /
              ("lumora-bench-open-" + std::to_string(::getpid()) + ".txt");
  std::ofstream out(path, std::ios::binary);
  const std::string line =
      "Happy families are all alike; every unhappy family is unhappy in its own way. "
      "Everything was in confusion in the Oblonskys' house.\n";
  for (size_t written = 0; written < bytes; written += line.size()) out << line;
  return path;
}

}  // namespace

int main() {
  const auto path = writeBook(50u << 20);
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = lmbench::onEvent;
  // The owner must be set before the open: waitForJob wakes only when onEvent stores the job's
  // report.
  tlm_initializeOwner(engine, &owner);

  std::u16string widePath = lm::fromUtf8(path.string());
  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  auto start = std::chrono::steady_clock::now();
  tlm_openBook(engine, widePath.c_str(), &request);
  // The open counts as finished when its job is reported, so the clock runs across the wait too.
  // No expectJob is needed before this single job, since the report starts with job 0.
  const int result = lmbench::waitForJob();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("open 50 MB plain text: %.3f s (%.1f MB/s), result %d\n", seconds, 50.0 / seconds,
              result);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  tlm_freeLumcore(&engine);
  std::filesystem::remove(path);
  // A failed open shows in the exit code as well as in the printed line.
  return result == 0 ? 0 : 1;
}
