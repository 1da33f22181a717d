// The shared library as a host loads it: every exported name is there, and
// a host can drive an engine's life cycle through the names alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "support/recording_host.h"

namespace {

// Reaches the engine purely through dlopen and dlsym, so it tests the built library file and not
// code linked into the test. The table feeds the check of the names; the other tests turn names
// into typed pointers with find and call them in a host's order: create, initialise, use, free.
// The fixture loads the library before each test and closes it afterwards, so no pointer from find
// may outlive its test.
const char* const kExports[] = {
    "tlm_createLumcore", "tlm_freeLumcore", "tlm_initializeLumcore", "tlm_initializeOwner",
    "tlm_setServiceBitmap", "tlm_setNewProfile", "tlm_setNewScreenSize", "tlm_updateDPI",
    "tlm_updateBookStyles", "tlm_updateOptionsParameters1", "tlm_openBook", "tlm_closeBook",
    "tlm_createDebugFile", "tlm_scanMetaData", "tlm_getBookProperties",
    "tlm_getBookPropertiesSTDTitle", "tlm_getBookPropertiesSTDAuthorsCount",
    "tlm_getBookPropertiesSTDAuthorsItem", "tlm_getBookPropertiesSTDSeriesCount",
    "tlm_getBookPropertiesSTDSeriesItem", "tlm_getBookPropertiesSTDGenresCount",
    "tlm_getBookPropertiesSTDGenresItem", "tlm_getBookPropertiesSTDContentCount",
    "tlm_getBookPropertiesSTDContentItem", "tlm_getBookPropertiesSTDOpenedProp",
    "tlm_getBookPropertiesSTDFullPath", "tlm_getBookPropertiesSTDCRC",
    "tlm_updateContentPosition", "tlm_getPageBitmap", "tlm_getPageCount", "tlm_gotoPosition",
    "tlm_getScrollShift", "tlm_getInfoByTap", "tlm_getSelectionMode", "tlm_setSelectionMode",
    "tlm_getSelectionRange", "tlm_setSelectionRange", "tlm_getSelectedPoint",
    "tlm_getSelectedText", "tlm_getSelectedTextSTD", "tlm_getTextRect", "tlm_getTextByPosition",
    "tlm_getTextByPositionSTD", "tlm_getSourceText", "tlm_getSourceTextSTD",
    "tlm_getTableSource", "tlm_getTableSourceSTD", "tlm_getFootNoteText",
    "tlm_getFootNoteTextSTD", "tlm_getImageSource", "tlm_getParagraphNum4Position",
    "tlm_getParagraphSource4ParagraphNum", "tlm_getParagraphStart4ParagraphNum",
    "tlm_getParagraphStart4ParagraphSource", "tlm_findText", "tlm_getFindTextResult",
    "tlm_getFindTextResultSTDCount", "tlm_getFindTextResultSTDItem", "tlm_addOneBookmarkSTD",
    "tlm_clearBookmarksSTD", "tlm_updateBookmarks", "tlm_getFontList", "tlm_getFontListSTDCount",
    "tlm_getFontListSTDItem", "tlm_loadImageFromFileSystem", "tlm_freeImageFromFileSystem",
};

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves the library's undefined symbols at load, so a missing dependency fails
    // here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for
    // libraries loaded later.
    handle_ = dlopen(LUMCORE_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, and then there is no handle to
    // close.
    if (handle_) dlclose(handle_);
  }
  // The cast checks nothing: Function must repeat the exported signature exactly, and a name that
  // is not exported gives a null pointer that crashes when called.
  template <typename Function>
  Function find(const char* name) {
    return reinterpret_cast<Function>(dlsym(handle_, name));
  }

  void* handle_ = nullptr;
};

TEST_F(Library, ExportsEveryFunction) {
  // The fixed count catches a name dropped from the table, which the loop below could not notice.
  // Adding an export means changing both.
  EXPECT_EQ(std::size(kExports), 66u);
  for (const char* name : kExports) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  // Nothing of the engine's own shows through.
  EXPECT_EQ(dlsym(handle_, "_ZN2lm7logTextESt17basic_string_viewIDsSt11char_traitsIDsEEi"),
            nullptr);
}

TEST_F(Library, AHostDrivesAnEngineThroughTheNames) {
  auto create = find<int32_t (*)(LmEngine**)>("tlm_createLumcore");
  auto initialize = find<int32_t (*)(LmEngine*, const LmInitParams*)>("tlm_initializeLumcore");
  auto bind = find<int32_t (*)(LmEngine*, const LmOwner*)>("tlm_initializeOwner");
  auto open = find<int32_t (*)(LmEngine*, const LmWChar*, LmOpenParams*)>("tlm_openBook");
  auto close = find<int32_t (*)(LmEngine*)>("tlm_closeBook");
  auto fontCount = find<int32_t (*)(LmEngine*)>("tlm_getFontListSTDCount");
  auto freeEngine = find<int32_t (*)(LmEngine**)>("tlm_freeLumcore");

  lmtest::resetRecording();
  LmEngine* engine = nullptr;
  ASSERT_EQ(create(&engine), 0);
  ASSERT_NE(engine, nullptr);
  LmInitParams params{};
  params.versionWord = 6162;
  params.logCallback = lmtest::recordLog;
  EXPECT_EQ(initialize(engine, &params), 0);
  LmOwner owner = lmtest::recordingOwner();
  EXPECT_EQ(bind(engine, &owner), 0);
  EXPECT_GT(fontCount(engine), 0);

  LmOpenParams request{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  // An answer of 0 means that the request was accepted. That the book does not exist is learned
  // from the job's end event, {10, 1}, further down.
  EXPECT_EQ(open(engine, u"/no/such/book.fb2", &request), 0);
  ASSERT_TRUE(lmtest::waitForJobEnd(TLM_JOB_OPEN_BOOK));
  EXPECT_EQ(lmtest::events(), (std::vector<lmtest::Event>{{1, 0}, {2, 0}, {3, 0}, {10, 1}}));
  EXPECT_EQ(close(engine), -1);  // nothing is open

  // Freeing takes the address of the handle and sets it to null, so the host cannot go on using it
  // by mistake.
  EXPECT_EQ(freeEngine(&engine), 0);
  EXPECT_EQ(engine, nullptr);
  EXPECT_TRUE(lmtest::hasLogLine(u"connect", 0));
  EXPECT_TRUE(lmtest::hasLogLine(u"disconnect", 0));
}

// A host with two engines (a reader and its page counter) frees one: the
// log callback all engines share keeps reaching the host for the other.
TEST_F(Library, FreeingOneOfTwoEnginesLeavesTheLogRunning) {
  auto create = find<int32_t (*)(LmEngine**)>("tlm_createLumcore");
  auto initialize = find<int32_t (*)(LmEngine*, const LmInitParams*)>("tlm_initializeLumcore");
  auto scan = find<LmBookProperties* (*)(LmEngine*, const LmWChar*, LmOpenParams*)>(
      "tlm_scanMetaData");
  auto freeEngine = find<int32_t (*)(LmEngine**)>("tlm_freeLumcore");

  LmEngine* reader = nullptr;
  LmEngine* counter = nullptr;
  ASSERT_EQ(create(&reader), 0);
  ASSERT_EQ(create(&counter), 0);
  LmInitParams params{};
  params.logCallback = lmtest::recordLog;
  EXPECT_EQ(initialize(reader, &params), 0);
  EXPECT_EQ(initialize(counter, &params), 0);
  EXPECT_EQ(initialize(counter, &params), 0);  // a second initialisation holds it once
  EXPECT_EQ(freeEngine(&counter), 0);

  // Clearing the record after the counter is gone leaves the reader as the one engine that can
  // produce the lines checked below.
  lmtest::resetRecording();
  LmOpenParams request{};
  request.requestedCodePage = -1;
  // The result does not matter here. The call is made for its log line, which is there as soon as
  // it returns.
  scan(reader, u"/no/such/book.fb2", &request);
  EXPECT_TRUE(lmtest::hasLogLine(u"scan request...", 0));
  EXPECT_EQ(freeEngine(&reader), 0);
  EXPECT_TRUE(lmtest::hasLogLine(u"disconnect", 0)) << "the last engine logs its end";
}

}  // namespace
