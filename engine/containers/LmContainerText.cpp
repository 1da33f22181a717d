/*
 * Converts text between archive bytes, percent-escaped references and UTF-16. Both decoders walk
 * their bytes through decodeUnit, which takes one character and moves the position on. The two
 * encoders differ over surrogates: utf8EncodeUnits writes each unit alone, while diskPathBytes
 * joins pairs into the four-byte form.
 */
#include "containers/LmContainerText.h"

namespace lm {

namespace {

// One UTF-8 unit by the engine's rules: lead-byte bit tests only, characters
// beyond U+FFFF become '?'. Never reads at or past length.
char16_t decodeUtf8Unit(const uint8_t* bytes, int32_t length, int32_t& pos) {
  // Bytes missing from a cut-off sequence count as 0, and the position may end beyond length, so
  // callers must loop on pos < length, not on equality.
  auto at = [&](int32_t i) -> uint32_t { return i < length ? bytes[i] : 0u; };
  uint32_t a = bytes[pos++];
  if (a < 0x80) return static_cast<char16_t>(a);
  // C3 A9 gives 0x0C0 | 0x29 = 0xE9. A stray continuation byte such as 0x80 also lands here and
  // takes the next byte with it.
  if (!(a & 0x20)) {
    uint32_t b = at(pos++);
    return static_cast<char16_t>(((a << 6) & 0x7FF) | (b & 0x3F));
  }
  if (!(a & 0x10)) {
    uint32_t b = at(pos);
    uint32_t c = at(pos + 1);
    pos += 2;
    return static_cast<char16_t>(((a & 0x0F) << 12) | ((b & 0x3F) << 6) | (c & 0x3F));
  }
  // The lead byte is already behind, so only trailing bytes are skipped: F0 passes three more, and
  // the whole sequence becomes one '?'.
  if (!(a & 0x08)) pos += 3;
  else if (!(a & 0x04)) pos += 4;
  else if (!(a & 0x02)) pos += 5;
  return u'?';
}

bool isInBandCode(char16_t c) {
  return (c >= 0xE400 && c <= 0xE7FF) || (c >= 0xEC00 && c <= 0xEFFF);
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

char16_t decodeUnit(int32_t codePage, const uint8_t* bytes, int32_t length, int32_t& pos) {
  char16_t c;
  if (codePage == 65001) {
    c = decodeUtf8Unit(bytes, length, pos);
  } else {
    c = bytes[pos++];  // Latin-1 until the code-page tables are linked in
  }
  // Units in these two ranges become 0, so decoded bytes cannot bring in such codes.
  return isInBandCode(c) ? 0 : c;
}

}  // namespace

std::u16string decodeMemberName(const uint8_t* bytes, int32_t length, int32_t codePage) {
  int32_t end = 0;
  while (end < length && bytes[end] != 0) ++end;
  std::u16string name;
  int32_t pos = 0;
  while (pos < end) {
    // Passing end rather than length keeps a sequence cut off by the zero byte from drawing on
    // bytes behind it.
    char16_t c = decodeUnit(codePage, bytes, end, pos);
    if (c != 0) name += c;
  }
  return name;
}

bool percentDecode(std::u16string_view text, std::u16string& out) {
  out.clear();
  // Bytes are collected first because one character may spread over several escapes: %C3%A9 must
  // reach the decoder as a pair to give U+00E9.
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'%') {
      if (i + 2 >= text.size()) return false;
      int hi = hexValue(text[i + 1]);
      int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      bytes += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c > 0x7F) {
      return false;
    } else {
      bytes += static_cast<char>(c);
    }
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int32_t length = static_cast<int32_t>(bytes.size());
  int32_t pos = 0;
  while (pos < length) out += decodeUnit(65001, data, length, pos);
  return true;
}

std::string utf8EncodeUnits(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t u : text) {
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string diskPathBytes(std::u16string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    uint32_t c = path[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 &&
        path[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (path[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace lm
