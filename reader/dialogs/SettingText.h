// Text of the number rows of the settings dialog: what the user may type,
// how a value is written back, and how the minus and plus buttons step.
#pragma once

#include <QString>

#include <optional>

namespace lm {

// An optional sign followed by digits; anything else is refused.
std::optional<int> parseIntText(const QString& text);
// Digits, signs and either decimal separator; refused when the number
// does not convert.
std::optional<float> parseFloatText(const QString& text);
// Up to 15 significant digits with the locale's decimal separator.
QString formatFloatText(float value);

// The next value below or above v, or nothing when none fits the range.
// A large step that overshoots falls back to a tenth, a hundredth, then 1.
std::optional<int> stepIntDown(int v, int step, int minimum);
std::optional<int> stepIntUp(int v, int step, int maximum);
std::optional<float> stepFloatDown(float v, float step, float minimum);
std::optional<float> stepFloatUp(float v, float step, float maximum);

}  // namespace lm
