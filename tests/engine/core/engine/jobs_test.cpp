// Worker jobs as a host sees them: the events of each job in order, one job
// at a time, and the state and log after a job fails.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "core/engine/LmEngine.h"
#include "support/recording_host.h"

namespace {

using lmtest::Event;
using Events = std::vector<Event>;

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    lmtest::resetRecording();
    ASSERT_EQ(tlm_createLumcore(&engine_), 0);
    LmInitParams params{};
    params.logCallback = lmtest::recordLog;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &params), 0);
    LmOwner owner = lmtest::recordingOwner();
    ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
  }
  void TearDown() override {
    lm::setJobProbe(nullptr);
    tlm_freeLumcore(&engine_);
    EXPECT_EQ(engine_, nullptr);
  }
  void runJob(int32_t code) {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    ASSERT_TRUE(lm::startJob(engine_->job, code));
  }
  static Events jobEvents(int32_t code, int32_t result) {
    return {{1, 0}, {2, 0}, {3, 0}, {code, result}};
  }

  LmEngine* engine_ = nullptr;
};

TEST_F(Jobs, UnknownJobCodesRunNothingAndReportFailure) {
  for (int32_t code : {11, 0, 99}) {
    lmtest::resetRecording();
    runJob(code);
    ASSERT_TRUE(lmtest::waitForJobEnd(code));
    EXPECT_EQ(lmtest::events(), jobEvents(code, TLM_RESULT_FAILED));
  }
}

TEST_F(Jobs, JobsRunOneAtATimeWithTheirEventsInOrder) {
  // The first job holds the worker a while; the next start must wait for it.
  lm::setJobProbe([](int32_t code) {
    if (code == 97) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  runJob(97);
  runJob(98);
  runJob(99);
  ASSERT_TRUE(lmtest::waitForJobEnd(99));
  Events expected = jobEvents(97, 1);
  for (int32_t code : {98, 99})
    for (const Event& e : jobEvents(code, 1)) expected.push_back(e);
  EXPECT_EQ(lmtest::events(), expected);
}

struct FailingJob {
  int32_t code;
  int32_t stateBefore;
  const char16_t* logLine;
  int32_t stateAfter;
};

TEST_F(Jobs, AnExceptionInAJobIsReportedAndLeavesAUsableState) {
  lm::setJobProbe([](int32_t) { throw std::runtime_error("job failed"); });
  const FailingJob cases[] = {
      {TLM_JOB_OPEN_BOOK, TLM_STATE_OPENING, u"except open book", TLM_STATE_NO_BOOK},
      {TLM_JOB_DEBUG_DUMP, TLM_STATE_BUSY, u"except debug", TLM_STATE_READY},
      {TLM_JOB_FIND_TEXT, TLM_STATE_BUSY, u"except find", TLM_STATE_READY},
      {TLM_JOB_CALC_PAGES, TLM_STATE_PAGINATING, u"except calc pages", TLM_STATE_READY},
  };
  for (const FailingJob& c : cases) {
    lmtest::resetRecording();
    engine_->setBookStateForTests(c.stateBefore);
    runJob(c.code);
    ASSERT_TRUE(lmtest::waitForJobEnd(c.code));
    EXPECT_EQ(lmtest::events(), jobEvents(c.code, TLM_RESULT_EXCEPTION));
    EXPECT_TRUE(lmtest::hasLogLine(c.logLine, 1));
    EXPECT_EQ(engine_->bookState(), c.stateAfter);
  }
}

TEST_F(Jobs, AFailedOpenHasFinishedWithTheHostsRecordWhenItReports) {
  lm::setJobProbe([](int32_t) { throw std::runtime_error("parser failed"); });
  auto* params = new LmOpenParams{};
  params->requestedCodePage = -1;
  // The host frees its record on the job's end event: nothing may touch it
  // after that (AddressSanitizer watches this).
  std::u16string path = u"/no/such/book.fb2";
  ASSERT_EQ(tlm_openBook(engine_, path.c_str(), params), 0);
  path.assign(100, u'x');  // the engine keeps its own copy of the path
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  EXPECT_EQ(params->busy, 0);
  delete params;
  EXPECT_EQ(engine_->job.openingCount.load(), 0);
  EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
  EXPECT_EQ(lmtest::events(), jobEvents(TLM_JOB_OPEN_BOOK, TLM_RESULT_EXCEPTION));
  EXPECT_TRUE(lmtest::hasLogLine(u"except open book", 1));
}

TEST_F(Jobs, AnOpenThatFindsNoBookReportsFailureAndTheNextOpenMayFollow) {
  LmOpenParams params{};
  ASSERT_EQ(tlm_openBook(engine_, u"/no/such/book.fb2", &params), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  EXPECT_EQ(lmtest::events(), jobEvents(TLM_JOB_OPEN_BOOK, TLM_RESULT_FAILED));
  EXPECT_TRUE(lmtest::hasLogLine(u"open request...", 0));
  EXPECT_TRUE(lmtest::hasLogLine(u"/no/such/book.fb2", 0));
  EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
  // Acting on the report at once is allowed.
  lmtest::resetRecording();
  EXPECT_EQ(tlm_openBook(engine_, u"/no/such/other.fb2", &params), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
}

TEST_F(Jobs, OwnerBindingDecidesWhereEventsGo) {
  // No owner: the job runs and changes the state, nobody hears of it.
  LmEngine* quiet = nullptr;
  ASSERT_EQ(tlm_createLumcore(&quiet), 0);
  LmOpenParams params{};
  ASSERT_EQ(tlm_openBook(quiet, u"/no/book", &params), 0);
  while (quiet->job.busyCount.load() != 0) std::this_thread::yield();
  EXPECT_EQ(quiet->bookState(), TLM_STATE_NO_BOOK);
  // A window wins over a callback; posts to a window reach nobody here.
  LmOwner both = lmtest::recordingOwner();
  int window = 0;
  both.window = &window;
  ASSERT_EQ(tlm_initializeOwner(quiet, &both), 0);
  ASSERT_EQ(tlm_openBook(quiet, u"/no/book", &params), 0);
  tlm_freeLumcore(&quiet);
  EXPECT_TRUE(lmtest::events().empty());
}

TEST_F(Jobs, InitialisationLogsItsLines) {
  EXPECT_TRUE(lmtest::hasLogLine(u"connect", 0));
  EXPECT_TRUE(lmtest::hasLogLine(u"111 16", 0));
  EXPECT_TRUE(lmtest::hasLogLine(u"222 28", 0));
}

}  // namespace
