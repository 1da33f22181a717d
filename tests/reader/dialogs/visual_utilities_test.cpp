// Control sizes at display scales other than 96 dots per inch.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/IconFont.h"
#include "app/Mainapp.h"
#include "dialogs/SettingRows.h"
#include "dialogs/VisualUtilities.h"

namespace lm {
namespace {

TEST(VisualUtilities, RowAtOneAndAHalf) {
  QWidget box;
  int32_t value = 5;
  SettingBinding b;
  b.intValue = &value;
  b.maximum = 10;
  TBaseValueEdit* row = createSettingRow(&box, kIntRow, b, "Top, %");
  // The scale and width are set before the layout runs. The layout then replaces the height of 10
  // with 58 * 1.5 = 87.
  row->setScale(1.5f);
  row->panel()->resize(400, 10);
  row->layoutControls();
  EXPECT_EQ(row->panel()->height(), 87);
  QRect label = row->label()->geometry();
  EXPECT_EQ(label.left(), 25);
  EXPECT_EQ(label.top(), 12);
  // Qt's bottom() is the last row inside the rectangle, so one more is taken off to get the gap.
  // It equals the top gap, so the label is centred.
  EXPECT_EQ(87 - label.bottom() - 1, 12);
  // 14 pixels at scale 1 become 21.
  EXPECT_EQ(row->label()->font().pixelSize(), 21);
}

TEST(VisualUtilities, NumberEditMarginsCentreANarrowerBox) {
  struct Case { int width; float scale; int margin; };
  // The controls get half the width, less 68 at each end for a button and its margins. At 700 that
  // leaves 350 - 136 = 214, and the 102 wide box has 112 to spare, 56 on each side. At 478 the one
  // spare pixel halves to 0, and below 476 the margin stays 0.
  const Case cases[] = {{400, 1, 0}, {700, 1, 56}, {476, 1, 0}, {478, 1, 0}, {480, 1, 1}, {1400, 2, 112}};
  for (const Case& c : cases) EXPECT_EQ(numberEditSideMargin(c.width, c.scale), c.margin) << c.width;

  QWidget panel;
  panel.resize(700, 58);
  QToolButton minus(&panel), plus(&panel);
  QLineEdit edit(&panel);
  layoutNumberRow(&minus, &edit, &plus, &panel, 1);
  // The label ends at 350: the controls share the right half.
  EXPECT_EQ(minus.geometry(), QRect(350 + 17, 12, 34, 34));
  EXPECT_EQ(plus.geometry(), QRect(700 - 17 - 34, 12, 34, 34));
  // The box is 24 high in a row of 58, so it starts at (58 - 24) / 2 = 17.
  EXPECT_EQ(edit.geometry(), QRect(350 + 68 + 56, 17, 102, 24));
  panel.resize(400, 58);
  layoutNumberRow(&minus, &edit, &plus, &panel, 1);
  // Only 64 pixels are left between the buttons, so the box shrinks to fit instead of overlapping
  // them.
  EXPECT_EQ(edit.geometry(), QRect(200 + 68, 17, 400 - 200 - 2 * 68, 24)) << "no side margins";
}

TEST(VisualUtilities, TabsAndGlyphsFollowTheScale) {
  QTabWidget tabs;
  tabs.addTab(new QWidget, "Fonts");
  tabs.addTab(new QWidget, "Colors");
  scaleTabs(&tabs, 2);
  // At scale 2 the tab size of 48 by 140 and the 14 pixel font are doubled.
  EXPECT_TRUE(tabs.tabBar()->styleSheet().contains("height: 96px; width: 280px;"));
  EXPECT_EQ(tabs.tabBar()->font().pixelSize(), 28);

  // setIconGlyph takes the scale from the globals, which later tests share, so it is put back to 1
  // below.
  getGlobals().scale = 1.5f;
  QToolButton ok;
  setIconGlyph(&ok, kGlyphCheck, -1, 0x0000FF);
  EXPECT_EQ(ok.width(), 87);
  EXPECT_EQ(ok.font().pixelSize(), 48);
  EXPECT_EQ(ok.text(), QString(QChar(0xE876)));
  // The low byte of the colour value is red, so 0x0000FF becomes pure red in Qt's order.
  EXPECT_EQ(ok.palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  getGlobals().scale = 1;
}

TEST(VisualUtilities, IconFontComesFromTheResources) {
  // The font has to be registered first, as the family is unknown to Qt until then.
  ASSERT_TRUE(registerIconFont(QStringLiteral("ICON_FONT")));
  EXPECT_TRUE(QFontDatabase::families().contains(kIconFontFamily));
  QFontMetrics metrics{QFont(kIconFontFamily)};
  EXPECT_TRUE(metrics.inFont(QChar(kGlyphPlus)));
  EXPECT_TRUE(metrics.inFont(QChar(kGlyphCross)));
}

}  // namespace
}  // namespace lm
