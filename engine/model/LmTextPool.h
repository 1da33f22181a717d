// Memory for the paragraphs of one model (their records and texts): handed
// out in order from blocks of its own and given back all at once, as a
// model's paragraphs live as long as the model.
//
// The blocks are 2 MB large blocks (huge pages), so a book's text costs a
// fresh page per 2 MB instead of one per 4 KB; a longer text has a block of
// its own. releaseUnused() gives back the end of the block in use after the
// parse, so that a short book keeps only what its text takes. Freeing gives
// nothing back (a text that grows leaves its old copy behind); the blocks go
// with the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "core/base/LmLargeBlock.h"

namespace lm {

class LmTextPool : public std::pmr::memory_resource {
 public:
  LmTextPool() = default;
  LmTextPool(const LmTextPool&) = delete;
  LmTextPool& operator=(const LmTextPool&) = delete;

  // Gives back the unused end of the last block (at the end of a parse).
  void releaseUnused();

 private:
  void* do_allocate(size_t bytes, size_t alignment) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::vector<LargeBlock> blocks_;
  uint8_t* next_ = nullptr;
  size_t left_ = 0;
};

}  // namespace lm
