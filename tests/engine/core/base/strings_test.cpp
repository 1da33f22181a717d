/*
 * Pins down the edge cases of the wide-string helpers: splitting, trimming, lower case, numbers to
 * and from text, searching, and UTF-8. The tests share no state; they compare literal input with a
 * literal result, so a case can be read as a worked example of its rule. Bad input has a defined
 * answer, such as zero, a clamped integer or U+FFFD, and not an error.
 */
#include <gtest/gtest.h>

#include "core/base/LmStrings.h"

namespace {

using Pieces = std::vector<std::u16string>;

TEST(Strings, SplitByChar) {
  Pieces pieces;
  lm::splitByChar(u"a\\b\\", u'\\', pieces);
  EXPECT_EQ(pieces, (Pieces{u"a", u"b", u""}));
  pieces.clear();
  // Without a separator nothing is appended, not even the whole text, so a caller has to treat
  // that case itself.
  lm::splitByChar(u"no separator", u'\\', pieces);
  EXPECT_TRUE(pieces.empty());
  lm::splitByChar(u"\\", u'\\', pieces);
  EXPECT_EQ(pieces, (Pieces{u"", u""}));
}

TEST(Strings, TrimAndReplace) {
  std::u16string text = u" \tx y\r\n";
  lm::trimWhitespace(text);
  EXPECT_EQ(text, u"x y");
  text = u"\r\n";
  lm::trimWhitespace(text);
  EXPECT_EQ(text, u"");
  text = u"a/b/c";
  lm::replaceChar(text, u'/', u'\\');
  EXPECT_EQ(text, u"a\\b\\c");
}

TEST(Strings, LowerCaseGoesThroughTheCharacterTable) {
  std::u16string text = u"ÀБВ Straße 12,;ÿ";
  EXPECT_EQ(lm::toLowerInPlace(text), text.size());
  EXPECT_EQ(text, u"àбв straße 12,;ÿ");
}

TEST(Strings, IntegerText) {
  struct Case {
    const char16_t* text;
    int radix;
    int64_t value;
  };
  // Parsing skips leading blanks, takes a sign and stops at the first character that is no digit;
  // 99999999999 is clamped to the 32-bit limit and does not wrap.
  const Case cases[] = {
      {u"42", 10, 42},          {u"  -17abc", 10, -17},      {u"+8", 10, 8},
      {u"ff", 16, 255},         {u"x12", 10, 0},             {u"", 10, 0},
      {u"99999999999", 10, 2147483647}, {u"-99999999999", 10, -2147483648LL},
      {u"-2147483648", 10, -2147483648LL}, {u"\t 7", 10, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lm::wcsToInt(c.text, c.radix), c.value) << std::u16string_view(c.text).size();
  }
  EXPECT_EQ(lm::wcsToInt(nullptr), 0);
  EXPECT_EQ(lm::int64ToWide(-12345), u"-12345");
  EXPECT_EQ(lm::int64ToWide(255, 16), u"ff");
  EXPECT_EQ(lm::int64ToWide(0), u"0");
  // INT64_MIN has no positive counterpart in 64 bits, so code that negates first and prints
  // afterwards would overflow here.
  EXPECT_EQ(lm::int64ToWide(INT64_MIN), u"-9223372036854775808");
}

TEST(Strings, FloatTextIgnoresTheLocale) {
  EXPECT_DOUBLE_EQ(lm::parseFloat(u"1.5em"), 1.5);
  EXPECT_DOUBLE_EQ(lm::parseFloat(u" -0.25"), -0.25);
  EXPECT_DOUBLE_EQ(lm::parseFloat(u"+3"), 3.0);
  EXPECT_DOUBLE_EQ(lm::parseFloat(u"abc"), 0.0);
  EXPECT_DOUBLE_EQ(lm::parseFloat(u"1e3"), 1000.0);
}

TEST(Strings, FindAndCopy) {
  const char16_t* text = u"hello world";
  EXPECT_EQ(lm::wideStrFind(text, u"world"), text + 6);
  EXPECT_EQ(lm::wideStrFind(text, u"xyz"), nullptr);
  EXPECT_EQ(lm::wideStrLength(text), 11u);
  EXPECT_EQ(lm::wideStrLength(nullptr), 0u);
  char16_t buffer[16];
  lm::copyWideText(buffer, u"abc");
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(Strings, Utf8RoundTripAndMalformedInput) {
  std::u16string text = u"Жук \U0001F600 ß";
  EXPECT_EQ(lm::fromUtf8(lm::toUtf8(text)), text);
  EXPECT_EQ(lm::fromUtf8("\xC3"), u"\uFFFD");            // truncated
  EXPECT_EQ(lm::fromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(lm::fromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // surrogate
  // A lone surrogate has no UTF-8 form and becomes EF BF BD, which is U+FFFD.
  EXPECT_EQ(lm::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
