// Worker jobs: one at a time, each on a worker thread, reported to the
// owner as the events 1, 2, 3 and then (job code, result).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumcore/lumcore.h"

class LmEngine;

namespace lm {

struct LmThreadData;

// A worker thread made at the engine's set-up that waits for its jobs: a job then
// starts without a thread being made for it, which in a fresh process costs
// the first open half a millisecond and more.
class LmJobWorker {
 public:
  explicit LmJobWorker(LmThreadData& job);
  ~LmJobWorker();  // once no job runs
  LmJobWorker(const LmJobWorker&) = delete;
  LmJobWorker& operator=(const LmJobWorker&) = delete;

  // Gives the worker the record's next job; false when it holds one already.
  bool take();

 private:
  void run();

  LmThreadData& job_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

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
  // Inside an exported call the event waits until the API lock is released.
  void notify(int32_t event, int32_t value);

  // True on this job's worker thread: an owner callback called from the
  // worker may call the engine again.
  bool onOwnWorker() const;
  // True once the worker has done its job and only reports it.
  bool onOwnWorkerAfterWork() const;
  // Waits until no job runs. An exported call lets its API lock go while it
  // waits, so that a worker's owner callback may call the engine; on the
  // worker's own thread nothing is waited for (the job is not running
  // while its callback is).
  void waitUntilIdle();

  // Starts the thread that runs the jobs, or stops it once no job runs.
  // Without it, each job runs on a thread made for it.
  void startWorker();
  void stopWorker();

 private:
  friend bool startJob(LmThreadData& job, int32_t code);
  std::unique_ptr<LmJobWorker> worker_;
  std::mutex ownerLock_;
  bool hasOwner_ = false;
  LmOwner owner_{};
};

// One exported call on the host's thread, holding the engine's API lock.
// Events raised during the call reach the owner after the lock is released,
// so that an owner callback may call the engine again.
class LmApiCall {
 public:
  explicit LmApiCall(std::mutex& apiLock);
  ~LmApiCall();
  LmApiCall(const LmApiCall&) = delete;
  LmApiCall& operator=(const LmApiCall&) = delete;

  // The call this thread is in, or null.
  static LmApiCall* current();
  bool holds(const std::mutex& lock) const { return hold_.mutex() == &lock; }
  void defer(const LmOwner& owner, int32_t event, int32_t value);
  // Lets the lock go for a wait, and takes it again.
  void unlock() { hold_.unlock(); }
  void lock() { hold_.lock(); }

 private:
  struct Pending {
    LmOwner owner;
    int32_t event;
    int32_t value;
  };
  std::unique_lock<std::mutex> hold_;
  std::vector<Pending> pending_;
  LmApiCall* outer_;
};

// Runs job `code` of the record's engine on its waiting worker, or on a new
// thread (from a worker's own callback, or without a waiting worker). Waits
// for a running job to end first, and returns once the worker has begun;
// false when no thread could be made, or when asked from a worker's
// callback before its job ran.
bool startJob(LmThreadData& job, int32_t code);

// Called inside every job's guarded region before its work (tests inject
// failures through it); empty in production.
using JobProbe = std::function<void(int32_t jobCode)>;
void setJobProbe(JobProbe probe);

}  // namespace lm
