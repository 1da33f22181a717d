/*
 * Checks how the contents panel builds its tree and how browsing it moves the book. The fixture
 * opens a long book and remembers the page it started on. Tests then move the selection with keys
 * and compare the engine's position, the back stack and the selected entry after Esc or Enter.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FormTOC.h"

namespace {

TEST(ContentsTree, ParentsByLevel) {
  // The parent is the nearest earlier entry of a lower level, or -1. The last entry, level 2,
  // skips a level and still hangs under entry 3.
  EXPECT_EQ(lm::contentParents({0, 1, 1, 0, 2}), QList<int>({-1, 0, 0, -1, 3}));
  // Entry 1 is shallower than entry 0, so both are roots; entry 4 passes over the two level 3
  // entries to reach entry 1.
  EXPECT_EQ(lm::contentParents({2, 1, 3, 3, 2, 0}), QList<int>({-1, -1, 1, 1, 1, -1}));
  EXPECT_EQ(lm::contentParents({}), QList<int>());
}

TEST(ContentsTree, Figures) {
  // The index counts from 0 and is shown from 1.
  EXPECT_EQ(lm::resultFigures(2500, 10000, 4, 20), QStringLiteral("25.00%,  5/20"));
}

class ContentsPanel : public lmtest::PanelTest {
 protected:
  void SetUp() override {
    openBook();
    contents = panel<lm::TFormTOC>("FormTOC");
    ASSERT_NE(contents, nullptr);
    // The book's title, then its eight chapters beneath it.
    ASSERT_EQ(binding().contents.size(), 9);
    start = position();
  }
  void openPanel() {
    lm::runCommand(lm::cmShowContents);
    ASSERT_TRUE(contents->isVisible());
    ASSERT_EQ(run->form().activeDialog(), contents);
  }
  int currentEntry() {
    const QTreeWidgetItem* item = contents->treeViewResult()->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
  }
  // Moves the tree's selection down to the entry, as the arrow keys do.
  void pick(int index) {
    // Moves down only, so indexes have to be picked in ascending order and must exist in the tree.
    QTreeWidget* tree = contents->treeViewResult();
    tree->setFocus();
    while (currentEntry() < index) type(Qt::Key_Down);
  }
  int chapterStart(int index) {
    lm::ContentItem& item = binding().contents[index];
    binding().resolveContentPosition(&item);
    return item.position;
  }

  lm::TFormTOC* contents = nullptr;
  int start = -1;
};

TEST_F(ContentsPanel, BrowsingShowsChaptersAndEscReturns) {
  openPanel();
  QTreeWidget* tree = contents->treeViewResult();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 8) << "chapters beneath the title";
  EXPECT_EQ(currentEntry(), 0) << "the entry of the page";
  EXPECT_EQ(position(), start) << "filling the tree moves nothing";
  const int stackBefore = binding().backStack.index;
  for (int index : {3, 5, 6}) {
    pick(index);
    const int at = position();
    // A chapter may begin in the middle of a page, so its start only has to lie between page start
    // and page end.
    EXPECT_LE(at, chapterStart(index));
    EXPECT_LT(chapterStart(index), binding().pageEnd) << "the page shows chapter " << index + 1;
  }
  EXPECT_EQ(contents->staticTextCount()->text(),
            lm::resultFigures(chapterStart(6), binding().textLength, 6, 9));
  type(Qt::Key_Escape);
  EXPECT_FALSE(contents->isVisible());
  EXPECT_EQ(position(), start);
  EXPECT_EQ(binding().backStack.index, stackBefore);
}

TEST_F(ContentsPanel, EnterKeepsTheChapterAndSelectsItNextTime) {
  openPanel();
  pick(4);
  const int kept = position();
  type(Qt::Key_Return);
  EXPECT_FALSE(contents->isVisible());
  EXPECT_EQ(position(), kept);
  // The index is one past the newest entry, which must be the page left on opening the panel.
  EXPECT_EQ(binding().backStack.entries[binding().backStack.index - 1], start);
  openPanel();
  EXPECT_EQ(currentEntry(), 4) << "the chapter of the page";
  screenshot(QStringLiteral("lmview_contents_panel.png"));
  run->key(Qt::Key_PageDown);
  EXPECT_FALSE(contents->isVisible()) << "a key on the window closes the panel";
}

}  // namespace
