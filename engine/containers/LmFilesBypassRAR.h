// The bottom layer over a RAR archive ("bypassrar"): it lists the archive's
// usable members at open and extracts one member whole, on request, into a
// memory cache that serves every read of that member. Its own stream is a
// single placeholder byte. The archive is opened and closed within each
// operation; no handle is held between them. A member of an archive that is
// not solid is extracted from its own header, found again by its offset; a
// solid archive is decoded from its start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmRarMemberCache.h"
#include "containers/LmUnrar.h"

namespace lm {

// What the open request learns of a file: 0 no RAR archive the library can
// open, 11 usable, 12 opened but without a usable member (or one that could
// not be passed over).
enum RarTest : int32_t { kRarNone = 0, kRarUsable = 11, kRarUnusable = 12 };

// Member sizes must stay below this, packed and unpacked.
constexpr uint32_t kRarMemberLimit = 0x1FFFFFFF;

// nameCodePage decodes names stored without the Unicode flag.
int32_t testRar(const std::u16string& path, int32_t nameCodePage);

// True for a member the layers show: sizes below the limit, a name.
bool isUsableRarMember(const RARHeaderDataEx& header);

class LmFilesBypassRAR : public LmFiles {
 public:
  void setNameCodePage(int32_t codePage) { nameCodePage_ = codePage; }

  // The name is the archive path; answers 0 (no members when it cannot be
  // read, so the stream is empty).
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  // Reads from the member's cached bytes, extracting it first when needed.
  // A member whose extraction failed (damaged, encrypted) is never served,
  // nor decoded again: every later read fails at once.
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  // The placeholder byte 'r' at position 0.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;
  // As the base's, with the archive file's size after the name.
  std::u16string describe() override;

  bool isSolid() const { return solid_; }
  // Passes over the archive that decoded member bytes, and member headers
  // read by them, for the tests.
  int32_t extractionCount() const { return extractions_; }
  int64_t headersRead() const { return headersRead_; }

 private:
  static int dataCallback(uint32_t message, void* userData, const uint8_t* data, size_t size);
  // The member's bytes from either cache, or null.
  const uint8_t* cachedBytes(int32_t index);
  // One pass over the archive that leaves the member in the cache.
  bool extract(int32_t index);
  // The pass of an archive that is not solid: straight to the member's header.
  bool extractAt(int32_t index, int64_t headerOffset);
  // The pass from the archive's start, keeping a solid archive's neighbours.
  bool extractInOrder(int32_t index);
  // The current member's bytes into the cache; false, with a log line, when
  // they did not all come.
  bool testIntoCache(int32_t index, int32_t size);
  // Tests the current member into the buffer of size bytes; false unless
  // all of it arrived.
  bool testInto(RarArchive* archive, uint8_t* buffer, int32_t size);

  RarArchive* archive_ = nullptr;  // only while an operation runs
  int32_t archiveFileSize_ = 0;
  // Where the data callback writes, and how much it may write there.
  int32_t writeOffset_ = 0;
  int32_t cacheCapacity_ = 0;
  uint8_t* target_ = nullptr;
  // The member extracted last, whole. Its buffer is taken at the member's
  // size: pages the library never fills cost no memory.
  int32_t cachedMember_ = -1;
  int32_t cacheSize_ = 0;
  std::unique_ptr<uint8_t[]> cache_;

  int32_t nameCodePage_ = 866;
  bool solid_ = false;
  LmRarMemberCache neighbours_;
  std::vector<bool> failed_;  // by member index
  std::vector<int64_t> headerOffsets_;  // by member index
  int32_t extractions_ = 0;
  int64_t headersRead_ = 0;
};

}  // namespace lm
