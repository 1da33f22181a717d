#include "containers/LmWholeInflate.h"

#include <libdeflate.h>

#include <atomic>
#include <thread>

#include "containers/LmFiles.h"
#include "containers/LmWorkThreads.h"
#include "core/base/LmHugePageReserve.h"
#include "core/base/LmLargeBlock.h"

namespace lm {

namespace {

// Packed bytes read at once, unless one member alone has more.
constexpr int64_t kBatchBytes = 4 << 20;
// Below this many bytes to inflate, starting threads costs more than it saves.
constexpr int64_t kThreadedBytes = 128 << 10;
constexpr int64_t kHugePage = static_cast<int64_t>(kLargeBlockMapping);

// Where a member's packed bytes are in the batch, if they could be read.
struct Slot {
  size_t packedAt = 0;
  bool read = false;
};

struct Batch {
  size_t first = 0;
  size_t end = 0;
  std::vector<Slot> slots;  // of the members from first
  LargeBlock bytes;
  int64_t room = 0;
};

int32_t packedSize(const PackedMember& member) { return member.entry->compressedSize; }

// Chooses the batch that starts at first and makes room for its packed
// bytes.
void chooseBatch(const std::vector<PackedMember>& members, Batch& batch) {
  int64_t total = 0;
  batch.end = batch.first;
  while (batch.end < members.size() &&
         (batch.end == batch.first || total + packedSize(members[batch.end]) <= kBatchBytes))
    total += packedSize(members[batch.end++]);
  if (total > batch.room) {
    // Whole huge pages: a fresh page is dear, and the batch is filled once.
    const int64_t room = (total + kHugePage - 1) / kHugePage * kHugePage;
    batch.bytes.reset();
    batch.bytes = allocatePackedRoom(static_cast<size_t>(room));
    batch.room = batch.bytes ? room : 0;
  }
  batch.slots.assign(batch.end - batch.first, Slot{});
}

// Reads the batch's packed bytes, and after each member tells the threads
// that wait for it; a member whose bytes cannot be had is marked unread.
void readBatch(LmFiles& source, const std::vector<PackedMember>& members, Batch& batch,
               std::atomic<size_t>& readEnd) {
  size_t at = 0;
  for (size_t i = batch.first; i < batch.end; ++i) {
    const int32_t packed = packedSize(members[i]);
    Slot& slot = batch.slots[i - batch.first];
    slot.packedAt = at;
    slot.read = batch.bytes && source.getBuffer(members[i].entry->dataOffset,
                                                batch.bytes.get() + at, packed) == packed;
    at += static_cast<size_t>(packed);
    readEnd.store(i + 1, std::memory_order_release);
    readEnd.notify_all();
  }
}

// The calling thread reads while the others start, and they inflate what
// it has read; then it inflates too. Each thread has a decompressor of its
// own; one that cannot have one leaves the members to the others.
void inflateBatch(LmFiles& source, const std::vector<PackedMember>& members, Batch& batch) {
  int64_t bytes = 0;
  for (size_t i = batch.first; i < batch.end; ++i) bytes += members[i].member->size;
  std::atomic<size_t> readEnd{batch.first};
  std::atomic<size_t> next{batch.first};
  auto take = [&] { return next.fetch_add(1, std::memory_order_relaxed); };
  const std::thread::id reader = std::this_thread::get_id();
  const int32_t threads = bytes < kThreadedBytes ? 1 : workThreadsFor(batch.end - batch.first);
  runOnThreads(threads, [&] {
    if (std::this_thread::get_id() == reader) readBatch(source, members, batch, readEnd);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return;
    for (size_t i = take(); i < batch.end; i = take()) {
      waitWhile(readEnd, [i](size_t read) { return read <= i; });
      const Slot& slot = batch.slots[i - batch.first];
      WholeMember& member = *members[i].member;
      member.done = slot.read &&
                    inflatesToExactly(inflater, batch.bytes.get() + slot.packedAt,
                                      packedSize(members[i]), member.destination, member.size);
    }
    libdeflate_free_decompressor(inflater);
  });
}

}  // namespace

LargeBlock allocatePackedRoom(size_t size) {
  return size <= kLargeBlockMapping ? borrowHugePageBlock() : allocateLargeBlock(size);
}

void inflatePackedMembers(LmFiles& source, const std::vector<PackedMember>& members) {
  Batch batch;
  while (batch.first < members.size()) {
    chooseBatch(members, batch);
    inflateBatch(source, members, batch);
    batch.first = batch.end;
  }
}

bool inflatesToExactly(libdeflate_decompressor* inflater, const uint8_t* packed,
                       int32_t packedSize, uint8_t* destination, int32_t count) {
  size_t produced = 0;
  return libdeflate_deflate_decompress(inflater, packed, static_cast<size_t>(packedSize),
                                       destination, static_cast<size_t>(count),
                                       &produced) == LIBDEFLATE_SUCCESS &&
         produced == static_cast<size_t>(count);
}

}  // namespace lm
