/*
 * Serves the main member of a ZIP archive as a stream and all members by index. Opening picks the
 * main member and prepares its inflate; readRaw then copies stored bytes or runs that inflate
 * through a sliding output window, which seekInflate repositions when a read goes back. Other
 * deflate members go through a separate MemberStream, so reading them leaves the main stream's
 * position alone. Members inflated ahead or whole in one call avoid the streaming path. Damage is
 * remembered as a decoded position, and the bytes before it stay readable.
 */
#include "containers/LmFilesZIP.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "containers/LmMemberPath.h"
#include "core/base/LmLog.h"

namespace lm {

// Inflate buffers are written before they are read: none is zero-filled.
LmFilesZIP::LmFilesZIP()
    : input_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)),
      output_(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {}

LmFilesZIP::~LmFilesZIP() {
  // The flag is set after a successful init, so a layer that was never opened has nothing to end.
  if (streamReady_) inflateEnd(&stream_);
}

int32_t LmFilesZIP::open(const std::u16string& name, LmFiles* parent,
                         const std::vector<LmFileZipEntry>* members) {
  LmFiles::open(name, parent, members);
  kindName_ = u"zip";
  int32_t count = static_cast<int32_t>(members_.size());
  if (!name.empty()) {
    // A name that matches nothing leaves mainIndex_ at -1. Opening can still answer 0 and members
    // can be read by index, but readRaw answers -1.
    for (int32_t i = 0; i < count && mainIndex_ < 0; ++i)
      if (members_[i].name == name) mainIndex_ = i;
  } else if (count > 0) {
    for (int32_t i = 0; i < count && mainIndex_ < 0; ++i)
      if (isBookFileName(members_[i].name)) mainIndex_ = i;
    if (mainIndex_ < 0) mainIndex_ = 0;
    // Named, the layer's path key opens the same member again.
    name_ = members_[mainIndex_].name;
  }
  if (mainIndex_ >= 0) {
    const LmFileZipEntry& main = members_[mainIndex_];
    size_ = main.uncompressedSize;
    dataOffset_ = main.dataOffset;
    method_ = main.method;
    compressedSize_ = main.compressedSize;
  }
  // Negative window bits select raw deflate, the form ZIP members have, without a zlib header or
  // checksum.
  if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
    logText(u"zip inflate stream not available", kLogError);
    size_ = 0;
    return -1;
  }
  streamReady_ = true;
  // Member references of a package resolve from its root, not from META-INF.
  if (name == u"\\META-INF\\container.xml") name_.clear();
  return 0;
}

int32_t LmFilesZIP::readRaw(int32_t position, uint8_t* destination, int32_t count) {
  if (position < 0 || count < 0 || mainIndex_ < 0 || !parent()) return -1;
  // In the ZIP format method 0 is stored and 8 is deflate; members packed otherwise cannot be
  // streamed.
  if (method_ == 0) return readStored(position, destination, count);
  if (method_ == 8 && streamReady_) return readDeflated(position, destination, count);
  return -1;
}

int32_t LmFilesZIP::readStored(int32_t position, uint8_t* destination, int32_t count) {
  // For a stored member both sizes should agree; taking the smaller keeps the read inside the
  // member when they differ.
  int32_t available = std::min(compressedSize_, size_) - position;
  if (available <= 0) return 0;
  return parent()->readRaw(dataOffset_ + position, destination, std::min(count, available));
}

int32_t LmFilesZIP::readDeflated(int32_t position, uint8_t* destination, int32_t count) {
  if (position >= size_) return 0;
  if (damagedAt_ >= 0 && position >= damagedAt_) return -1;
  // May lose the inflate when a saved state cannot be copied and a new init fails, hence the
  // second test of streamReady_ right after it.
  seekInflate(position);
  if (!streamReady_) return -1;
  int32_t delivered = 0;
  // Each turn copies from the window, inflates straight to the caller, or moves the window on. A
  // first read at 40000 passes over at least two windows, since one holds at most 16384 bytes,
  // before the copy branch applies.
  while (delivered < count && position < size_) {
    if (position >= outputStart_ && position < outputStart_ + outputCount_) {
      int32_t piece = std::min({outputStart_ + outputCount_ - position, count - delivered,
                                size_ - position});
      std::memcpy(destination + delivered, output_.get() + (position - outputStart_), piece);
      delivered += piece;
      position += piece;
    } else if (position == outputStart_ + outputCount_ && count - delivered >= kBufferSize &&
               !streamEnded_ && damagedAt_ < 0) {
      // A long run at the end of the output goes straight to the caller.
      int32_t piece = inflateInto(destination + delivered, std::min(count - delivered, size_ - position));
      // Zero bytes without damage mean the stream has ended early. The next turn then goes to
      // inflateNextPiece, which records that end as damage.
      if (piece == 0 && damagedAt_ >= 0) break;
      delivered += piece;
      position += piece;
    } else if (!inflateNextPiece()) {
      if (position >= outputStart_ + outputCount_) break;
    }
  }
  // A read that meets damage halfway answers the bytes it got; -1 is for a read that got none
  // though some were asked for.
  return delivered > 0 || count == 0 ? delivered : -1;
}

int32_t LmFilesZIP::inflateInto(uint8_t* destination, int32_t count) {
  int32_t produced = 0;
  while (produced < count) {
    refillInput();
    stream_.next_out = destination + produced;
    stream_.avail_out = static_cast<uInt>(count - produced);
    int result = inflate(&stream_, Z_SYNC_FLUSH);
    produced = count - static_cast<int32_t>(stream_.avail_out);
    if (result == Z_STREAM_END) {
      streamEnded_ = true;
      break;
    }
    // This includes running out of input: with nothing to read, inflate answers Z_BUF_ERROR, so
    // cut-off data ends up marked as damaged.
    if (result != Z_OK) {
      markDamaged(outputStart_ + outputCount_ + produced);
      break;
    }
    offerCheckpoint(outputStart_ + outputCount_ + produced);
  }
  // These bytes went to the caller and not into output_, so the window is left empty behind them.
  // With a start of 16384, a count of 16384 and 50000 produced, the new start is 82768.
  outputStart_ += outputCount_ + produced;
  outputCount_ = 0;
  inflatedBytes_ += produced;
  return produced;
}

void LmFilesZIP::refillInput() {
  // Input left over must be used first; refilling now would overwrite bytes the inflate has not
  // seen.
  if (stream_.avail_in != 0) return;
  int32_t want = std::min(kBufferSize, compressedSize_ - inputConsumed_);
  int32_t got = want > 0 ? parent()->getBuffer(dataOffset_ + inputConsumed_, input_.get(), want) : 0;
  // Counts bytes fetched from the parent, not bytes the inflate has used; offerCheckpoint makes up
  // the difference.
  inputConsumed_ += got;
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(got);
}

bool LmFilesZIP::inflateNextPiece() {
  if (damagedAt_ >= 0 && outputStart_ + outputCount_ >= damagedAt_) return false;
  if (streamEnded_) {
    markDamaged(outputStart_ + outputCount_);  // the data ended short of the size
    return false;
  }
  // The old window is given up before output_ is overwritten, so the start always names the
  // decoded position of the buffer's first byte.
  outputStart_ += outputCount_;
  outputCount_ = 0;
  refillInput();
  stream_.next_out = output_.get();
  stream_.avail_out = kBufferSize;
  int result = inflate(&stream_, Z_SYNC_FLUSH);
  outputCount_ = kBufferSize - static_cast<int32_t>(stream_.avail_out);
  inflatedBytes_ += outputCount_;
  if (result == Z_STREAM_END) {
    streamEnded_ = true;
  } else if (result != Z_OK) {
    // Bytes decoded before the error stay in the window and can be delivered; the mark goes right
    // behind them.
    markDamaged(outputStart_ + outputCount_);
  } else {
    offerCheckpoint(outputStart_ + outputCount_);
  }
  return true;
}

void LmFilesZIP::seekInflate(int32_t position) {
  // Reading forward before any step back costs nothing here. The first step back creates the
  // checkpoints, and the inflate offers its states to them from then on.
  if (position >= outputStart_ && !checkpoints_) return;
  if (!checkpoints_) checkpoints_ = std::make_unique<LmInflateCheckpoints>();
  LmInflateCheckpoints::State* state = checkpoints_->before(position);
  if (position >= outputStart_) {
    // Going forward, a saved state helps only when it lies beyond the window. With the window
    // ending at 32768 and a read at 500000, a state at 300000 is taken, while one at 20000 would
    // mean decoding the same bytes again.
    if (state && state->decoded > outputStart_ + outputCount_) restoreInflate(*state);
  } else if (state) {
    restoreInflate(*state);
  } else {
    restartInflate();
  }
}

void LmFilesZIP::restoreInflate(LmInflateCheckpoints::State& state) {
  // inflateCopy overwrites the target without releasing what it owns, so the old state has to be
  // freed first.
  inflateEnd(&stream_);
  if (inflateCopy(&stream_, &state.stream) != Z_OK) {
    // After the failed copy the stream owns nothing usable, so it needs a new init before the
    // restart can reset it.
    streamReady_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    restartInflate();
    return;
  }
  // The copy's input pointers are those of the reads before.
  stream_.next_in = input_.get();
  // Empty input forces a refill, which starts at the packed offset set below.
  stream_.avail_in = 0;
  outputStart_ = state.decoded;
  outputCount_ = 0;
  inputConsumed_ = state.packed;
  streamEnded_ = false;
}

void LmFilesZIP::offerCheckpoint(int32_t decoded) {
  // Fetched but unused input is taken off, so the saved offset is where the next refill must
  // start: 32768 fetched with 1000 unused gives 31768.
  if (checkpoints_)
    checkpoints_->offer(stream_, decoded, inputConsumed_ - static_cast<int32_t>(stream_.avail_in));
}

void LmFilesZIP::restartInflate() {
  inflateReset(&stream_);
  stream_.avail_in = 0;
  // damagedAt_ is kept through a restart, because the same data breaks at the same place again.
  outputStart_ = outputCount_ = inputConsumed_ = 0;
  streamEnded_ = false;
}

void LmFilesZIP::markDamaged(int32_t position) {
  // Keeps the earliest damage, and so does not log the same place again when a restarted inflate
  // reaches it.
  if (damagedAt_ >= 0 && damagedAt_ <= position) return;
  damagedAt_ = position;
  logNumber(u"zip member damaged after byte", position, kLogError);
}

bool LmFilesZIP::readMember(int32_t index, int32_t position, uint8_t* destination,
                            int32_t offset, int32_t count) {
  const LmFileZipEntry* entry = memberEntry(index);
  if (!entry || position < 0 || offset < 0 || count < 0 || !parent()) return false;
  // The range must lie wholly inside the member; unlike readRaw, this call does not shorten it.
  // The sum is made in 64 bits because two large int32 values could overflow.
  if (int64_t{position} + count > entry->uncompressedSize) return false;
  if (index == mainIndex_) {
    // Read whole (into a generated document's whole copy), it is inflated
    // in one call as the other members are; the stream reads what it can
    // of one that does not decode to its size.
    if (entry->method == 8 && position == 0 && count == entry->uncompressedSize) {
      if (!memberStream_) memberStream_ = std::make_unique<MemberStream>();
      if (inflateWholeMember(*memberStream_, *entry, destination + offset, count)) return true;
    }
    return getBuffer(position, destination + offset, count) == count;
  }
  if (entry->method == 0)
    return parent()->getBuffer(entry->dataOffset + position, destination + offset, count) == count;
  if (entry->method != 8) return false;
  if (const uint8_t* whole = prefetchedBytes(index)) {
    std::memcpy(destination + offset, whole + position, static_cast<size_t>(count));
    return true;
  }
  return readDeflatedMember(index, *entry, position, destination + offset, count) == count;
}

const uint8_t* LmFilesZIP::prefetchedBytes(int32_t index) {
  return prefetch_ ? prefetch_->bytes(index) : nullptr;
}

void LmFilesZIP::prefetchTextMembers(LmZipBody body) {
  // A second call changes nothing, and its body is dropped. The call belongs after open, which
  // sets the parent, the members and mainIndex_ used here.
  if (parent() && !prefetch_)
    prefetch_ = LmMemberPrefetch::start(*parent(), members_, mainIndex_, std::move(body));
}

int32_t LmFilesZIP::readDeflatedMember(int32_t index, const LmFileZipEntry& entry, int32_t position,
                                       uint8_t* destination, int32_t count) {
  if (!memberStream_) memberStream_ = std::make_unique<MemberStream>();
  MemberStream& m = *memberStream_;
  // A member read whole (a part of a generated document loaded whole, a
  // picture, a style sheet) is inflated in one call; a member that does not
  // decode to its size goes the stream's way, which reads what it can.
  if (position == 0 && count == entry.uncompressedSize &&
      inflateWholeMember(m, entry, destination, count))
    return count;
  if (!m.ready) return 0;
  // The stream goes on when the same member is read further ahead; another member or a step back
  // starts it over. Whole reads that succeed above do not touch it, so they do not break a run of
  // windows in another member.
  if (m.index != index || position < m.produced) {
    inflateReset(&m.stream);
    m.stream.avail_in = 0;
    m.index = index;
    m.consumed = m.produced = 0;
    m.ended = false;
  }
  // There are no checkpoints here, so a gap is decoded and dropped: from 10000 to 50000 that is
  // 40000 bytes, at most 16384 at a time.
  while (m.produced < position) {
    if (!m.passedOver) m.passedOver = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    const int32_t piece = m.inflateSome(parent(), entry, m.passedOver.get(),
                                        std::min(kBufferSize, position - m.produced));
    if (piece == 0) return 0;
  }
  int32_t delivered = 0;
  while (delivered < count) {
    const int32_t piece =
        m.inflateSome(parent(), entry, destination + delivered, count - delivered);
    // The shorter count is handed back, and readMember turns it into false although the
    // destination already holds those bytes.
    if (piece == 0) break;
    delivered += piece;
  }
  return delivered;
}

bool LmFilesZIP::packedInParent(const LmFileZipEntry& entry) const {
  // Uses the parent unchecked; readMember and inflateWholeMembers make sure there is one before
  // they get here.
  return packedWithin(entry, parent()->getSize());
}

bool LmFilesZIP::inflateWholeMember(MemberStream& m, const LmFileZipEntry& entry,
                                    uint8_t* destination, int32_t count) {
  const int32_t packed = entry.compressedSize;
  // Tested before the allocation, so an entry that claims more packed bytes than the parent holds
  // does not lead to a buffer of that size.
  if (!packedInParent(entry)) return false;
  // Made at the first whole read and kept for later ones; the MemberStream frees it.
  if (!m.wholeInflater && !(m.wholeInflater = libdeflate_alloc_decompressor())) return false;
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[static_cast<size_t>(packed)]);
  if (!input || parent()->getBuffer(entry.dataOffset, input.get(), packed) != packed) return false;
  return inflatesToExactly(m.wholeInflater, input.get(), packed, destination, count);
}

void LmFilesZIP::inflateWholeMembers(std::vector<WholeMember>& members) {
  if (!parent()) return;
  // The main member is read through this layer's own stream, as readMember
  // reads it.
  std::vector<PackedMember> work;
  // The work list points into this vector, so it must not grow or move until inflatePackedMembers
  // has returned.
  for (WholeMember& member : members) {
    const LmFileZipEntry* entry = memberEntry(member.index);
    member.done = false;
    if (const uint8_t* whole = entry && member.size == entry->uncompressedSize
                                   ? prefetchedBytes(member.index)
                                   : nullptr) {
      std::memcpy(member.destination, whole, static_cast<size_t>(member.size));
      member.done = true;
      continue;
    }
    if (entry && member.index != mainIndex_ && entry->method == 8 && member.size > 0 &&
        member.size == entry->uncompressedSize && packedInParent(*entry))
      work.push_back({entry, &member});
  }
  // In the order of their bytes in the parent: read through an inflate,
  // another order could send each read back to that inflate's start.
  std::stable_sort(work.begin(), work.end(), [](const PackedMember& a, const PackedMember& b) {
    return a.entry->dataOffset < b.entry->dataOffset;
  });
  inflatePackedMembers(*parent(), work);
}

LmFilesZIP::MemberStream::MemberStream()
    : input(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize)) {
  ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK;
  if (!ready) logText(u"zip inflate stream not available", kLogError);
}

LmFilesZIP::MemberStream::~MemberStream() {
  // The two are released separately: the one-call inflater can exist even when the zlib stream
  // could not be set up.
  if (ready) inflateEnd(&stream);
  if (wholeInflater) libdeflate_free_decompressor(wholeInflater);
}

int32_t LmFilesZIP::MemberStream::inflateSome(LmFiles* source, const LmFileZipEntry& entry,
                                              uint8_t* destination, int32_t want) {
  int32_t piece = 0;
  // Goes on until there is output or the data ends, since a call may use up input without
  // producing a byte. An answer of 0 thus means the end, which the callers' loops rely on. The
  // amount wanted must be above 0, otherwise the member would be marked as ended for lack of room.
  while (piece == 0 && !ended) {
    if (stream.avail_in == 0) {
      const int32_t chunk = std::min(kBufferSize, entry.compressedSize - consumed);
      const int32_t got =
          chunk > 0 ? source->getBuffer(entry.dataOffset + consumed, input.get(), chunk) : 0;
      consumed += got;
      stream.next_in = input.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    stream.next_out = destination;
    stream.avail_out = static_cast<uInt>(want);
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // Taken before the result is judged, so bytes decoded ahead of an error are still counted and
    // delivered.
    piece = want - static_cast<int32_t>(stream.avail_out);
    produced += piece;
    if (result == Z_STREAM_END) {
      ended = true;
    } else if (result != Z_OK) {
      // Broken data, or data that ends before the stream does.
      ended = true;
      logNumber(u"zip member damaged after byte", produced, kLogError);
    }
  }
  return piece;
}

void LmFilesZIP::loadWhole() { loadWholeCopy(); }

}  // namespace lm
