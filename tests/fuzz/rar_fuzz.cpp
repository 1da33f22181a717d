// Feeds arbitrary bytes to the RAR adapter and layers as an archive file:
// the test, the listing, member extraction into the caches and the member
// layer's windows must stay inside their buffers and never serve a member
// whose extraction failed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFilesBypassRAR.h"
#include "containers/LmFilesRAR.h"
#include "core/base/LmStrings.h"

namespace {

// Members larger than this are not read whole here.
constexpr int32_t kReadLimit = 4 << 20;

// The adapter reads a file, so each input is written to one of this
// process's own, removed at exit.
std::u16string inputPath() {
  static const std::u16string path =
      lm::fromUtf8("/tmp/lm_rar_fuzz_" + std::to_string(getpid()) + ".rar");
  // Registered after the path is made, so it runs before the path goes.
  [[maybe_unused]] static const bool removedAtExit =
      std::atexit([] { unlink(lm::toUtf8(path).c_str()); }) == 0;
  return path;
}

void readMembers(lm::LmFilesBypassRAR& archive) {
  const int32_t count = static_cast<int32_t>(archive.members().size());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t size = archive.memberSize(i);
    if (size < 0) std::abort();
    if (size > kReadLimit) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
    const bool read = archive.readMember(i, 0, bytes.data(), 0, size);
    if (archive.readMember(i, 0, bytes.data(), 0, size + 1)) std::abort();  // past the end
    if (read != archive.readMember(i, 0, bytes.data(), 0, size)) std::abort();
  }
}

}  // namespace

// libarchive asks malloc for sizes read from a hostile header and copes
// with a null answer; the sanitizer's default would abort on the request.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = inputPath();
  FILE* file = std::fopen(lm::toUtf8(path).c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const int32_t codePage = size > 0 && (data[0] & 1) ? 866 : 65001;
  const int32_t test = lm::testRar(path, codePage);
  auto archive = std::make_unique<lm::LmFilesBypassRAR>();
  archive->setNameCodePage(codePage);
  archive->open(path, nullptr, nullptr);
  if (test != lm::kRarUsable && !archive->members().empty() && test == lm::kRarNone) std::abort();
  if (archive->members().empty()) return 0;
  readMembers(*archive);
  lm::LmFilesRAR member;
  if (member.open(u"", archive.release(), nullptr) != 0) return 0;
  const int32_t length = member.getSize();
  if (length < 0) std::abort();
  if (length <= kReadLimit) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (member.getBuffer(0, bytes.data(), length) > length) std::abort();
  }
  for (int32_t p : {-1, length, length + 40000}) member.getByte(p);
  return 0;
}
