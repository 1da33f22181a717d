// Engine set-up: the profile's clamps written back to the host, screen
// size, scale, style colours and the options taken at initialisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "containers/LmFiles.h"
#include "core/engine/LmEngine.h"
#include "engine/model/model_fixture.h"
#include "model/LmFormat.h"
#include "support/recording_host.h"

namespace {

// Drives a real engine through the exported set-up calls and checks three things: the record
// handed back to the host, the settings the engine applied, and the events it sent. Each test
// starts with a fresh engine, initialised at scale 1.0 before the recording owner is attached. A
// test usually takes a valid profile, spoils one or a few fields, passes it to the setter and
// compares the results. Option tests change the shared init record and initialise the same engine
// again.
class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    lmtest::resetRecording();
    ASSERT_EQ(tlm_createLumcore(&engine_), 0);
    init_.scale = 1.0;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init_), 0);
    LmOwner owner = lmtest::recordingOwner();
    tlm_initializeOwner(engine_, &owner);
  }
  void TearDown() override { tlm_freeLumcore(&engine_); }

  // A baseline whose values the setter has no cause to replace, so a changed field can be put down
  // to the test. The mono font name stays empty through the zero initialisation.
  static LmProfile validProfile() {
    LmProfile p{};
    p.fontsize = 17;
    p.fontsizemono = 90;
    p.fontsizetitle = 100;
    p.fontsizeflet = 86;
    p.fontsizenotes = 65;
    p.fontwidth = 100;
    p.mleft = p.mright = 7;
    p.mtop = p.mbottom = 5;
    // Twelve letters plus the terminator make the 13 units copied.
    std::memcpy(p.fontname, u"DejaVu Serif", 13 * sizeof(char16_t));
    return p;
  }

  LmEngine* engine_ = nullptr;
  // Kept between calls: a test that initialises again changes one option and carries the rest
  // over.
  LmInitParams init_{};
};

TEST_F(Setup, FontSizeIsCutToQuarterPixelsWithinItsRange) {
  // Sizes are cut down to a quarter, not rounded: 12.99 gives 12.75, where rounding would give 13.
  // The range is 5 to 300, and NaN, which fails every ordered comparison, must still end at 5.
  // Quarters are exact in binary, so plain equality works.
  const std::pair<float, float> cases[] = {
      {4.9f, 5.0f}, {12.3f, 12.25f}, {400.0f, 300.0f}, {12.99f, 12.75f}, {-3.0f, 5.0f},
      {NAN, 5.0f}};
  for (auto [given, expected] : cases) {
    LmProfile p = validProfile();
    p.fontsize = given;
    ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
    EXPECT_EQ(p.fontsize, expected) << given;
    EXPECT_EQ(engine_->appliedSettings().fontSize, expected);
  }
}

TEST_F(Setup, OutOfRangeProfileValuesAreClampedOrReplacedInTheHostsRecord) {
  struct Case {
    const char* field;
    int32_t LmProfile::*member;
    int32_t given;
    int32_t expected;
  };
  // Two rules meet here. Margins outside 0 to 30, and a shift or weight out of range, are replaced
  // by a fixed value: a margin of 31 becomes 5, not 30. Widths, relative sizes and line spacing go
  // to the nearest limit instead, so a width of 900 becomes 150.
  const Case cases[] = {
      {"margin 31", &LmProfile::mleft, 31, 5},      {"margin -1", &LmProfile::mtop, -1, 5},
      {"margin 30", &LmProfile::mbottom, 30, 30},   {"shift 100", &LmProfile::fontshiftflet, 100, 0},
      {"shift -99", &LmProfile::fontshiftflet, -99, -99},
      {"weight 11", &LmProfile::fontweight, 11, 0}, {"weight -1", &LmProfile::fontweight, -1, 0},
      {"width 10", &LmProfile::fontwidth, 10, 50},  {"width 900", &LmProfile::fontwidth, 900, 150},
      {"mono 5", &LmProfile::fontsizemono, 5, 10},  {"title 500", &LmProfile::fontsizetitle, 500, 200},
      {"first letter 1", &LmProfile::fontsizeflet, 1, 30},
      {"notes 120", &LmProfile::fontsizenotes, 120, 100},
      {"line spacing -80", &LmProfile::interline, -80, -50},
  };
  for (const Case& c : cases) {
    LmProfile p = validProfile();
    p.*(c.member) = c.given;
    ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
    EXPECT_EQ(p.*(c.member), c.expected) << c.field;
  }
}

TEST_F(Setup, EmptyFontNames) {
  LmProfile p = validProfile();
  p.fontname[0] = 0;
  ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
  EXPECT_EQ(std::u16string(p.fontname), u"Tahoma");
  EXPECT_EQ(p.fontnamemono[0], 0);  // stays empty in the record
  EXPECT_EQ(engine_->appliedSettings().monoFamily, u"Tahoma");
  // A name that fills its field has no terminator; it is read, not overrun.
  p = validProfile();
  std::fill(std::begin(p.fontnamemono), std::end(p.fontnamemono), u'M');
  ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
  EXPECT_EQ(engine_->appliedSettings().monoFamily.size(), 64u);
}

TEST_F(Setup, ColoursFollowTheirOverrideBytes) {
  LmProfile p = validProfile();
  p.colortext = 0x112233;
  p.colorbold = 0x0000FF;
  p.ovrbold = 1;
  p.coloritalic = 0x00FF00;
  p.ovritalic = 0;
  // Only the low digit is applied: 0x35 arrives as background type 5.
  p.bgtype = 0x35;
  ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
  EXPECT_EQ(engine_->appliedSettings().boldColour, 0x0000FFu);
  // With its override byte at 0, italic takes the text colour and its own 0x00FF00 is ignored.
  EXPECT_EQ(engine_->appliedSettings().italicColour, 0x112233u);
  EXPECT_EQ(engine_->appliedSettings().backgroundType, 5);
}

TEST_F(Setup, ScrollModeAndNotesDependOnThePageCountMode) {
  LmProfile p = validProfile();
  p.scrollMode = 1;
  p.shownotes = 1;
  p.twoColumns = 1;
  ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
  EXPECT_TRUE(engine_->appliedSettings().scrollMode);
  // Scroll mode wins over two columns, and the host sees this in its own record.
  EXPECT_EQ(p.twoColumns, 0);
  EXPECT_EQ(engine_->appliedSettings().margins[2], 0);
  EXPECT_EQ(engine_->styleSettings().footnotesOnPage, 0);

  init_.pageCountMode = 2;
  ASSERT_EQ(tlm_initializeLumcore(engine_, &init_), 0);
  // The earlier call wrote into the record, so the second half starts from a new one.
  p = validProfile();
  p.scrollMode = 1;
  p.shownotes = 1;
  ASSERT_EQ(tlm_setNewProfile(engine_, &p), 0);
  EXPECT_EQ(p.scrollMode, 0);
  EXPECT_FALSE(engine_->appliedSettings().scrollMode);
  EXPECT_EQ(engine_->styleSettings().footnotesOnPage, 0);
  EXPECT_EQ(engine_->styleSettings().footnoteLineLimit, 1);
}

// A book of three fixed pages.
class FixedPages : public lmtest::TestFormat {
 public:
  int32_t getFixedPageCount() override { return 3; }
  int32_t getFixedPageStart(int32_t page) override { return page * 10; }
};

// The mode the open put in force decides, not the host's option: a book
// with fixed pages is paginated again at once on the caller's thread.
TEST_F(Setup, AFixedPageBookIsPaginatedAgainAtOnceAfterAChange) {
  for (int32_t option : {0, 2}) {
    init_.pageCountMode = option;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init_), 0);
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 300, 200), 0);
    auto book = std::make_unique<FixedPages>();
    // Four paragraphs against three fixed pages: a result of 3 can only come from the book's own
    // page count.
    for (int i = 0; i < 4; ++i) book->paragraph(u"one page");
    book->finishParse();
    book->reflowable = 0;
    {
      // The book is adopted under the engine's lock. The block releases it before the next
      // exported call, which needs the same non-recursive mutex.
      std::lock_guard<std::mutex> hold(engine_->apiLock);
      engine_->adoptBookForTests(std::move(book), nullptr);
    }
    lmtest::resetRecording();
    ASSERT_EQ(tlm_setNewScreenSize(engine_, 320, 240), 0);
    // Read straight after the setter with no wait, so a pagination left to a worker could still be
    // unfinished here.
    EXPECT_EQ(engine_->bookState(), TLM_STATE_READY) << option;
    EXPECT_EQ(engine_->pagination().positions.size(), 3u) << option;
    // Any job event among those recorded would fail this check.
    for (const lmtest::Event& e : lmtest::events()) EXPECT_EQ(e.first, TLM_NOTIFY_CHANGED);
  }
}

TEST_F(Setup, EverySetterSendsOneRepaintEvent) {
  LmProfile p = validProfile();
  // Drops whatever set-up recorded, so that the five calls below account for exactly five events.
  lmtest::resetRecording();
  tlm_setNewProfile(engine_, &p);
  tlm_updateDPI(engine_, 2.0f);
  tlm_updateBookStyles(engine_, nullptr, 255);
  tlm_updateOptionsParameters1(engine_, &init_);
  tlm_clearBookmarksSTD(engine_);
  EXPECT_EQ(lmtest::events(), (std::vector<lmtest::Event>(5, {1, 0})));
}

TEST_F(Setup, ScreenSize) {
  int32_t generation = engine_->generation();
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 800, 600), 0);
  EXPECT_EQ(engine_->generation(), generation + 2);  // a new bitmap, then the size
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 800, 600), 0);
  EXPECT_EQ(engine_->generation(), generation + 2);
  // A zero width is refused. The generation is checked after the next valid size: a total of 4
  // shows that the refusal added nothing.
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 0, 600), -1);
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 900, 700), 0);
  EXPECT_EQ(engine_->generation(), generation + 4);
  // While a book opens a new size is not taken; it is asked for again later.
  engine_->setBookStateForTests(TLM_STATE_OPENING);
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 1200, 900), 0);
  EXPECT_EQ(engine_->generation(), generation + 4);
  engine_->setBookStateForTests(TLM_STATE_NO_BOOK);
  // The same size now adds 2. As a repeated size adds nothing, this proves that the call made
  // during opening did not store it.
  EXPECT_EQ(tlm_setNewScreenSize(engine_, 1200, 900), 0);
  EXPECT_EQ(engine_->generation(), generation + 6);
}

TEST_F(Setup, ScaleAndColoursAndCharactersPerPage) {
  // The scale is held between 1 and 6.
  EXPECT_EQ(tlm_updateDPI(engine_, 0.5f), 0);
  EXPECT_EQ(engine_->styleSettings().scale, 1.0f);
  EXPECT_EQ(tlm_updateDPI(engine_, 8.0f), 0);
  EXPECT_EQ(engine_->styleSettings().scale, 6.0f);
  EXPECT_TRUE(engine_->styleSettings().scaled);

  LmStyleColours colours{};
  for (int i = 0; i < 8; ++i) colours.colours[i] = 0x010101u * static_cast<uint32_t>(i);
  tlm_updateBookStyles(engine_, &colours, 255);
  EXPECT_EQ(engine_->styleColours()[7], 0x070707u);
  // A null record brings back the built-in colours, replacing those just set.
  tlm_updateBookStyles(engine_, nullptr, 255);
  EXPECT_EQ(engine_->styleColours()[0], 0xB5513Fu);
  EXPECT_EQ(engine_->styleColours()[7], 0xFFFF00u);

  // Zero and negative counts fall back to 1024, but only -1 also turns on measuring; -5 does not.
  const std::pair<int32_t, int32_t> perPage[] = {{0, 1024}, {-5, 1024}, {2000, 2000}, {-1, 1024}};
  for (auto [word, expected] : perPage) {
    init_.charsPerPage = word;
    ASSERT_EQ(tlm_initializeLumcore(engine_, &init_), 0);
    EXPECT_EQ(engine_->styleSettings().charsPerPage, expected) << word;
    EXPECT_EQ(engine_->styleSettings().measureCharsPerPage, word == -1 ? 1 : 0) << word;
  }
  init_.scale = 0.25;
  init_.notesPerPage = 300;
  ASSERT_EQ(tlm_initializeLumcore(engine_, &init_), 0);
  EXPECT_EQ(engine_->styleSettings().scale, 1.0f);
  EXPECT_EQ(engine_->styleSettings().footnoteLineLimit, 2);
}

}  // namespace
