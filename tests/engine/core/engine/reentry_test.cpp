// An owner callback that calls the engine again, as a plain C host or the
// plug-in does: from an exported call on the host's thread (the events wait
// until its lock is released), from a worker's callback (which may read,
// start the next job and close the book), and while the host waits inside
// a setter for a job to end. Each runs under a time bound: the fault was a
// hang.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "core/base/LmStrings.h"
#include "core/engine/LmEngine.h"
#include "support/recording_host.h"
#include "support/time_bound.h"

namespace {

using namespace std::chrono_literals;

// What the callback does on which event.
std::atomic<LmEngine*> gEngine{nullptr};
std::atomic<int32_t> gCalls{0};
std::atomic<bool> gFindFromCallback{false};
std::atomic<bool> gCloseAfterFind{false};
std::atomic<int32_t> gFindAnswer{-5};
std::atomic<int32_t> gCloseAnswer{-5};

void callingBack(uint32_t message, int32_t event, int32_t value) {
  lmtest::recordEvent(message, event, value);
  LmEngine* engine = gEngine.load();
  if (!engine) return;
  // Any event: read something under the engine's lock.
  tlm_getSelectionMode(engine);
  LmPageCount count{};
  tlm_getPageCount(engine, &count);
  ++gCalls;
  if (event == TLM_JOB_OPEN_BOOK && value == TLM_RESULT_DONE && gFindFromCallback.exchange(false)) {
    tlm_gotoPosition(engine, 4, 0);
    gFindAnswer = tlm_findText(engine, u"needle");
  }
  if (event == TLM_JOB_FIND_TEXT && gCloseAfterFind.exchange(false))
    gCloseAnswer = tlm_closeBook(engine);
}

class Reentry : public ::testing::Test {
 protected:
  void SetUp() override {
    lmtest::resetRecording();
    gEngine = nullptr;
    gCalls = 0;
    ASSERT_EQ(tlm_createLumcore(&engine_), 0);
    LmInitParams init{};
    init.scale = 1.0;
    init.logCallback = lmtest::recordLog;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
    LmOwner owner{};
    owner.callback = callingBack;
    ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 400, 300), 0);
    gEngine = engine_;
    folder_ = std::filesystem::temp_directory_path() /
              ("lumora-reentry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    lm::setJobProbe(nullptr);
    gEngine = nullptr;
    tlm_freeLumcore(&engine_);
    std::filesystem::remove_all(folder_);
  }
  bool open() {
    const std::filesystem::path path = folder_ / "book.txt";
    std::ofstream(path) << "A haystack with a needle in it.\nAnd another line.\n";
    path_ = lm::fromUtf8(path.string());
    request_ = LmOpenParams{};
    request_.requestedCodePage = 65001;
    return tlm_openBook(engine_, path_.c_str(), &request_) == 0;
  }

  LmEngine* engine_ = nullptr;
  std::filesystem::path folder_;
  std::u16string path_;
  LmOpenParams request_{};
};

TEST_F(Reentry, CallbacksOfAHostCallCallTheEngineAgain) {
  lmtest::finishWithin(30s, "setters notifying a callback that calls back", [&] {
    LmProfile profile{};
    profile.fontsize = 18;
    EXPECT_EQ(tlm_setNewProfile(engine_, &profile), 0);
    EXPECT_EQ(tlm_updateDPI(engine_, 2.0f), 0);
    EXPECT_EQ(tlm_updateBookStyles(engine_, nullptr, 255), 0);
    EXPECT_EQ(tlm_clearBookmarksSTD(engine_), 0);
  });
  EXPECT_EQ(gCalls.load(), 4);
  EXPECT_EQ(lmtest::events(), (std::vector<lmtest::Event>(4, {TLM_NOTIFY_CHANGED, 0})));
}

TEST_F(Reentry, AWorkersCallbackReadsStartsTheNextJobAndClosesTheBook) {
  gFindFromCallback = true;
  gCloseAfterFind = true;
  lmtest::finishWithin(30s, "jobs with a callback that calls back", [&] {
    ASSERT_TRUE(open());
    ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_FIND_TEXT));
    // The close in the find's callback ends before the worker's last act.
    while (engine_->job.busyCount.load() != 0) std::this_thread::yield();
  });
  EXPECT_EQ(gFindAnswer.load(), 0);
  EXPECT_EQ(gCloseAnswer.load(), 0);
  EXPECT_EQ(engine_->bookState(), TLM_STATE_NO_BOOK);
}

TEST_F(Reentry, ASetterWaitingForAJobLetsItsCallbackIn) {
  // The job holds on until the host is inside the setter and waiting.
  std::atomic<bool> release{false};
  lm::setJobProbe([&](int32_t) {
    while (!release.load()) std::this_thread::yield();
  });
  lmtest::finishWithin(30s, "a setter waiting while the job's callback calls back", [&] {
    {
      LmEngine* engine = engine_;
      lm::LmApiCall call(engine->apiLock);
      ASSERT_TRUE(lm::startJob(engine->job, 99));
    }
    std::thread releaser([&] {
      std::this_thread::sleep_for(50ms);
      release = true;
    });
    LmProfile profile{};
    profile.fontsize = 18;
    EXPECT_EQ(tlm_setNewProfile(engine_, &profile), 0);
    releaser.join();
  });
  EXPECT_TRUE(lmtest::waitForJobEnd(99));
}

TEST_F(Reentry, FreeingFromAWorkersCallbackIsRefused) {
  static std::atomic<int32_t> answer{-5};
  lm::setJobProbe(nullptr);
  LmOwner owner{};
  owner.callback = [](uint32_t, int32_t event, int32_t) {
    if (event != 99) return;
    LmEngine* engine = gEngine.load();
    answer = tlm_freeLumcore(&engine);
  };
  ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
  lmtest::finishWithin(30s, "freeing from a callback", [&] {
    {
      lm::LmApiCall call(engine_->apiLock);
      ASSERT_TRUE(lm::startJob(engine_->job, 99));
    }
    while (answer.load() == -5) std::this_thread::yield();
  });
  EXPECT_EQ(answer.load(), -1);
}

}  // namespace
