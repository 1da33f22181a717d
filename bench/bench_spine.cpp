// The cost of a long reading order in a generated document: N small members
// appended one by one as an EPUB's spine appends them, every wrapper tag
// asked about as the markup parser asks, and the joined stream read in
// 32 KiB pieces. Prints the nanoseconds per part for each N; flat figures
// mean a linear cost.
// Usage: bench_spine [largest part count, default 100000]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "containers/LmFilesZIPRecord.h"

namespace {

std::u16string chapterName(int32_t k) {
  const std::string name = "\\c" + std::to_string(k) + ".xhtml";
  return std::u16string(name.begin(), name.end());
}

// An archive in memory whose members each hold a short chapter.
class MemoryArchive : public lm::LmFiles {
 public:
  explicit MemoryArchive(int32_t count) {
    std::vector<lm::LmFileZipEntry> list(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      list[size_t(k)].name = chapterName(k);
      list[size_t(k)].uncompressedSize = int32_t(kChapter.size());
    }
    open(u"", nullptr, &list);
  }
  int32_t readRaw(int32_t, uint8_t*, int32_t) override { return 0; }
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override {
    if (index < 0 || index >= int32_t(members_.size()) || position < 0 ||
        position + count > int32_t(kChapter.size()))
      return false;
    std::memcpy(destination + offset, kChapter.data() + position, size_t(count));
    return true;
  }

  static inline const std::string kChapter = "<html><body><p>A short chapter.</p></body></html>";
};

double nanosecondsPerPart(int32_t parts) {
  const auto start = std::chrono::steady_clock::now();
  auto* archive = new MemoryArchive(parts);
  lm::LmFilesZIPRecord document;
  document.open(u"", archive, nullptr);
  int64_t wrappers = 0;
  for (int32_t k = 0; k < parts; ++k) {
    const lm::LmOneZIPRecord* record = document.recordAt(document.addMember(chapterName(k), 0));
    if (!record || document.recordCount() != k + 1) break;
    const int32_t end = document.getSize();
    const int32_t closing = end - record->suffixLength + 2;
    wrappers += document.isWrapperAt(end - record->partLength) + document.isWrapperAt(closing);
  }
  std::vector<uint8_t> piece(32768);
  int64_t read = 0;
  for (int32_t at = 0; at < document.getSize(); at += int32_t(piece.size()))
    read += document.readRaw(at, piece.data(), int32_t(piece.size()));
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  if (wrappers != 2 * int64_t(parts) || read != document.getSize()) {
    std::fprintf(stderr, "the joined stream is wrong at %d parts\n", parts);
    std::exit(1);
  }
  return ns / parts;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t largest = argc > 1 ? std::atoi(argv[1]) : 100000;
  for (int32_t parts : {5000, 40000, 100000}) {
    if (parts > largest) break;
    std::printf("%d parts: %.0f ns per part\n", parts, nanosecondsPerPart(parts));
  }
  return 0;
}
