/*
 * Runs the number parsers for settings text over tables of accepted and refused input. Each parser
 * returns whether the whole text was a number and hands the value back through its second
 * argument, which the tests compare when the parse is expected to succeed.
 */
#include <gtest/gtest.h>

#include <QString>

#include "platform/ini/NumberText.h"

namespace {

struct IntCase {
  const char16_t* text;
  bool ok;
  int32_t value;
};

TEST(NumberText, DecimalIntegers) {
  // Spaces around the number and one sign are allowed. The limits of int32_t are accepted, while
  // 2147483648, one past the top, is refused rather than wrapped. Hexadecimal belongs to
  // parseIntOrHex.
  const IntCase cases[] = {
      {u"17", true, 17},           {u"-5", true, -5},
      {u"+8", true, 8},            {u" 12 ", true, 12},
      {u"12a", false, 0},          {u"", false, 0},
      {u"-", false, 0},            {u"--3", false, 0},
      {u"2147483647", true, INT32_MAX}, {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},   {u"0x10", false, 0},
      {u"\u0661", false, 0},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const IntCase& c : cases) {
    int32_t value = 0;
    ASSERT_EQ(lm::parseDecimalInt(QStringView(c.text), value), c.ok) << QStringView(c.text).toString().toStdString();
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(NumberText, HexadecimalAfterPrefix) {
  // Hexadecimal digits fill the 32 bits as they are, so 0xFFFFFFFF reads as -1; a 33rd bit is
  // refused. Without the prefix the text is read as decimal.
  const IntCase cases[] = {
      {u"0x10", true, 16}, {u"0XfF", true, 255}, {u"0xFFFFFFFF", true, -1},
      {u"0x100000000", false, 0}, {u"0x", false, 0}, {u"0xg", false, 0}, {u"42", true, 42},
  };
  for (const IntCase& c : cases) {
    int32_t value = 0;
    ASSERT_EQ(lm::parseIntOrHex(QStringView(c.text), value), c.ok) << QStringView(c.text).toString().toStdString();
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(NumberText, FloatsTakeEitherSeparator) {
  // A comma is a decimal separator and never groups thousands, so 1,234.5 has two separators and
  // fails. A value too large for a double, such as 1e999, is refused instead of becoming infinity,
  // and so is nan.
  struct FloatCase {
    const char16_t* text;
    bool ok;
    double value;
  } cases[] = {
      {u"2.5", true, 2.5},   {u"2,5", true, 2.5},  {u"16,5", true, 16.5},
      {u"-0,25", true, -0.25}, {u"+1.5", true, 1.5}, {u"1e2", true, 100},
      {u"17", true, 17},     {u"abc", false, 0},   {u"1,234.5", false, 0},
      {u"", false, 0},       {u"1e999", false, 0}, {u"nan", false, 0},
  };
  for (const FloatCase& c : cases) {
    double value = 0;
    ASSERT_EQ(lm::parseFloatEitherSeparator(QStringView(c.text), value), c.ok)
        << QStringView(c.text).toString().toStdString();
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

}  // namespace
