// Source encodings of books and their decoders to UTF-16.
//
// Every byte of a book becomes UTF-16 through decodeChar. Decoders never read
// past the end they are given: a character cut short by the end of the buffer
// gives 0 and the position moves to the end. Results in the document model's
// in-band ranges (U+E400..U+E7FF, U+EC00..U+EFFF) become 0.
//
// Everything here is stateless apart from constant tables and reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lm {

// The engine's source encodings, valued by their Windows code-page numbers.
enum TLM_CODE_PAGES : int32_t {
  kCodePageUnknown = -1,
  kCodePage437 = 437, kCodePage850 = 850, kCodePage855 = 855, kCodePage860 = 860,
  kCodePage861 = 861, kCodePage863 = 863, kCodePage865 = 865, kCodePage866 = 866,
  kCodePage874 = 874,
  kCodePage932 = 932, kCodePage936 = 936, kCodePage949 = 949, kCodePage950 = 950,
  kCodePageUtf16Le = 1200, kCodePageUtf16Be = 1201,
  kCodePage1250 = 1250, kCodePage1251 = 1251, kCodePage1252 = 1252, kCodePage1253 = 1253,
  kCodePage1254 = 1254, kCodePage1255 = 1255, kCodePage1256 = 1256, kCodePage1257 = 1257,
  kCodePage1258 = 1258,
  kCodePage10000 = 10000, kCodePage10007 = 10007, kCodePage10017 = 10017,
  kCodePage10079 = 10079,
  kCodePage20127 = 20127, kCodePage20866 = 20866, kCodePage21866 = 21866,
  kCodePage28591 = 28591, kCodePage28592 = 28592, kCodePage28595 = 28595,
  kCodePage28605 = 28605,
  kCodePageUtf8 = 65001,
};

// Text in 16-bit units, where no byte is a character of its own.
constexpr bool isUtf16Page(int32_t page) {
  return page == kCodePageUtf16Le || page == kCodePageUtf16Be;
}

// All 36 supported pages, ascending.
inline constexpr int32_t kSupportedCodePages[] = {
    437,  850,  855,  860,  861,  863,  865,   866,   874,   932,   936,   949,
    950,  1200, 1201, 1250, 1251, 1252, 1253,  1254,  1255,  1256,  1257,  1258,
    10000, 10007, 10017, 10079, 20127, 20866, 21866, 28591, 28592, 28595, 28605, 65001};

// Number of entries of a double-byte decoding table (decodeCharWithTable).
inline constexpr size_t kDoubleByteTableSize = 65536;

// The whole decoder behind decodeChar, which decodes ASCII and UTF-8 in
// place.
char16_t decodeCharSlow(int32_t codePage, const uint8_t*& cursor, const uint8_t* end);

// A result in the model's in-band ranges becomes 0: the document model's
// style codes never come out of a decoder.
inline char16_t dropInBand(unsigned c) {
  if (c - 0xE400u < 0x400u || c - 0xEC00u < 0x400u) return 0;
  return static_cast<char16_t>(c);
}

// UTF-8 at the cursor, before the end. Lenient: continuation bytes are not
// checked, so a stray one is read by the same bit tests as a lead byte.
// Characters beyond U+FFFF become '?'.
inline char16_t decodeUtf8Char(const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (a < 0x80) return static_cast<char16_t>(a);
  const size_t left = static_cast<size_t>(end - p);
  if (!(a & 0x20)) {
    if (left < 1) return 0;
    return static_cast<char16_t>(((a << 6) & 0x7FF) | (*p++ & 0x3F));
  }
  if (!(a & 0x10)) {
    if (left < 2) {
      p = end;
      return 0;
    }
    const unsigned c = (a & 0x0F) << 12 | (p[0] & 0x3Fu) << 6 | (p[1] & 0x3Fu);
    p += 2;
    return dropInBand(c);
  }
  const size_t skip = !(a & 0x08) ? 3 : !(a & 0x04) ? 4 : !(a & 0x02) ? 5 : 0;
  if (left < skip) {
    p = end;
    return 0;
  }
  p += skip;
  return u'?';
}

// One character of the page at the cursor; the cursor moves past the bytes
// used (at least one when cursor < end). At or past the end: 0, cursor kept.
// Unknown pages (-1 included) decode as 1251.
inline char16_t decodeChar(int32_t codePage, const uint8_t*& cursor, const uint8_t* end) {
  if (cursor >= end) return 0;
  // A byte below 0x80 is ASCII in every page but UTF-16.
  if (*cursor < 0x80 && codePage != kCodePageUtf16Le && codePage != kCodePageUtf16Be) {
    return *cursor++;
  }
  // Most books are UTF-8: their letters beyond ASCII are decoded in place.
  if (codePage == kCodePageUtf8) return decodeUtf8Char(cursor, end);
  return decodeCharSlow(codePage, cursor, end);
}

// The same over a buffer of the given length with an index.
char16_t decodeChar(int32_t codePage, const uint8_t* bytes, size_t length, size_t& position);
inline char16_t decodeChar(int32_t codePage, const uint8_t* bytes, int32_t length,
                           int32_t& position) {
  if (position < 0 || position >= length) return 0;
  const uint8_t* cursor = bytes + position;
  const char16_t c = decodeChar(codePage, cursor, bytes + length);
  position = static_cast<int32_t>(cursor - bytes);
  return c;
}

// As decodeChar, but the double-byte pages 932, 936, 949 and 950 look the
// pair (lead, next) up in table[next * 256 + lead]: the low 16 bits are the
// character, the high 16 bits the extra bytes used (0 or 1). A lead byte at
// the end is looked up with next = 0. A null table decodes as decodeChar.
char16_t decodeCharWithTable(int32_t codePage, const uint8_t*& cursor, const uint8_t* end,
                             const uint32_t* table);
char16_t decodeCharWithTable(int32_t codePage, const uint8_t* bytes, size_t length,
                             size_t& position, const uint32_t* table);
inline char16_t decodeCharWithTable(int32_t codePage, const uint8_t* bytes, int32_t length,
                                    int32_t& position, const uint32_t* table) {
  if (position < 0 || position >= length) return 0;
  const uint8_t* cursor = bytes + position;
  // Without a table every page decodes as decodeChar.
  const char16_t c = table ? decodeCharWithTable(codePage, cursor, bytes + length, table)
                           : decodeChar(codePage, cursor, bytes + length);
  position = static_cast<int32_t>(cursor - bytes);
  return c;
}

// Fills a table for decodeCharWithTable: entry (next * 256 + lead) is what
// decodeChar gives for the two bytes lead, next, with bit 16 set when it used
// both. The table holds kDoubleByteTableSize entries.
void fillDoubleByteTable(int32_t codePage, uint32_t* table);

// Decodes the whole buffer. With code page -1 and more than two bytes, a
// byte-order mark selects 1200 (FF FE), 1201 (FE FF) or 65001 (EF BB BF) and
// is skipped. With an output buffer each character is stored followed by a 0.
// Answers the number of characters plus one, or -1 when the bytes are null
// while the length is not 0, when the output holds fewer than that many
// units (what fitted stays written), or when the count would not fit 31 bits.
int32_t decodeBuffer(int32_t codePage, const uint8_t* bytes, size_t length,
                     char16_t* out = nullptr, size_t outCapacity = 0);

// The page itself when it is one of the 36, else -1.
int32_t supportedCodePage(int32_t codePage);

// The 128 characters of bytes 0x80..0xFF of a single-byte page. 932, 936,
// 949 and 950 get the 1252 table; any other number gets the 1251 table.
const char16_t* codePageTable(int32_t codePage);

// Appends the bytes as UTF-8 when they start with a UTF-8 byte-order mark
// (more than 3 bytes), else as Windows-1252; answers the string's length.
size_t decodeAnsiOrUtf8(const uint8_t* bytes, size_t length, std::u16string& out);

// Appends the bytes as UTF-8, a leading byte-order mark skipped; answers the
// string's length. Without a string: decodeBuffer(65001, ...).
int32_t decodeUtf8(const uint8_t* bytes, size_t length, std::u16string* out);

// 0..15 for 0-9, A-F, a-f; -1 otherwise.
int hexDigitValue(char16_t c);

// Percent-decoding of a member name: "%hh" pairs become bytes, other units
// below 0x80 stay, and the bytes are read as UTF-8. A malformed '%' or a
// unit above 0x7F sets the flag and answers an empty text.
std::u16string urlDecode(std::u16string_view text, bool& failed);

// UTF-8 of each UTF-16 unit on its own (a surrogate becomes three bytes).
// Answers the number of bytes without a terminator; with a buffer writes them
// and a 0 byte, or answers -1 and writes nothing when the buffer holds fewer
// than that many bytes plus one.
int32_t utf8Encode(std::u16string_view text, char* out = nullptr, size_t outCapacity = 0);

// The same into a string (cleared first); answers the number of bytes.
int32_t utf8EncodeString(std::u16string_view text, std::string& out);

// "\" followed by the path with '/' turned into '\' (no extra "\" when the
// path starts with '\' or '/'); answers the input length.
int32_t toBackslashPath(std::u16string_view path, std::u16string& out);

// The text with each run of digits padded with leading '0' to at least
// width units, so that names sort in number order.
std::u16string naturalSortKey(std::u16string_view text, int width);

}  // namespace lm
