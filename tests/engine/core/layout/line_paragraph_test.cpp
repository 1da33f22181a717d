// The paragraph a line begins in, past the paragraph numbers a laid-out
// line's words can hold: a book of more than 8 388 608 paragraphs took the
// style of the paragraph 8 388 608 places before for each later one.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/layout/LmLineParagraph.h"
#include "model/LmStyleWords.h"

namespace {

using lm::kLineParagraphs;
using lm::lineParagraph;

uint64_t unitOf(int32_t paragraph) {
  return lm::kCharLineStart | lm::kCharParagraph.value(static_cast<uint64_t>(paragraph));
}

TEST(LineParagraph, TakesTheNumberTheWordHoldsOrFindsItByPosition) {
  constexpr int32_t kHuge = kLineParagraphs + 600'000;
  struct Case {
    const char* what;
    uint64_t style;
    int32_t paragraphs;
    int32_t found;  // what the search by position answers
    int32_t expected;
  };
  const Case cases[] = {
      {"a book of ordinary size", unitOf(5), 1000, -2, 5},
      {"the last paragraph the bits count", unitOf(kLineParagraphs - 1), kLineParagraphs,
       -2, kLineParagraphs - 1},
      {"past the bits", unitOf(kLineParagraphs + 7), kHuge, kLineParagraphs + 7,
       kLineParagraphs + 7},
      {"past the bits, with a justification point", unitOf(kLineParagraphs + 7) | lm::bit(63),
       kHuge, kLineParagraphs + 7, kLineParagraphs + 7},
      {"before the bits wrap, in a huge book", unitOf(7), kHuge, 7, 7},
      {"a search that disagrees keeps the bits", unitOf(7), kHuge, 9, 7},
      {"a search that finds nothing keeps the bits", unitOf(7), kHuge, -1, 7},
  };
  for (const Case& c : cases) {
    int32_t asked = 0;
    const int32_t got = lineParagraph(c.style, 1234, c.paragraphs, [&](int32_t position) {
      ++asked;
      EXPECT_EQ(position, 1234) << c.what;
      return c.found;
    });
    EXPECT_EQ(got, c.expected) << c.what;
    // Books the bits count in full never search.
    EXPECT_EQ(asked, c.paragraphs > kLineParagraphs ? 1 : 0) << c.what;
  }
}

}  // namespace
