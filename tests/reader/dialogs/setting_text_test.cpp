// What the number rows accept as typed text and where their buttons step.
#include <gtest/gtest.h>

#include <QLocale>

#include "dialogs/SettingText.h"

namespace lm {
namespace {

TEST(SettingText, IntegerText) {
  // An empty value means the text is refused, which is different from an accepted 0.
  struct Case { const char* text; std::optional<int> value; };
  // One sign is allowed, only at the front and only with digits after it. Leading zeros are read
  // as decimal, and a number too large for an int is refused rather than cut down.
  const Case cases[] = {
      {"12", 12}, {"+7", 7}, {"-50", -50}, {"007", 7},
      {"", std::nullopt}, {"-", std::nullopt}, {"+-", std::nullopt},
      {"1-2", std::nullopt}, {"--5", std::nullopt}, {"+-5", std::nullopt},
      {"5+", std::nullopt}, {"1.5", std::nullopt}, {"1 2", std::nullopt},
      {"12a", std::nullopt}, {"99999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseIntText(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SettingText, FloatTextTakesEitherDecimalSeparator) {
  struct Case { const char* text; std::optional<float> value; };
  // A point or a comma may appear once, whichever it is. An exponent is refused, though Qt's own
  // number parsing would read 1e3 as 1000.
  const Case cases[] = {
      {"17.5", 17.5f}, {"17,5", 17.5f}, {"17", 17.0f}, {"-3,25", -3.25f}, {"+4", 4.0f},
      {"17.5.1", std::nullopt}, {"17,5,1", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
      {"1e3", std::nullopt}, {"abc", std::nullopt}, {"17 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseFloatText(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(SettingText, FloatTextShowsFifteenSignificantDigits) {
  // The default locale belongs to the whole process and decides the separator shown. It is set
  // here for fixed results and put back at the end for later tests.
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(formatFloatText(17.0f), "17");
  EXPECT_EQ(formatFloatText(17.5f), "17.5");
  // The float nearest to 17.1 is slightly larger, and fifteen digits are enough to show it.
  EXPECT_EQ(formatFloatText(17.1f), "17.1000003814697");
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(formatFloatText(17.5f), "17,5");
  QLocale::setDefault(QLocale::c());
}

TEST(SettingText, IntegerSteps) {
  struct Case { int v, step, minimum, maximum; std::optional<int> down, up; };
  // A full step is tried first, then a tenth, a hundredth and finally one, taking the first that
  // stays in range. For 1199 with step 1000 up to 1200, adding 1000, 100 or 10 overshoots, so 1
  // gives 1200. At a limit the answer is empty. The last row starts at the largest int, where a
  // plain addition would overflow.
  const Case cases[] = {
      {12, 5, 10, 200, 11, 17},      // below the minimum by a step: one at a time
      {10, 5, 10, 200, std::nullopt, 15},
      {200, 5, 10, 200, 195, std::nullopt},
      {1150, 100, 300, 1200, 1050, 1160},  // a tenth of the step still fits
      {1200, 100, 300, 1200, 1100, std::nullopt},
      {1195, 100, 300, 1200, 1095, 1196},  // neither tenth nor hundredth: one
      {1199, 1000, 0, 1200, 199, 1200},
      {1150, 1000, 300, 1200, 1050, 1160},  // up: the tenth overshoots, the hundredth fits
      {305, 100, 300, 1200, 304, 405},
      {-50, 5, -50, 50, std::nullopt, -45},
      {2147483647, 5, 0, 2147483647, 2147483642, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stepIntDown(c.v, c.step, c.minimum), c.down) << c.v << " step " << c.step;
    EXPECT_EQ(stepIntUp(c.v, c.step, c.maximum), c.up) << c.v << " step " << c.step;
  }
}

// Floats take the whole step or none, and landing exactly on the limit is allowed: 99 goes to 100,
// but 5.5 cannot go down to 4.5.
TEST(SettingText, FloatSteps) {
  EXPECT_EQ(stepFloatDown(17.5f, 1, 5), 16.5f);
  EXPECT_EQ(stepFloatUp(99.5f, 1, 100), std::nullopt);
  EXPECT_EQ(stepFloatUp(99.0f, 1, 100), 100.0f);
  EXPECT_EQ(stepFloatDown(5.5f, 1, 5), std::nullopt);
}

}  // namespace
}  // namespace lm
