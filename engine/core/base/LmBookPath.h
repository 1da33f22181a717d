// Book paths: a file path, then for each nested member U+0001 and the
// member's name.
#pragma once

#include <string>
#include <string_view>

namespace lm {

inline constexpr char16_t kMemberSeparator = 0x0001;

// Splits at the first separator at index 1 or later: the part before it and
// the rest after it; without one, the whole text and an empty rest.
void splitBookPath(std::u16string_view path, std::u16string& part, std::u16string& rest);

// The path with its file part made absolute against the working folder, so
// that the names a book gives resolve against the book's own folder.
std::u16string absoluteBookPath(std::u16string_view path);

// From the part's last '.' to its end, lower-cased; empty without a '.'.
std::u16string extensionOf(std::u16string_view part);

}  // namespace lm
