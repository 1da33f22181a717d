// Right-to-left reordering of laid-out lines.
#include <gtest/gtest.h>

#include <string>

#include "core/layout/LmRtlReorder.h"
#include "core/base/LmStrings.h"

namespace {

using lm::LmLine;
using lm::LmRtlReorder;

// Gives the character at index i position i, width 10 + i and style 0, so each one can still be
// identified after it has moved.
LmLine lineOf(const std::u16string& text) {
  LmLine line;
  for (size_t i = 0; i < text.size(); ++i)
    line.push(text[i], 0, static_cast<int32_t>(i), static_cast<int32_t>(10 + i));
  return line;
}

// Reads the characters in stored order. A right-to-left word keeps its letters in logical order
// there, so expected strings hold whole words in a new order, not reversed spellings.
std::u16string textOf(const LmLine& line) {
  return std::u16string(line.chars.begin(), line.chars.end());
}

const std::u16string kShalom = u"\u05E9\u05DC\u05D5\u05DD";   // Hebrew "shalom"
const std::u16string kOlam = u"\u05E2\u05D5\u05DC\u05DD";     // Hebrew "olam"
const std::u16string kMarhaba = u"\u0645\u0631\u062D\u0628\u0627";  // Arabic
const std::u16string kAlam = u"\u0639\u0627\u0644\u0645";

// `rightToLeft` is the expected return value of reorderRtlRuns, not whether the text changes: the
// two swapped Arabic words in English expect false.
struct Case {
  const char* what;
  std::u16string text;
  std::u16string shown;
  bool rightToLeft;
};

TEST(RtlReorder, LinesAreReorderedRunByRun) {
  // In the bracket case the runs swap places, so the closing bracket after "shalom" ends up before
  // it and must turn into an opening one.
  const Case cases[] = {
      {"a Hebrew line is reversed as a whole", kShalom + u" " + kOlam, kOlam + u" " + kShalom,
       true},
      {"a number with a point and a percent sign stays one run",
       kMarhaba + u" 12.5% " + kAlam, kAlam + u" 12.5% " + kMarhaba, true},
      {"dates and ranges stay whole", kAlam + u" 1/2/2020 3-4", u"3-4 1/2/2020 " + kAlam, true},
      {"a single Arabic word in English stays", u"say " + kMarhaba + u" now",
       u"say " + kMarhaba + u" now", false},
      {"two Arabic words in English swap, the space between them",
       u"say " + kMarhaba + u" " + kAlam + u" now", u"say " + kAlam + u" " + kMarhaba + u" now",
       false},
      {"brackets in reversed runs are mirrored", u"(" + kShalom + u") " + kOlam,
       kOlam + u" (" + kShalom + u")", true},
      {"a segment takes the punctuation before it",
       u"see \u00AB" + kShalom + u" " + kOlam + u"\u00BB now",
       u"see \u00AB" + kOlam + u" " + kShalom + u"\u00BB now", false},
  };
  for (const Case& c : cases) {
    LmLine line = lineOf(c.text);
    LmRtlReorder reorder;
    EXPECT_EQ(reorder.reorderRtlRuns(line), c.rightToLeft) << c.what;
    EXPECT_EQ(lm::toUtf8(textOf(line)), lm::toUtf8(c.shown)) << c.what;
  }
}

// Widths start as position + 10, so a character that moved without its width would show: "olam"
// starts at position 5 and must bring width 15 to index 0.
TEST(RtlReorder, CharactersKeepTheirPositionsAndWidths) {
  LmLine line = lineOf(kShalom + u" " + kOlam);
  LmRtlReorder().reorderRtlRuns(line);
  // "olam" (positions 5..8) comes first, in its own logical order.
  EXPECT_EQ(std::vector<int32_t>(line.positions.begin(), line.positions.end()),
            (std::vector<int32_t>{5, 6, 7, 8, 4, 0, 1, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(line.widths.begin(), line.widths.end()),
            (std::vector<int32_t>{15, 16, 17, 18, 14, 10, 11, 12, 13}));
}

// Only the first character of each word gets a style beforehand; the other letters start at 0, so
// finding it on all four shows that it was spread over the run.
TEST(RtlReorder, ReversedRunsAreMarkedApartAndTakeTheFaceOfTheirFirstCharacter) {
  LmLine line = lineOf(kShalom + u" " + kOlam);
  const uint64_t firstLetter = 1ull << 35, bold = 1;
  line.styles[0] = bold | firstLetter;  // the first Hebrew letter: bold, a first letter
  line.styles[5] = 2;                   // "olam" starts italic
  LmRtlReorder().reorderRtlRuns(line);
  const uint64_t split = 1ull << 63;
  // After the swap "olam" fills indexes 0..3, the space 4 and "shalom" 5..8.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(line.styles[i], split | 2) << i;            // olam: italic
    EXPECT_EQ(line.styles[5 + i], split | bold) << i;     // shalom: bold, no first letter
  }
  EXPECT_EQ(line.styles[4], 0u);  // the space between them is split from both
}

TEST(RtlReorder, LinesWithoutRightToLeftTextOrEmptyAreLeftAlone) {
  LmLine empty;
  EXPECT_FALSE(LmRtlReorder().reorderRtlRuns(empty));
  // Digits, a percent sign and brackets alone must neither trigger reordering nor be mirrored.
  LmLine line = lineOf(u"plain 12.5% text (x)");
  EXPECT_FALSE(LmRtlReorder().reorderRtlRuns(line));
  EXPECT_EQ(lm::toUtf8(textOf(line)), "plain 12.5% text (x)");
}

}  // namespace
