// The text members of a package (its parts, style sheets and tables of
// contents) inflated on task threads while the open goes on: the package
// document is read and the spine resolved meanwhile, and the parse
// finds its parts ready instead of waiting for them to be inflated.
//
// Only the calling thread reads the source, and only in start(): the
// threads touch nothing but the prefetch's own blocks. A member that does
// not decode to exactly its declared size is not served: the archive reads
// it its own way, which reads what it can of damaged data.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <memory>
#include <future>
#include <vector>

#include "containers/LmFileZipEntry.h"
#include "containers/LmZipDirectory.h"
#include "core/base/LmLargeBlock.h"

struct libdeflate_decompressor;

namespace lm {

class LmFiles;

class LmMemberPrefetch {
 public:
  // Reads the packed bytes of the deflated text members (all but the one
  // at skipIndex) from source, the layer under the archive, and hands the
  // work to task threads. Null when there is too little to gain or no
  // thread can be had.
  // The packed bytes come from body instead when it holds them all.
  static std::unique_ptr<LmMemberPrefetch> start(LmFiles& source,
                                                 const std::vector<LmFileZipEntry>& members,
                                                 int32_t skipIndex, LmZipBody body = {});
  LmMemberPrefetch(const LmMemberPrefetch&) = delete;
  LmMemberPrefetch& operator=(const LmMemberPrefetch&) = delete;
  // Stops the threads after the member each is inflating.
  ~LmMemberPrefetch();

  // The member's bytes, all of its declared size: waits while a thread
  // inflates it, inflates it here when none has begun. Null when it is not
  // prefetched or does not decode to exactly its size. One thread at a time
  // asks, as one thread at a time reads a layer.
  const uint8_t* bytes(int32_t index);
  // True when the member is one of those inflated ahead.
  bool holds(int32_t index) const;

 private:
  enum State : uint8_t { kQueued, kWorking, kReady, kFailed };

  struct Item {
    int32_t dataOffset = 0;
    int32_t packedSize = 0;
    int32_t size = 0;
    size_t packedAt = 0;  // in packed_
    size_t room = 0;      // the block of rooms_ it goes into
    size_t at = 0;        // where in that block
  };

  LmMemberPrefetch() = default;
  // Chooses the items and makes room for them; false when not worth it.
  bool plan(LmFiles& source, const std::vector<LmFileZipEntry>& members, int32_t skipIndex,
            LmZipBody& body);
  // Places the items in blocks; false when memory ran out.
  bool makeRooms();
  uint8_t* roomOf(const Item& item) const { return rooms_[item.room].get() + item.at; }
  // Takes the packed bytes from the body when it holds the whole span.
  bool takeBody(LmZipBody& body);
  // Lays the packed bytes out as they lie in the source when little else
  // lies between them, so that they are read in a few long runs.
  void layOutPacked(int64_t packedTotal);
  void readPacked(LmFiles& source);
  // False when the run cannot be read whole: the rest is left unread.
  bool readRun(LmFiles& source, int32_t from, size_t at, size_t length);
  // The packed bytes before `end` are in (or never will be): threads
  // waiting for them go on.
  void markReadUpTo(size_t end);
  // The first task thread hands the work to the others, so that the open
  // hands it to one; all of them inflate.
  void lead(int32_t threads);
  void runThread();
  // Gives back the packed bytes once no member needs them.
  void releasePackedWhenDone();
  // Inflates the item if no thread has taken it yet.
  void inflateIfQueued(size_t item, libdeflate_decompressor* inflater);

  std::vector<Item> items_;
  std::unique_ptr<std::atomic<uint8_t>[]> states_;
  std::vector<int32_t> itemOfMember_;  // -1: not prefetched
  LargeBlock packed_;
  uint8_t* packedBytes_ = nullptr;  // packed_'s bytes, or the span's within the body
  bool packedFromBody_ = false;     // read already, by the directory's scan
  size_t packedLength_ = 0;
  int32_t spanStart_ = -1;  // source offset of packedBytes_[0] when laid out as a span
  std::vector<LargeBlock> rooms_;  // the members' inflated bytes
  std::atomic<size_t> next_{0};
  std::atomic<size_t> readEnd_{0};  // bytes of packed_ read, in order
  // Where the first run that could not be read begins; written before
  // readEnd_ lets anyone past it.
  std::atomic<size_t> readable_{SIZE_MAX};
  std::atomic<bool> stop_{false};
  std::future<void> lead_;  // the first thread, which waits for the others
  libdeflate_decompressor* askerInflater_ = nullptr;
};

}  // namespace lm
