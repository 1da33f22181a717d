// How cost grows with the size of a book: the model's bytes per paragraph
// and per table cell for generated books of 10^5 to 10^7 elements (by the
// model's own count and by the heap), and the time of paging through 10^5
// pages, in steps, with the page lookups it made. One line per figure.
// Usage: bench_growth [largest element count, default 10000000]
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/LmStrings.h"
#include "core/engine/LmEngine.h"
#include "job_report.h"
#include "lumcore/lumcore.h"
#include "model/LmFormat.h"

namespace {


double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::filesystem::path benchFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         ("lumora-bench-growth-" + std::to_string(::getpid()) + "-" + name);
}

// An engine bound to the callback above, with a small window.
LmEngine* newEngine() {
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);
  LmOwner owner{};
  owner.callback = lmbench::onEvent;
  tlm_initializeOwner(engine, &owner);
  return engine;
}

bool openBook(LmEngine* engine, const std::filesystem::path& path) {
  lmbench::expectJob();
  const std::u16string wide = lm::fromUtf8(path.string());
  LmOpenParams request{};
  request.requestedCodePage = 65001;
  request.defaultCodePage = 1251;
  if (tlm_openBook(engine, wide.c_str(), &request) != 0) return false;
  return lmbench::waitForJob() == 0;
}

// Opens the book and prints its cost per element.
void measure(const char* what, const std::filesystem::path& path, int64_t elements) {
  LmEngine* engine = newEngine();
  const size_t heapBefore = heapInUse();
  const auto start = std::chrono::steady_clock::now();
  const bool opened = openBook(engine, path);
  const double seconds = secondsSince(start);
  const lm::LmFormat* book = engine->book();
  if (!opened || !book) {
    std::printf("%s, %lld: open failed\n", what, static_cast<long long>(elements));
  } else {
    const double modelPer = static_cast<double>(book->modelBytes) / static_cast<double>(elements);
    const double heapPer =
        static_cast<double>(heapInUse() - heapBefore) / static_cast<double>(elements);
    std::printf("%s, %lld: %.1f model bytes each, %.1f heap bytes each, open %.2f s%s\n", what,
                static_cast<long long>(elements), modelPer, heapPer, seconds,
                book->modelCut ? " (cut at the model limit)" : "");
  }
  std::fflush(stdout);
  tlm_freeLumcore(&engine);
  std::filesystem::remove(path);
}

void measureParagraphs(int64_t count) {
  const auto path = benchFile("paragraphs.txt");
  {
    std::ofstream out(path, std::ios::binary);
    for (int64_t i = 0; i < count; ++i) out << "Line " << (i % 1000) << '\n';
  }
  measure("plain paragraphs", path, count);
}

void measureCells(int64_t count) {
  const auto path = benchFile("cells.html");
  int64_t side = 1;
  while (side * side < count) ++side;
  {
    std::ofstream out(path, std::ios::binary);
    out << "<html><body><table>";
    for (int64_t r = 0; r < side; ++r) {
      out << "<tr>";
      for (int64_t c = 0; c < side; ++c) out << "<td>x</td>";
      out << "</tr>";
    }
    out << "</table></body></html>";
  }
  measure("table cells", path, side * side);
}

// Pages forward through a book of about `pages` small pages, timing each
// tenth of the way: the time of a step stays flat when each page costs the
// same whatever the pages before it.
void measurePaging(int32_t pages) {
  const auto path = benchFile("pages.txt");
  {
    std::ofstream out(path, std::ios::binary);
    for (int32_t i = 0; i < pages; ++i) out << "Page " << i << '\n';
  }
  LmEngine* engine = newEngine();
  LmProfile profile{};
  profile.fontsize = 20;
  profile.fontwidth = 100;
  profile.fontsizemono = profile.fontsizetitle = profile.fontsizeflet = 100;
  profile.fontsizenotes = 80;
  const std::u16string font = u"DejaVu Sans";
  std::copy(font.begin(), font.end(), profile.fontname);
  profile.colorbg = 0xFFFFFF;
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, 300, 40);  // one line a page
  if (!openBook(engine, path)) {
    std::printf("paging: open failed\n");
    tlm_freeLumcore(&engine);
    return;
  }
  const int32_t step = std::max(pages / 10, 1);
  int32_t turned = 0;
  bool more = true;
  const auto whole = std::chrono::steady_clock::now();
  while (more) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t lookupsBefore = engine->pagination().scannedEntries;
    int32_t done = 0;
    for (; done < step; ++done) {
      if (tlm_gotoPosition(engine, 1, 0) != 0) {
        more = false;
        break;
      }
    }
    turned += done;
    if (done == 0) break;
    const uint64_t lookups = engine->pagination().scannedEntries - lookupsBefore;
    std::printf("paging, pages %d to %d: %.1f us a page, %.1f lookups a page\n", turned - done + 1,
                turned, secondsSince(start) * 1e6 / done, static_cast<double>(lookups) / done);
  }
  std::printf("paging through %d pages: %.2f s\n", turned, secondsSince(whole));
  tlm_freeLumcore(&engine);
  std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t largest = argc > 1 ? std::atoll(argv[1]) : 10000000;
  for (int64_t count = 100000; count <= largest; count *= 10) measureParagraphs(count);
  for (int64_t count = 100000; count <= largest; count *= 10) measureCells(count);
  measurePaging(100000);
  return 0;
}
