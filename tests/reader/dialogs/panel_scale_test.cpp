// The panels follow the display scale: at scale 2 (a 192 DPI display) every
// control of the go-to, search, contents and settings panels has twice its
// design size, in the interface font where the layouts say so.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTreeWidget>

#include <functional>

#include "PanelRun.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/Paintstatus.h"
#include "app/Unitmainact.h"

namespace {

// pixelSize() gives -1 for a font set in points, so this also requires the panels to size their
// fonts in pixels.
int fontPixels(const QWidget* control) { return control->font().pixelSize(); }

// The control's offset from the left edge of the panel that shows it.
int leftInPanel(const QWidget* control, const QWidget* panel) {
  // mapTo needs the panel to be an ancestor of the control, which holds here because controls are
  // found as its children.
  return control->mapTo(panel, QPoint(0, 0)).x();
}

// Gives -1 when the view has no first row, so an empty tree must get an item before it is
// measured.
int firstRowHeight(const QAbstractItemView* view) { return view->sizeHintForRow(0); }

// One row of the table below: the panel's object name, the command that opens it, the control's
// object name, a word for the failure message, and how to measure and what to expect. The expected
// value is a function too, so a row can hold either a constant or a calculation.
struct ScaledControl {
  const char* panel;
  int command;
  const char* control;
  const char* measure;
  std::function<int(QWidget* control, QWidget* panel)> pixels;
  std::function<int()> expected;
};

TEST(PanelScale, ControlsAtScaleTwo) {
  lmtest::WindowRun run;
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root())), lm::kEngineBookOpened);
  lm::getGlobals().settings->animationAlways = false;
  lm::getGlobals().settings->interfacefont = QStringLiteral("DejaVu Sans");
  // Measured here with the interface font already set and the scale still unchanged, so that the
  // height taken next can be compared with the one at scale two.
  run.form().statusPainter().measureBarFonts(true);
  const int smallAtOne = lm::getGlobals().smallTextHeight;
  lm::CustomDevice& device = *lm::getGlobals().device;
  // The device asks this hook for the display's density: 192 against the usual 96 makes the scale
  // 2. Nothing changes until updateDpi reads it.
  device.windowDpi = [](const QWidget&) { return 192; };
  device.updateDpi(&run.form());
  // Stops the test here, because the pixel values below hold at this scale alone.
  ASSERT_EQ(lm::getGlobals().scale, 2.0f);
  const int small = lm::getGlobals().smallTextHeight;
  // Font heights are whole pixels, so doubling a rounded height can miss the one measured at twice
  // the size: 11 at scale one allows 20 to 24.
  EXPECT_NEAR(small, 2 * smallAtOne, 2) << "the bars' small sample measured again";
  const QString interfaceFont = QStringLiteral("DejaVu Sans");
  // The answer is turned into 1 or 0 so that a font check fits the same table as the pixel
  // measures.
  const auto family = [&](QWidget* c, QWidget*) { return int(c->font().family() == interfaceFont); };
  const auto font = [](QWidget* c, QWidget*) { return fontPixels(c); };
  const auto width = [](QWidget* c, QWidget*) { return c->width(); };
  const auto left = [](QWidget* c, QWidget* p) { return leftInPanel(c, p); };
  // The cast holds for rows that name a tree or take a drop-down's list, so this measure must not
  // be given to other controls.
  const auto items = [](QWidget* c, QWidget*) { return firstRowHeight(static_cast<QAbstractItemView*>(c)); };
  const auto margin = [](QWidget* c, QWidget*) { return c->contentsMargins().left(); };
  // The number is captured by copy, since the parameter is gone when the returned function runs.
  const auto value = [](int v) { return [v] { return v; }; };
  // Rows are 2.1 times the small text height, cut to whole pixels: a height of 21 gives 44.1 and
  // so 44.
  const auto treeItems = [&] { return int(2.1 * small); };

  // Numbers are pixels at scale two, so a width of 160 is a design width of 80. In 1 + 34 the 34
  // is a doubled 17, while the single pixel does not grow. Rows of one panel stand together, so
  // each panel is opened once.
  const ScaledControl controls[] = {
      {"FormPreview", lm::cmShowGoto, "RadioButton1", "width", width, value(160)},
      {"FormPreview", lm::cmShowGoto, "RadioButton1", "font", font, value(28)},
      {"FormPreview", lm::cmShowGoto, "RadioButton2", "width", width, value(160)},
      {"FormPreview", lm::cmShowGoto, "RadioButton2", "interface font", family, value(1)},
      {"FormPreview", lm::cmShowGoto, "Edit1", "width", width, value(160)},
      {"FormPreview", lm::cmShowGoto, "Edit1", "font", font, value(28)},
      {"FormPreview", lm::cmShowGoto, "Edit1", "left", left, value(34)},
      {"FormPreview", lm::cmShowGoto, "positionBar", "left", left, value(34)},
      {"FormPreview", lm::cmShowGoto, "SpeedButtonOk", "width", width, value(116)},
      {"FormSearch", lm::cmShowSearch, "ComboBoxString", "font", font, value(34)},
      {"FormSearch", lm::cmShowSearch, "ComboBoxString", "left", left, value(1 + 34)},
      {"FormSearch", lm::cmShowSearch, "StaticTextCount", "font", font, value(34)},
      {"FormSearch", lm::cmShowSearch, "StaticTextCount", "margin", margin, value(34)},
      {"FormSearch", lm::cmShowSearch, "TreeViewResult", "font", font, value(28)},
      {"FormSearch", lm::cmShowSearch, "TreeViewResult", "interface font", family, value(1)},
      {"FormSearch", lm::cmShowSearch, "TreeViewResult", "left", left, value(1 + 34)},
      {"FormSearch", lm::cmShowSearch, "TreeViewResult", "item height", items, treeItems},
      {"FormTOC", lm::cmShowContents, "TreeViewResult", "font", font, value(28)},
      {"FormTOC", lm::cmShowContents, "TreeViewResult", "item height", items, treeItems},
      {"FormTOC", lm::cmShowContents, "StaticTextCount", "font", font, value(34)},
      {"FormSettings", lm::cmShowSettings, "", "list item height", items, value(42)},
  };
  for (const ScaledControl& c : controls) {
    const std::string what = std::string(c.panel) + " " + c.control + " " + c.measure;
    auto* panel = run.form().findChild<QWidget*>(QString::fromLatin1(c.panel));
    ASSERT_NE(panel, nullptr) << what;
    // Runs at the first row of each panel: the one before is closed, and the window settles before
    // anything is measured.
    if (!panel->isVisible()) {
      run.form().closeActiveDialog();
      lm::runCommand(c.command);
      lmtest::WindowRun::settle();
      ASSERT_TRUE(panel->isVisible()) << what;
    }
    QWidget* control = nullptr;
    if (*c.control) {
      control = panel->findChild<QWidget*>(QString::fromLatin1(c.control));
    } else {
      // The settings' first drop-down list: its items.
      auto* list = panel->findChild<QComboBox*>();
      // With no drop-down list found the control stays null, and the assertion below names the
      // row.
      control = list ? list->view() : nullptr;
    }
    ASSERT_NE(control, nullptr) << what;
    // No search was run here, so a tree may be empty and would have no row to measure. The tree
    // owns the new item, and later rows for the same tree find it there.
    if (auto* tree = qobject_cast<QTreeWidget*>(control); tree && tree->topLevelItemCount() == 0)
      new QTreeWidgetItem(tree, QStringList(QStringLiteral("a hit")));
    EXPECT_EQ(c.pixels(control, panel), c.expected()) << what;
  }
  run.form().closeActiveDialog();
  // The scale goes back through the same call that raised it. The hook is cleared after updateDpi,
  // which still has to read 96 from it.
  device.windowDpi = [](const QWidget&) { return 96; };
  device.updateDpi(&run.form());
  device.windowDpi = nullptr;
}

}  // namespace
