// The engine's job reports as a host's event handler sees them: the owner
// callback keeps the last job's code and result, and a bench waits on it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "lumcore/lumcore.h"

namespace lmbench {

struct JobReport {
  std::mutex lock;
  std::condition_variable reported;
  int job = 0;
  int result = -1;
};

inline JobReport& jobReport() {
  static JobReport report;
  return report;
}

// The owner's callback: a job's end comes as its code with the result.
inline void onEvent(uint32_t, int32_t event, int32_t value) {
  if (event < TLM_JOB_OPEN_BOOK) return;
  JobReport& report = jobReport();
  std::lock_guard<std::mutex> hold(report.lock);
  report.job = event;
  report.result = value;
  report.reported.notify_all();
}

// Forgets the last report; call before starting a job.
inline void expectJob() {
  JobReport& report = jobReport();
  std::lock_guard<std::mutex> hold(report.lock);
  report.job = 0;
  report.result = -1;
}

// Waits for that job's report; its result (0 done).
inline int waitForJob(int job = TLM_JOB_OPEN_BOOK) {
  JobReport& report = jobReport();
  std::unique_lock<std::mutex> hold(report.lock);
  report.reported.wait(hold, [&] { return report.job == job; });
  return report.result;
}

}  // namespace lmbench
