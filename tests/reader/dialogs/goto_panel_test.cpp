/*
 * Checks the go-to panel at two levels. Plain tests pin the conversions between percent, page and
 * text position and the filter for typed characters. The fixture tests then drive a window: they
 * open the panel with Ctrl+P, type into its edit or move its bar, and compare the reader's
 * position and back stack with the place noted before the panel opened. Enter, or a key on the
 * window, keeps the new place and leaves the old one on the back stack, while Esc returns to it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FormPreview.h"
#include "settings/Pref.h"

namespace {

TEST(GotoArithmetic, PercentsAndPages) {
  EXPECT_EQ(lm::positionOfPercent(50, 1000), 500);
  // The last position of a text of 1000 is 999, so the 1000 that 100 percent would give is held
  // one lower.
  EXPECT_EQ(lm::positionOfPercent(250, 1000), 999) << "above 100 counts as 100, kept in the text";
  EXPECT_EQ(lm::positionOfPercent(-3, 1000), 0);
  // Pages count from 1 and positions from 0: page 3 at 2000 a page begins at (3 - 1) * 2000 =
  // 4000, and 4000 / 2000 + 1 leads back to 3. Page 0 gives 0 and not -2000.
  EXPECT_EQ(lm::positionOfPage(3, 2000), 4000);
  EXPECT_EQ(lm::positionOfPage(0, 2000), 0);
  EXPECT_EQ(lm::pageOfPosition(4000, 2000), 3);
  EXPECT_EQ(lm::previewPercentText(30), QStringLiteral("30.00"));
  EXPECT_EQ(lm::previewPercentText(5), QStringLiteral(" 5.00")) << "five wide";
  EXPECT_EQ(lm::previewPercentText(100), QStringLiteral("100.00"));
}

TEST(GotoArithmetic, FixedPagesFromThePageList) {
  // Pages start at 0, 10, 25 and 40 of a text of 50.
  const auto pageAt = [](int p) { return p < 10 ? 1 : p < 25 ? 2 : p < 40 ? 3 : 4; };
  // The start of a page is the first position for which pageAt answers that page: for page 3,
  // position 24 still gives 2 and 25 gives 3.
  EXPECT_EQ(lm::firstPositionOfPage(1, 50, pageAt), 0);
  EXPECT_EQ(lm::firstPositionOfPage(3, 50, pageAt), 25);
  EXPECT_EQ(lm::firstPositionOfPage(4, 50, pageAt), 40);
  EXPECT_EQ(lm::firstPositionOfPage(9, 50, pageAt), 49) << "past the last page: its end";
}

TEST(GotoArithmetic, TypedCharacters) {
  // The arguments are the new character, the text already in the edit, and whether a percentage
  // (true) or a page number (false) is being typed.
  EXPECT_TRUE(lm::previewAcceptsCharacter(u'7', QString(), true));
  EXPECT_TRUE(lm::previewAcceptsCharacter(u'.', QStringLiteral("12"), true));
  EXPECT_TRUE(lm::previewAcceptsCharacter(u',', QStringLiteral("12"), true));
  // Dot and comma count as the same separator, so the dot in "1.2" also rules out a comma.
  EXPECT_FALSE(lm::previewAcceptsCharacter(u',', QStringLiteral("1.2"), true)) << "one separator";
  EXPECT_FALSE(lm::previewAcceptsCharacter(u'.', QStringLiteral("12"), false)) << "pages are whole";
  EXPECT_FALSE(lm::previewAcceptsCharacter(u'a', QString(), true));
  EXPECT_FALSE(lm::previewAcceptsCharacter(u'-', QString(), true));
}

class GotoPanel : public lmtest::PanelTest {
 protected:
  // The start is read before the panel opens, because later jumps are judged against it. A failed
  // assertion here keeps the test body from running with a null panel.
  void SetUp() override {
    openBook();
    preview = panel<lm::TFormPreview>("FormPreview");
    ASSERT_NE(preview, nullptr);
    start = position();
  }
  void openPanel() {
    run->key(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(preview->isVisible());
    ASSERT_EQ(run->form().activeDialog(), preview);
  }
  // The old text is deleted before typing, since the filter looks at what the edit already holds:
  // a separator left from "30.00" would get the next one refused.
  void typeIntoEdit(const QString& text) {
    preview->edit1()->setFocus();
    preview->edit1()->selectAll();
    type(Qt::Key_Backspace);
    typeText(text);
  }
  // The page shown holds the text position.
  void expectShown(int target) {
    EXPECT_LE(position(), target);
    EXPECT_LE(target, binding().pageEnd);
  }

  // The book's counted page starts, once they arrived; none after the wait.
  std::vector<int> countedStarts() {
    // The count arrives some time after the book is opened or laid out, so this polls until the
    // binding has a list. Callers assert the size, which turns a wait that ran out into a failure
    // there.
    lmtest::WindowRun::waitFor([&] { return binding().countedStarts() != nullptr; }, 120000);
    const std::vector<int>* starts = binding().countedStarts();
    return starts ? *starts : std::vector<int>{};
  }

  lm::TFormPreview* preview = nullptr;
  int start = -1;
};

TEST_F(GotoPanel, FiftyPercentAndEnterKeepsIt) {
  openPanel();
  const QRect client = run->form().rect();
  // The panel has to lie exactly where the window's own placing function puts a bottom bar at
  // scale 1.
  EXPECT_EQ(preview->geometry(), lm::TMainActivity_LMVIEW::placeBottomBar(client, 2, 1.0f));
  EXPECT_TRUE(preview->radioButtonPercent()->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), preview->positionBar());
  typeIntoEdit(QStringLiteral("50"));
  const int half = binding().textLength / 2;
  expectShown(half);
  // Typing in the edit moves the bar too: both controls show one value.
  EXPECT_EQ(preview->positionBar()->value(), 50);
  screenshot(QStringLiteral("lmview_goto_panel.png"));
  type(Qt::Key_Return);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
  expectShown(half);
  // The entry just below the stack's index is the place the panel was opened at, so the back
  // command can lead there.
  EXPECT_EQ(binding().backStack.entries[binding().backStack.index - 1], start);
}

TEST_F(GotoPanel, BarMovesLiveAndEscReturns) {
  openPanel();
  const int stackBefore = binding().backStack.index;
  // Setting the value is enough to move the text, with no Enter needed. The edit follows in the
  // same fixed format that previewPercentText gives.
  preview->positionBar()->setValue(30);
  EXPECT_EQ(preview->edit1()->text(), lm::previewPercentText(30));
  expectShown(binding().textLength * 30 / 100);
  type(Qt::Key_Escape);
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(position(), start);
  // Since Esc takes the jump back, nothing may be left on the back stack.
  EXPECT_EQ(binding().backStack.index, stackBefore);
}

TEST_F(GotoPanel, PageNumbersAndFilteredKeys) {
  // Pages are numbered by the count once it arrives: wait for it, so that
  // the page typed does not depend on when it does.
  const std::vector<int> starts = countedStarts();
  ASSERT_GT(starts.size(), 3u);
  openPanel();
  preview->radioButtonPages()->click();
  EXPECT_EQ(preview->edit1()->text(), QStringLiteral("1"));
  typeIntoEdit(QStringLiteral("3a.,"));
  EXPECT_EQ(preview->edit1()->text(), QStringLiteral("3")) << "letters and separators swallowed";
  // Page 3 has index 2 in a list counted from 0. With two columns an entry stands for a spread, so
  // 2 / 2 = 1 picks the spread holding pages 3 and 4.
  expectShown(starts[size_t(2 / binding().columns())]);
  run->key(Qt::Key_PageDown);  // a key on the window: the panel hides and keeps the place
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(binding().backStack.entries[binding().backStack.index - 1], start);
  openPanel();
  EXPECT_TRUE(preview->radioButtonPages()->isChecked()) << "the mode is kept";
  type(Qt::Key_Escape);
}

// Once the book's pages are counted, a typed page is the counted one: the
// status line then shows the number typed, in one column and in two.
TEST_F(GotoPanel, TypedPagesAreTheCountedOnes) {
  for (const int columns : {1, 2}) {
    SCOPED_TRACE(columns);
    lm::getGlobals().settings->twocolumn = columns == 2 ? 1 : 0;
    binding().applyProfile();
    run->settle();
    // The starts are fetched again for each column count, because another layout breaks the text
    // into other pages.
    const std::vector<int> starts = countedStarts();
    // Page 7 in one column reads starts[6], so at least seven entries are needed.
    ASSERT_GT(starts.size(), 6u);
    openPanel();
    preview->radioButtonPages()->click();
    for (const int page : {5, 2, 7}) {
      typeIntoEdit(QString::number(page));
      // With two columns page 2 gives 1 / 2 * 2 + 1 = 1 and page 7 gives 6 / 2 * 2 + 1 = 7; with
      // one column the page is unchanged.
      const int wanted = (page - 1) / columns * columns + 1;  // a spread's left page
      EXPECT_EQ(position(), starts[size_t((page - 1) / columns)]) << page;
      EXPECT_EQ(binding().currentPage, wanted) << page;
    }
    preview->positionBar()->setValue(50);
    run->settle();
    EXPECT_EQ(preview->edit1()->text(), QString::number(binding().currentPage))
        << "the bar's page is the status line's";
    // The panel has to be closed again before the next column count opens it.
    type(Qt::Key_Escape);
  }
}

TEST_F(GotoPanel, OkWithoutMovingRecordsNothing) {
  openPanel();
  const int stackBefore = binding().backStack.index;
  type(Qt::Key_Return);
  EXPECT_FALSE(preview->isVisible());
  // Accepting the place already shown is no jump, so back must not gain a step that leads nowhere.
  EXPECT_EQ(binding().backStack.index, stackBefore);
  EXPECT_EQ(position(), start);
}

}  // namespace
