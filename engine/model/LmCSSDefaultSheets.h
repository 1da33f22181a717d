// The library-wide default style sheets: the built-in base, HTML, FB3 and
// FB2 sheets and the working copies the host may replace at initialisation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lm {

enum class LmCSSText : int32_t { Base, Default, FB2, EPUB, MOBI, HTML, FB3, Count };

// The current text (UTF-8). The snapshot stays valid while a later
// replacement publishes a new one, so readers on other threads are safe.
std::shared_ptr<const std::string> cssText(LmCSSText which);

// Replaces a working copy; an empty text leaves it unchanged, and the base
// sheet is never replaced. Answers whether the text changed.
bool replaceCSSText(LmCSSText which, std::string_view text);
// The same for a host's NUL-terminated text; null leaves it unchanged.
bool replaceCSSText(LmCSSText which, const char* text);

// Every text back to its built-in content.
void resetCSSTexts();

// The host's sheet names "fb2", "fb3", "html", "epub", "mobi" and "def"
// (the per-format CSS files); false for any other name.
bool cssTextByName(std::string_view name, LmCSSText& which);

// The per-format sheet of a parser's format type: 1 FB2, 2 EPUB, 3 MOBI,
// 4 HTML, 7 FB3; false for types with none (0, 5, 6 and any other).
bool cssTextForFormat(int32_t formatType, LmCSSText& which);

// The built-in texts themselves.
std::string_view builtInCSSText(LmCSSText which);

}  // namespace lm
