/*
 * Reads integers and floating-point numbers from text with std::from_chars. The two integer
 * parsers trim blanks and share parseWithBase, which takes the sign off, converts the digits and
 * checks the 32-bit range. The float parser first rewrites its text so that one separator remains
 * possible. All three write the caller's value only on success, so a default stored there
 * beforehand survives text that fails.
 */
#include "platform/ini/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lm {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QStringView trimBlanks(QStringView text) {
  while (!text.isEmpty() && isBlank(text.front())) text = text.mid(1);
  while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
  return text;
}

// ASCII copy of the text; false when it holds anything else.
bool toAscii(QStringView text, std::string& out) {
  out.clear();
  for (QChar c : text) {
    if (c.unicode() > 0x7F) return false;
    out += char(c.unicode());
  }
  return true;
}

bool parseWithBase(QStringView text, int base, int32_t& value) {
  std::string ascii;
  if (text.isEmpty() || !toAscii(text, ascii)) return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  bool negative = false;
  if (*first == '+' || *first == '-') {
    negative = *first == '-';
    ++first;
  }
  // from_chars would not take a '+', so the sign was removed by hand; a second one, as in "+-5",
  // is refused here.
  if (first == last || *first == '+' || *first == '-') return false;
  uint64_t magnitude = 0;
  // Parsing into 64 bits lets numbers just past 32 bits reach the range checks below. The pointer
  // test refuses trailing characters, as in "12a".
  const auto result = std::from_chars(first, last, magnitude, base);
  if (result.ec != std::errc() || result.ptr != last) return false;
  if (base == 16) {
    // Hexadecimal text stands for the 32 bits as written: 0xFFFFFFFF is -1.
    if (magnitude > 0xFFFFFFFFull) return false;
    const auto bits = static_cast<uint32_t>(magnitude);
    // The sign follows the prefix here: "0x-1" gives 0u - 1 = 0xFFFFFFFF, stored as -1.
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
  }
  // The negative range is one longer: "-2147483648" passes and "2147483648" fails.
  if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

bool parseDecimalInt(QStringView text, int32_t& value) {
  return parseWithBase(trimBlanks(text), 10, value);
}

bool parseIntOrHex(QStringView text, int32_t& value) {
  text = trimBlanks(text);
  if (text.startsWith(u"0x", Qt::CaseInsensitive)) return parseWithBase(text.mid(2), 16, value);
  return parseWithBase(text, 10, value);
}

bool parseFloatEitherSeparator(QStringView text, double& value) {
  std::string ascii;
  ascii.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool kept = u == u'+' || u == u'-' || u == u'E' || u == u'e' || (u >= u'0' && u <= u'9');
    ascii += kept ? char(u) : '.';
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no '+'
  if (first == last || *first == '+') return false;
  double parsed = 0;
  const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  // Words such as "inf" have become dots by now and do not parse; "1e999" is out of range.
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace lm
