// A host of one engine for tests that open books: the engine created and
// bound to the recording owner, plain-text books written to a folder of
// their own and opened through the exported functions, and models built by
// hand handed to the engine as its open book.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "containers/LmFiles.h"
#include "core/engine/LmEngine.h"
#include "core/base/LmStrings.h"
#include "model/LmFormat.h"
#include "support/fixtures.h"
#include "support/recording_host.h"

namespace lmtest {

class BookHost : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRecording();
    folder_ = std::filesystem::temp_directory_path() /
              ("lumora-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(tlm_createLumcore(&engine_), 0);
    LmInitParams init{};
    init.scale = 1.0;
    init.logCallback = recordLog;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init), 0);
    LmOwner owner = recordingOwner();
    ASSERT_EQ(tlm_initializeOwner(engine_, &owner), 0);
  }
  void TearDown() override {
    tlm_freeLumcore(&engine_);
    std::filesystem::remove_all(folder_);
  }

  // Writes a UTF-8 text file and opens it; true when the open job succeeded.
  bool openText(const std::string& utf8, const std::string& name = "book.txt") {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << utf8;
    path_ = lm::fromUtf8(path.string());
    resetRecording();
    request_ = LmOpenParams{};
    request_.requestedCodePage = 65001;
    request_.defaultCodePage = 1251;
    if (tlm_openBook(engine_, path_.c_str(), &request_) != 0) return false;
    if (!waitForJobEnd(TLM_JOB_OPEN_BOOK)) return false;
    return events().back() == Event(TLM_JOB_OPEN_BOOK, TLM_RESULT_DONE);
  }

  // Opens a book file as it is; true when the open job succeeded.
  bool openFile(const std::string& file) {
    path_ = lm::fromUtf8(file);
    resetRecording();
    request_ = LmOpenParams{};
    request_.requestedCodePage = -1;
    request_.defaultCodePage = 1251;
    if (tlm_openBook(engine_, path_.c_str(), &request_) != 0) return false;
    if (!waitForJobEnd(TLM_JOB_OPEN_BOOK)) return false;
    return events().back() == Event(TLM_JOB_OPEN_BOOK, TLM_RESULT_DONE);
  }

  // Makes `model` (and the layer it reads, if any) the engine's open book.
  void adopt(std::unique_ptr<lm::LmFormat> model, std::unique_ptr<lm::LmFiles> files = nullptr) {
    std::lock_guard<std::mutex> hold(engine_->apiLock);
    engine_->adoptBookForTests(std::move(model), std::move(files));
  }

  // A text answer of the engine as a string; "<null>" for none.
  static std::u16string str(const LmWChar* text) { return text ? text : u"<null>"; }

  // The book's paragraphs joined with line feeds.
  std::u16string bookText() const {
    std::u16string text;
    const lm::LmFormat* book = engine_->book();
    for (int32_t i = 0; book && i < book->getParagraphCount(); ++i) {
      if (i) text += u'\n';
      text += book->store.getParagraph(i)->text;
    }
    return text;
  }

  std::filesystem::path folder_;
  std::u16string path_;
  LmEngine* engine_ = nullptr;
  LmOpenParams request_{};
};

}  // namespace lmtest
