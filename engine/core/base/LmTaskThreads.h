// Threads made at set-up and parked, for work that must begin at once while
// a book is opened: members inflated ahead, batches inflated side by side.
//
// A thread made when the work comes costs its maker a system call of a few
// tenths of a millisecond here, and the scheduler often places the new
// thread on its maker's processor, where it takes the maker's place for
// milliseconds until one of them is moved. A parked thread is woken on an
// idle processor instead.
#pragma once

#include <cstdint>
#include <functional>
#include <future>

namespace lm {

// Makes threads until count of them are parked; the first engine's set-up
// calls it. Fewer when the system gives no more.
void parkTaskThreads(int32_t count);

// Runs work on a parked thread, or on a new one when none is parked; the
// future is ready when work has returned. Invalid when no thread can be had.
std::future<void> runOnTaskThread(std::function<void()> work);

// Threads parked now: for tests.
int32_t parkedTaskThreads();

}  // namespace lm
