/*
 * Turns typed text into numbers and back, and works out the next value for a step down or up.
 * Parsing first filters the characters and then converts, and an empty optional means the text was
 * refused. Stepping takes its range from the caller and gives an empty optional when no move fits.
 * No state is kept between calls.
 */
#include "dialogs/SettingText.h"

#include "app/TextNumbers.h"

#include <QLocale>

namespace lm {

namespace {

// Refused by the converter: no typed value is ever this far out.
constexpr float kRejected = -1e11f;

// At least one digit is demanded, so empty text and a lone sign are refused; parseIntText relies
// on this when it reads text[0].
bool onlyOf(const QString& text, QStringView allowed) {
  bool digit = false;
  for (QChar c : text) {
    if (c.unicode() >= '0' && c.unicode() <= '9') {
      digit = true;
    } else if (!allowed.contains(c)) {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::optional<int> parseIntText(const QString& text) {
  if (!onlyOf(text, u"+-")) return std::nullopt;
  // The signs may only lead, and only one of them.
  qsizetype start = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
  for (qsizetype i = start; i < text.size(); ++i) {
    if (text[i] == u'+' || text[i] == u'-') return std::nullopt;
  }
  bool ok = false;
  int value = text.toInt(&ok);
  if (!ok) return std::nullopt;  // too many digits for an int
  return value;
}

std::optional<float> parseFloatText(const QString& text) {
  if (!onlyOf(text, u"+,-.")) return std::nullopt;
  float value = textToFloat(text, kRejected);
  if (value == kRejected) return std::nullopt;
  return value;
}

QString formatFloatText(float value) {
  QString text = QString::number(double(value), 'g', 15);
  return text.replace(u'.', QLocale().decimalPoint());
}

std::optional<int> stepIntDown(int v, int step, int minimum) {
  // Wider than int so that stepping near the type's ends cannot overflow.
  long long value = v;
  // With step 100 and minimum 1, 30 goes to 20 because 100 overshoots and a tenth fits; 5 goes to
  // 4 by the last resort of 1.
  if (value - step >= minimum) return int(value - step);
  if (step >= 10 && value - step / 10 >= minimum) return int(value - step / 10);
  if (step >= 100 && value - step / 100 >= minimum) return int(value - step / 100);
  if (value > minimum) return int(value - 1);
  return std::nullopt;
}

std::optional<int> stepIntUp(int v, int step, int maximum) {
  long long value = v;
  if (value + step <= maximum) return int(value + step);
  if (step >= 10 && value + step / 10 <= maximum) return int(value + step / 10);
  if (step >= 100 && value + step / 100 <= maximum) return int(value + step / 100);
  if (value < maximum) return int(value + 1);
  return std::nullopt;
}

std::optional<float> stepFloatDown(float v, float step, float minimum) {
  // No smaller step is tried: 0.5 with step 1 and minimum 0 yields nothing, although it is above
  // the minimum.
  if (v - step >= minimum) return v - step;
  return std::nullopt;
}

std::optional<float> stepFloatUp(float v, float step, float maximum) {
  if (v + step <= maximum) return v + step;
  return std::nullopt;
}

}  // namespace lm
