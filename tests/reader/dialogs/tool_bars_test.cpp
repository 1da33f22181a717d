/*
 * Drives the upper and lower tool bars through a real window and checks which buttons are enabled,
 * what they run and what closes the bars. A test first gets its window, with or without a book,
 * then looks up both bars and shows them by command. The two appear and vanish together, but only
 * the lower one is the active dialog. Each button closes the bars before its command takes effect,
 * so the bars have to be shown again before the next button.
 */
#include <gtest/gtest.h>

#include <QToolButton>

#include "PanelRun.h"
#include "app/Commands.h"
#include "dialogs/FormMainMenu.h"
#include "dialogs/FormSearch.h"
#include "dialogs/FormTOC.h"

namespace {

class ToolBars : public lmtest::PanelTest {
 protected:
  // The pointers come from the window in run, so this is called after that window is in place. A
  // failed assertion here leaves the helper, not the calling test.
  void findBars() {
    up = panel<lm::TFormMainMenuUp>("FormMainMenuUp");
    down = panel<lm::TFormMainMenuDown>("FormMainMenuDown");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
  }
  void showBars() {
    lm::runCommand(lm::cmShowMenu);
    ASSERT_TRUE(down->isVisible());
    ASSERT_TRUE(up->isVisible());
    // A dialog still open from an earlier step would fail this check, so tests close what a button
    // opened before coming back here.
    ASSERT_EQ(run->form().activeDialog(), down);
  }
  // Looks through the whole window by object name, so one helper serves the buttons of both bars.
  QToolButton* button(const char* name) {
    auto* b = run->form().findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
  }
  void expectClosed() {
    EXPECT_FALSE(down->isVisible());
    EXPECT_FALSE(up->isVisible());
  }

  lm::TFormMainMenuUp* up = nullptr;
  lm::TFormMainMenuDown* down = nullptr;
};

TEST_F(ToolBars, WithoutBookOnlyInfoAndOptionsWork) {
  // A fresh window without a book takes the place of the fixture's, and the bars are looked up in
  // it afterwards.
  run = std::make_unique<lmtest::WindowRun>();
  findBars();
  showBars();
  const QRect client = run->form().rect();
  EXPECT_EQ(up->geometry(), lm::TMainActivity_LMVIEW::placeTopBar(client, 1, 1.0f));
  EXPECT_EQ(down->geometry(), lm::TMainActivity_LMVIEW::placeBottomBar(client, 1, 1.0f));
  // These need a book or are switched off in this window. Information, options and day or night
  // stay usable.
  for (const char* name : {"SpeedButtonBackward", "SpeedButtonForward", "SpeedButtonTOC", "SpeedButtonSelect",
                           "SpeedButtonFind", "SpeedButtonAddBookmark", "SpeedButtonOpen", "SpeedButtonExit",
                           "SpeedButtonFullscreen"})
    EXPECT_FALSE(button(name)->isEnabled()) << name;
  for (const char* name : {"SpeedButtonInfo", "SpeedButtonOptions", "SpeedButtonDayNight"})
    EXPECT_TRUE(button(name)->isEnabled()) << name;
  type(Qt::Key_Escape);
  expectClosed();
  EXPECT_EQ(run->form().activeDialog(), nullptr);
}

TEST_F(ToolBars, ButtonsCloseTheBarsThenRunTheirCommand) {
  openBook();
  findBars();
  showBars();
  EXPECT_TRUE(button("SpeedButtonFind")->isEnabled());
  EXPECT_TRUE(button("SpeedButtonTOC")->isEnabled());
  EXPECT_FALSE(button("SpeedButtonBackward")->isEnabled()) << "nothing on the back stack yet";
  screenshot(QStringLiteral("lmview_tool_bars.png"));
  // The contents panel must be the active dialog once the bars are gone, so closing them may not
  // take the new panel down with it.
  button("SpeedButtonTOC")->click();
  expectClosed();
  auto* contents = panel<lm::TFormTOC>("FormTOC");
  EXPECT_TRUE(contents->isVisible());
  EXPECT_EQ(run->form().activeDialog(), contents);
  type(Qt::Key_Escape);

  showBars();
  button("SpeedButtonFind")->click();
  expectClosed();
  EXPECT_EQ(run->form().activeDialog(), panel<lm::TFormSearch>("FormSearch"));
  type(Qt::Key_Escape);

  // A jump leaves a place on the back stack: Backward returns, Forward goes again.
  const int first = position();
  lm::runCommand(lm::cmGotoEnd);
  const int end = position();
  // If the jump had not moved, returning to the first position would prove nothing.
  ASSERT_NE(end, first);
  showBars();
  ASSERT_TRUE(button("SpeedButtonBackward")->isEnabled());
  button("SpeedButtonBackward")->click();
  expectClosed();
  EXPECT_EQ(position(), first);
  showBars();
  ASSERT_TRUE(button("SpeedButtonForward")->isEnabled());
  button("SpeedButtonForward")->click();
  EXPECT_EQ(position(), end);

  // Copied by value before the click, since the settings object itself changes.
  const bool day = lm::getGlobals().settings->day;
  showBars();
  button("SpeedButtonDayNight")->click();
  expectClosed();
  EXPECT_NE(lm::getGlobals().settings->day, day);

  showBars();
  button("SpeedButtonOptions")->click();
  expectClosed();
  QWidget* settings = run->form().findChild<QWidget*>(QStringLiteral("FormSettings"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(run->form().activeDialog(), settings) << "Options opens the settings panel";
  // The settings panel is closed from the code here, which clears the active dialog for the next
  // showBars.
  run->form().closeActiveDialog();

  showBars();
  button("SpeedButtonSelect")->click();
  expectClosed();
  // Mode 2 is the one in which Esc cancels the selection.
  EXPECT_EQ(binding().selectionMode(), 2);
}

TEST_F(ToolBars, AKeyOrAPagePressClosesBoth) {
  openBook();
  findBars();
  showBars();
  // The bars must go at the press itself, before the finger is lifted. The release follows so that
  // the press is not left open for the next step.
  run->press(QPoint(200, 200));
  expectClosed();
  run->release(QPoint(200, 200));
  showBars();
  run->key(Qt::Key_A);  // a key that runs no command, sent to the main window
  expectClosed();
  showBars();
  type(Qt::Key_Escape);  // Esc in the bars, which have the focus
  expectClosed();
  EXPECT_EQ(run->form().activeDialog(), nullptr);
}

}  // namespace
