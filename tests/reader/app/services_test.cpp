/*
 * Pins down the number parsing and the clock arithmetic. Unusable text has to give back the
 * caller's fallback, and counter values have to become 1024ths of a second.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/Clock.h"
#include "app/TextNumbers.h"

namespace {

TEST(TextNumbers, EitherSeparatorAndFallbacks) {
  EXPECT_FLOAT_EQ(lm::textToFloat(QStringLiteral("2,5"), 0), 2.5f);
  EXPECT_FLOAT_EQ(lm::textToFloat(QStringLiteral("2.5"), 0), 2.5f);
  EXPECT_FLOAT_EQ(lm::textToFloat(QStringLiteral("abc"), 7), 7.0f);
  // A comma counts as a decimal separator, not as a grouping sign, so text with both is no number.
  EXPECT_FLOAT_EQ(lm::textToFloat(QStringLiteral("1,234.5"), 7), 7.0f);
  EXPECT_FLOAT_EQ(lm::textToFloat(QStringLiteral("1e300"), 7), 7.0f) << "beyond a float";
  EXPECT_EQ(lm::textToInt(QStringLiteral("12a"), 3), 3);
  EXPECT_EQ(lm::textToInt(QStringLiteral("-12"), 3), -12);
  EXPECT_EQ(lm::textToInt(QStringLiteral("0x10"), 3), 3) << "decimal only";
}

TEST(Clock, TicksAre1024PerSecondWithoutOverflow) {
  EXPECT_EQ(lm::counterToTicks(1000000000, 1000000000), 1024);
  EXPECT_EQ(lm::counterToTicks(500000000, 1000000000), 512);
  // A year of nanoseconds times 1024 overflows 64 bits; the ticks do not.
  const int64_t year = int64_t(365) * 24 * 3600 * 1000000000;
  // The year is about 3.15e16 ns; times 1024 that is 3.2e19, above the 9.2e18 limit, while the
  // result is only 32292864000.
  EXPECT_EQ(lm::counterToTicks(year, 1000000000), int64_t(365) * 24 * 3600 * 1024);
  EXPECT_EQ(lm::counterToTicks(10000000, 10000000), 1024);
  EXPECT_EQ(lm::counterToTicks(1234, 0), 1234) << "no counter: the value as it is";
}

TEST(Clock, SteadyClockMovesForward) {
  lm::SteadyClock clock;
  const int64_t first = clock.nowTicks();
  // Two readings within one tick are equal, hence not strictly greater.
  EXPECT_GE(clock.nowTicks(), first);
  EXPECT_EQ(clock.counterFrequency(), 1000000000);
}

}  // namespace
