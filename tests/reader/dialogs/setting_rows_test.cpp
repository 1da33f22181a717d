// Setting rows bound to plain fields: what each change stores, what it
// leaves alone, and when the refresh hook runs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "dialogs/SettingRows.h"

namespace lm {
namespace {

// Rows are built one at a time over local variables, with a counter in place of the real refresh
// work.
class SettingRowsTest : public ::testing::Test {
 protected:
  SettingRowsTest() { box.setLayout(new QVBoxLayout); }

  template <class Row>
  Row* make(uint32_t kind, const SettingBinding& binding) {
    auto* row = dynamic_cast<Row*>(createSettingRow(&box, kind, binding, QStringLiteral("Row")));
    EXPECT_NE(row, nullptr);
    // The hook is set before the value is loaded, so a load that wrongly counted as an edit would
    // show up in refreshes.
    row->setRefresh([this](TBaseValueEdit&) { ++refreshes; });
    row->loadValue();
    return row;
  }

  QWidget box;
  int refreshes = 0;
};

// Fills only what a number row needs. The row writes through the pointer, so the variable must
// outlive it.
SettingBinding intRange(int32_t* value, int minimum, int maximum, int step, int chars) {
  SettingBinding b;
  b.intValue = value;
  b.minimum = minimum;
  b.maximum = maximum;
  b.step = step;
  b.maxChars = chars;
  return b;
}

TEST_F(SettingRowsTest, FactoryRefusesUnknownClassesAndMissingBox) {
  int32_t value = 0;
  // The factory answers null for a missing box and for the class numbers 3 and 0.
  EXPECT_EQ(createSettingRow(nullptr, kIntRow, intRange(&value, 0, 1, 1, 1), "x"), nullptr);
  EXPECT_EQ(createSettingRow(&box, 3, SettingBinding{}, "x"), nullptr);
  EXPECT_EQ(createSettingRow(&box, 0, SettingBinding{}, "x"), nullptr);
  TBaseValueEdit* row = createSettingRow(&box, kIntRow | kRefreshProfile, intRange(&value, 0, 1, 1, 1), "x");
  ASSERT_NE(row, nullptr);
  // The kind carries the class and the refresh bits together. rowClass gives the class alone,
  // while kind keeps the bits.
  EXPECT_EQ(row->rowClass(), kIntRow);
  EXPECT_EQ(row->kind() & kRefreshProfile, kRefreshProfile);
}

TEST_F(SettingRowsTest, TypedNumberIsClampedButTheBoxKeepsIt) {
  int32_t size = 100;
  auto* row = make<TIntValueEdit>(kIntRow, intRange(&size, 10, 200, 5, 3));
  EXPECT_EQ(row->edit()->text(), "100");
  EXPECT_EQ(refreshes, 0);  // loading is not an edit
  // 300 is above the maximum, so 200 is stored and the hook runs once. The typed text is not
  // rewritten to the clamped value.
  row->edit()->setText("300");
  EXPECT_EQ(size, 200);
  EXPECT_EQ(row->edit()->text(), "300");
  EXPECT_EQ(refreshes, 1);
  row->edit()->setText("5");
  EXPECT_EQ(size, 10);
  // Text that is no whole number changes nothing and runs no refresh, so the count stays at the
  // two accepted edits, 300 and 5.
  for (const char* refused : {"1-2", "--5", "", "12a"}) {
    row->edit()->setText(refused);
    EXPECT_EQ(size, 10) << refused;
  }
  EXPECT_EQ(refreshes, 2);
  row->edit()->setText("+10");  // equal to the stored value: no refresh
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(row->edit()->maxLength(), 3);
}

TEST_F(SettingRowsTest, ButtonsStepThroughTheBox) {
  int32_t size = 12;
  auto* row = make<TIntValueEdit>(kIntRow, intRange(&size, 10, 200, 5, 3));
  // A full step would give 12 - 5 = 7, below the minimum of 10, so the button moves by one. The
  // next click reaches 10 and the third does nothing.
  row->minusButton()->click();
  EXPECT_EQ(row->edit()->text(), "11");
  EXPECT_EQ(size, 11);
  row->minusButton()->click();
  row->minusButton()->click();
  EXPECT_EQ(size, 10);
  // The buttons start from the text in the box. When it does not parse, neither the text nor the
  // stored value moves.
  row->edit()->setText("abc");
  row->plusButton()->click();
  EXPECT_EQ(row->edit()->text(), "abc");
  EXPECT_EQ(size, 10);

  int32_t time = 1150;
  auto* animation = make<TIntValueEdit>(0 | kIntRow, intRange(&time, 300, 1200, 100, 4));
  // 1150 + 100 passes 1200, so a tenth of the step is used: 1150 + 10 = 1160. At 1200 no step fits
  // and the text stays.
  animation->plusButton()->click();
  EXPECT_EQ(time, 1160);
  animation->edit()->setText("1200");
  animation->plusButton()->click();
  EXPECT_EQ(animation->edit()->text(), "1200");
}

TEST_F(SettingRowsTest, FloatRowTakesEitherSeparator) {
  float size = 17.0f;
  SettingBinding b;
  b.floatValue = &size;
  b.floatMinimum = 5;
  b.floatMaximum = 100;
  b.floatStep = 1;
  b.maxChars = 4;
  auto* row = make<TFloatValueEdit>(kFloatRow, b);
  EXPECT_EQ(row->edit()->text(), "17");
  row->edit()->setText("17,5");
  EXPECT_EQ(size, 17.5f);
  row->edit()->setText("16.5");
  EXPECT_EQ(size, 16.5f);
  row->edit()->setText("1.5.1");
  EXPECT_EQ(size, 16.5f);
  // 1000 is parsed and then clamped to the maximum of 100, as in the integer row.
  row->edit()->setText("1000");
  EXPECT_EQ(size, 100.0f);
  row->edit()->setText("99.5");
  // 99.5 + 1 passes 100 and the float row tries no smaller step, so the value stays. Down gives
  // 99.5 - 1 = 98.5.
  row->plusButton()->click();
  EXPECT_EQ(size, 99.5f);
  row->minusButton()->click();
  EXPECT_EQ(size, 98.5f);
}

TEST_F(SettingRowsTest, CheckRowOnEitherFlagWidth) {
  bool always = false;
  uint8_t bold = 1;
  // A check row is bound through one of two pointers, flag for a bool or byteFlag for a byte
  // holding 0 or 1.
  SettingBinding plain;
  plain.flag = &always;
  SettingBinding profile;
  profile.byteFlag = &bold;
  auto* a = make<TBoolValueEdit>(kBoolRow, plain);
  auto* b = make<TBoolValueEdit>(kBoolRow, profile);
  EXPECT_FALSE(a->checkBox()->isChecked());
  EXPECT_TRUE(b->checkBox()->isChecked());
  a->checkBox()->click();
  b->checkBox()->click();
  EXPECT_TRUE(always);
  EXPECT_EQ(bold, 0);
  EXPECT_EQ(refreshes, 2);
}

TEST_F(SettingRowsTest, ChoiceRowKeepsAnUnlistedValueUntilChosen) {
  int32_t pageSize = 700;
  SettingBinding b;
  b.intValue = &pageSize;
  // names and values run in parallel: the entry at index 2 shows 1024 and stores values[2].
  b.names = {"Auto", "512", "1024"};
  b.values = {-1, 512, 1024};
  auto* row = make<TText2IntListValueEdit>(kChoiceRow, b);
  // 700 has no entry, so the first one is shown, but its value of -1 is not written to the field.
  EXPECT_EQ(row->combo()->currentText(), "Auto");
  EXPECT_EQ(pageSize, 700);
  EXPECT_EQ(row->combo()->maxVisibleItems(), 4);
  row->combo()->setCurrentIndex(2);
  EXPECT_EQ(pageSize, 1024);
  EXPECT_EQ(refreshes, 1);
  // Loading selects the entry for 1024 again without counting as an edit.
  row->loadValue();
  EXPECT_EQ(row->combo()->currentIndex(), 2);
  EXPECT_EQ(refreshes, 1);
}

TEST_F(SettingRowsTest, ColourAndSkinRowsEditTheSetInForce) {
  LmColorRef dayText = 0x000000, nightText = 0xFFFFFF;
  bool day = false;
  SettingBinding colour;
  colour.dayColour = &dayText;
  colour.nightColour = &nightText;
  // The row gets a pointer to the day flag and both colours. With the flag false, edits go to the
  // night one.
  colour.day = &day;
  auto* row = make<TColorValueEdit>(kColourRow, colour);
  // The picker is replaced by a function that answers at once, so no dialog opens.
  row->setPicker([](LmColorRef) { return std::optional<LmColorRef>(0x0000FF); });
  row->onSwatchClick();
  EXPECT_EQ(nightText, 0x0000FFu);
  EXPECT_EQ(dayText, 0u);
  // An empty answer means no colour was picked: the old one stays and the hook does not run again.
  row->setPicker([](LmColorRef) { return std::optional<LmColorRef>(); });
  row->onSwatchClick();
  EXPECT_EQ(nightText, 0x0000FFu);
  EXPECT_EQ(refreshes, 1);

  QString daySkin = "paper.jpg", nightSkin = "dark.jpg";
  SettingBinding skin;
  skin.daySkin = &daySkin;
  skin.nightSkin = &nightSkin;
  skin.day = &day;
  skin.names = {"none", "paper.jpg", "dark.jpg"};
  auto* skins = make<TImageListValueEdit>(kSkinRow, skin);
  EXPECT_EQ(skins->combo()->currentText(), "dark.jpg");
  // The first entry, none, is stored as an empty name rather than as the word itself.
  skins->combo()->setCurrentIndex(0);
  EXPECT_TRUE(nightSkin.isEmpty());
  EXPECT_EQ(daySkin, "paper.jpg");
}

TEST_F(SettingRowsTest, FontRowRefusesNamesThatDoNotFit) {
  // The name is a fixed array of 64 units ended by a zero, which leaves room for 63 characters.
  // The third entry below has 64 and so cannot be stored.
  LmWChar name[64] = {u'S', u'a', u'n', u's', 0};
  SettingBinding b;
  b.fontName = name;
  b.names = {"Sans", "Serif", QString(64, u'x'), "Mono"};
  auto* row = make<TTextListValueEdit>(kFontRow, b);
  EXPECT_EQ(row->combo()->currentText(), "Sans");
  row->combo()->setCurrentIndex(1);
  EXPECT_EQ(QString::fromUtf16(name), "Serif");
  // The refused choice leaves Serif in the array and runs no refresh, so the count stays at one
  // from the choice before.
  row->combo()->setCurrentIndex(2);
  EXPECT_EQ(QString::fromUtf16(name), "Serif");
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace lm
