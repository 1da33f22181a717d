// Saved states of the inflate of one deflate stream, one every so many
// decoded bytes, so that a read behind the inflate starts again from the
// nearest state before it instead of from the stream's start. An archive
// inside a deflated member is read in the orders of its directory and of
// its book, which can go back and forth over the whole member.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lm {

class LmInflateCheckpoints {
 public:
  // Decoded bytes from one state to the next, and the most states kept: a
  // state is about 40 KB (most of it the inflate's window), so a member of
  // the largest size keeps at most 10 MB of them.
  static constexpr int32_t kSpacing = 2 << 20;
  static constexpr size_t kMostStates = 256;

  struct State {
    z_stream stream{};
    int32_t decoded = 0;  // output before this state
    int32_t packed = 0;   // input the inflate has taken, its held bits included
  };

  LmInflateCheckpoints() = default;
  LmInflateCheckpoints(const LmInflateCheckpoints&) = delete;
  LmInflateCheckpoints& operator=(const LmInflateCheckpoints&) = delete;
  ~LmInflateCheckpoints();

  // Keeps a copy of the inflate's state when the decoded position is a
  // spacing past the last one kept (or past the start).
  void offer(z_stream& stream, int32_t decoded, int32_t packed);
  // The last state kept at or before the decoded position, or null.
  State* before(int32_t decoded);
  size_t count() const { return states_.size(); }

 private:
  // Each state stays where it was made: zlib ties a state to its stream's
  // address.
  std::vector<std::unique_ptr<State>> states_;
};

}  // namespace lm
