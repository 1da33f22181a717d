// Numbers typed by the user or read from settings text: '.' or ',' as the
// decimal separator, whatever the process locale.
#pragma once

#include <QString>

namespace lm {

int textToInt(const QString& text, int fallback);
float textToFloat(const QString& text, float fallback);

}  // namespace lm
