/*
 * Wraps the settings parsers so that text which is no number, or does not fit, gives the caller's
 * fallback.
 */
#include "app/TextNumbers.h"

#include <limits>

#include "platform/ini/NumberText.h"

namespace lm {

int textToInt(const QString& text, int fallback) {
  int32_t value = 0;
  return parseDecimalInt(text, value) ? value : fallback;
}

float textToFloat(const QString& text, float fallback) {
  double value = 0;
  if (!parseFloatEitherSeparator(text, value)) return fallback;
  // Checked before the cast, which is undefined beyond float's range.
  if (value > std::numeric_limits<float>::max() || value < -std::numeric_limits<float>::max())
    return fallback;
  return static_cast<float>(value);
}

}  // namespace lm
