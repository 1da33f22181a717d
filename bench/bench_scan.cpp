// Scans 1,000 books (copies of the FictionBook, FictionBook 3, EPUB and
// Mobipocket fixtures) through the exported functions, with and without
// the cover, and prints books per second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/LmStrings.h"
#include "lumcore/lumcore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBooks = 1000;

// Takes the eight fixtures in turn, so 1,000 books are 125 copies of each. A fixture that is
// missing makes copy_file throw, which ends the bench instead of shortening the list.
std::vector<fs::path> copyFixtures(const fs::path& folder) {
  const fs::path source = fs::path(LUMORA_SOURCE_DIR) / "tests/fixtures";
  const char* names[] = {"formats/fb2_full.fb2",   "formats/fb2_cp1251.fb2",
                         "formats/fb3_full.fb3",   "formats/epub2_ncx.epub",
                         "formats/epub3_nav.epub", "formats/pandoc2.epub",
                         "palm/book.mobi",         "palm/book.azw3"};
  fs::create_directories(folder);
  std::vector<fs::path> books;
  for (int i = 0; i < kBooks; ++i) {
    const fs::path name = names[i % std::size(names)];
    // The number keeps the copies apart and the extension stays: book 9 is the second fixture
    // again, copied as 9.fb2.
    fs::path copy = folder / (std::to_string(i) + name.extension().string());
    fs::copy_file(source / name, copy, fs::copy_options::overwrite_existing);
    books.push_back(copy);
  }
  return books;
}

// Answers the books that gave a title.
int scanAll(LmEngine* engine, const std::vector<fs::path>& books, bool wantCover,
            double* seconds) {
  int titled = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const fs::path& book : books) {
    const std::u16string path = lm::fromUtf8(book.string());
    LmOpenParams request{};
    request.requestedCodePage = -1;
    request.defaultCodePage = 1251;
    request.wantCover = wantCover ? 1 : 0;
    const LmBookProperties* p = tlm_scanMetaData(engine, path.c_str(), &request);
    // A null answer and a book without a title both count as untitled. The answer is read at once,
    // before the next scan.
    if (p && p->title) ++titled;
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return titled;
}

}  // namespace

int main() {
  const fs::path folder =
      fs::temp_directory_path() / ("lumora-bench-scan-" + std::to_string(::getpid()));
  // The copies are made before any clock starts, so copying is not part of the figures.
  const std::vector<fs::path> books = copyFixtures(folder);
  LmEngine* engine = nullptr;
  tlm_createLumcore(&engine);
  LmInitParams init{};
  init.scale = 1.0;
  tlm_initializeLumcore(engine, &init);

  int failures = 0;
  // Both passes run on one engine over the same copies, so wantCover is the only setting that
  // differs between them.
  for (bool wantCover : {false, true}) {
    double seconds = 0;
    const int titled = scanAll(engine, books, wantCover, &seconds);
    std::printf("scan %d books %s the cover: %.3f s (%.0f books/s), %d with a title\n", kBooks,
                wantCover ? "with" : "without", seconds, kBooks / seconds, titled);
    // Untitled books add up over both passes: 998 and then 1,000 titles leave 2 failures, and the
    // exit code is 1.
    failures += kBooks - titled;
  }
  // The engine goes first, then the folder with the books it has read.
  tlm_freeLumcore(&engine);
  fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
