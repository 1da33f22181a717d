#include "core/base/LmTaskThreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lm {

namespace {

// Threads parked beyond this many end after their work.
constexpr int32_t kMostParked = 8;

class TaskThreads {
 public:
  TaskThreads() = default;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  // Lets every thread end once the work handed to it is done, and waits.
  ~TaskThreads();

  void park(int32_t count);
  std::future<void> run(std::function<void()> work);
  int32_t parked();

 private:
  // Runs first, then what is handed over, until told to stop or no longer
  // needed parked.
  void serve(std::packaged_task<void()> first);
  // False when no thread can be made.
  bool makeThread(std::packaged_task<void()> first);
  // Joins the threads that ended; the lock is held.
  void joinEnded();

  std::mutex lock_;
  std::condition_variable handed_;
  std::deque<std::packaged_task<void()>> work_;  // handed over, not yet taken
  int32_t idle_ = 0;  // parked and not yet handed work
  bool stop_ = false;
  std::vector<std::thread> threads_;
  std::vector<std::thread::id> ended_;
};

TaskThreads& taskThreads() {
  static TaskThreads instance;
  return instance;
}

TaskThreads::~TaskThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
    threads.swap(threads_);
  }
  handed_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void TaskThreads::park(int32_t count) {
  std::lock_guard<std::mutex> hold(lock_);
  while (idle_ < std::min(count, kMostParked) && makeThread({})) ++idle_;
}

std::future<void> TaskThreads::run(std::function<void()> work) {
  try {
    std::packaged_task<void()> task(std::move(work));
    std::future<void> done = task.get_future();
    std::lock_guard<std::mutex> hold(lock_);
    if (idle_ > 0) {
      // Counted out only once handed over: a failed push leaves it idle.
      work_.push_back(std::move(task));
      --idle_;
      handed_.notify_one();
      return done;
    }
    joinEnded();
    return makeThread(std::move(task)) ? std::move(done) : std::future<void>();
  } catch (const std::exception&) {
    return std::future<void>();
  }
}

int32_t TaskThreads::parked() {
  std::lock_guard<std::mutex> hold(lock_);
  return idle_;
}

bool TaskThreads::makeThread(std::packaged_task<void()> first) {
  try {
    threads_.emplace_back(&TaskThreads::serve, this, std::move(first));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TaskThreads::joinEnded() {
  for (const std::thread::id id : ended_) {
    auto thread = std::find_if(threads_.begin(), threads_.end(),
                               [id](const std::thread& t) { return t.get_id() == id; });
    if (thread == threads_.end()) continue;
    thread->join();
    threads_.erase(thread);
  }
  ended_.clear();
}

void TaskThreads::serve(std::packaged_task<void()> first) {
  if (first.valid()) first();
  std::unique_lock<std::mutex> hold(lock_);
  // A thread parked at set-up was counted idle when it was made.
  bool counted = !first.valid();
  for (;;) {
    if (!counted) {
      if (stop_ || idle_ >= kMostParked) break;
      ++idle_;
    }
    handed_.wait(hold, [this] { return stop_ || !work_.empty(); });
    if (work_.empty()) return;  // stopping: joined by the destructor
    std::packaged_task<void()> task = std::move(work_.front());
    work_.pop_front();
    counted = false;
    hold.unlock();
    task();
    hold.lock();
  }
  if (!stop_) ended_.push_back(std::this_thread::get_id());
}

}  // namespace

void parkTaskThreads(int32_t count) { taskThreads().park(count); }

std::future<void> runOnTaskThread(std::function<void()> work) {
  return taskThreads().run(std::move(work));
}

int32_t parkedTaskThreads() { return taskThreads().parked(); }

}  // namespace lm
