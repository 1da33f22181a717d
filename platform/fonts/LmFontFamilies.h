// The installed font families, as fontconfig lists them.
#pragma once

#include <string>
#include <vector>

namespace lm {

// One family name per installed family, in fontconfig's order; a font that
// names several families contributes its first. Duplicates are kept.
std::vector<std::u16string> installedFontFamilies();

}  // namespace lm
