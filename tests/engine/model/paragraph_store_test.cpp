#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/LmParagraphStore.h"
#include "model/LmStyleWords.h"

namespace {

using namespace lm;

void addParagraph(LmParagraphStore& store, std::u16string text, int32_t sourceStart = -1,
                  int32_t sourceEnd = -1) {
  auto p = std::make_unique<LmOneParagraph>();
  p->firstSymbol = store.storedLength();
  p->length = static_cast<int32_t>(text.size());
  p->text = std::move(text);
  p->sourceStart = sourceStart;
  p->sourceEnd = sourceEnd;
  store.append(std::move(p));
  store.runningPosition = store.storedLength();
}

// What the lookups must answer, by a plain scan.
int32_t referenceParagraphNum(const LmParagraphStore& store, int32_t position) {
  const int32_t count = store.getParagraphCount();
  if (position >= store.storedLength()) return count - 1;
  if (position < 0) return 0;
  for (int32_t i = 0; i < count; ++i)
    if (position < store.getParagraph(i)->endSymbol()) return i;
  return count - 1;
}

int32_t referencePositionForSource(const LmParagraphStore& store, int32_t offset) {
  const int32_t count = store.getParagraphCount();
  int32_t q = -1;  // last paragraph starting before the offset
  for (int32_t i = 0; i < count; ++i)
    if (store.getParagraph(i)->sourceStart < offset) q = i;
  if (q < 0) return store.getParagraph(0)->firstSymbol;
  if (offset < store.getParagraph(q)->sourceEnd || q == count - 1)
    return store.getParagraph(q)->firstSymbol;
  return store.getParagraph(q + 1)->firstSymbol;
}

TEST(ParagraphStore, LookupsAgreeWithAScanOverRandomModels) {
  std::mt19937 random(12345);
  for (int model = 0; model < 200; ++model) {
    LmParagraphStore store;
    const int count = 1 + static_cast<int>(random() % 40);
    int32_t source = static_cast<int32_t>(random() % 5);
    for (int i = 0; i < count; ++i) {
      const int32_t length = 1 + static_cast<int32_t>(random() % 12);
      const int32_t sourceLength = 1 + static_cast<int32_t>(random() % 30);
      addParagraph(store, std::u16string(static_cast<size_t>(length), u'x'), source,
                   source + sourceLength);
      source += sourceLength + static_cast<int32_t>(random() % 6);  // gaps between paragraphs
    }
    const int32_t length = store.storedLength();
    // In order, as layout asks, and then in any order, as taps and jumps do.
    std::vector<int32_t> positions;
    for (int32_t pos = -3; pos <= length + 3; ++pos) positions.push_back(pos);
    for (int32_t pos : positions)
      ASSERT_EQ(store.findParagraphNum(pos), referenceParagraphNum(store, pos)) << model << " " << pos;
    std::shuffle(positions.begin(), positions.end(), random);
    for (int32_t pos : positions)
      ASSERT_EQ(store.findParagraphNum(pos), referenceParagraphNum(store, pos)) << model << " " << pos;
    for (int32_t offset = -2; offset <= source + 3; ++offset)
      ASSERT_EQ(store.findPositionForSource(offset), referencePositionForSource(store, offset))
          << model << " " << offset;
  }
}

TEST(ParagraphStore, PositionLookupEdges) {
  LmParagraphStore store;
  EXPECT_EQ(store.findParagraphNum(0), -1);
  EXPECT_EQ(store.findPositionForSource(0), -1);
  addParagraph(store, u"abc", 0, 3);
  addParagraph(store, u"de", 10, 12);
  EXPECT_EQ(store.findParagraphNum(5), 1);   // the book length: last paragraph
  EXPECT_EQ(store.findParagraphNum(-7), 0);
  EXPECT_EQ(store.findParagraphNum(3), 1);
  EXPECT_EQ(store.findPositionForSource(5), 3);  // between two ranges: the later one
  EXPECT_EQ(store.findPositionForSource(2), 0);
  EXPECT_EQ(store.getParagraph(2), nullptr);
  EXPECT_EQ(store.getParagraph(-1), nullptr);
}

// A running position ahead of the stored paragraphs (a parse stopped inside
// a paragraph) and a broken cover of positions must not hang a lookup.
TEST(ParagraphStore, LookupsEndOnABrokenStore) {
  LmParagraphStore store;
  addParagraph(store, u"abc");
  addParagraph(store, u"def");
  store.runningPosition = 100;
  EXPECT_EQ(store.findParagraphNum(50), 1);
  store.getParagraph(1)->firstSymbol = 10;  // a gap 3..9
  for (int32_t pos = -1; pos < 20; ++pos) {
    const int32_t n = store.findParagraphNum(pos);
    EXPECT_TRUE(n == 0 || n == 1) << pos;
  }
  // Source starts out of order.
  store.getParagraph(0)->sourceStart = 50;
  store.getParagraph(1)->sourceStart = 5;
  for (int32_t offset = 0; offset < 60; ++offset) {
    const int32_t pos = store.findPositionForSource(offset);
    EXPECT_TRUE(pos == 0 || pos == 10) << offset;
  }
}

TEST(ParagraphStore, ClampToLastSymbol) {
  using namespace std::literals;
  struct Case {
    std::u16string_view last;
    int32_t position;  // -1: the book length
    int32_t expected;  // offset into the last paragraph; -100: the position itself
  } cases[] = {
      {u"ab cd"sv, -1, 2},        // the space between the two words
      {u"ab cd  "sv, -1, 2},      // trailing spaces do not count
      {u"ab cd"sv, 1, -100},      // a smaller position stays
      {u"abcd"sv, -1, 0},         // one word: the paragraph start
      {u"ab\ncd"sv, -1, 2},       // a line break ends the scan
      {u"ab\x01x\x04"sv, -1, 2},  // so does a mark
      {u"a" u"\xE401" u"bc d\0"sv, -1, 4},
  };
  for (const auto& c : cases) {
    LmParagraphStore store;
    addParagraph(store, u"first paragraph");
    addParagraph(store, std::u16string(c.last));
    const int32_t position = c.position < 0 ? store.storedLength() : 15 + c.position;
    const int32_t expected = c.expected == -100 ? position : 15 + c.expected;
    EXPECT_EQ(store.clampToLastSymbol(position), expected) << c.last.size();
  }
}

TEST(ParagraphStore, RemoveCoverParagraphKeepsLaterPositions) {
  LmParagraphStore store;
  addParagraph(store, std::u16string(u"\x02*\x03", 3), 0, 5);
  addParagraph(store, u"Title", 6, 20);
  addParagraph(store, u"Text", 21, 30);
  store.removeCoverParagraph();
  ASSERT_EQ(store.getParagraphCount(), 2);
  const LmOneParagraph& first = *store.getParagraph(0);
  EXPECT_EQ(first.firstSymbol, 0);
  EXPECT_EQ(first.length, 8);
  EXPECT_EQ(first.text, std::u16string_view(u"\0\0\0Title", 8));
  // The 'T' of the title was at position 3 and stays there.
  EXPECT_EQ(store.findParagraphNum(3), 0);
  EXPECT_EQ(first.text[3], u'T');
  EXPECT_EQ(store.getParagraph(1)->firstSymbol, 8);
  EXPECT_EQ(store.storedLength(), store.runningPosition);
}

TEST(ParagraphStore, RemoveCoverParagraphLeavesOtherBooksAlone) {
  LmParagraphStore single;
  addParagraph(single, std::u16string(u"\x02*\x03", 3));
  single.removeCoverParagraph();
  EXPECT_EQ(single.getParagraphCount(), 1);

  LmParagraphStore notCover;
  addParagraph(notCover, std::u16string(u"\x02" u"a\x03", 3));
  addParagraph(notCover, u"Text");
  notCover.removeCoverParagraph();
  EXPECT_EQ(notCover.getParagraphCount(), 2);
}

void addStyled(LmParagraphStore& store, uint64_t charStyle) {
  LmOneParagraph p;
  p.firstSymbol = store.storedLength();
  p.length = 1;
  p.style.charStyle = charStyle;
  store.append(std::move(p), u"x");
}

TEST(ParagraphStore, NotesEachParagraphFontOnceInTheOrderTheyCome) {
  const uint64_t text = kCharSize100;
  const uint64_t title = kCharSize.value(130) | kCharBold;
  const uint64_t poem = kCharSize100 | kCharItalic;
  LmParagraphStore store;
  addStyled(store, title);
  addStyled(store, text);
  addStyled(store, text | kCharUnderline | kCharColourSlot.value(kSlotLink));  // same font
  addStyled(store, poem);
  addStyled(store, text);
  addStyled(store, title | kCharColourSlot.value(kSlotBold));  // same font as the first
  EXPECT_EQ(store.fontStyles(), (std::vector<uint64_t>{title, text, poem}));

  store.clear();
  EXPECT_TRUE(store.fontStyles().empty());
  addStyled(store, poem);
  EXPECT_EQ(store.fontStyles(), (std::vector<uint64_t>{poem}));
}

TEST(ParagraphStore, NotesABoundedNumberOfFonts) {
  // A hostile book can give every paragraph a size of its own.
  LmParagraphStore store;
  for (uint64_t size = 1; size < 400; ++size) addStyled(store, kCharSize.value(size));
  ASSERT_EQ(store.fontStyles().size(), LmParagraphStore::kMaxFontStyles);
  EXPECT_EQ(store.fontStyles().back(), kCharSize.value(LmParagraphStore::kMaxFontStyles));
}

}  // namespace
