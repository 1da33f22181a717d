// Which installed family stands in for a font family the settings name:
// the engine asks fontconfig for its faces, so the reader asks the same way.
#pragma once

#include <QString>

namespace lm {

// The family fontconfig draws the requested family with, regular and
// upright; the request itself when it is installed, empty without an answer.
QString drawnFamily(const QString& family);

}  // namespace lm
