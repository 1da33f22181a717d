/*
 * Helpers for the engine's UTF-16 text: case, splitting, trimming, numbers to and from text, raw
 * copies and conversion to and from UTF-8. They keep no state of their own, and the number parsers
 * and UTF-8 converters report no errors: bad input ends a number early or gives zero, and
 * malformed text becomes U+FFFD. Numbers are read and written without the locale.
 */
#include "core/base/LmStrings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "core/base/LmCharTable.h"

namespace lm {

// Maps one code unit to one code unit, so the length returned is the length that came in.
size_t toLowerInPlace(std::u16string& text) {
  for (char16_t& c : text) c = toLowerChar(c);
  return text.size();
}

std::u16string toLowerCopy(std::u16string_view text) {
  std::u16string copy(text);
  toLowerInPlace(copy);
  return copy;
}

void splitByChar(std::u16string_view text, char16_t separator,
                 std::vector<std::u16string>& pieces) {
  // Text without the separator adds nothing, not even itself, so a caller has to handle the
  // unsplit case. Otherwise empty pieces are kept: "a,,b" gives "a", "" and "b". Pieces are added
  // to what the vector already holds.
  if (text.find(separator) == std::u16string_view::npos) return;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void replaceChar(std::u16string& text, char16_t from, char16_t to) {
  std::replace(text.begin(), text.end(), from, to);
}

namespace {
bool isTrimmed(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  // Above the highest radix of 36, so the parser's `d >= radix` test stops at a character that is
  // no digit.
  return 99;
}
}  // namespace

void trimWhitespace(std::u16string& text) {
  size_t first = 0;
  while (first < text.size() && isTrimmed(text[first])) ++first;
  // Bounded by `first`, so text of nothing but whitespace ends with both equal and becomes empty.
  size_t last = text.size();
  while (last > first && isTrimmed(text[last - 1])) --last;
  text = text.substr(first, last - first);
}

std::u16string int64ToWide(int64_t value, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  // Only radix 10 has a minus sign. Other radices print the 64-bit two's complement pattern: -1 in
  // radix 16 is sixteen f's.
  bool negative = value < 0 && radix == 10;
  // Work on the unsigned magnitude so that INT64_MIN has no overflow.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string digits;
  // Runs at least once, so that zero gives "0". The digits come out lowest first, with the sign
  // last, and are then reversed.
  do {
    unsigned d = static_cast<unsigned>(magnitude % static_cast<unsigned>(radix));
    digits += static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  if (negative) digits += u'-';
  std::reverse(digits.begin(), digits.end());
  return digits;
}

int64_t wstringToInt(std::u16string_view text, int radix) {
  if (radix < 2 || radix > 36) radix = 10;
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  // One above the largest int32, so that a negative number can still reach -2147483648; a positive
  // one is cut to 2147483647 at the end. As `value` never exceeds this limit, the next
  // multiplication by at most 36 fits easily in 64 bits.
  const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i]);
    // The first character that is no digit of the radix ends the number: "12px" gives 12, and text
    // without digits gives 0.
    if (d >= radix) break;
    value = std::min(value * radix + d, limit);  // saturate, never overflow
  }
  if (negative) return -value;
  return std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
}

int64_t wcsToInt(const char16_t* text, int radix) {
  if (!text) return 0;
  return wstringToInt(std::u16string_view(text), radix);
}

double parseFloat(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  // Narrow the leading run of number characters; from_chars is locale-free.
  std::string narrow;
  for (; i < text.size() && narrow.size() < 64; ++i) {
    char16_t c = text[i];
    bool numberChar = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' ||
                      c == u'e' || c == u'E';
    if (!numberChar) break;
    narrow += static_cast<char>(c);
  }
  const char* begin = narrow.data();
  // from_chars accepts a minus sign but no leading plus.
  if (!narrow.empty() && narrow[0] == '+') ++begin;
  double value = 0;
  // Reads the longest valid number and ignores the rest. Of "1.5em" the run kept is "1.5e"; the
  // exponent has no digits, so the result is 1.5. An empty run or a value out of range gives 0.
  auto result = std::from_chars(begin, narrow.data() + narrow.size(), value);
  return result.ec == std::errc() ? value : 0.0;
}

size_t strLength(const char* text) { return text ? std::strlen(text) : 0; }

size_t wideStrLength(const char16_t* text) {
  return text ? std::char_traits<char16_t>::length(text) : 0;
}

const char16_t* wideStrFind(const char16_t* text, const char16_t* needle) {
  if (!text || !needle) return nullptr;
  std::u16string_view haystack(text);
  size_t at = haystack.find(std::u16string_view(needle));
  return at == std::u16string_view::npos ? nullptr : text + at;
}

void copyWideText(char16_t* target, const char16_t* text) {
  size_t length = wideStrLength(text);
  // The terminator is copied too, so the target needs room for one unit more than the text's
  // length.
  std::memcpy(target, text, (length + 1) * sizeof(char16_t));
}

void copyBytes(const uint8_t* source, size_t sourceOffset, uint8_t* target, size_t targetOffset,
               size_t count) {
  // memcpy wants valid pointers even for zero bytes, so an empty copy does not reach it.
  if (count) std::memcpy(target + targetOffset, source + sourceOffset, count);
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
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

std::u16string fromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    // The number of trail bytes the lead byte announces, or -1 for a byte that cannot start a
    // sequence.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2
              : (lead & 0xF8) == 0xF0 ? 3 : -1;
    uint32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    // A sequence cut off by the end of the text is refused here, before its trail bytes are read.
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      uint8_t trail = static_cast<uint8_t>(text[i + k]);
      if ((trail & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (trail & 0x3F);
    }
    // The smallest code point for each sequence length; a lower one is an overlong form, such as
    // C0 80 for zero. `!valid` is tested first below, so an `extra` of -1 never indexes the table.
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      // For E2 82 41 this gives two U+FFFD and then "A": the byte that broke the sequence is still
      // read by itself.
      ++i;  // resynchronise on the next byte
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Converts char by char without decoding, so the text must be pure ASCII; UTF-8 goes through
// fromUtf8.
std::u16string fromAscii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace lm
