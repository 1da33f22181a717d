// Marks on a laid-out column before painting: bookmark highlights with
// their colour slots, the selection, and search hits while nothing is
// selected.
#include <gtest/gtest.h>

#include "core/page/LmPageMarks.h"
#include "painted_page.h"

namespace {

using lm::kCharHighlighted;
using lm::kCharHighlightSlot;
using lm::kCharSelected;

// Per character of the column: '.' none, the slot digit when highlighted,
// 's' when selected; lines separated by '|'.
std::string marks(const lm::LmPageLayout& layout) {
  std::string out;
  for (int32_t l = 0; l < layout.lineIndex; ++l) {
    if (l) out += '|';
    for (uint64_t style : layout.lines[l].styles) {
      if (style & kCharSelected) out += 's';
      else if (style & kCharHighlighted) out += char('0' + kCharHighlightSlot.get(style));
      else out += '.';
    }
  }
  return out;
}

LmOneBookmark bookmark(int32_t start, int32_t end, int32_t kind) {
  LmOneBookmark b{};
  b.start = start;
  b.end = end;
  b.kind = kind;
  return b;
}

LmOneSearchResult hit(int32_t start, int32_t end) {
  LmOneSearchResult h{};
  h.start = start;
  h.end = end;
  return h;
}

// "abc defg-" | "hi jk": abc 10..12, defg 14..17 and a break hyphen, hi
// 18..19, jk 21..22.
struct Column : lmtest::PaintedColumn {
  Column() : PaintedColumn(0, 10) {
    line(u"abc defg~", 30, true);
    line(u"hi jk", 45);
  }
};

std::string marked(const lm::LmMarkSources& sources, Column column = {}) {
  lm::applyBookmarkMarks(column.layout, sources);
  return marks(column.layout);
}

TEST(PageMarks, BookmarksByKind) {
  const struct {
    LmBookmarkList bookmarks;
    const char* expected;
  } cases[] = {
      {{bookmark(11, 15, 4)}, ".44.44...|....."},
      {{bookmark(14, 17, 4)}, "....44444|....."},  // with the break hyphen after 17
      {{bookmark(0, 100, 2)}, "222.22222|22.22"},  // around the whole column
      {{bookmark(5, 11, 6)}, "66.......|....."},
      {{bookmark(10, 14, 5), bookmark(12, 14, 1)}, "55.......|....."},  // kind 1 clears
      {{bookmark(10, 12, 7), bookmark(11, 12, 3)}, "733......|....."},
      {{bookmark(10, 22, 0)}, ".........|....."},  // kind 0 is skipped
      {{bookmark(30, 40, 3)}, ".........|....."},
  };
  for (const auto& c : cases) {
    lm::LmMarkSources sources;
    sources.bookmarks = &c.bookmarks;
    EXPECT_EQ(marked(sources), c.expected) << c.expected;
  }
}

TEST(PageMarks, TheSelectionOnTextLines) {
  Column column;
  column.line(u"note", 90, true, true);
  for (auto& line : column.layout.lines)
    for (uint64_t& style : line.styles) style |= kCharSelected;
  lm::LmMarkSources sources;
  sources.selectionMode = 1;
  sources.selection = {12, 19, -1};
  lm::applyBookmarkMarks(column.layout, sources);
  EXPECT_EQ(marks(column.layout), "..s.sssss|ss...|ssss");  // the note line is left alone
  sources.selectionMode = 4;  // cleared: the highlight goes at the next paint
  lm::applyBookmarkMarks(column.layout, sources);
  EXPECT_EQ(marks(column.layout), ".........|.....|ssss");
}

TEST(PageMarks, SearchHitsOnlyWhileNothingIsSelected) {
  const std::vector<LmOneSearchResult> hits = {hit(1, 4), hit(5, 11), hit(16, 18), hit(21, 22),
                                               hit(30, 31)};
  lm::LmMarkSources sources;
  sources.hits = &hits;
  EXPECT_EQ(marked(sources), "11....111|1..11");
  const std::vector<LmOneSearchResult> spanning = {hit(0, 100)};
  sources.hits = &spanning;
  EXPECT_EQ(marked(sources), ".........|.....");
  sources.hits = &hits;
  sources.selectionMode = 2;
  sources.selection = {21, 21, -1};
  EXPECT_EQ(marked(sources), ".........|...s.");
  // Painted again without a new layout, the column loses marks whose
  // sources are gone.
  Column again;
  sources = {};
  sources.hits = &hits;
  lm::applyBookmarkMarks(again.layout, sources);
  ASSERT_EQ(marks(again.layout), "11....111|1..11");
  sources.hits = nullptr;
  sources.selectionMode = 4;
  lm::applyBookmarkMarks(again.layout, sources);
  EXPECT_EQ(marks(again.layout), ".........|.....");
  sources.hits = &hits;
  sources.selectionMode = 2;
  sources.selection = {21, 21, -1};
  // Bookmarks are marked whatever the selection.
  const LmBookmarkList bookmarks = {bookmark(10, 10, 3)};
  sources.bookmarks = &bookmarks;
  EXPECT_EQ(marked(sources), "3........|...s.");
}

// The search leaves overlapping hits ("aa" in "aaaa") in order; a list
// in another order marks the same as its hits one by one.
TEST(PageMarks, OverlappingAndUnorderedHits) {
  const struct {
    std::vector<LmOneSearchResult> hits;
    const char* expected;
  } cases[] = {
      {{hit(10, 11), hit(11, 12), hit(15, 16), hit(16, 17)}, "111..1111|....."},
      {{hit(12, 14), hit(14, 15), hit(19, 21)}, "..1.11...|.1.1."},
      {{hit(16, 17), hit(10, 11)}, "11....111|....."},
      {{hit(10, 19), hit(11, 12)}, "111.11111|11..."},
      {{hit(5, 11), hit(21, 40)}, "11.......|...11"},
  };
  for (const auto& c : cases) {
    lm::LmMarkSources sources;
    sources.hits = &c.hits;
    EXPECT_EQ(marked(sources), c.expected) << c.expected;
  }
}

}  // namespace
