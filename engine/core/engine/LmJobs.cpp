#include "core/engine/LmJobs.h"

#include <cstdint>
#include <memory>
#include <thread>

#include "containers/LmWorkThreads.h"
#include "core/engine/LmEngine.h"
#include "core/base/LmLog.h"
#include "core/base/LmTaskThreads.h"
#include "core/base/LmThreadHeap.h"
#include "core/drawing/LmPlatform.h"
#include "platform/messages/LmWindowMessages.h"

namespace lm {

namespace {

// About what an open allocates before it knows the book: the container
// chain, a ZIP archive's directory.
constexpr size_t kFirstJobHeap = 256 * 1024;

// The job whose worker runs on this thread, and whether its work is done.
thread_local const LmThreadData* tWorkerJob = nullptr;
thread_local bool tWorkDone = false;
thread_local LmApiCall* tApiCall = nullptr;

void deliver(const LmOwner& owner, int32_t event, int32_t value) {
  if (owner.window) {
    postWindowMessage(owner.window, owner.message, event, value);
  } else if (owner.callback) {
    owner.callback(owner.message, event, value);
  }
}

JobProbe& jobProbe() {
  static JobProbe probe;
  return probe;
}

// Runs one job's work, catching everything. The state repairs after a
// caught exception keep the engine usable.
int32_t runGuarded(LmThreadData& job) {
  LmEngine& engine = *job.engine;
  const int32_t code = job.jobCode;
  const char16_t* failure = nullptr;
  try {
    if (jobProbe()) jobProbe()(code);
    switch (code) {
      case TLM_JOB_OPEN_BOOK: return engine.openWorker(job.jobText, job.openParams);
      case TLM_JOB_DEBUG_DUMP: return engine.debugDumpWorker(job.jobText);
      case TLM_JOB_FIND_TEXT: return engine.findWorker(job.jobText);
      case TLM_JOB_CALC_PAGES: return engine.calcPagesWorker();
      default: return TLM_RESULT_FAILED;
    }
  } catch (...) {
    switch (code) {
      case TLM_JOB_OPEN_BOOK: failure = u"except open book"; break;
      case TLM_JOB_DEBUG_DUMP: failure = u"except debug"; break;
      case TLM_JOB_FIND_TEXT: failure = u"except find"; break;
      default: failure = u"except calc pages"; break;
    }
  }
  logText(failure, kLogException);
  try {
    engine.recoverFromJobException(code);
  } catch (...) {
    logText(u"except recover", kLogException);
  }
  return TLM_RESULT_EXCEPTION;
}

void workerBody(LmThreadData* job) {
  tWorkerJob = job;
  tWorkDone = false;
  ++job->startedCount;
  // The starter waits in startJob, so the engine outlives this wake-up.
  job->startedCount.notify_all();
  job->notify(TLM_NOTIFY_CHANGED, 0);
  job->notify(TLM_NOTIFY_JOB_STARTED, 0);
  const int32_t code = job->jobCode;
  if (code == TLM_JOB_OPEN_BOOK) {
    ++job->openingCount;
    if (job->openParams) std::atomic_ref<int32_t>(job->openParams->busy).store(1);
  }
  int32_t result = runGuarded(*job);
  tWorkDone = true;
  // Every write to the host's record and the counters the host tests ends
  // before the job is reported, so the host may act on the report at once.
  if (code == TLM_JOB_OPEN_BOOK) {
    if (job->openParams) std::atomic_ref<int32_t>(job->openParams->busy).store(0);
    job->openParams = nullptr;
    --job->openingCount;
  }
  job->notify(TLM_NOTIFY_JOB_FINISHED, 0);
  job->notify(code, result);
  --job->busyCount;  // last touch of the engine: it may be freed from here on
}

}  // namespace

LmJobWorker::LmJobWorker(LmThreadData& job) : job_(job), thread_([this] { run(); }) {}

LmJobWorker::~LmJobWorker() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool LmJobWorker::take() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (pending_ || stopping_) return false;
    pending_ = true;
  }
  wake_.notify_one();
  return true;
}

void LmJobWorker::run() {
  // Part of this thread's heap is brought in while the host sets up, for
  // the small allocations of the first job, the first book's open: a fresh
  // page would cost it a fault each. What that job leaves may go back.
  auto firstJobHeap = std::make_unique<WarmThreadHeap>(kFirstJobHeap);
  // The task threads that an open hands work to are made here too, while
  // the host sets up, as many as a package's open asks for at once.
  parkTaskThreads(workThreadsFor(SIZE_MAX));
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    pending_ = false;
    hold.unlock();
    workerBody(&job_);
    firstJobHeap.reset();
    hold.lock();
  }
}

void LmThreadData::startWorker() {
  if (worker_) return;
  try {
    worker_ = std::make_unique<LmJobWorker>(*this);
  } catch (const std::system_error&) {
    logText(u"no waiting worker thread: each job makes its own", kLogError);
  }
}

void LmThreadData::stopWorker() { worker_.reset(); }

void LmThreadData::setOwner(const LmOwner* owner) {
  std::lock_guard<std::mutex> hold(ownerLock_);
  hasOwner_ = owner != nullptr;
  owner_ = owner ? *owner : LmOwner{};
}

void LmThreadData::notify(int32_t event, int32_t value) {
  LmOwner owner;
  {
    std::lock_guard<std::mutex> hold(ownerLock_);
    if (!hasOwner_) return;
    owner = owner_;
  }
  LmApiCall* call = LmApiCall::current();
  if (call && engine && call->holds(engine->apiLock)) call->defer(owner, event, value);
  else deliver(owner, event, value);
}

bool LmThreadData::onOwnWorker() const { return tWorkerJob == this; }

bool LmThreadData::onOwnWorkerAfterWork() const { return onOwnWorker() && tWorkDone; }

void LmThreadData::waitUntilIdle() {
  if (onOwnWorker()) return;
  LmApiCall* call = LmApiCall::current();
  if (call && !(engine && call->holds(engine->apiLock))) call = nullptr;
  while (busyCount.load() != 0) {
    if (call) call->unlock();
    sleepMs(10);
    if (call) call->lock();
  }
}

LmApiCall::LmApiCall(std::mutex& apiLock) : hold_(apiLock), outer_(tApiCall) { tApiCall = this; }

LmApiCall::~LmApiCall() {
  tApiCall = outer_;
  if (hold_.owns_lock()) hold_.unlock();
  for (const Pending& p : pending_) deliver(p.owner, p.event, p.value);
}

LmApiCall* LmApiCall::current() { return tApiCall; }

void LmApiCall::defer(const LmOwner& owner, int32_t event, int32_t value) {
  pending_.push_back(Pending{owner, event, value});
}

bool startJob(LmThreadData& job, int32_t code) {
  if (job.onOwnWorker() && !job.onOwnWorkerAfterWork()) {
    logText(u"no job starts from a callback before its own job ran", kLogError);
    return false;
  }
  // From the callback of a job that is only reporting, the next job starts
  // at once; the busy count then counts both workers until the first ends.
  job.waitUntilIdle();
  job.startedCount = 0;
  ++job.busyCount;
  job.jobCode = code;
  // The waiting worker is busy reporting when its own callback asks.
  const bool taken = !job.onOwnWorker() && job.worker_ && job.worker_->take();
  if (!taken) {
    try {
      std::thread(workerBody, &job).detach();
    } catch (const std::system_error&) {
      --job.busyCount;
      logText(u"no worker thread", kLogError);
      return false;
    }
  }
  job.startedCount.wait(0);
  return true;
}

void setJobProbe(JobProbe probe) { jobProbe() = std::move(probe); }

}  // namespace lm
