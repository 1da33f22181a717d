// The page-curl library through its exports, as the reader drives it: a
// frame drawn mid-curl holds both pages, the ends hold one page each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lumflip/lumflip.h"

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr uint32_t kFromColour = 0xFFF0E0D0u;  // a light page
constexpr uint32_t kToColour = 0xFF203040u;    // a dark one

struct Page {
  std::vector<uint32_t> pixels;
  explicit Page(uint32_t colour, int width = kWidth, int height = kHeight)
      : pixels(size_t(width) * size_t(height), colour), width(width), height(height) {}
  LfBitmap bitmap() const {
    return {reinterpret_cast<const uint8_t*>(pixels.data()), width, height, width * 4};
  }
  int width;
  int height;
};

// The window: keeps the last frame presented.
struct Surface {
  std::vector<uint32_t> frame;
  int presents = 0;
  LfWindow window() { return {this, &Surface::present}; }
  static void present(void* user, const LfFrame* frame) {
    auto* surface = static_cast<Surface*>(user);
    ++surface->presents;
    surface->frame.assign(size_t(frame->width) * size_t(frame->height), 0);
    for (int y = 0; y < frame->height; ++y)
      std::memcpy(&surface->frame[size_t(y) * size_t(frame->width)],
                  frame->pixels + size_t(y) * size_t(frame->stride), size_t(frame->width) * 4);
  }
  uint32_t at(int x, int y) const { return frame[size_t(y) * kWidth + size_t(x)]; }
  int count(uint32_t colour) const { return int(std::count(frame.begin(), frame.end(), colour)); }
};

std::vector<std::string> gLog;
void recordLog(const char* text, int flag) { gLog.push_back(std::to_string(flag) + ' ' + text); }

class Curl : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ogl_create(&handle, nullptr));
    ogl_setLogMessage(handle, recordLog);
    window = surface.window();
    ASSERT_TRUE(ogl_initOwner(handle, &window));
    ogl_setMode(handle, 1);
    ASSERT_TRUE(ogl_resizeWindow(handle, kWidth, kHeight));
    ogl_setShadowColor(handle, 0x40808080);
    gLog.clear();
  }
  void TearDown() override {
    ogl_freeOwner(handle, &window);
    ogl_free(&handle);
    EXPECT_EQ(handle, nullptr);
  }
  bool start(const Page& a, const Page& b, bool forward, uint64_t keyA = 1, uint64_t keyB = 2) {
    const LfBitmap from = a.bitmap(), to = b.bitmap();
    ogl_start(handle, &from, &to, forward, keyA, keyB);
    return ogl_isListProcess(handle);
  }
  void move(int x, int y = 0) {
    LfDragRecord record{0, 1, 2};
    ASSERT_TRUE(ogl_listToXY(handle, x, y, &record));
  }

  LfHandle handle = nullptr;
  Surface surface;
  LfWindow window{};
  Page from{kFromColour};
  Page to{kToColour};
};

TEST_F(Curl, AForwardCurlGoesFromTheCurrentPageToTheNext) {
  ASSERT_TRUE(start(from, to, true));
  move(kWidth);
  EXPECT_EQ(surface.count(kFromColour), kWidth * kHeight);
  move(kWidth / 2);
  // Mid-curl: the current page on the left, the next one uncovered on the
  // right, the page's back over part of the current one: neither page alone.
  EXPECT_EQ(surface.at(5, kHeight / 2), kFromColour);
  EXPECT_EQ(surface.at(kWidth - 5, kHeight / 2), kToColour);
  EXPECT_GT(surface.count(kFromColour), 0);
  EXPECT_GT(surface.count(kToColour), 0);
  EXPECT_LT(surface.count(kFromColour) + surface.count(kToColour), kWidth * kHeight);
  move(0);
  EXPECT_EQ(surface.count(kToColour), kWidth * kHeight);
  EXPECT_EQ(surface.presents, 3);
}

TEST_F(Curl, TheUncoveredPartGrowsAsThePointerMoves) {
  ASSERT_TRUE(start(from, to, true));
  int before = -1;
  for (int x = kWidth; x >= 0; x -= kWidth / 8) {
    move(x, kHeight - 10);
    // Everything not of the current page: the next page, its shadow and the
    // back of the curled page.
    const int uncovered = kWidth * kHeight - surface.count(kFromColour);
    EXPECT_GE(uncovered, before) << "x " << x;
    before = uncovered;
  }
}

TEST_F(Curl, ABackwardCurlLaysThePreviousPageBack) {
  ASSERT_TRUE(start(from, to, false));
  move(0);
  EXPECT_EQ(surface.count(kFromColour), kWidth * kHeight);
  move(kWidth / 2);
  EXPECT_GT(surface.count(kFromColour), 0);
  EXPECT_GT(surface.count(kToColour), 0);
  move(kWidth);
  EXPECT_EQ(surface.count(kToColour), kWidth * kHeight);
}

TEST_F(Curl, ShadowAlongTheFoldTakesTheShadowColour) {
  ASSERT_TRUE(start(from, to, true));
  move(kWidth / 2);
  // Just past the fold the next page is darkened towards grey by a quarter.
  const uint32_t shaded = surface.at(kWidth / 2 + 1, kHeight / 2);
  EXPECT_NE(shaded, kToColour);
  const int red = int((shaded >> 16) & 0xFF);
  EXPECT_GT(red, 0x20);
  EXPECT_LE(red, 0x20 + (0x80 - 0x20) / 4 + 1);
}

TEST_F(Curl, TwoPagesShowASpine) {
  ogl_setSinglePage(handle, 0);
  ASSERT_TRUE(start(from, from, true));
  move(kWidth);
  EXPECT_NE(surface.at(kWidth / 2, 3), kFromColour);
  EXPECT_EQ(surface.at(kWidth / 4, 3), kFromColour);
}

TEST_F(Curl, KnownPagesAreNotCopiedAgain) {
  ASSERT_TRUE(start(from, to, true, 10, 11));
  ASSERT_TRUE(start(from, to, true, 10, 11));
  EXPECT_NE(gLog.back().find("pages copied 0"), std::string::npos) << gLog.back();
  // The next turn keeps the page it shares with the last one.
  Page third(0xFF00FF00u);
  ASSERT_TRUE(start(to, third, true, 11, 12));
  EXPECT_NE(gLog.back().find("pages copied 1"), std::string::npos) << gLog.back();
  move(kWidth);
  EXPECT_EQ(surface.count(kToColour), kWidth * kHeight);
}

TEST_F(Curl, PagesWithoutAPlaceAreAlwaysCopied) {
  // Keys of pages with negative positions share their upper half, whatever
  // the layout generation: they never count as known.
  const uint64_t placeless = 0xFFFFFFFFFFFFFFFFull;
  ASSERT_TRUE(start(from, to, true, placeless, 11));
  Page other(0xFF0000FFu);
  ASSERT_TRUE(start(other, to, true, placeless, 11));
  EXPECT_NE(gLog.back().find("pages copied 1"), std::string::npos) << gLog.back();
  move(kWidth);
  EXPECT_EQ(surface.count(0xFF0000FFu), kWidth * kHeight);
}

TEST_F(Curl, RefusedStartsLeaveNoCurlRunning) {
  Page small(kFromColour, kWidth / 2, kHeight);
  EXPECT_FALSE(start(small, to, true));
  EXPECT_EQ(gLog.back().rfind("1 ", 0), 0u) << "logged as an error";
  LfDragRecord record{};
  EXPECT_FALSE(ogl_listToXY(handle, 0, 0, &record));
  ASSERT_TRUE(start(from, to, true));
  ogl_stop(handle);
  EXPECT_FALSE(ogl_isListProcess(handle));
  EXPECT_FALSE(ogl_resizeWindow(handle, 1 << 20, 10));
  EXPECT_FALSE(ogl_start(nullptr, nullptr, nullptr, 1, 0, 0));
}

TEST(CurlOwner, NothingIsDrawnWithoutAWindow) {
  LfHandle handle = nullptr;
  ASSERT_TRUE(ogl_create(&handle, nullptr));
  ogl_resizeWindow(handle, kWidth, kHeight);
  Page page(kFromColour);
  const LfBitmap bitmap = page.bitmap();
  EXPECT_FALSE(ogl_start(handle, &bitmap, &bitmap, 1, 1, 2));
  ogl_free(&handle);
}

}  // namespace
