#include "containers/LmMemberPrefetch.h"

#include <libdeflate.h>

#include <algorithm>

#include "containers/LmFiles.h"
#include "containers/LmWholeInflate.h"
#include "containers/LmWorkThreads.h"
#include "core/base/LmBookPath.h"
#include "core/base/LmHugePageReserve.h"
#include "core/base/LmTaskThreads.h"

namespace lm {

namespace {

// Below this many bytes to inflate, starting threads costs more than it
// saves; above this many, the rest is read as it is reached.
constexpr int64_t kLeastBytes = 128 << 10;
constexpr int64_t kMostBytes = 64 << 20;
// Packed bytes are read in runs of this length, so that the threads begin
// before the last is read.
constexpr size_t kReadRun = 256 << 10;

bool isTextMember(const std::u16string& name) {
  static const char16_t* const kExtensions[] = {u".xhtml", u".html", u".htm", u".xml",
                                                u".css",   u".opf",  u".ncx"};
  const std::u16string extension = extensionOf(name);
  for (const char16_t* text : kExtensions)
    if (extension == text) return true;
  return false;
}

}  // namespace

std::unique_ptr<LmMemberPrefetch> LmMemberPrefetch::start(
    LmFiles& source, const std::vector<LmFileZipEntry>& members, int32_t skipIndex,
    LmZipBody body) {
  std::unique_ptr<LmMemberPrefetch> prefetch(new LmMemberPrefetch);
  if (!prefetch->plan(source, members, skipIndex, body)) return nullptr;
  LmMemberPrefetch* const p = prefetch.get();
  const int32_t threads = workThreadsFor(p->items_.size());
  p->lead_ = runOnTaskThread([p, threads] { p->lead(threads); });
  if (!p->lead_.valid()) return nullptr;
  if (prefetch->packedFromBody_) {
    prefetch->markReadUpTo(prefetch->packedLength_);
  } else {
    prefetch->readPacked(source);
  }
  return prefetch;
}

LmMemberPrefetch::~LmMemberPrefetch() {
  stop_.store(true, std::memory_order_relaxed);
  // A thread still waiting for packed bytes is let go.
  markReadUpTo(packedLength_);
  if (lead_.valid()) lead_.wait();
  if (askerInflater_) libdeflate_free_decompressor(askerInflater_);
}

bool LmMemberPrefetch::plan(LmFiles& source, const std::vector<LmFileZipEntry>& members,
                            int32_t skipIndex, LmZipBody& body) {
  const int64_t sourceSize = source.getSize();
  // Entries may share their data: no more is read than the source holds.
  const int64_t packedLimit = std::min(kMostBytes, sourceSize);
  int64_t packed = 0, unpacked = 0;
  itemOfMember_.assign(members.size(), -1);
  for (size_t i = 0; i < members.size(); ++i) {
    const LmFileZipEntry& entry = members[i];
    if (static_cast<int32_t>(i) == skipIndex || entry.method != 8 || entry.uncompressedSize <= 0 ||
        !packedWithin(entry, sourceSize) || !isTextMember(entry.name))
      continue;
    if (packed + entry.compressedSize > packedLimit || unpacked + entry.uncompressedSize > kMostBytes)
      break;
    Item item;
    item.dataOffset = entry.dataOffset;
    item.packedSize = entry.compressedSize;
    item.size = entry.uncompressedSize;
    packed += entry.compressedSize;
    unpacked += entry.uncompressedSize;
    itemOfMember_[i] = static_cast<int32_t>(items_.size());
    items_.push_back(item);
  }
  if (unpacked < kLeastBytes) return false;
  layOutPacked(packed);
  if (!takeBody(body)) {
    body.bytes.reset();
    packed_ = allocatePackedRoom(packedLength_);
    packedBytes_ = packed_.get();
  }
  if (!packed_ || !makeRooms()) return false;
  states_ = std::make_unique<std::atomic<uint8_t>[]>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) states_[i].store(kQueued, std::memory_order_relaxed);
  return true;
}

// The members go into blocks of one huge page, taken from the huge-page
// reserve while it lasts: resident already, so that neither the open nor
// the threads wait for a fresh huge page when the first member lands in
// it. No member crosses a block's end. One larger than a quarter of a
// block has a block of its own, so that at most a quarter of a block goes
// unused before the next.
bool LmMemberPrefetch::makeRooms() {
  size_t current = 0, left = 0;
  for (Item& item : items_) {
    const size_t size = static_cast<size_t>(item.size);
    if (size > kLargeBlockMapping / 4) {
      LargeBlock own = allocateLargeBlock(size, LargeBlockEnd::kWholeHugePages);
      if (!own) return false;
      item.room = rooms_.size();
      item.at = 0;
      rooms_.push_back(std::move(own));
      continue;
    }
    if (size > left) {
      LargeBlock block = borrowHugePageBlock();
      if (!block) return false;
      current = rooms_.size();
      rooms_.push_back(std::move(block));
      left = kLargeBlockMapping;
    }
    item.room = current;
    item.at = kLargeBlockMapping - left;
    left -= size;
  }
  return true;
}

void LmMemberPrefetch::layOutPacked(int64_t packedTotal) {
  int64_t first = INT64_MAX, end = 0;
  bool rising = true;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    rising = rising && (i == 0 || item.dataOffset > items_[i - 1].dataOffset);
    first = std::min<int64_t>(first, item.dataOffset);
    end = std::max<int64_t>(end, int64_t{item.dataOffset} + item.packedSize);
  }
  const int64_t span = end - first;
  if (rising && span <= 2 * packedTotal && span <= kMostBytes) {
    spanStart_ = static_cast<int32_t>(first);
    packedLength_ = static_cast<size_t>(span);
    for (Item& item : items_) item.packedAt = static_cast<size_t>(item.dataOffset - first);
    return;
  }
  size_t at = 0;
  for (Item& item : items_) {
    item.packedAt = at;
    at += static_cast<size_t>(item.packedSize);
  }
  packedLength_ = at;
}

bool LmMemberPrefetch::takeBody(LmZipBody& body) {
  uint8_t* span = spanStart_ >= 0 ? body.bytesAt(spanStart_, packedLength_) : nullptr;
  if (!span) return false;
  // Moving the block keeps its bytes where they are.
  packed_ = std::move(body.bytes);
  packedBytes_ = span;
  packedFromBody_ = true;
  return true;
}

void LmMemberPrefetch::readPacked(LmFiles& source) {
  bool read = true;
  if (spanStart_ >= 0) {
    for (size_t at = 0; read && at < packedLength_; at += kReadRun)
      read = readRun(source, spanStart_ + static_cast<int32_t>(at), at,
                     std::min(kReadRun, packedLength_ - at));
  } else {
    for (size_t i = 0; read && i < items_.size(); ++i)
      read = readRun(source, items_[i].dataOffset, items_[i].packedAt,
                     static_cast<size_t>(items_[i].packedSize));
  }
  // The members from the failed run on are not inflated.
  markReadUpTo(packedLength_);
}

bool LmMemberPrefetch::readRun(LmFiles& source, int32_t from, size_t at, size_t length) {
  const int32_t count = static_cast<int32_t>(length);
  if (source.getBuffer(from, packedBytes_ + at, count) != count) {
    readable_.store(at, std::memory_order_relaxed);
    return false;
  }
  markReadUpTo(at + length);
  return true;
}

void LmMemberPrefetch::markReadUpTo(size_t end) {
  readEnd_.store(end, std::memory_order_release);
  readEnd_.notify_all();
}

void LmMemberPrefetch::lead(int32_t threads) {
  runOnThreads(threads, [this] { runThread(); });
  releasePackedWhenDone();
}

// The packed bytes are needed no more once every member is inflated or
// failed; one still queued (no decompressor could be had) keeps them.
void LmMemberPrefetch::releasePackedWhenDone() {
  for (size_t i = 0; i < items_.size(); ++i) {
    waitWhile(states_[i], [](uint8_t state) { return state == kWorking; });
    if (states_[i].load(std::memory_order_acquire) == kQueued) return;
  }
  packed_.reset();
}

void LmMemberPrefetch::runThread() {
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) return;
  for (size_t i = next_.fetch_add(1, std::memory_order_relaxed);
       i < items_.size() && !stop_.load(std::memory_order_relaxed);
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    const size_t needed = items_[i].packedAt + static_cast<size_t>(items_[i].packedSize);
    waitWhile(readEnd_, [needed](size_t read) { return read < needed; });
    inflateIfQueued(i, inflater);
  }
  libdeflate_free_decompressor(inflater);
}

void LmMemberPrefetch::inflateIfQueued(size_t i, libdeflate_decompressor* inflater) {
  uint8_t queued = kQueued;
  if (!states_[i].compare_exchange_strong(queued, kWorking, std::memory_order_acq_rel)) return;
  const Item& item = items_[i];
  const bool inflated =
      !stop_.load(std::memory_order_relaxed) &&
      item.packedAt + static_cast<size_t>(item.packedSize) <=
          readable_.load(std::memory_order_relaxed) &&
      inflatesToExactly(inflater, packedBytes_ + item.packedAt, item.packedSize,
                        roomOf(item), item.size);
  states_[i].store(inflated ? kReady : kFailed, std::memory_order_release);
  states_[i].notify_all();
}

bool LmMemberPrefetch::holds(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < itemOfMember_.size() &&
         itemOfMember_[static_cast<size_t>(index)] >= 0;
}

const uint8_t* LmMemberPrefetch::bytes(int32_t index) {
  if (!holds(index)) return nullptr;
  const size_t i = static_cast<size_t>(itemOfMember_[static_cast<size_t>(index)]);
  if (states_[i].load(std::memory_order_acquire) == kQueued) {
    if (!askerInflater_) askerInflater_ = libdeflate_alloc_decompressor();
    if (askerInflater_) inflateIfQueued(i, askerInflater_);
  }
  waitWhile(states_[i], [](uint8_t state) { return state == kWorking; });
  // Without a decompressor here it may still be queued: not served.
  return states_[i].load(std::memory_order_acquire) == kReady ? roomOf(items_[i]) : nullptr;
}

}  // namespace lm
