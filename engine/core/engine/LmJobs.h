// Worker jobs: one at a time, each on a detached thread, reported to the
// owner as the events 1, 2, 3 and then (job code, result).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "lumcore/lumcore.h"

class LmEngine;

namespace lm {

// The job record: one per engine.
struct LmThreadData {
  int32_t jobCode = 0;
  LmEngine* engine = nullptr;
  std::atomic<int32_t> busyCount{0};     // 1 from a job's start to its last event
  std::atomic<int32_t> startedCount{0};  // raised by the worker as its first act
  std::atomic<int32_t> openingCount{0};  // 1 while job 10 runs
  LmOpenParams* openParams = nullptr;    // job 10: the host's record
  std::u16string jobText;                // the engine's copy of the job's text

  // The owner binding; guarded, since the worker notifies while the host
  // may rebind.
  void setOwner(const LmOwner* owner);
  void notify(int32_t event, int32_t value);

 private:
  std::mutex ownerLock_;
  bool hasOwner_ = false;
  LmOwner owner_{};
};

// Runs job `code` of the record's engine on a new worker thread. Waits for a
// running job to end first, and returns once the worker has begun; false
// when no thread could be made.
bool startJob(LmThreadData& job, int32_t code);

// Called inside every job's guarded region before its work (tests inject
// failures through it); empty in production.
using JobProbe = std::function<void(int32_t jobCode)>;
void setJobProbe(JobProbe probe);

}  // namespace lm
