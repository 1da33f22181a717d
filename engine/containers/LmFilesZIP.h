// A ZIP archive as a layer ("zip"): its stream is one chosen member, the main
// member, inflated on the fly; every member can be read whole by index.
#pragma once

#include <zlib.h>

#include <memory>
#include <vector>

#include "containers/LmFiles.h"
#include "containers/LmInflateCheckpoints.h"
#include "containers/LmMemberPrefetch.h"
#include "containers/LmWholeInflate.h"

struct libdeflate_decompressor;

namespace lm {

class LmFilesZIP : public LmFiles {
 public:
  static constexpr int32_t kBufferSize = 16384;

  LmFilesZIP();
  ~LmFilesZIP() override;

  // The parent is the layer scanned by scanZipDirectory, members the list it
  // filled. The name chooses the main member; without one it is the first
  // member with a book extension, else the first member, and the layer takes
  // its name.
  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  void loadWhole() override;
  // The main member from the position. Damaged deflate data ends the member
  // where the damage is: reads there answer -1, never invented bytes.
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

  // Inflates deflate members whole into their places on a few threads and
  // marks done each that decoded to exactly its size. The others (stored,
  // the main member, damaged, of another size) are left for readMember,
  // which reads what it can of them. The places must not overlap.
  void inflateWholeMembers(std::vector<WholeMember>& members);
  // Starts inflating the text members on threads of their own (a package's
  // parts); reads of them then take what the threads made.
  void prefetchTextMembers(LmZipBody body = {});
  // Whether members are inflated ahead, and whether that one is.
  bool prefetching() const { return prefetch_ != nullptr; }
  bool prefetches(int32_t index) const { return prefetch_ && prefetch_->holds(index); }

  int32_t mainMemberIndex() const { return mainIndex_; }
  // Decoded position where the main member's data broke, or -1.
  int32_t damagedAt() const { return damagedAt_; }
  // Bytes the main member's inflate has produced, those of every restart
  // included: what its reads have cost, for the tests.
  int64_t inflatedBytes() const { return inflatedBytes_; }

 private:
  int32_t readStored(int32_t position, uint8_t* destination, int32_t count);
  int32_t readDeflated(int32_t position, uint8_t* destination, int32_t count);
  // Inflates the next piece of the main member into the output buffer;
  // false when the data ends or breaks there.
  bool inflateNextPiece();
  // Inflates up to count bytes at the end of the output straight into the
  // destination; answers the bytes produced.
  int32_t inflateInto(uint8_t* destination, int32_t count);
  void refillInput();
  // Puts the inflate where a read from the position can start: behind the
  // inflate, at the nearest saved state before the position, else at the
  // member's start; far ahead of it, at a saved state on the way.
  void seekInflate(int32_t position);
  // Starts the inflate from the saved state; from the member's start when
  // the state cannot be copied.
  void restoreInflate(LmInflateCheckpoints::State& state);
  void restartInflate();
  // Offers the checkpoints the inflate's state at that decoded position.
  void offerCheckpoint(int32_t decoded);
  void markDamaged(int32_t position);

  // A deflate member read by index. Its inflate stream is kept between
  // reads, so a read that goes on where the last one ended (one window of
  // a generated document after another) continues the inflate instead of
  // starting it again from the member's start.
  struct MemberStream {
    MemberStream();
    ~MemberStream();
    // Inflates up to want bytes into destination; answers the bytes
    // produced, 0 once the data has ended or broken.
    int32_t inflateSome(LmFiles* source, const LmFileZipEntry& entry, uint8_t* destination,
                        int32_t want);

    z_stream stream{};
    bool ready = false;
    int32_t index = -1;
    int32_t consumed = 0;  // compressed bytes taken from the parent
    int32_t produced = 0;  // decoded bytes so far
    bool ended = false;
    std::unique_ptr<uint8_t[]> input;
    std::unique_ptr<uint8_t[]> passedOver;  // output before the asked position
    // Inflates whole members, read whole, in one call.
    libdeflate_decompressor* wholeInflater = nullptr;
  };
  // A member's whole bytes from the prefetch, or null.
  const uint8_t* prefetchedBytes(int32_t index);
  // True when the member's packed bytes lie inside the parent's stream.
  bool packedInParent(const LmFileZipEntry& entry) const;
  // Inflates a whole member in one call into exactly count bytes; false,
  // with nothing promised about the destination, when the member does not
  // decode to exactly that many.
  bool inflateWholeMember(MemberStream& m, const LmFileZipEntry& entry, uint8_t* destination,
                          int32_t count);
  // Delivers [position, position + count) of a deflate member; answers the
  // bytes delivered.
  int32_t readDeflatedMember(int32_t index, const LmFileZipEntry& entry, int32_t position,
                             uint8_t* destination, int32_t count);

  int32_t mainIndex_ = -1;
  int32_t dataOffset_ = 0;
  int32_t method_ = 0;
  int32_t compressedSize_ = 0;

  z_stream stream_{};
  bool streamReady_ = false;
  bool streamEnded_ = false;
  int32_t outputStart_ = 0;
  int32_t outputCount_ = 0;
  int32_t inputConsumed_ = 0;
  int32_t damagedAt_ = -1;
  int64_t inflatedBytes_ = 0;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> output_;
  // Kept from the first read that goes back: a member read in order (a
  // book's text) needs none.
  std::unique_ptr<LmInflateCheckpoints> checkpoints_;
  std::unique_ptr<MemberStream> memberStream_;
  std::unique_ptr<LmMemberPrefetch> prefetch_;
};

}  // namespace lm
