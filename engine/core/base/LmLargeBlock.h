// Blocks of a few megabytes that are filled once and kept (a page's pixels,
// the whole copy of a book's text), from a mapping of their own.
//
// A block of 2 MB or more starts on a 2 MB boundary and asks the system for
// huge pages: each whole 2 MB of it then comes as one fresh page instead of
// 512. A fresh page is dear on a virtual machine, and these blocks are most
// of the fresh memory between opening a book and its first page. Where
// huge pages are not available the block is an ordinary mapping. The
// mapping ends on the page of the block's last byte, or on the end of its
// last huge page when at most a quarter more than the block is taken or
// the block is to end on whole huge pages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lm {

struct LargeBlockRelease {
  size_t size = 0;
  bool wholeHugePages = false;  // the mapping ends on a huge-page boundary
  void operator()(uint8_t* bytes) const;
};

using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockRelease>;

// The system's page size.
size_t systemPage();

// From this size up a block is a mapping of its own, on huge pages.
constexpr size_t kLargeBlockMapping = size_t{2} << 20;

// How a block of a mapping of its own ends.
enum class LargeBlockEnd {
  kFitted,          // on its last byte's page, unless a huge page is little more
  kWholeHugePages,  // on a huge-page boundary: for a block written whole at
                    // once, where a tail of ordinary pages would cost a
                    // fresh-page fault each
};

// `size` bytes of zero, not yet touched (making the block costs no pass over
// them); null for size 0 or when memory ran out.
LargeBlock allocateLargeBlock(size_t size, LargeBlockEnd end = LargeBlockEnd::kFitted);

// Gives the system back the pages of a block past its first `used` bytes (a
// huge page is resident whole once touched); they read as zero when used
// again.
void releaseLargeBlockTail(const LargeBlock& block, size_t used);

// Makes the `size` bytes at `bytes` resident by an atomic add of zero to a
// byte of each page, until `stop` (if any) is set: whatever their owner
// writes meanwhile stays as written. A write fault takes only the block's
// own mapping lock, where asking the system to populate the block would
// hold the process's mapping lock for each huge page, milliseconds on a
// virtual machine, and keep every thread that maps memory meanwhile (a heap
// growing, a thread's stack, the open job's buffers) waiting.
void touchEachPage(uint8_t* bytes, size_t size, const std::atomic<bool>* stop = nullptr);

// Asks the system to bring the whole pages inside the `size` bytes at
// `bytes` in, without writing to them: their owner may be using them
// meanwhile. Where the system cannot (a kernel before 5.14), they come in
// on their first write as before.
void bringPagesIn(void* bytes, size_t size);

}  // namespace lm
