// The book-state gates of the exported functions, as one table: each call
// in each state answers what the state allows.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/engine/LmEngine.h"
#include "support/recording_host.h"

namespace {

// Puts engines into book states by hand through setBookStateForTests and compares the answers of
// the exported functions, so that no book has to be opened: each tlm_openBook call here is
// expected to be refused. One test crosses the kGates table with states 0 to 4; the others cover
// what a state number cannot express, such as an open in progress, null arguments and an output
// record. The last test needs no engine, because the property accessors work on a plain record
// that it fills itself.
struct Gate {
  const char* name;
  std::function<int32_t(LmEngine*)> call;
  int32_t allowedState;  // -1: any state
  int32_t whenAllowed;
  int32_t whenRefused;
};

// Reduces a pointer answer to 0 or 1, so that calls returning pointers fit the table's int32_t
// columns.
int32_t asFlag(const void* pointer) { return pointer ? 1 : 0; }

// Rows with state 3 answer 0 there and -1 in the other states. Rows with -1 are admitted in every
// state, so their last column is not consulted and merely repeats the expected answer.
const Gate kGates[] = {
    {"closeBook", [](LmEngine* e) { return tlm_closeBook(e); }, 3, 0, -1},
    {"createDebugFile", [](LmEngine* e) { return tlm_createDebugFile(e, u"/tmp/x"); }, 3, 0, -1},
    {"findText", [](LmEngine* e) { return tlm_findText(e, u"word"); }, 3, 0, -1},
    {"addOneBookmarkSTD",
     [](LmEngine* e) {
       LmOneBookmark mark{};
       return tlm_addOneBookmarkSTD(e, &mark, true);
     },
     3, 0, -1},
    {"updateBookmarks",
     [](LmEngine* e) {
       LmBookmarkList marks(2);
       return tlm_updateBookmarks(e, &marks);
     },
     3, 0, -1},
    {"clearBookmarksSTD", [](LmEngine* e) { return tlm_clearBookmarksSTD(e); }, -1, 0, 0},
    {"getSelectionMode", [](LmEngine* e) { return tlm_getSelectionMode(e); }, -1, 0, 0},
    {"getSelectedPoint", [](LmEngine* e) { return asFlag(tlm_getSelectedPoint(e, true)); }, -1,
     1, 1},
    {"getFindTextResultSTDCount", [](LmEngine* e) { return tlm_getFindTextResultSTDCount(e); },
     -1, 0, 0},
    {"getFindTextResult", [](LmEngine* e) { return asFlag(tlm_getFindTextResult(e)); }, -1, 0, 0},
    {"getScrollShift",
     [](LmEngine* e) {
       int32_t position = 0, shift = 7;
       return tlm_getScrollShift(e, true, 10, &position, &shift, false);
     },
     -1, 0, 0},
    {"getTextRect without a record", [](LmEngine* e) { return tlm_getTextRect(e, 0, 1, nullptr); },
     -1, -1, -1},
};

TEST(Gates, EachCallAnswersWhatTheBookStateAllows) {
  lmtest::resetRecording();
  for (int32_t state = 0; state <= 4; ++state) {
    for (const Gate& gate : kGates) {
      LmEngine* engine = nullptr;
      // A fresh engine for each pair keeps rows independent: an admitted closeBook ends the very
      // state the next row would be tested in, and an admitted createDebugFile starts a worker
      // job.
      ASSERT_EQ(tlm_createLumcore(&engine), 0);
      engine->setBookStateForTests(state);
      // For closeBook, state 3 matches and 0 is expected; state 2 does not match and -1 is
      // expected. A negative allowedState matches whatever the state is.
      bool allowed = gate.allowedState < 0 || gate.allowedState == state;
      EXPECT_EQ(gate.call(engine), allowed ? gate.whenAllowed : gate.whenRefused)
          << gate.name << " in state " << state;
      tlm_freeLumcore(&engine);
    }
  }
}

TEST(Gates, OpenAndCloseRefuseWhileAnOpenRuns) {
  LmEngine* engine = nullptr;
  ASSERT_EQ(tlm_createLumcore(&engine), 0);
  LmOpenParams params{};
  engine->job.openingCount = 1;  // as while job 10 runs
  EXPECT_EQ(tlm_openBook(engine, u"/book", &params), -1);
  EXPECT_EQ(tlm_closeBook(engine), -1);
  // The count has to be back at zero before the loop, or it could cause the refusals that the loop
  // ascribes to the state.
  engine->job.openingCount = 0;
  for (int32_t state : {1, 2, 3, 4}) {
    engine->setBookStateForTests(state);
    EXPECT_EQ(tlm_openBook(engine, u"/book", &params), -1) << state;
  }
  engine->setBookStateForTests(0);
  tlm_freeLumcore(&engine);
}

TEST(Gates, PageCountOutsideReadyMarksTheRecord) {
  LmEngine* engine = nullptr;
  ASSERT_EQ(tlm_createLumcore(&engine), 0);
  LmPageCount count{};
  // Start values other than -1 show that the refused call wrote the marks itself.
  count.pageStart = 5;
  count.pageEnd = 9;
  EXPECT_EQ(tlm_getPageCount(engine, &count), -1);
  EXPECT_EQ(count.pageStart, -1);
  EXPECT_EQ(count.pageEnd, -1);
  tlm_freeLumcore(&engine);
}

TEST(Gates, NullArgumentsAreRefusedWithALogLine) {
  lmtest::resetRecording();
  LmEngine* engine = nullptr;
  ASSERT_EQ(tlm_createLumcore(&engine), 0);
  LmInitParams init{};
  // The callback goes in before the null calls, since their log lines are what the test counts.
  init.logCallback = lmtest::recordLog;
  ASSERT_EQ(tlm_initializeLumcore(engine, &init), 0);
  LmOpenParams params{};
  EXPECT_EQ(tlm_openBook(engine, nullptr, &params), -1);
  EXPECT_EQ(tlm_openBook(engine, u"/book", nullptr), -1);
  // Still 0, so a refused open leaves the state alone and starts nothing.
  EXPECT_EQ(engine->bookState(), 0);
  EXPECT_EQ(tlm_initializeOwner(engine, nullptr), -1);
  EXPECT_EQ(tlm_gotoPosition(nullptr, 1, 0), -1);
  EXPECT_EQ(tlm_getPageBitmap(nullptr, 1, 10, 10), nullptr);
  EXPECT_EQ(tlm_scanMetaData(nullptr, u"/x", &params), nullptr);
  EXPECT_EQ(tlm_freeLumcore(nullptr), 0);
  LmEngine* none = nullptr;
  EXPECT_EQ(tlm_freeLumcore(&none), 0);
  auto lines = lmtest::logLines();
  // Six calls above are refused for a null argument. The bound is a minimum because initialisation
  // logs lines of its own.
  EXPECT_GE(lines.size(), 6u);
  // This call had no engine, yet its line arrived: the callback is not looked up through the
  // engine argument.
  EXPECT_TRUE(lmtest::hasLogLine(u"gotoPosition: no engine", 2));
  tlm_freeLumcore(&engine);
}

TEST(BookProperties, AccessorsAnswerNullAndZeroForWhatIsMissing) {
  EXPECT_EQ(tlm_getBookPropertiesSTDTitle(nullptr), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(nullptr), 0);
  LmBookProperties book{};
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(&book), 0);
  EXPECT_EQ(tlm_getBookPropertiesSTDContentItem(&book, 0), nullptr);
  std::u16string empty;
  std::u16string title = u"Anna";
  LmWideStringList authors = {u"Leo Tolstoy", u""};
  LmContentList contents(3);
  book.title = &empty;
  book.authors = &authors;
  book.contents = &contents;
  EXPECT_EQ(tlm_getBookPropertiesSTDTitle(&book), nullptr);  // empty title: null, not ""
  book.title = &title;
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDTitle(&book)), u"Anna");
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsCount(&book), 2);
  EXPECT_EQ(std::u16string(tlm_getBookPropertiesSTDAuthorsItem(&book, 0)), u"Leo Tolstoy");
  // An empty author still counts towards the 2 above but reads as null, so a host looping over the
  // count must expect null items.
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsItem(&book, 1), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsItem(&book, 2), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDAuthorsItem(&book, -1), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDContentCount(&book), 3);
  // The item's address is that of the list's own element, not of a copy, so it is valid no longer
  // than the list.
  EXPECT_EQ(tlm_getBookPropertiesSTDContentItem(&book, 2), &contents[2]);
  EXPECT_EQ(tlm_getBookPropertiesSTDContentItem(&book, 3), nullptr);
  EXPECT_EQ(tlm_getBookPropertiesSTDSeriesCount(&book), 0);
  EXPECT_EQ(tlm_getBookPropertiesSTDGenresItem(&book, 0), nullptr);
}

}  // namespace
