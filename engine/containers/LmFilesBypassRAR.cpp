/*
 * Lists a RAR archive once, then reopens it by path whenever a member's bytes are wanted and not
 * cached. readMember asks cachedBytes first; on a miss, extract runs one pass, by header offset or
 * in order from the start, and the library hands the bytes to dataCallback, which writes to the
 * target testInto has set. Member indexes count usable headers only, and the listing, the offsets,
 * the failure marks and both caches share that numbering. The callback target and the archive
 * handle are fields, so one extraction runs at a time.
 */
#include "containers/LmFilesBypassRAR.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "containers/LmFileHandle.h"
#include "core/base/LmLog.h"
#include "model/LmCodePages.h"

namespace lm {

namespace {

// Members before the wanted one that a pass through a solid archive keeps.
constexpr int32_t kKeptBehind = 4;

RarArchive* openArchive(const std::u16string& path, uint32_t mode, int32_t nameCodePage,
                        uint32_t& flags) {
  RAROpenArchiveDataEx data;
  data.ArcNameW = path.c_str();
  data.OpenMode = mode;
  data.NameCodePage = nameCodePage;
  RarArchive* archive = RAROpenArchiveEx(&data);
  flags = data.Flags;
  // A handle can come back together with an error result, and must then still be closed.
  if (archive && data.OpenResult != ERAR_SUCCESS) {
    logNumber(u"rar archive not readable, result", data.OpenResult, kLogError);
    RARCloseArchive(archive);
    return nullptr;
  }
  return archive;
}

}  // namespace

bool isUsableRarMember(const RARHeaderDataEx& header) {
  // The limit also keeps both sizes within int32_t, to which the callers cast them.
  return header.UnpSize < kRarMemberLimit && header.PackSize < kRarMemberLimit &&
         header.UnpSizeHigh == 0 && header.PackSizeHigh == 0 && !header.FileNameW.empty();
}

// Opens the archive itself, because openArchive answers null both for no handle and for a bad open
// result, which give different answers here.
int32_t testRar(const std::u16string& path, int32_t nameCodePage) {
  RAROpenArchiveDataEx data;
  data.ArcNameW = path.c_str();
  data.OpenMode = RAR_OM_LIST;
  data.NameCodePage = nameCodePage;
  RarArchive* archive = RAROpenArchiveEx(&data);
  if (!archive) return kRarNone;
  int32_t count = 0;
  if (data.OpenResult == ERAR_SUCCESS) {
    RARHeaderDataEx header;
    while (RARReadHeaderEx(archive, &header) == ERAR_SUCCESS) {
      if (!isUsableRarMember(header)) continue;
      ++count;
      if (RARProcessFile(archive, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) {
        // One member that cannot be passed over makes the whole archive unusable, however many
        // were counted before it.
        count = 0;
        break;
      }
    }
  }
  RARCloseArchive(archive);
  return count > 0 ? kRarUsable : kRarUnusable;
}

int32_t LmFilesBypassRAR::open(const std::u16string& name, LmFiles* parent,
                               const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  kindName_ = u"bypassrar";
  size_ = 0;
  // What was read of the archive held before goes with its members, which
  // the open above cleared: a member of the new one at the same index must
  // never be served the old bytes.
  headerOffsets_.clear();
  failed_.clear();
  neighbours_.clear();
  cachedMember_ = -1;
  cacheSize_ = 0;
  uint32_t flags = 0;
  archive_ = openArchive(name_, RAR_OM_LIST, nameCodePage_, flags);
  if (!archive_) return 0;
  solid_ = (flags & ROADF_SOLID) != 0;
  RARHeaderDataEx header;
  while (RARReadHeaderEx(archive_, &header) == ERAR_SUCCESS) {
    if (isUsableRarMember(header)) {
      LmFileZipEntry entry;
      toBackslashPath(header.FileNameW, entry.name);
      entry.uncompressedSize = static_cast<int32_t>(header.UnpSize);
      entry.compressedSize = static_cast<int32_t>(header.PackSize);
      entry.dataOffset = static_cast<int32_t>(members_.size());
      members_.push_back(std::move(entry));
      // Pushed together with the member, so both vectors share one index. If the second of three
      // headers is refused, the third gets index 1, and extractInOrder counts it the same way.
      headerOffsets_.push_back(header.HeaderOffset);
    } else {
      logText(u"rar member skipped: " + (header.FileNameW.empty() ? u"(no name)" : header.FileNameW),
              kLogError);
    }
    RARProcessFile(archive_, RAR_SKIP, nullptr, nullptr);
  }
  RARCloseArchive(archive_);
  archive_ = nullptr;
  failed_.assign(members_.size(), false);
  if (!members_.empty()) {
    // A stream of one byte tells an archive with members from an empty one; readRaw supplies that
    // byte.
    size_ = 1;
    LmFileHandle file;
    if (file.open(name_, false) == 0) archiveFileSize_ = file.size();
  }
  return 0;
}

int LmFilesBypassRAR::dataCallback(uint32_t message, void* userData, const uint8_t* data,
                                   size_t size) {
  auto* layer = static_cast<LmFilesBypassRAR*>(userData);
  // A password request is answered with -1, so an encrypted member fails instead of waiting for
  // input.
  if (message == UCM_NEEDPASSWORD) return -1;
  if (message != UCM_PROCESSDATA || !layer->target_) return 0;
  // A chunk beyond the member's size is dropped whole, never written.
  if (size > static_cast<size_t>(layer->cacheCapacity_ - layer->writeOffset_)) return 0;
  std::memcpy(layer->target_ + layer->writeOffset_, data, size);
  // The size test above keeps this at or below cacheCapacity_, so the room left never turns
  // negative before its cast to size_t.
  layer->writeOffset_ += static_cast<int32_t>(size);
  return 0;
}

// Success needs the offset to end exactly at size. With a size of 100 and chunks of 60 and 50, the
// second is dropped, the offset stays at 60 and the answer is false.
bool LmFilesBypassRAR::testInto(RarArchive* archive, uint8_t* buffer, int32_t size) {
  target_ = buffer;
  writeOffset_ = 0;
  cacheCapacity_ = size;
  int32_t result = RARProcessFile(archive, RAR_TEST, nullptr, nullptr);
  // With no target the callback discards data, so a later step of the pass cannot write into this
  // buffer.
  target_ = nullptr;
  return result == ERAR_SUCCESS && writeOffset_ == size;
}

// The pointer belongs to one of the caches, so use it before another extraction replaces what they
// hold.
const uint8_t* LmFilesBypassRAR::cachedBytes(int32_t index) {
  if (cachedMember_ == index && cacheSize_ == memberSize(index)) return cache_.get();
  const std::vector<uint8_t>* kept = neighbours_.find(index);
  return kept ? kept->data() : nullptr;
}

bool LmFilesBypassRAR::testIntoCache(int32_t index, int32_t size) {
  // An allocation that fails gives null here and is handled as a failed extraction, not an
  // exception.
  cache_.reset(new (std::nothrow) uint8_t[std::max(size, 1)]);
  if (!cache_ || !testInto(archive_, cache_.get(), size)) {
    logText(u"rar member could not be extracted: " + memberEntry(index)->name, kLogError);
    cache_.reset();
    return false;
  }
  cachedMember_ = index;
  cacheSize_ = size;
  return true;
}

bool LmFilesBypassRAR::extract(int32_t index) {
  uint32_t flags = 0;
  archive_ = openArchive(name_, RAR_OM_EXTRACT, nameCodePage_, flags);
  if (!archive_) return false;
  ++extractions_;
  RARSetCallback(archive_, dataCallback, this);
  // The old member is forgotten and its buffer freed before the pass, so a failure leaves no stale
  // index and two large members are not held at once.
  cachedMember_ = -1;
  cache_.reset();
  cacheSize_ = 0;
  const size_t slot = static_cast<size_t>(index);
  const int64_t headerOffset = slot < headerOffsets_.size() ? headerOffsets_[slot] : -1;
  // An offset that is missing or not positive falls back to the pass from the start.
  const bool reached = !solid_ && headerOffset > 0 ? extractAt(index, headerOffset) : extractInOrder(index);
  RARCloseArchive(archive_);
  archive_ = nullptr;
  return reached;
}

// The archive is reopened by path for each extraction and may have been replaced since the
// listing, so the name and unpacked size are compared again before the bytes are accepted.
bool LmFilesBypassRAR::extractAt(int32_t index, int64_t headerOffset) {
  const LmFileZipEntry& entry = *memberEntry(index);
  RARHeaderDataEx header;
  if (RARSeekHeader(archive_, headerOffset) != ERAR_SUCCESS ||
      RARReadHeaderEx(archive_, &header) != ERAR_SUCCESS) {
    logText(u"rar member not found again: " + entry.name, kLogError);
    return false;
  }
  ++headersRead_;
  std::u16string name;
  toBackslashPath(header.FileNameW, name);
  // The header found there must be the one listed.
  if (!isUsableRarMember(header) || name != entry.name ||
      static_cast<int32_t>(header.UnpSize) != entry.uncompressedSize) {
    logText(u"rar member changed since the archive was listed: " + entry.name, kLogError);
    return false;
  }
  return testIntoCache(index, entry.uncompressedSize);
}

// For index 10 of a solid archive, members 6 to 9 go to the neighbour cache, 10 to the main cache,
// and 11 onwards to the neighbours until the budget is used.
bool LmFilesBypassRAR::extractInOrder(int32_t index) {
  // In a solid archive every member on the way is decoded anyway: the
  // nearest ones behind the wanted member and those after it, up to the
  // neighbour cache's budget, are kept.
  const int32_t keepFrom = solid_ ? index - kKeptBehind : index;
  // Counts only bytes kept after the wanted member and is tested before each one, so the last may
  // carry it past the budget.
  size_t keptAhead = 0;
  // Once set it stays set: a neighbour that fails after the wanted member ends the pass, but the
  // answer is still true.
  bool reached = false;
  int32_t number = 0;
  RARHeaderDataEx header;
  while (RARReadHeaderEx(archive_, &header) == ERAR_SUCCESS) {
    ++headersRead_;
    if (!isUsableRarMember(header)) continue;
    const int32_t current = number++;
    const int32_t size = static_cast<int32_t>(header.UnpSize);
    if (current == index) {
      if (!testIntoCache(index, size)) break;
      reached = true;
      if (!solid_) break;
      continue;
    }
    const bool ahead = current > index;
    if (ahead && (!solid_ || keptAhead >= LmRarMemberCache::kBudget)) break;
    if (current >= keepFrom && static_cast<size_t>(size) <= LmRarMemberCache::kLargestKept &&
        !neighbours_.find(current)) {
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      if (!testInto(archive_, bytes.data(), size)) break;  // the rest of a solid stream is lost
      if (ahead) keptAhead += bytes.size();
      neighbours_.store(current, std::move(bytes));
    } else if (RARProcessFile(archive_, RAR_SKIP, nullptr, nullptr) != ERAR_SUCCESS) {
      break;
    }
  }
  return reached;
}

bool LmFilesBypassRAR::readMember(int32_t index, int32_t position, uint8_t* destination,
                                  int32_t offset, int32_t count) {
  const LmFileZipEntry* entry = memberEntry(index);
  if (!entry || position < 0 || offset < 0 || count < 0 || position > entry->uncompressedSize)
    return false;
  const uint8_t* bytes = cachedBytes(index);
  if (!bytes) {
    const size_t slot = size_t(index);
    if (slot < failed_.size() && failed_[slot]) return false;
    if (!extract(index)) {
      // Any failure of extract sets the mark, an archive that did not open included, and it lasts
      // until the next open.
      if (slot < failed_.size()) failed_[slot] = true;
      return false;
    }
    bytes = cache_.get();
  }
  // A read past the end copies what exists and still answers false: 20 bytes from position 90 of a
  // 100-byte member copy 10.
  const int32_t copied = std::max(0, std::min(count, entry->uncompressedSize - position));
  if (copied > 0) std::memcpy(destination + offset, bytes + position, copied);
  return copied == count;
}

int32_t LmFilesBypassRAR::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0) return -1;
  if (position >= size_ || count == 0) return 0;
  destination[0] = 'r';
  return 1;
}

std::u16string LmFilesBypassRAR::describe() {
  const int32_t streamSize = size_;
  // The base describes size_, so the archive's file size stands in for the placeholder's during
  // the call and is put back afterwards.
  size_ = archiveFileSize_;
  std::u16string text = LmFiles::describe();
  size_ = streamSize;
  return text;
}

}  // namespace lm
