// A few threads on one piece of work for a moment: the calling thread and up
// to three more, started and joined in one call. The work hands its items
// out itself (an atomic index); a thread that cannot be started is done
// without, the others take its share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lm {

// Threads worth running on that many items: the hardware's, at most four,
// never more than the items, at least one.
int32_t workThreadsFor(size_t items);

// Runs work on the calling thread and on threads - 1 more at once; returns
// when every run has returned.
void runOnThreads(int32_t threads, const std::function<void()>& work);

}  // namespace lm
