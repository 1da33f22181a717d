// The three page bitmaps: the wait page, the neighbours at the book's ends,
// repainting only when a key changes, and pictures that cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/engine/LmEngine.h"
#include "core/drawing/LmPlatform.h"
#include "platform/gdi/LmPixelBuffer.h"
#include "support/fixtures.h"
#include "support/pictures.h"
#include "tools/render_host.h"

namespace {

using namespace lm;

// Drives the engine through its tlm_ calls and checks the bitmaps it hands back by pixels, key,
// position and buffer address. A typical test opens a book, moves with tlm_gotoPosition and asks
// tlm_getPageBitmap for kind 1, 2 or 3: the current, next or previous page. A move counts
// differently: 1 is next, 2 previous, 3 the last page, 4 the first and 5 a given position. The
// layout's passStamp stays put when a page is painted without being laid out. Bitmap memory is
// reused by later calls, so tests copy what they compare before moving on.
constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 640;

lmtest::RenderOptions options() {
  lmtest::RenderOptions o;
  o.width = kWidth;
  o.height = kHeight;
  return o;
}

// Binary mode keeps the bytes as given, without line-end translation. The stream is a temporary,
// so the file is closed before the path is returned. A file of the same name is overwritten.
std::string writeTemp(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::path(::testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// A picture of one colour, as the host hands its service pictures over.
struct SolidPicture {
  // Fills the buffer behind the record through row(y), so rows need not be adjacent. The colour is
  // copied as four bytes: on a little-endian machine 0xFF00FF00 lands as blue 00, green FF, red
  // 00, alpha FF.
  explicit SolidPicture(int32_t w, int32_t h, uint32_t bgra) : record(newPageBitmap()) {
    createPageBitmap(record, w, h);
    record.width = w;
    record.height = h;
    PixelBuffer* buffer = pageBitmapBuffer(record);
    for (int32_t y = 0; y < buffer->height(); ++y)
      for (int32_t x = 0; x < buffer->width(); ++x)
        std::memcpy(buffer->row(y) + 4 * x, &bgra, 4);
  }
  ~SolidPicture() { releasePageBitmap(record); }
  LmPageBitmap record;
};

// Compares only the first three bytes of each pixel, so alpha is ignored. It reads kWidth by
// kHeight whatever the record says, so it suits only pages painted at that size.
int64_t countPixels(const LmPageBitmap& page, uint32_t bgra) {
  int64_t n = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) n += std::memcmp(page.pixels + y * page.stride + 4 * x, &bgra, 3) == 0;
  return n;
}

TEST(PageBitmaps, NeighboursAtTheBooksEndsAreNone) {
  lmtest::BookHost host(options());
  ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
  const std::vector<int32_t> starts = host.pageStarts();
  // Kind 4 goes to the start of the book: no previous page there, and the next one begins at the
  // second start of the walk.
  tlm_gotoPosition(host.engine, 4, 0);
  ASSERT_NE(tlm_getPageBitmap(host.engine, 1, kWidth, kHeight), nullptr);
  EXPECT_EQ(tlm_getPageBitmap(host.engine, 3, kWidth, kHeight), nullptr);
  const LmPageBitmap* next = tlm_getPageBitmap(host.engine, 2, kWidth, kHeight);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->position, starts[1]);
  tlm_gotoPosition(host.engine, 3, 0);
  ASSERT_NE(tlm_getPageBitmap(host.engine, 1, kWidth, kHeight), nullptr);
  EXPECT_EQ(tlm_getPageBitmap(host.engine, 2, kWidth, kHeight), nullptr);
  const LmPageBitmap* previous = tlm_getPageBitmap(host.engine, 3, kWidth, kHeight);
  ASSERT_NE(previous, nullptr);
  // The last page is the one that ends at the book's end; the page before
  // it reaches its start, so that no text is skipped.
  const int32_t last = host.engine->currentPosition();
  // The last page is fitted to the book's end, so it may begin earlier than the last start found
  // by paging from the front.
  EXPECT_LE(last, starts.back());
  EXPECT_LT(previous->position, last);
  LmPageLayout left, right;
  host.engine->layout().preparePageMetrics();
  // layoutSpread returns where the text laid out from the given position ends. The previous page
  // may overlap the last one, hence at least rather than equal; a smaller value would mean text
  // lost between them.
  EXPECT_GE(host.engine->pagination().layoutSpread(previous->position, left, right), last);
}

TEST(PageBitmaps, ASelectionChangeRepaintsWithoutLayingOut) {
  lmtest::BookHost host(options());
  ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
  LmEngine& engine = *host.engine;
  ASSERT_NE(tlm_getPageBitmap(&engine, 1, kWidth, kHeight), nullptr);
  // A copy of the pixels, since the repaint may go into the same buffer. The stamp is read after
  // this first paint, so the layout it needed is not counted.
  const std::vector<uint8_t> before = lmtest::visiblePixels(*tlm_getPageBitmap(&engine, 1, kWidth, kHeight), kWidth, kHeight);
  const int32_t stamp = engine.layout().passStamp();
  engine.setSelection(1, 10, 40);
  const LmPageBitmap* page = tlm_getPageBitmap(&engine, 1, kWidth, kHeight);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(engine.layout().passStamp(), stamp);
  EXPECT_NE(lmtest::visiblePixels(*page, kWidth, kHeight), before);
}

TEST(PageBitmaps, HaveTheWindowsSizeAndAreKeptWhileItStays) {
  lmtest::BookHost host(options());
  ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
  const LmPageBitmap* page = tlm_getPageBitmap(host.engine, 1, kWidth, kHeight);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, kWidth);
  EXPECT_EQ(page->height, kHeight);
  const uint8_t* pixels = page->pixels;
  tlm_gotoPosition(host.engine, 1, 0);
  // The address identifies the buffer: after a turn to a page not yet painted, the current page is
  // painted into the same memory.
  EXPECT_EQ(tlm_getPageBitmap(host.engine, 1, kWidth, kHeight)->pixels, pixels);
  tlm_setNewScreenSize(host.engine, 500, 700);
  page = tlm_getPageBitmap(host.engine, 1, 500, 700);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 500);
  EXPECT_EQ(page->height, 700);
  EXPECT_EQ(page->stride, 2000);
}

// What the current page shows after painting it anew: a style change
// raises the generation, so every page is laid out and painted again.
std::vector<uint8_t> freshPaint(LmEngine* engine, int32_t width, int32_t height) {
  tlm_updateBookStyles(engine, nullptr, 0);
  return lmtest::visiblePixels(*tlm_getPageBitmap(engine, 1, width, height), width, height);
}

TEST(PageBitmaps, APageTurnShowsThePaintedNeighbourAsAFreshPaintWould) {
  for (const bool twoColumns : {false, true}) {
    lmtest::RenderOptions o = options();
    o.twoColumns = twoColumns;
    lmtest::BookHost host(o);
    ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
    LmEngine* engine = host.engine;
    const std::vector<int32_t> starts = host.pageStarts();
    ASSERT_GE(starts.size(), 4u);
    // Start on the second page so that both neighbours exist; four starts leave room for the turn
    // forward and the turn back.
    ASSERT_EQ(tlm_gotoPosition(engine, 5, starts[1]), 0);
    ASSERT_NE(tlm_getPageBitmap(engine, 1, kWidth, kHeight), nullptr);
    for (const int32_t kind : {1, 2}) {  // next page, previous page
      const LmPageBitmap* neighbour = tlm_getPageBitmap(engine, kind == 1 ? 2 : 3, kWidth, kHeight);
      ASSERT_NE(neighbour, nullptr);
      // Address and position are saved before the turn, because the record itself may come to
      // describe another page.
      const uint8_t* painted = neighbour->pixels;
      const int32_t target = neighbour->position;
      ASSERT_EQ(tlm_gotoPosition(engine, kind, 0), 0);
      ASSERT_EQ(engine->currentPosition(), target);
      const int32_t stamp = engine->layout().passStamp();
      const LmPageBitmap* turned = tlm_getPageBitmap(engine, 1, kWidth, kHeight);
      ASSERT_NE(turned, nullptr);
      EXPECT_EQ(turned->pixels, painted) << "the neighbour is shown, not painted again";
      EXPECT_EQ(turned->position, target);
      EXPECT_EQ(engine->layout().passStamp(), stamp) << "no layout";
      const std::vector<uint8_t> shown = lmtest::visiblePixels(*turned, kWidth, kHeight);
      // The page's end is known without laying it out: the next turn goes on.
      LmPageCount count{};
      // Asked before freshPaint lays the page out, so this end comes from what was kept with the
      // neighbour; the same question afterwards must give the same answer.
      ASSERT_EQ(tlm_getPageCount(engine, &count), 0);
      EXPECT_EQ(count.pageStart, target);
      const int32_t end = count.pageEnd;
      EXPECT_EQ(freshPaint(engine, kWidth, kHeight), shown) << "two columns " << twoColumns;
      ASSERT_EQ(tlm_getPageCount(engine, &count), 0);
      EXPECT_EQ(count.pageEnd, end);
    }
  }
}

// A picture file the host loads, made of the pixel the function gives.
struct LoadedPicture {
  // The width alone names the file, so pictures used together need different widths, as 64, 24 and
  // 22 below. writeTemp only makes the path and an empty file, which the PNG then replaces. The
  // pixel source is a plain function pointer, so a lambda passed in cannot capture.
  LoadedPicture(int w, int h, uint32_t (*pixel)(int x, int y)) {
    lmtest::TestImage image(w, h);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) image.at(x, y) = pixel(x, y);
    const std::string path = writeTemp("lumora-picture-" + std::to_string(w) + ".png", "");
    lmtest::writeFile(path, lmtest::encodePng(image, true));
    const std::u16string name = lm::fromUtf8(path);
    record = tlm_loadImageFromFileSystem(0, name.c_str(), false);
  }
  ~LoadedPicture() { tlm_freeImageFromFileSystem(&record); }
  LmPageBitmap* record = nullptr;
};

// The edge shading and a background picture are painted once and copied
// onto the next pages: each page is as a fresh engine paints it first.
TEST(PageBitmaps, EdgeShadingAndBackgroundPictureAreAsAFreshPaintGivesThem) {
  // The shading: translucent, darker towards the gutter. The paper: a
  // translucent pattern over the background colour.
  const LoadedPicture shading(64, 4, [](int x, int y) {
    // The alpha must fit its byte: it is 0 at x = 31, y = 0 and at most 32 * 7 + 3 * 5 = 239 at x
    // = 63, y = 3.
    return static_cast<uint32_t>(std::abs(31 - x) * 7 + y * 5) << 24 | 0x102030;
  });
  const LoadedPicture paper(24, 18, [](int x, int y) {
    return static_cast<uint32_t>(0x80 + x * 5) << 24 | static_cast<uint32_t>(y * 13) << 8 | 0x60;
  });
  // A nine-patch: black markers on the top row and left column stretch
  // its middle.
  const LoadedPicture frame(22, 22, [](int x, int y) -> uint32_t {
    // Row 0 and column 0 hold the markers, black from 8 to 13 and white elsewhere; the corner is
    // white since 0 + 0 is below 8. The picture proper starts at (1, 1).
    if (x == 0 || y == 0) return (x + y >= 8 && x + y < 14) ? 0xFF000000u : 0xFFFFFFFFu;
    return 0xFF000000u | static_cast<uint32_t>(x * 11) << 16 | static_cast<uint32_t>(y * 11) << 8;
  });
  ASSERT_NE(shading.record, nullptr);
  ASSERT_NE(paper.record, nullptr);
  ASSERT_NE(frame.record, nullptr);
  struct Look {
    bool twoColumns;
    LmPageBitmap* skin;
    int32_t tiling;
  };
  for (const Look look : {Look{false, nullptr, 0}, Look{true, nullptr, 0}, Look{true, paper.record, 0},
                          Look{false, paper.record, 1}, Look{true, paper.record, 3},
                          Look{true, frame.record, 0}}) {
    const bool twoColumns = look.twoColumns;
    lmtest::RenderOptions o = options();
    o.twoColumns = twoColumns;
    o.skin = look.skin;
    o.skinTiling = look.tiling;
    auto openWithShading = [&](lmtest::BookHost& host) {
      tlm_setServiceBitmap(host.engine, nullptr, nullptr, nullptr, shading.record, nullptr,
                           nullptr);
      return host.open(lmtest::fixturePath("layout/plain.txt"));
    };
    lmtest::BookHost paging(o);
    ASSERT_TRUE(openWithShading(paging));
    const std::vector<int32_t> starts = paging.pageStarts();
    ASSERT_GE(starts.size(), 3u);
    // One host keeps turning while each page gets a new host for comparison. From the second page
    // on, the paging host can use the shading and background it kept; the limit of four pages
    // bounds the work.
    for (size_t k = 0; k < std::min<size_t>(starts.size(), 4); ++k) {
      const std::vector<uint8_t> turned =
          lmtest::visiblePixels(*paging.pageAt(starts[k]), kWidth, kHeight);
      lmtest::BookHost fresh(o);
      ASSERT_TRUE(openWithShading(fresh));
      EXPECT_EQ(lmtest::visiblePixels(*fresh.pageAt(starts[k]), kWidth, kHeight), turned)
          << "page " << k << ", two columns " << twoColumns << ", background picture "
          << (look.skin != nullptr) << " laid " << look.tiling;
    }
  }
}

TEST(PageBitmaps, TheCurrentPageIsPaintedAloneAndAShownSelectionIsNeverTakenFromANeighbour) {
  lmtest::BookHost host(options());
  ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
  LmEngine& engine = *host.engine;
  const int32_t stamp = engine.layout().passStamp();
  ASSERT_NE(tlm_getPageBitmap(&engine, 1, kWidth, kHeight), nullptr);
  EXPECT_EQ(engine.layout().passStamp(), stamp + 1) << "one page laid out";
  const LmPageBitmap* next = tlm_getPageBitmap(&engine, 2, kWidth, kHeight);
  ASSERT_NE(next, nullptr);
  const uint8_t* painted = next->pixels;
  const int32_t target = next->position;
  // The selection is set after the next page was painted and starts where that page starts, so the
  // painted neighbour lacks it. The turn must therefore paint again, in another buffer, instead of
  // showing that bitmap.
  engine.setSelection(1, target, target + 20);
  ASSERT_EQ(tlm_gotoPosition(&engine, 1, 0), 0);
  const LmPageBitmap* turned = tlm_getPageBitmap(&engine, 1, kWidth, kHeight);
  ASSERT_NE(turned, nullptr);
  EXPECT_NE(turned->pixels, painted);
  EXPECT_NE(tlm_getSelectedPoint(&engine, true)->position, -1) << "the end points are drawn";
}

TEST(PageBitmaps, TheWaitPageNeverStandsForAPreviousPage) {
  lmtest::BookHost host(options());
  SolidPicture wait(40, 40, 0xFF00FF00);
  tlm_setServiceBitmap(host.engine, nullptr, nullptr, &wait.record, nullptr, nullptr, nullptr);
  ASSERT_TRUE(host.open(lmtest::fixturePath("layout/plain.txt")));
  LmEngine& engine = *host.engine;
  // The previous page of position 2 is keyed apart from the service pages
  // (-1 without a book, -2 while one is busy).
  ASSERT_EQ(tlm_gotoPosition(&engine, 5, 2), 0);
  engine.setBookStateForTests(TLM_STATE_PAGINATING);
  const LmPageBitmap* waiting = tlm_getPageBitmap(&engine, 1, kWidth, kHeight);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->secondKey, -2);
  // The picture has 40 * 40 = 1600 pixels; the bound of 1000 shows that it was drawn without
  // fixing how much of it.
  EXPECT_GT(countPixels(*waiting, 0xFF00FF00), 1000);  // the wait picture
  EXPECT_EQ(tlm_getPageBitmap(&engine, 2, kWidth, kHeight), nullptr);
  engine.setBookStateForTests(TLM_STATE_READY);
  // Asked right after the wait page was painted: a key that matched would bring back the green
  // picture as the previous page.
  const LmPageBitmap* previous = tlm_getPageBitmap(&engine, 3, kWidth, kHeight);
  ASSERT_NE(previous, nullptr);
  EXPECT_NE(previous->secondKey, -2);
  EXPECT_EQ(previous->position, 0);
  EXPECT_EQ(countPixels(*previous, 0xFF00FF00), 0);
}

TEST(PageBitmaps, APictureThatCannotBeHadShowsTheBrokenImage) {
  lmtest::BookHost host(options());
  SolidPicture broken(32, 24, 0xFF0000FF);
  tlm_setServiceBitmap(host.engine, &broken.record, nullptr, nullptr, nullptr, nullptr, nullptr);
  const std::string book = writeTemp(
      "lumora-broken-picture.fb2",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
      "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
      "xmlns:l=\"http://www.w3.org/1999/xlink\"><body><section><p>Before the picture.</p>"
      "<image l:href=\"#nowhere\"/><p>After it.</p></section></body></FictionBook>\n");
  ASSERT_TRUE(host.open(book));
  const LmPageBitmap* page = tlm_getPageBitmap(host.engine, 1, kWidth, kHeight);
  ASSERT_NE(page, nullptr);
  // An exact count: 32 * 24 = 768 pixels mean the picture was drawn once, at its own size, with no
  // blending at its edges.
  EXPECT_EQ(countPixels(*page, 0xFF0000FF), 32 * 24);
}

TEST(PageBitmaps, NoBookGivesOnlyTheCurrentServicePage) {
  lmtest::BookHost host(options());
  const LmPageBitmap* page = tlm_getPageBitmap(host.engine, 1, kWidth, kHeight);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->secondKey, -1);
  EXPECT_EQ(tlm_getPageBitmap(host.engine, 2, kWidth, kHeight), nullptr);
  EXPECT_EQ(tlm_getPageBitmap(host.engine, 3, kWidth, kHeight), nullptr);
  // Zeroed first, so the -1 read below shows that the call fills in pageStart even when it fails.
  LmPageCount count{};
  EXPECT_EQ(tlm_getPageCount(host.engine, &count), -1);
  EXPECT_EQ(count.pageStart, -1);
  EXPECT_EQ(tlm_gotoPosition(host.engine, 1, 0), -1);
}

// A book made to hurt: sizes of zero from its style sheet, a paragraph
// without spaces, a table of thousands of columns, pictures of absurd
// declared sizes. It opens, pages to its end and paints every page.
TEST(HostileBook, PagesToItsEndThroughTheInterface) {
  lmtest::TestImage picture(4, 4, 0xFF336699);
  // The data holds 4 by 4 pixels while the header claims 100000 by 100000; a buffer taken from
  // that claim at four bytes a pixel would need 40 GB.
  const std::string huge = lmtest::base64(lmtest::withDeclaredSize(lmtest::encodePng(picture, false), 100000, 100000));
  const std::string thin = lmtest::base64(lmtest::encodePng(lmtest::TestImage(4000, 1, 0xFF000000), false));
  std::string book =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook "
      "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
      "xmlns:l=\"http://www.w3.org/1999/xlink\"><stylesheet type=\"text/css\">"
      "p { font-size: 0 } .big { font-size: 100000% }</stylesheet><body><section>"
      "<p>zero sized text</p><p class=\"big\">enormous</p><p>";
  book += std::string(200000, 'x');
  book += "</p><table><tr>";
  // In one row on a page 480 wide, 3000 cells have less than a sixth of a pixel each.
  for (int i = 0; i < 3000; ++i) book += "<td>cell " + std::to_string(i) + "</td>";
  book += "</tr></table><image l:href=\"#huge\"/><image l:href=\"#thin\"/><p>the end</p>"
          "</section></body><binary id=\"huge\" content-type=\"image/png\">" + huge +
          "</binary><binary id=\"thin\" content-type=\"image/png\">" + thin +
          "</binary></FictionBook>\n";
  lmtest::BookHost host(options());
  ASSERT_TRUE(host.open(writeTemp("lumora-hostile.fb2", book)));
  const std::vector<int32_t> starts = host.pageStarts();
  EXPECT_GT(starts.size(), 5u);
  EXPECT_LT(starts.size(), 5000u);
  LmPageCount count{};
  tlm_getPageCount(host.engine, &count);
  EXPECT_TRUE(count.atEnd);
  // Paints a sample: 45 starts give a step of 2 and so 23 pages. Below twenty starts the division
  // gives 0, and without the lower bound of 1 the loop would never end.
  for (size_t k = 0; k < starts.size(); k += std::max<size_t>(starts.size() / 20, 1))
    EXPECT_NE(host.pageAt(starts[k]), nullptr);
}

}  // namespace
