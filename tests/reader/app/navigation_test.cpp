/*
 * Drives a fake binding through its back stack, chapter jumps, contents lookup and bar text. Jumps
 * are recorded in `moves` as pairs whose second number is the target. The page does not follow by
 * itself, so the back stack tests set `pageStart` by hand after a jump, and that value is what the
 * next jump stores as the place to come back to. Chapter jumps use the same stack, which ties the
 * two groups together.
 */
#include <gtest/gtest.h>

#include <random>

#include "support/InputFakes.h"

namespace {

using lm::ContentItem;
using Moves = std::vector<std::pair<int, int>>;

TEST(BackStack, KeepsTheLastSixteenJumps) {
  lmtest::InputWorld world;
  lmtest::FakeBinding& b = world.binding;
  // The jumps leave from 10, 20 and so on to 170. The seventeenth finds sixteen places stored, so
  // 10 falls out, the rest shift down one slot, and 170 takes slot 15.
  for (int i = 0; i < 17; ++i) {
    b.pageStart = 10 * (i + 1);
    b.pushAndGoto(1000 + i, 5);
  }
  EXPECT_EQ(b.backStack.index, 16);
  EXPECT_EQ(b.backStack.count, 16);
  EXPECT_EQ(b.backStack.entries[0], 20) << "the oldest jump was dropped";
  EXPECT_EQ(b.backStack.entries[15], 170);
  b.moves.clear();
  b.pageStart = 1016;
  // Going back from the top first stores the current place, 1016, in slot 16, then lowers the
  // index to 15 and goes to the 170 held there. The array therefore needs one slot more than the
  // sixteen jumps it keeps.
  b.historyBack();
  EXPECT_EQ(b.backStack.entries[16], 1016) << "slot 16 keeps the place left";
  EXPECT_EQ(b.backStack.index, 15);
  EXPECT_EQ(b.moves, (Moves{{5, 170}}));
  b.pageStart = 170;
  b.historyForward();
  EXPECT_EQ(b.moves, (Moves{{5, 170}, {5, 1016}}));
  EXPECT_EQ(b.backStack.index, 16);
}

TEST(BackStack, BackForwardAndANewJump) {
  lmtest::InputWorld world;
  lmtest::FakeBinding& b = world.binding;
  b.pageStart = 0;
  b.pushAndGoto(500, 5);
  b.pageStart = 500;
  b.pushAndGoto(900, 5);
  b.pageStart = 900;
  b.historyBack();
  b.pageStart = 500;
  b.historyBack();
  b.pageStart = 0;
  EXPECT_EQ(b.backStack.index, 0);
  EXPECT_EQ(b.backStack.count, 2);
  b.historyForward();
  b.pageStart = 500;
  EXPECT_EQ(b.moves, (Moves{{5, 500}, {5, 900}, {5, 500}, {5, 0}, {5, 500}}));

  // The step forward left the index at 1, so this push stores 500 in slot 1 and raises the index
  // to 2. Index and count are then equal, which leaves nothing to go forward to.
  b.pushAndGoto(700, 5);  // a new jump drops what lay ahead
  EXPECT_EQ(b.backStack.index, 2);
  EXPECT_EQ(b.backStack.count, 2);
  b.moves.clear();
  b.positionChanged = false;
  b.historyForward();
  EXPECT_TRUE(b.moves.empty());
  EXPECT_TRUE(b.positionChanged) << "even a step that goes nowhere marks the position";
}

TEST(BackStack, EmptyStackAndNegativeTargets) {
  lmtest::InputWorld world;
  lmtest::FakeBinding& b = world.binding;
  b.historyBack();
  b.historyForward();
  EXPECT_TRUE(b.moves.empty());
  EXPECT_TRUE(b.positionChanged);
  EXPECT_EQ(b.backStack.index, 0);
  EXPECT_EQ(b.backStack.count, 0);

  b.pageStart = -1;  // no page yet: the jump leaves a target of -1
  b.pushAndGoto(300, 5);
  b.moves.clear();
  b.pageStart = 300;
  b.historyBack();
  EXPECT_TRUE(b.moves.empty()) << "a target below 0 is skipped";
  EXPECT_EQ(b.backStack.index, 0) << "but the index moved";
}

// Builds a contents list in the order given; -1 stands for an entry whose position is not
// resolved.
QList<ContentItem> chapters(std::initializer_list<int> positions) {
  QList<ContentItem> list;
  for (int p : positions) {
    ContentItem item;
    item.position = p;
    item.title = QStringLiteral("chapter at %1").arg(p);
    list.append(item);
  }
  return list;
}

struct ChapterCase {
  const char* what;
  std::initializer_list<int> contents;
  int pageStart, pageEnd;
  bool next;
  Moves moves;
};

TEST(Chapters, NextAndPrevious) {
  // Previous takes the last entry before the page start, so from 250 it goes to 200, and from 200
  // itself to 100. The scan keeps a candidate: in 0, 100, -1 the last entry wipes out 100 and no
  // jump follows, while in 0, -1, 200 the 200 becomes a new one.
  const ChapterCase cases[] = {
      {"next", {0, 100, 200, 300}, 150, 180, true, {{5, 200}}},
      {"next from a chapter start", {0, 100, 200, 300}, 100, 150, true, {{5, 200}}},
      {"next on the last page", {0, 100, 200, 300}, 350, 400, true, {}},
      {"previous", {0, 100, 200, 300}, 250, 280, false, {{5, 200}}},
      {"previous from a chapter start", {0, 100, 200, 300}, 200, 230, false, {{5, 100}}},
      {"previous inside the last chapter", {0, 100, 200, 300}, 350, 400, false, {{5, 300}}},
      {"previous in the first chapter", {0, 100, 200, 300}, 0, 50, false, {}},
      {"an unresolved entry clears the candidate", {0, 100, -1}, 250, 280, false, {}},
      {"a later entry sets it again", {0, -1, 200}, 250, 280, false, {{5, 200}}},
      {"no contents: next", {}, 10, 20, true, {}},
      {"no contents: previous", {}, 10, 20, false, {}},
  };
  for (const ChapterCase& c : cases) {
    lmtest::InputWorld world;
    lmtest::FakeBinding& b = world.binding;
    b.contents = chapters(c.contents);
    b.pageStart = c.pageStart;
    b.pageEnd = c.pageEnd;
    if (c.next) {
      b.nextChapter();
    } else {
      b.previousChapter();
    }
    EXPECT_EQ(b.moves, c.moves) << c.what;
    // A chapter jump stores the page it leaves, so the reader can go back; when there is no target
    // the stack must stay untouched.
    EXPECT_EQ(b.backStack.index, c.moves.empty() ? 0 : 1) << c.what;
    if (!c.moves.empty()) {
      EXPECT_EQ(b.backStack.entries[0], c.pageStart) << c.what;
    }
  }
}

TEST(Chapters, FindContentAtMatchesALinearSearch) {
  // A fixed seed gives the same lists on every run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    lmtest::InputWorld world;
    lmtest::FakeBinding& b = world.binding;
    const int n = 1 + int(random() % 20);
    int position = int(random() % 50);
    for (int i = 0; i < n; ++i) {
      ContentItem item;
      item.position = position;
      b.contents.append(item);
      // Steps of 1 to 40 keep the positions rising without duplicates, and leave `position` beyond
      // the last entry for the loop below.
      position += 1 + int(random() % 40);
    }
    for (int wanted = -3; wanted <= position + 3; ++wanted) {
      // Starting from the first entry sets the rule for positions before it: they get the first
      // entry, not null.
      const ContentItem* expected = &b.contents.first();
      for (const ContentItem& item : b.contents)
        if (item.position <= wanted) expected = &item;
      ASSERT_EQ(b.findContentAt(wanted), expected) << "round " << round << " at " << wanted;
    }
  }
  lmtest::InputWorld world;
  EXPECT_EQ(world.binding.findContentAt(5), nullptr) << "no contents";
  world.binding.contents = chapters({0, -1, 40});
  // The entry at 0 would fit 5, yet the unresolved one beside it makes the whole lookup give null.
  EXPECT_EQ(world.binding.findContentAt(5), nullptr) << "an entry that stays unresolved";
  EXPECT_FALSE(world.binding.resolveContentPosition(&world.binding.contents[1]));
  EXPECT_TRUE(world.binding.resolveContentPosition(&world.binding.contents[0]));
  EXPECT_FALSE(world.binding.resolveContentPosition(nullptr));
}

TEST(BarText, KindsAndTheChapter) {
  lmtest::InputWorld world;
  lmtest::FakeBinding& b = world.binding;
  EXPECT_EQ(b.barText(1), QString()) << "no book";
  b.bookOpen = true;
  b.fileName = QStringLiteral("book.fb2");
  EXPECT_EQ(b.barText(1), QStringLiteral("book.fb2")) << "no title: the file name";
  b.authors = QStringList{QStringLiteral("Ann Author")};
  // Kind 3 keeps its separator when the title is empty and does not fall back to the file name as
  // kind 1 does.
  EXPECT_EQ(b.barText(3), QStringLiteral("Ann Author \u2022 "));
  b.title = QStringLiteral("Title");
  EXPECT_EQ(b.barText(1), QStringLiteral("Title"));
  EXPECT_EQ(b.barText(2), QStringLiteral("Ann Author"));
  EXPECT_EQ(b.barText(3), QStringLiteral("Ann Author \u2022 Title"));
  EXPECT_EQ(b.barText(0), QStringLiteral("book.fb2"));
  EXPECT_EQ(b.barText(7), QStringLiteral("book.fb2"));

  b.contents = chapters({0, 10000, 20000});
  b.textLength = 25000;
  b.charsPerPage = 1500;
  b.pageStart = 13100;
  // The page is 3100 characters into its chapter: 3100 / 1500 is 2, so it is the third. The
  // chapter's 10000 / 1500 gives 6, the rest being cut off.
  EXPECT_EQ(b.barText(4), QStringLiteral("[3/6] chapter at 10000"));
  // Counted from zero, so 1 is the chapter at 10000.
  EXPECT_EQ(b.chapterIndex, 1);
  b.pageStart = 24000;  // the last chapter runs to the end of the text
  // Here 4000 / 1500 + 1 is 3, and the 5000 characters up to the text's end also give 3.
  EXPECT_EQ(b.barText(4), QStringLiteral("[3/3] chapter at 20000"));
  EXPECT_EQ(b.chapterProgressText(0, 9999, 100, QStringLiteral("x")), QStringLiteral("[1/1] x"));
}

}  // namespace
