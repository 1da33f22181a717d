// Text conversions the container layers need: member names from archive
// bytes, percent-decoded references, UTF-8 for generated markup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lm {

// Decodes an archive member name given as bytes in a code page, stopping at
// the first zero byte. Units that give no character are left out.
std::u16string decodeMemberName(const uint8_t* bytes, int32_t length, int32_t codePage);

// Percent-decoding of a member reference: "%hh" pairs become bytes, the bytes
// are read as UTF-8. False (and an empty result) for a '%' without two hex
// digits behind it or any unit above 0x7F.
bool percentDecode(std::u16string_view text, std::u16string& out);

// UTF-8 of each UTF-16 unit on its own (a surrogate gives three bytes), so
// that the engine's UTF-8 decoder reads the same units back.
std::string utf8EncodeUnits(std::u16string_view text);

// A UTF-16 path as the UTF-8 bytes the file system takes (surrogate pairs
// combined, a lone surrogate as U+FFFD).
std::string diskPathBytes(std::u16string_view path);

}  // namespace lm
