// Pages of small books of ours, checked by their pixels: what published
// books need to look right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/fixtures.h"
#include "tools/render_host.h"

namespace {

constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 640;

// A page's pixels, with the dark ones (text and rules) found by position.
struct Ink {
  std::vector<uint8_t> bgra;

  bool dark(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    return bgra[i] + bgra[i + 1] + bgra[i + 2] < 3 * 128;
  }
  int32_t darkInRow(int32_t y, int32_t x0 = 0, int32_t x1 = kWidth) const {
    int32_t n = 0;
    for (int32_t x = x0; x < x1; ++x) n += dark(x, y);
    return n;
  }
};

// The first page of a book of ours; with `search`, the hits of that search
// are marked on it.
Ink firstPage(const std::string& book, const char16_t* search = nullptr) {
  lmtest::RenderOptions options;
  options.tableMode = 1;
  options.width = kWidth;
  options.height = kHeight;
  lmtest::BookHost host(options);
  EXPECT_TRUE(host.open(lmtest::fixturePath("layout/" + book)));
  if (search) {
    EXPECT_TRUE(host.find(search));
  }
  const std::vector<int32_t> starts = host.pageStarts();
  EXPECT_FALSE(starts.empty());
  const LmPageBitmap* page = starts.empty() ? nullptr : host.pageAt(starts[0]);
  EXPECT_NE(page, nullptr);
  if (page && std::getenv("LUMORA_KEEP_PAGES"))
    lmtest::writePng(book + ".png", lmtest::visiblePixels(*page, kWidth, kHeight), kWidth, kHeight);
  return Ink{page ? lmtest::visiblePixels(*page, kWidth, kHeight) : std::vector<uint8_t>()};
}

struct Band {
  int32_t top, bottom;  // rows strictly between two horizontal rules
};

// The rows of a table: the bands between its horizontal rules.
std::vector<Band> tableRows(const Ink& ink) {
  std::vector<int32_t> rules;
  for (int32_t y = 0; y < kHeight; ++y)
    if (ink.darkInRow(y) > kWidth / 2) rules.push_back(y);
  std::vector<Band> bands;
  for (size_t i = 1; i < rules.size(); ++i)
    if (rules[i] - rules[i - 1] > 6) bands.push_back({rules[i - 1] + 1, rules[i]});
  return bands;
}

// Leftmost and rightmost text pixel of a band between x0 and x1; columns
// dark over most of the band are the cell rules and do not count.
std::pair<int32_t, int32_t> textSpan(const Ink& ink, Band band, int32_t x0, int32_t x1) {
  int32_t left = kWidth, right = -1;
  for (int32_t x = x0; x < x1; ++x) {
    int32_t n = 0;
    for (int32_t y = band.top; y < band.bottom; ++y) n += ink.dark(x, y);
    if (n == 0 || n > (band.bottom - band.top) * 3 / 4) continue;
    left = std::min(left, x);
    right = std::max(right, x);
  }
  return {left, right};
}

TEST(BookLook, TableCellsKeepTheirAlignment) {
  // Two equal columns: the first one's text lies in the page's left half.
  const Ink ink = firstPage("cells.html");
  const std::vector<Band> rows = tableRows(ink);
  ASSERT_EQ(rows.size(), 3u);
  const int32_t half = kWidth / 2, quarter = kWidth / 4;
  const auto [rightL, rightR] = textSpan(ink, rows[0], 0, half);
  const auto [centreL, centreR] = textSpan(ink, rows[1], 0, half);
  const auto [leftL, leftR] = textSpan(ink, rows[2], 0, half);
  ASSERT_GE(rightR, 0);
  ASSERT_GE(centreR, 0);
  ASSERT_GE(leftR, 0);
  EXPECT_GT(rightL, quarter) << "right-aligned cell";
  EXPECT_NEAR((centreL + centreR) / 2, quarter, 12) << "centred cell";
  EXPECT_LT(leftR, quarter) << "plain cell";
}

TEST(BookLook, DropCapOfOneLineStaysAboveTheNextBlock) {
  // A paragraph of one line with a drop cap, then a table: the table's top
  // rule lies below the whole cap, and its text is not moved beside it.
  const Ink ink = firstPage("dropcap.html");
  const std::vector<Band> rows = tableRows(ink);
  ASSERT_FALSE(rows.empty());
  const int32_t rule = rows[0].top - 1;
  // The cap: the first ink in the column left of the first line's text,
  // down to the first clear row.
  int32_t y = 0;
  while (y < kHeight && ink.darkInRow(y, 0, 40) == 0) ++y;
  while (y < kHeight && ink.darkInRow(y, 0, 40) > 0) ++y;
  const int32_t capBottom = y - 1;
  ASSERT_GT(capBottom, 0);
  EXPECT_LT(capBottom, rule) << "the cap reaches the table";
  const auto [left, right] = textSpan(ink, rows[0], 0, kWidth);
  ASSERT_GE(right, 0);
  EXPECT_LT(left, 40) << "the cell's text starts at the cell's left, not beside the cap";
}

// The columns of a line's band with ink, cut into words where at least
// `gap` clear columns stand between them.
std::vector<std::pair<int32_t, int32_t>> wordSpans(const Ink& ink, int32_t top, int32_t bottom,
                                                   int32_t gap) {
  std::vector<std::pair<int32_t, int32_t>> words;
  int32_t clear = gap;
  for (int32_t x = 0; x < kWidth; ++x) {
    int32_t n = 0;
    for (int32_t y = top; y < bottom; ++y) n += ink.dark(x, y);
    if (n == 0) {
      ++clear;
      continue;
    }
    if (clear >= gap) words.push_back({x, x});
    words.back().second = x;
    clear = 0;
  }
  return words;
}

TEST(BookLook, ASearchHitInsideARightToLeftWordMarksOnlyThatPart) {
  // "عال" inside "بالعالم": the hit is drawn inside the word, the word's
  // letters as before, and nothing else on the page changes.
  const Ink plain = firstPage("rtl-search.html");
  const Ink marked = firstPage("rtl-search.html", u"\u0639\u0627\u0644");
  int32_t left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const size_t i = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
      if (std::equal(&plain.bgra[i], &plain.bgra[i] + 3, &marked.bgra[i])) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "no hit drawn";
  const auto words = wordSpans(plain, top, bottom + 1, 5);
  ASSERT_EQ(words.size(), 4u);
  // Shown right to left: the second word of the text is the third from the left.
  const auto [wordLeft, wordRight] = words[2];
  EXPECT_GE(left, wordLeft - 1);
  EXPECT_LE(right, wordRight + 1);
  EXPECT_LT(right - left, (wordRight - wordLeft) * 3 / 4) << "more than the hit is marked";
}

}  // namespace
