/*
 * Keeps copies of a running inflate in rising order of decoded position, so that before can find
 * one by halving.
 */
#include "containers/LmInflateCheckpoints.h"

#include <algorithm>
#include <iterator>

namespace lm {

LmInflateCheckpoints::~LmInflateCheckpoints() {
  // inflateCopy allocated memory of its own for each state, which deleting the State would not
  // release.
  for (std::unique_ptr<State>& state : states_) inflateEnd(&state->stream);
}

void LmInflateCheckpoints::offer(z_stream& stream, int32_t decoded, int32_t packed) {
  const int32_t last = states_.empty() ? 0 : states_.back()->decoded;
  // Offers at 2 MB and 4 MB are kept, one at 3 MB is not. Offers from behind the last state are
  // refused too, which keeps the list sorted.
  if (states_.size() >= kMostStates || decoded - last < kSpacing) return;
  auto state = std::make_unique<State>();
  // Without memory for the copy, reads go back further.
  if (inflateCopy(&state->stream, &stream) != Z_OK) return;
  state->decoded = decoded;
  state->packed = packed;
  states_.push_back(std::move(state));
}

LmInflateCheckpoints::State* LmInflateCheckpoints::before(int32_t decoded) {
  auto after = std::upper_bound(
      states_.begin(), states_.end(), decoded,
      [](int32_t position, const std::unique_ptr<State>& state) { return position < state->decoded; });
  return after == states_.begin() ? nullptr : std::prev(after)->get();
}

}  // namespace lm
