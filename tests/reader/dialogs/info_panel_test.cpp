/*
 * Checks the information panel and the two functions that prepare page source for it.
 * escapeSourceText makes control characters visible, and sourceColours returns the ranges to
 * colour in the resulting text. The fixture tests open the panel for a book with a cover, for no
 * book and for a book without a cover, and look at which tabs are offered. For the first they also
 * read the colours back from the source edit.
 */
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FittedImage.h"
#include "dialogs/FormInfo.h"
#include "support/ReaderTestSupport.h"

namespace {

using lm::SourceColour;

TEST(SourceText, ControlCharactersBecomeVisible) {
  // A backslash of the text is doubled, so it cannot be mistaken for the start of one of the marks
  // \t or \_ made here.
  EXPECT_EQ(lm::escapeSourceText(QStringLiteral("a\tb\u00A0c\\d")), QStringLiteral("a\\tb\\_c\\\\d"));
  // Line ends get a mark and are also kept, so the lines still break: "\r\n" becomes the mark \r,
  // the return itself, the mark \n and the line feed itself.
  EXPECT_EQ(lm::escapeSourceText(QStringLiteral("x\ny\r\nz")), QStringLiteral("x\\n\ny\\r\r\\n\nz"));
}

TEST(SourceText, Colours) {
  const QColor tag = lm::kTagColour, entity = lm::kEntityColour, escape = lm::kEscapeColour;
  // A range is start, end and colour, with the end not included: "&amp;" covers 7 to 11 and is
  // given as 7, 12. Tags come first in the list, then entities, then escapes, and the comparison
  // depends on that order.
  EXPECT_EQ(lm::sourceColours(QStringLiteral("<p>Tom &amp; Jerry</p>\\n")),
            QList<SourceColour>({{0, 3, tag}, {18, 22, tag}, {7, 12, entity}, {22, 24, escape}}));
  EXPECT_EQ(lm::sourceColours(QStringLiteral("a <b c")), QList<SourceColour>({{2, 6, tag}}))
      << "an open tag is coloured to the end";
  // A blank ends an entity that has no semicolon and is not coloured itself.
  EXPECT_EQ(lm::sourceColours(QStringLiteral("&nbsp x")), QList<SourceColour>({{0, 5, entity}}));
  // A second ampersand inside an open entity starts no new one, so a single range runs through the
  // semicolon.
  EXPECT_EQ(lm::sourceColours(QStringLiteral("&a&b; ")), QList<SourceColour>({{0, 5, entity}}));
  EXPECT_EQ(lm::sourceColours(QStringLiteral("&open")), QList<SourceColour>()) << "open at the end";
  // A backslash at the very end has no partner, and its range stops at the text's length, 2.
  EXPECT_EQ(lm::sourceColours(QStringLiteral("x\\")), QList<SourceColour>({{1, 2, escape}}));
  EXPECT_EQ(lm::sourceColours(QStringLiteral("\\\\n")), QList<SourceColour>({{0, 2, escape}}))
      << "an escaped backslash is one escape";
}

class InfoPanel : public lmtest::PanelTest {
 protected:
  // Looked up at each call and not stored, because a test may replace run and with it the window
  // that owns the panel.
  lm::TFormInfo* info() { return panel<lm::TFormInfo>("FormInfo"); }
  // Asks for the tab and not for the page: the page of a tab that is not current is hidden even
  // though the tab is offered.
  bool tabShown(QWidget* page) {
    QTabWidget* tabs = info()->pageControlInfo();
    return tabs->isTabVisible(tabs->indexOf(page));
  }
  QColor colourAt(int position) {
    QTextCursor cursor(info()->richEdit1()->document());
    // A cursor reports the format of the character before it, so it has to stand one past the
    // character asked about.
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
  }
};

TEST_F(InfoPanel, CoverAndColouredSourceOfThePage) {
  openBook(lmtest::fixture(QStringLiteral("formats/fb2_full.fb2")));
  // Through the top tool bar, as a user would.
  lm::runCommand(lm::cmShowMenu);
  auto* button = run->form().findChild<QToolButton*>(QStringLiteral("SpeedButtonInfo"));
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_TRUE(info()->isVisible());
  EXPECT_EQ(run->form().activeDialog(), info());
  EXPECT_TRUE(tabShown(info()->tabSheetCover()));
  EXPECT_FALSE(info()->image1()->image().isNull()) << "the cover is decoded";
  EXPECT_TRUE(tabShown(info()->tabSheetBookInfo()));
  ASSERT_TRUE(tabShown(info()->tabSheetSource()));
  // The edit can be changed exactly when the binding says the source is editable.
  EXPECT_EQ(info()->richEdit1()->isReadOnly(), !binding().sourceEditable);
  const QString shown = info()->richEdit1()->toPlainText();
  const int tag = int(shown.indexOf(u'<'));
  // indexOf gives -1 when there is no markup, which must not be passed on as a position.
  ASSERT_GE(tag, 0) << "the page's source holds markup";
  EXPECT_EQ(colourAt(tag), lm::kTagColour);
  const int text = int(shown.indexOf(QStringLiteral("Stars")));
  ASSERT_GE(text, 0);
  // Asks whether a foreground is set at all, since comparing colours could not tell an unset one
  // from one that happens to match. The cursor again stands one past the character.
  EXPECT_FALSE(info()->richEdit1()->document()->findBlock(text).isValid() && [&] {
    QTextCursor cursor(info()->richEdit1()->document());
    cursor.setPosition(text + 1);
    return cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush);
  }()) << "text between tags keeps the edit's own colour";
  // Each tab is brought to the front just for its picture; the checks above do not need it to be
  // current.
  info()->pageControlInfo()->setCurrentWidget(info()->tabSheetSource());
  screenshot(QStringLiteral("lmview_info_source.png"));
  info()->pageControlInfo()->setCurrentWidget(info()->tabSheetCover());
  screenshot(QStringLiteral("lmview_info_cover.png"));
  type(Qt::Key_Escape);
  EXPECT_FALSE(info()->isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
}

TEST_F(InfoPanel, WithoutBookNoTabHasContent) {
  // A new window in which no book is opened, so the tabs have nothing to show.
  run = std::make_unique<lmtest::WindowRun>();
  lm::runCommand(lm::cmShowInfo);
  ASSERT_TRUE(info()->isVisible());
  EXPECT_FALSE(tabShown(info()->tabSheetCover()));
  EXPECT_FALSE(tabShown(info()->tabSheetBookInfo()));
  EXPECT_FALSE(tabShown(info()->tabSheetSource()));
  info()->closePanel();
}

TEST_F(InfoPanel, BookWithoutCoverHidesTheCoverTab) {
  openBook();
  lm::runCommand(lm::cmShowInfo);
  ASSERT_TRUE(info()->isVisible());
  EXPECT_FALSE(tabShown(info()->tabSheetCover()));
  // The key goes to the window and not into the panel.
  run->key(Qt::Key_A);
  EXPECT_FALSE(info()->isVisible()) << "a key on the window closes the panel";
}

}  // namespace
