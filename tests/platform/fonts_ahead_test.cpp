#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/fonts/LmFixedMetricsBackend.h"
#include "platform/fonts/LmFontsAhead.h"

namespace {

using lm::Font;
using lm::FontRequest;
using lm::FontsAhead;

FontRequest sized(int32_t pixelHeight) {
  FontRequest request;
  request.face = u"Fixed Sans";
  request.pixelHeight = pixelHeight;
  return request;
}

class FontsAheadTest : public ::testing::Test {
 protected:
  // A font made ahead for the request, as the making thread leaves it.
  Font* make(const FontRequest& request) {
    if (!ahead.reserve(request) || !ahead.begin(request)) return nullptr;
    std::unique_ptr<Font> font = backend.createFont(request);
    Font* made = font.get();
    ahead.finish(request, std::move(font));
    return made;
  }

  lm::FixedMetricsBackend backend;
  FontsAhead ahead;
};

TEST_F(FontsAheadTest, AKeptFontGoesOnceToItsOwnRequest) {
  Font* made = make(sized(20));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ahead.take(sized(21)), nullptr);
  FontRequest italic = sized(20);
  italic.italic = true;
  EXPECT_EQ(ahead.take(italic), nullptr);
  EXPECT_EQ(ahead.take(sized(20)).get(), made);
  EXPECT_EQ(ahead.take(sized(20)), nullptr);
  // Taken, the request can be booked again.
  EXPECT_TRUE(ahead.reserve(sized(20)));
}

TEST_F(FontsAheadTest, ARequestIsBookedOnce) {
  EXPECT_TRUE(ahead.reserve(sized(20)));
  EXPECT_FALSE(ahead.reserve(sized(20)));
  ASSERT_TRUE(ahead.begin(sized(20)));
  EXPECT_FALSE(ahead.reserve(sized(20)));
  EXPECT_FALSE(ahead.begin(sized(20)));
  ahead.finish(sized(20), backend.createFont(sized(20)));
  EXPECT_FALSE(ahead.reserve(sized(20)));
}

// A font whose making has not begun is the caller's to make; its maker
// then finds the booking gone.
TEST_F(FontsAheadTest, TakingAFontNotBegunLeavesItToTheCaller) {
  ASSERT_TRUE(ahead.reserve(sized(20)));
  EXPECT_EQ(ahead.take(sized(20)), nullptr);
  EXPECT_FALSE(ahead.begin(sized(20)));
  // Nor does an unbooked maker keep anything.
  ahead.finish(sized(20), backend.createFont(sized(20)));
  EXPECT_EQ(ahead.take(sized(20)), nullptr);
}

TEST_F(FontsAheadTest, AFontThatCouldNotBeMadeIsNotKept) {
  ASSERT_TRUE(ahead.reserve(sized(20)));
  ASSERT_TRUE(ahead.begin(sized(20)));
  ahead.finish(sized(20), nullptr);
  EXPECT_EQ(ahead.take(sized(20)), nullptr);
  EXPECT_TRUE(ahead.reserve(sized(20)));
}

// A font taken while it is made is waited for: the taker gets the maker's
// font whichever comes first, and the two threads share nothing else.
TEST_F(FontsAheadTest, AFontBeingMadeIsWaitedFor) {
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(ahead.reserve(sized(20)));
    ASSERT_TRUE(ahead.begin(sized(20)));
    std::promise<Font*> made;
    std::thread maker([&] {
      std::unique_ptr<Font> font = backend.createFont(sized(20));
      made.set_value(font.get());
      ahead.finish(sized(20), std::move(font));
    });
    std::unique_ptr<Font> taken = ahead.take(sized(20));
    maker.join();
    EXPECT_EQ(taken.get(), made.get_future().get());
  }
}

TEST_F(FontsAheadTest, TheOldestFontNotBeingMadeGivesWay) {
  for (int32_t size = 10; size < 10 + static_cast<int32_t>(FontsAhead::kMaxFonts); ++size)
    ASSERT_NE(make(sized(size)), nullptr);
  ASSERT_TRUE(ahead.reserve(sized(30)));
  EXPECT_EQ(ahead.take(sized(10)), nullptr);
  EXPECT_NE(ahead.take(sized(11)), nullptr);

  // Places whose fonts are being made do not give way.
  FontsAhead busy;
  for (int32_t size = 10; size < 10 + static_cast<int32_t>(FontsAhead::kMaxFonts); ++size) {
    ASSERT_TRUE(busy.reserve(sized(size)));
    ASSERT_TRUE(busy.begin(sized(size)));
  }
  EXPECT_FALSE(busy.reserve(sized(30)));
  for (int32_t size = 10; size < 10 + static_cast<int32_t>(FontsAhead::kMaxFonts); ++size)
    busy.finish(sized(size), nullptr);
}

// Once closed (the backend goes) nothing is kept: neither what was made nor
// what a maker still finishes.
TEST_F(FontsAheadTest, NothingIsKeptOnceClosed) {
  ASSERT_NE(make(sized(20)), nullptr);
  ASSERT_TRUE(ahead.reserve(sized(22)));
  ASSERT_TRUE(ahead.begin(sized(22)));
  ahead.close();
  EXPECT_EQ(ahead.take(sized(20)), nullptr);
  ahead.finish(sized(22), backend.createFont(sized(22)));
  EXPECT_EQ(ahead.take(sized(22)), nullptr);
  EXPECT_FALSE(ahead.reserve(sized(24)));
}

}  // namespace
