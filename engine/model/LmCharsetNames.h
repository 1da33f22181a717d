// Charset names to code pages: the encoding a book names in an XML
// declaration or an HTML meta element, and the name the charset detector
// answers.
//
// The map is built when the library is loaded (buildCharsetMap, from the load
// hook) and emptied when it is unloaded (clearCharsetMap); in between it is
// read-only and lookups take no lock. A lookup before any build builds it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace lm {

void buildCharsetMap();
void clearCharsetMap();

// The names and their pages, ordered by UTF-16 code units.
const std::map<std::u16string, int32_t>& charsetNames();

// The code page of the name found in the text (lower-cased first), or -1.
// Without the flag the text is the name alone and a name may stand anywhere
// in it. With the flag the name must start 8 to 11 units after the first
// "charset" (a content type such as text/html; charset=koi8-r); no "charset"
// gives -1. A name followed by a digit is another name (iso-8859-1 does not
// match iso-8859-15), and of names found at the same time the longest wins
// (x-mac-cyrillic over cyrillic); equal lengths go by name order.
int32_t charsetToCodePage(std::u16string_view text, bool charsetFlag);
int32_t charsetToCodePage(const char16_t* text, bool charsetFlag);

// A byte text, read as Windows-1252.
int32_t charsetToCodePage(const char* text, bool charsetFlag);

}  // namespace lm
