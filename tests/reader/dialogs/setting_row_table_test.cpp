// The dialog's rows bound to the settings object: each edit reaches the
// right field of the set in force.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <map>

#include "dialogs/SettingRowTable.h"
#include "settings/Pref.h"

namespace lm {
namespace {

// The settings object and seven tab boxes live in the fixture, and every test edits through the
// widgets and then reads the field back from pref.
class SettingRowTableTest : public ::testing::Test {
 protected:
  SettingRowTableTest() {
    // The layouts go in before the rows are built. Each one is also a child of its box, which is
    // the 1 in the child counts below.
    for (QWidget* box : {&fonts, &colors, &margins, &common, &status, &controls, &page})
      box->setLayout(new QVBoxLayout);
    pref.setDefaults();
    SettingLists lists{{"Sans", "Serif"}, {"none", "paper.jpg"}, {"none", "book.jpg"}};
    rows = buildSettingRows({&fonts, &colors, &margins, &common, &status, &controls, &page}, pref, lists);
    for (TBaseValueEdit* row : rows) {
      // Captions are the lookup key, so two rows with one caption would leave a single entry and
      // the later row would replace the earlier one.
      byCaption[row->caption()] = row;
      row->loadValue();
    }
  }

  template <class Row>
  Row* row(const char* caption) {
    // An unknown caption makes the map insert a null pointer, and a row of another class fails the
    // cast, so both end in null. The check below records the failure but does not stop the test.
    auto* found = dynamic_cast<Row*>(byCaption[QString::fromUtf8(caption)]);
    EXPECT_NE(found, nullptr) << caption;
    return found;
  }

  QWidget fonts, colors, margins, common, status, controls, page;
  Pref pref;
  std::vector<TBaseValueEdit*> rows;
  std::map<QString, TBaseValueEdit*> byCaption;
};

TEST_F(SettingRowTableTest, EveryRowOnItsTabInOrder) {
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows.front()->caption(), "Text font");
  EXPECT_EQ(rows.back()->caption(), "First-Letter Show");
  EXPECT_EQ(fonts.children().size(), 1 + 2 * 15);  // layout, then a row and its panel each
  EXPECT_EQ(page.children().size(), 1 + 2 * 8);
  EXPECT_EQ(byCaption.size(), 48u);
}

TEST_F(SettingRowTableTest, EditsReachTheirFields) {
  auto* mono = row<TIntValueEdit>("Monospace size, %");
  mono->edit()->setText("12");
  mono->minusButton()->click();
  EXPECT_EQ(pref.getProfile()->fontsizemono, 11);

  auto* size = row<TFloatValueEdit>("Text size, px");
  size->edit()->setText("17,5");
  EXPECT_EQ(pref.getProfile()->fontsize, 17.5f);

  // 700 is not among the listed sizes. Loading shows Auto but must not write it back, so the field
  // keeps 700 until an entry is chosen.
  pref.pagesize = 700;
  auto* pages = row<TText2IntListValueEdit>("Page Size");
  pages->loadValue();
  EXPECT_EQ(pages->combo()->currentText(), "Auto");
  EXPECT_EQ(pref.pagesize, 700);
  pages->combo()->setCurrentText("1024");
  EXPECT_EQ(pref.pagesize, 1024);

  // With day off, the edit has to land in the night set. The day colour is copied first to show
  // that it stays as it was.
  pref.day = false;
  LmColorRef dayText = pref.current.dayColours.colortext;
  auto* text = row<TColorValueEdit>("Text");
  text->setPicker([](LmColorRef) { return std::optional<LmColorRef>(0x123456); });
  text->loadValue();
  text->onSwatchClick();
  EXPECT_EQ(pref.current.nightColours.colortext, 0x123456u);
  EXPECT_EQ(pref.current.dayColours.colortext, dayText);

  auto* skin = row<TImageListValueEdit>("Skin (Two pages)");
  // Index 1 of the third list given to the fixture is book.jpg.
  skin->combo()->setCurrentIndex(1);
  EXPECT_EQ(pref.current.nightColours.bgnametwopage, "book.jpg");

  auto* font = row<TTextListValueEdit>("Monospace font");
  font->combo()->setCurrentText("Serif");
  EXPECT_EQ(profileFontName(pref.getProfile()->fontnamemono), "Serif");
}

TEST_F(SettingRowTableTest, RefreshBitsFollowWhatEachRowChanges) {
  EXPECT_EQ(byCaption["Background"]->kind(), kColourRow | kRefreshProfile | kRefreshBarColours);
  EXPECT_EQ(byCaption["Status"]->kind(), kColourRow | kRefreshBarColours);
  EXPECT_EQ(byCaption["Page Size"]->kind(), kChoiceRow | kRefreshEngineOptions | kRefreshBars);
  // No refresh bits are expected here, so the kind equals the bare row class.
  EXPECT_EQ(byCaption["Animation time, ms"]->kind(), uint32_t(kIntRow));
  EXPECT_EQ(byCaption["Font size"]->kind(), kIntRow | kRefreshBars);
}

}  // namespace
}  // namespace lm
