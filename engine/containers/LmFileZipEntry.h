// One member of a container layer.
#pragma once

#include <cstdint>
#include <string>

namespace lm {

struct LmFileZipEntry {
  // '\' separated; archive members begin with '\' ("\word\document.xml"),
  // members found on disk beside the book carry the absolute path.
  std::u16string name;
  int32_t uncompressedSize = 0;
  int32_t compressedSize = 0;
  // First data byte in the parent's stream (ZIP: behind the local header).
  int32_t dataOffset = 0;
  int32_t method = 0;  // 0 stored, 8 deflate
  int32_t flags = 0;   // ZIP general-purpose flags (bit 11: UTF-8 name)
};

// True when the member's packed bytes, as its entry gives them, lie inside
// a parent stream of that size.
inline bool packedWithin(const LmFileZipEntry& entry, int64_t parentSize) {
  return entry.compressedSize > 0 && entry.dataOffset >= 0 &&
         entry.compressedSize <= parentSize - entry.dataOffset;
}

}  // namespace lm
