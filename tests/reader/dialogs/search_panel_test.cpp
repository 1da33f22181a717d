/*
 * Checks the search panel from the keys that open it to the place it leaves behind. The fixture
 * starts in the middle of the book, and searchFor() opens the panel, types a text, presses Enter
 * and waits for the find job to report. The tests then walk the list of hits and compare the page
 * shown with the engine's results. Enter or a press on the page keeps the selected hit, with the
 * old place on the back stack, and Esc returns to the start. The last tests cover the history of
 * searched texts.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FormSearch.h"

namespace {

class SearchPanel : public lmtest::PanelTest {
 protected:
  void SetUp() override {
    openBook();
    // Start in the middle of the book, so that hits lie before and after.
    binding().gotoPositionSnapped(binding().textLength / 2);
    // Read back from the reader because the jump snaps to a page, so the place reached may differ
    // from half the length.
    start = position();
    ASSERT_GT(start, 0);
    search = panel<lm::TFormSearch>("FormSearch");
    ASSERT_NE(search, nullptr);
  }

  // Opens the panel with Ctrl+F, types the text and presses Enter; true
  // once the find job reported.
  bool searchFor(const QString& text) {
    run->key(Qt::Key_F, Qt::ControlModifier);
    if (!search->isVisible()) return false;
    // An old text may be offered in the edit; selecting it makes the typed one replace it.
    search->comboBoxString()->lineEdit()->selectAll();
    typeText(text);
    type(Qt::Key_Return);
    // Taken right after Enter, because the controls are enabled again by the time the wait below
    // ends.
    inputDisabledWhileSearching = !search->comboBoxString()->isEnabled() &&
                                  !search->speedButtonSearch()->isEnabled();
    // The panel enables its input again when the job is done, which serves as the signal here.
    return lmtest::WindowRun::waitFor([&] { return search->comboBoxString()->isEnabled(); });
  }
  // The hit the list shows selected, as the engine reports it.
  const LmOneSearchResult* selectedHit() {
    const QTreeWidgetItem* item = search->treeViewResult()->currentItem();
    // A list item carries the number of its hit in the engine's results. With nothing selected the
    // answer is null, so callers check it.
    return item ? binding().searchResultItem(item->data(0, Qt::UserRole).toInt()) : nullptr;
  }
  // The page shown holds the hit.
  void expectShown(const LmOneSearchResult* hit) {
    ASSERT_NE(hit, nullptr);
    const int at = position();
    EXPECT_LE(at, hit->start);
    // A hit that begins at pageEnd belongs to the next page, so this bound is strict.
    EXPECT_LT(hit->start, binding().pageEnd);
  }

  lm::TFormSearch* search = nullptr;
  int start = -1;
  bool inputDisabledWhileSearching = false;
};

TEST_F(SearchPanel, SearchesJumpsThroughHitsAndCancelReturns) {
  ASSERT_TRUE(searchFor(QStringLiteral("stones")));
  EXPECT_TRUE(inputDisabledWhileSearching) << "no second search while the engine reads the text";
  EXPECT_EQ(run->form().activeDialog(), search);
  EXPECT_EQ(search->treeViewResult()->topLevelItemCount(), binding().searchResultCount());
  EXPECT_GE(search->treeViewResult()->topLevelItemCount(), 8 * 14);
  EXPECT_FALSE(search->treeViewResult()->topLevelItem(0)->text(0).contains(QChar(0x16)));
  const LmOneSearchResult* hit = selectedHit();
  ASSERT_NE(hit, nullptr);
  // There are hits earlier in the book as well, so this shows that the selection begins at the
  // page and not at the top of the list.
  EXPECT_GE(hit->start, start) << "the first hit at or after the page";
  expectShown(hit);
  EXPECT_TRUE(search->speedButtonOk()->isEnabled());
  EXPECT_TRUE(search->staticTextCount()->text().contains(QStringLiteral("%,  ")));
  // The list has to hold the focus for the Down keys that follow to move through the hits.
  EXPECT_EQ(QApplication::focusWidget(), search->treeViewResult());

  // Down the list: each hit is shown in turn.
  int before = position();
  for (int step = 0; step < 3; ++step) {
    type(Qt::Key_Down);
    const LmOneSearchResult* next = selectedHit();
    ASSERT_NE(next, nullptr);
    // Hits are listed in text order, so each step must lead further into the book.
    EXPECT_GT(next->start, hit->start);
    expectShown(next);
    hit = next;
  }
  // Neighbouring hits may share a page, so the move is checked after three steps and not after
  // each.
  EXPECT_GT(position(), before);
  // Taken after the steps through the list, so the comparison below covers Esc alone.
  const int stackBefore = binding().backStack.index;
  type(Qt::Key_Escape);
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
  EXPECT_EQ(position(), start) << "Esc returns to where the panel was opened";
  EXPECT_EQ(binding().backStack.index, stackBefore);
}

TEST_F(SearchPanel, EnterKeepsTheHitAndBackReturns) {
  ASSERT_TRUE(searchFor(QStringLiteral("birds")));
  type(Qt::Key_Down);
  const LmOneSearchResult* hit = selectedHit();
  ASSERT_NE(hit, nullptr);
  const int kept = position();
  // If the hit were on the starting page, the return checked below would prove nothing.
  ASSERT_NE(kept, start);
  type(Qt::Key_Return);
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(position(), kept);
  run->key(Qt::Key_Backspace);
  EXPECT_EQ(position(), start) << "the back command returns to the page before the search";
  EXPECT_EQ(lm::getGlobals().settings->searchHistory.value(0), QStringLiteral("birds"));
}

TEST_F(SearchPanel, PagePressKeepsTheSelectedHit) {
  ASSERT_TRUE(searchFor(QStringLiteral("valley")));
  type(Qt::Key_Down);
  const int kept = position();
  run->press(QPoint(20, 20));
  // The panel closes on the press itself, so these checks come before the release.
  EXPECT_FALSE(search->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
  EXPECT_EQ(position(), kept);
  run->release(QPoint(20, 20));
  EXPECT_EQ(binding().backStack.entries[binding().backStack.index - 1], start);
}

TEST_F(SearchPanel, ShortTextsCannotBeSearched) {
  run->key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(search->isVisible());
  search->comboBoxString()->lineEdit()->selectAll();
  // Three characters, but a single one without the blanks around it, which is too short. The "t"
  // added later makes it "s t", and that can be searched.
  typeText(QStringLiteral(" s "));
  EXPECT_FALSE(search->speedButtonSearch()->isEnabled());
  type(Qt::Key_Return);
  EXPECT_TRUE(search->comboBoxString()->isEnabled()) << "Enter started nothing";
  EXPECT_FALSE(binding().searchRunning());
  typeText(QStringLiteral("t"));
  EXPECT_TRUE(search->speedButtonSearch()->isEnabled());
}

TEST_F(SearchPanel, HitsOnlyBeforeThePageSelectNothing) {
  binding().gotoPositionSnapped(binding().textLength - 1);
  // Replaces the place noted in SetUp, since this test begins on the last page.
  start = position();
  ASSERT_TRUE(searchFor(QStringLiteral("Chapter 1")));
  EXPECT_GT(binding().searchResultCount(), 0);
  // The search does not wrap to earlier hits: they are listed and counted, but none is selected,
  // so there is nothing for OK to keep and the page stays.
  EXPECT_EQ(search->treeViewResult()->currentItem(), nullptr);
  EXPECT_FALSE(search->speedButtonOk()->isEnabled());
  EXPECT_EQ(search->staticTextCount()->text(), QStringLiteral("-"));
  EXPECT_EQ(position(), start);
}

TEST_F(SearchPanel, HistoryTextAlreadyHeldGoesToTheFrontAgain) {
  lm::getGlobals().settings->searchHistory = {QStringLiteral("road"), QStringLiteral("hedges")};
  ASSERT_TRUE(searchFor(QStringLiteral("hedges")));
  // The searched text goes to the front, and its older entry is not removed: two entries become
  // three.
  EXPECT_EQ(lm::getGlobals().settings->searchHistory,
            QStringList({QStringLiteral("hedges"), QStringLiteral("road"), QStringLiteral("hedges")}));
  EXPECT_EQ(search->comboBoxString()->count(), 3);
  screenshot(QStringLiteral("lmview_search_panel.png"));
}

}  // namespace

namespace {

// Reopened, the panel offers the last text selected: what the user types
// replaces it, and the history keeps it.
TEST_F(SearchPanel, TypingIntoTheReopenedPanelReplacesTheLastText) {
  ASSERT_TRUE(searchFor(QStringLiteral("stones")));
  type(Qt::Key_Escape);
  ASSERT_FALSE(search->isVisible());
  run->key(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(search->isVisible());
  QLineEdit* edit = search->comboBoxString()->lineEdit();
  // Esc discarded the jump but not the text searched for.
  EXPECT_EQ(edit->text(), QStringLiteral("stones"));
  // The last search's hits are still listed, and counted.
  const QString count = QStringLiteral("/%1").arg(binding().searchResultCount());
  EXPECT_TRUE(search->staticTextCount()->text().endsWith(count)) << search->staticTextCount()->text().toStdString();
  // The whole text being selected is what lets the first typed letter replace it.
  EXPECT_EQ(edit->selectedText(), QStringLiteral("stones"));
  typeText(QStringLiteral("birds"));
  EXPECT_EQ(edit->text(), QStringLiteral("birds"));
  type(Qt::Key_Return);
  // The steps are written out here because searchFor() selects the text itself and would hide what
  // this test is about.
  ASSERT_TRUE(lmtest::WindowRun::waitFor([&] { return search->comboBoxString()->isEnabled(); }));
  // The first two entries alone are compared, as older ones may follow them.
  EXPECT_EQ(lm::getGlobals().settings->searchHistory.mid(0, 2),
            QStringList({QStringLiteral("birds"), QStringLiteral("stones")}));
}

}  // namespace
