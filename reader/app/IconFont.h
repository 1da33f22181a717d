// The icon font every tool-bar and dialog glyph is drawn with, carried in
// the program as a resource and registered for this process only.
#pragma once

#include <QString>

namespace lm {

// True when the font was registered; throws std::runtime_error when the
// program carries no resource of that name.
bool registerIconFont(const QString& resourceName);

}  // namespace lm
