// The ZIP central-directory reader: fills a member list from a layer's stream
// and says what the archive holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "containers/LmFileZipEntry.h"
#include "core/base/LmLargeBlock.h"

namespace lm {

class LmFiles;

enum ZipKind : int32_t {
  // A ZIP directory whose entries can none be read (refused, damaged, only
  // folders): the stream is an archive all the same, never a book's text.
  kZipUnreadable = -1,
  kZipNone = 0,
  kZipPlain = 1,
  kZipEPUB = 3,
  kZipDOCX = 7,
  kZipODT = 8,
  kZipFB3 = 9,
};

// Largest member the reader lists (decoded bytes); bigger members are left
// out, so no member can ask for a larger buffer.
constexpr int32_t kMaxZipMemberSize = 0x1FFFFFFF;

// True when a ZIP entry's local header begins the stream (behind at most 15
// bytes of prefix, as the scan allows): an archive even when its directory
// is lost.
bool beginsAsZipArchive(LmFiles* layer);

// An EPUB's bytes from its first member's header to its directory, read at
// one go by the scan: its members' headers are taken from them, and then
// the parts inflated ahead.
struct LmZipBody {
  int64_t start = 0;  // where bytes[0] lies in the layer
  size_t length = 0;
  LargeBlock bytes;

  // The bytes at a layer position when the body holds all `count` of them,
  // else null.
  uint8_t* bytesAt(int64_t position, size_t count) const {
    if (!bytes || position < start ||
        static_cast<uint64_t>(position - start) + count > length)
      return nullptr;
    return bytes.get() + (position - start);
  }
};

// Reads the central directory of the layer's stream into members (appended)
// and answers the kind. extension is the lower-case extension, with its dot,
// of the name the stream was found under (empty when none): a package kind
// is only answered when it is empty or matches. Names without the UTF-8 flag
// are decoded in nameCodePage. Damaged entries are left out with a log line.
// With a body, an EPUB on a layer that reads runs directly fills it when its
// members lie close and their bytes fit one huge page (else it stays empty).
int32_t scanZipDirectory(LmFiles* layer, std::vector<LmFileZipEntry>& members,
                         const std::u16string& extension, int32_t nameCodePage,
                         LmZipBody* body = nullptr);

}  // namespace lm
