// Feeds arbitrary bytes to the ZIP reader as an archive in memory: the scan,
// the main member's inflate with backward reads, member reads and the whole
// copy must stay inside their buffers and say what they delivered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFilesBypassDecrypt.h"
#include "containers/LmFilesZIP.h"
#include "containers/LmZipDirectory.h"

namespace {

// Members larger than this are not read whole here (deflate's ratio already
// bounds them by the input).
constexpr int32_t kReadLimit = 16 << 20;

void readMainMember(lm::LmFilesZIP& zip) {
  const int32_t size = zip.getSize();
  if (size < 0) std::abort();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(size, kReadLimit)));
  int32_t got = zip.getBuffer(0, bytes.data(), static_cast<int32_t>(bytes.size()));
  if (got < 0 || got > static_cast<int32_t>(bytes.size())) std::abort();
  for (int32_t p : {size - 1, size / 2, 0, size, -1, size + 40000, 70000})
    if (zip.getByte(p) != (p >= 0 && p < got ? static_cast<int8_t>(bytes[p]) : zip.getByte(p)))
      std::abort();
  uint8_t piece[64];
  if (zip.readRaw(size / 3, piece, 64) > 64) std::abort();
}

bool isTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

void readMembers(lm::LmFilesZIP& zip) {
  const int32_t count = static_cast<int32_t>(zip.members().size());
  for (int32_t i = -1; i <= count; ++i) {
    int32_t size = zip.memberSize(i);
    if (size < 0 || (size == 0 && i >= 0 && i < count)) std::abort();
    if (size > kReadLimit) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + 1);
    zip.readMember(i, 0, bytes.data(), 0, size);
    if (zip.readMember(i, 0, bytes.data(), 0, size + 1)) std::abort();  // past the end
    // Every listed name is found again (lookups trim blanks, tabs, CR and LF).
    const lm::LmFileZipEntry* entry = zip.memberEntry(i);
    if (entry && !isTrimmed(entry->name.back()) && zip.findMember(entry->name) < 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);
  lm::LmTestDecryptSource source(text);
  auto bottom = std::make_unique<lm::LmFilesBypassDecrypt>();
  bottom->setSource(&source);
  if (bottom->open(u"/fuzz/input.zip", nullptr, nullptr) != 0) return 0;
  std::vector<lm::LmFileZipEntry> members;
  const int32_t codePage = size > 0 && (data[0] & 1) ? 866 : 65001;
  if (lm::scanZipDirectory(bottom.get(), members, u"", codePage) == lm::kZipNone) {
    if (!members.empty()) std::abort();
    return 0;
  }
  lm::LmFilesZIP zip;
  zip.open(u"", bottom.release(), &members);
  readMainMember(zip);
  readMembers(zip);
  zip.loadWhole();
  readMainMember(zip);
  return 0;
}
