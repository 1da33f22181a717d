/*
 * Decodes bytes of single-byte, double-byte, UTF-16 and UTF-8 pages into UTF-16 units, encodes
 * units as UTF-8, and holds a few helpers for escaped names, paths and sort keys. The
 * single-character decoders move the caller's cursor past what they read; the buffer decoder picks
 * the page once and loops to the end. For double-byte pages a caller can fill a lookup table once
 * and decode through it instead. Nothing here keeps state between calls: tables are constant or
 * owned by the caller.
 */
#include "model/LmCodePages.h"

#include <algorithm>
#include <limits>

#include "formats/LmDoubleByteCodePages.h"
#include "generated/LmCodePageTables.h"

namespace lm {

namespace {

// A page without a table reads as 1251 instead of failing, so an unsupported number shows only as
// wrong letters; supportedCodePage tells beforehand.
inline const char16_t* tableOrDefault(int32_t codePage) {
  const char16_t* table = singleByteTable(codePage);
  return table ? table : kSingleByte1251;
}

// Each decoder below is called with cursor < end and moves the cursor by at
// least one byte, never past end. A character cut short by the end gives 0.

// Branch-free: text mixes ASCII and upper-half bytes unpredictably.
inline char16_t singleByteChar(const char16_t* table, unsigned a) {
  // The table holds the upper half only: byte 0xC0 reads entry 0x40. For ASCII the masked index
  // stays in range and the value read is dropped.
  const char16_t upper = table[a & 0x7F];
  return (a & 0x80) ? upper : static_cast<char16_t>(a);
}

inline char16_t decodeSingle(const char16_t* table, const uint8_t*& p) {
  return singleByteChar(table, *p++);
}

inline char16_t decodeUtf16(bool bigEndian, const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (p == end) return 0;
  const unsigned b = *p++;
  return dropInBand(bigEndian ? (a << 8 | b) : (b << 8 | a));
}

// The trail byte after a lead, or -1 (cursor at the end) when there is none.
inline int takeTrail(const uint8_t*& p, const uint8_t* end) { return p < end ? *p++ : -1; }

char16_t decode932(const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (a <= 0x80) return static_cast<char16_t>(a);
  if (a >= 0xA1 && a <= 0xDF) return static_cast<char16_t>(a + 0xFEC0);  // half-width katakana
  if (a >= 0xFD) return 0;
  const int t = takeTrail(p, end);
  // A missing trail is -1 and falls under the lower bound too. A refused trail stays consumed, so
  // the pair gives a single 0 and decoding goes on after it.
  if (t < 0x40 || t > 0xFC) return 0;
  return dropInBand(cp932ToUnicode(a, t));
}

char16_t decode936(const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (a < 0x80) return static_cast<char16_t>(a);
  if (a == 0x80) return 0x20AC;
  if (a == 0xFF) return 0;
  const int t = takeTrail(p, end);
  if (t < 0x40 || t == 0xFF) return 0;
  return dropInBand(cp936ToUnicode(a, t));
}

char16_t decode949(const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (a < 0x80) return static_cast<char16_t>(a);
  if (a == 0x80 || a == 0xFF) return 0;
  const int t = takeTrail(p, end);
  if (t < 0x41 || t == 0xFF) return 0;
  return dropInBand(cp949ToUnicode(a, t));
}

char16_t decode950(const uint8_t*& p, const uint8_t* end) {
  const unsigned a = *p++;
  if (a < 0x80) return static_cast<char16_t>(a);
  if (a == 0x80 || a == 0xFF) return 0;
  const int t = takeTrail(p, end);
  if (t < 0x40 || t == 0xFF) return 0;
  return dropInBand(cp950ToUnicode(a, t));
}

// Must list the double-byte cases of decodeCharSlow: decodeBuffer sends a page missing here to the
// single-byte loop, and decodeCharWithTable ignores its table.
inline bool isDoubleBytePage(int32_t codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// Stores each character of [p, end) with a terminating 0 after the last;
// answers the count plus one, or -1 when the output is too small.
template <typename Decode>
int32_t decodeAll(const uint8_t* p, const uint8_t* end, char16_t* out, size_t capacity,
                  Decode decode) {
  size_t count = 0;
  if (!out) {
    for (; p < end; ++count) decode(p, end);
    return static_cast<int32_t>(count + 1);
  }
  if (capacity == 0) return -1;
  while (p < end) {
    // Keeps one place for the terminator. With capacity 3 and three characters, two are stored,
    // out[2] becomes 0 and the answer is -1.
    if (count + 1 >= capacity) {
      out[count] = 0;
      return -1;
    }
    out[count++] = decode(p, end);
  }
  out[count] = 0;
  return static_cast<int32_t>(count + 1);
}

int32_t decodeAllSingleByte(const char16_t* table, const uint8_t* p, const uint8_t* end,
                            char16_t* out, size_t capacity) {
  const size_t length = static_cast<size_t>(end - p);
  if (!out) return static_cast<int32_t>(length + 1);
  if (capacity == 0) return -1;
  const size_t fitting = std::min(length, capacity - 1);
  for (size_t i = 0; i < fitting; ++i) out[i] = singleByteChar(table, p[i]);
  out[fitting] = 0;
  return fitting == length ? static_cast<int32_t>(length + 1) : -1;
}

int32_t decodeAllUtf8(const uint8_t* p, const uint8_t* end, char16_t* out, size_t capacity) {
  return decodeAll(p, end, out, capacity, [](const uint8_t*& q, const uint8_t* e) {
    return decodeUtf8Char(q, e);
  });
}

}  // namespace

char16_t decodeCharSlow(int32_t codePage, const uint8_t*& cursor, const uint8_t* end) {
  // A bad or cut character gives 0 as well, so a caller knows the end by the cursor, not by the
  // answer.
  if (cursor >= end) return 0;
  switch (codePage) {
    case 1200: return decodeUtf16(false, cursor, end);
    case 1201: return decodeUtf16(true, cursor, end);
    case 65001: return decodeUtf8Char(cursor, end);
    case 932: return decode932(cursor, end);
    case 936: return decode936(cursor, end);
    case 949: return decode949(cursor, end);
    case 950: return decode950(cursor, end);
    default: return decodeSingle(tableOrDefault(codePage), cursor);
  }
}

char16_t decodeChar(int32_t codePage, const uint8_t* bytes, size_t length, size_t& position) {
  if (position >= length) return 0;
  const uint8_t* cursor = bytes + position;
  const char16_t c = decodeChar(codePage, cursor, bytes + length);
  position = static_cast<size_t>(cursor - bytes);
  return c;
}

char16_t decodeCharWithTable(int32_t codePage, const uint8_t*& cursor, const uint8_t* end,
                             const uint32_t* table) {
  if (cursor >= end) return 0;
  if (!table || !isDoubleBytePage(codePage)) return decodeChar(codePage, cursor, end);
  const unsigned a = *cursor++;
  const unsigned next = cursor < end ? *cursor : 0;
  // The first byte is the low half of the index and the next one the high half, as
  // fillDoubleByteTable lays it out: 88 9F reads entry 0x9F88. The table must have been filled for
  // this page, since nothing here checks it.
  const uint32_t entry = table[next << 8 | a];
  if (entry >> 16) {
    if (cursor >= end) return 0;
    ++cursor;
  }
  return static_cast<char16_t>(entry);
}

char16_t decodeCharWithTable(int32_t codePage, const uint8_t* bytes, size_t length,
                             size_t& position, const uint32_t* table) {
  if (position >= length) return 0;
  const uint8_t* cursor = bytes + position;
  const char16_t c = decodeCharWithTable(codePage, cursor, bytes + length, table);
  position = static_cast<size_t>(cursor - bytes);
  return c;
}

void fillDoubleByteTable(int32_t codePage, uint32_t* table) {
  for (unsigned i = 0; i < kDoubleByteTableSize; ++i) {
    const uint8_t pair[2] = {static_cast<uint8_t>(i & 0xFF), static_cast<uint8_t>(i >> 8)};
    const uint8_t* cursor = pair;
    const char16_t c = decodeChar(codePage, cursor, pair + 2);
    // Bit 16 records that the decoder took both bytes. It is set for a refused trail as well, so
    // the table moves the cursor as far as the decoder would.
    table[i] = c | (cursor - pair == 2 ? 0x10000u : 0u);
  }
}

int32_t decodeBuffer(int32_t codePage, const uint8_t* bytes, size_t length, char16_t* out,
                     size_t outCapacity) {
  if (!bytes && length != 0) return -1;
  // Keeps the count plus terminator within int32_t, as no decoder yields more units than bytes.
  if (length >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
  size_t start = 0;
  // Only page -1 looks for a byte-order mark; with a page named, those bytes are decoded like the
  // rest.
  if (codePage == -1 && length > 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
      codePage = 1200;
      start = 2;
    } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
      codePage = 1201;
      start = 2;
    } else if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      codePage = 65001;
      start = 3;
    }
  }
  const uint8_t* p = bytes + start;
  const uint8_t* end = bytes + length;
  if (codePage == 65001) return decodeAllUtf8(p, end, out, outCapacity);
  if (codePage == 1200 || codePage == 1201 || isDoubleBytePage(codePage)) {
    return decodeAll(p, end, out, outCapacity, [codePage](const uint8_t*& q, const uint8_t* e) {
      return decodeChar(codePage, q, e);
    });
  }
  return decodeAllSingleByte(tableOrDefault(codePage), p, end, out, outCapacity);
}

int32_t supportedCodePage(int32_t codePage) {
  // The search needs kSupportedCodePages in ascending order.
  return std::binary_search(std::begin(kSupportedCodePages), std::end(kSupportedCodePages),
                            codePage)
             ? codePage
             : -1;
}

const char16_t* codePageTable(int32_t codePage) {
  if (const char16_t* table = singleByteTable(codePage)) return table;
  // Double-byte pages get the 1252 upper half here, where tableOrDefault would answer 1251.
  return isDoubleBytePage(codePage) ? kSingleByte1252 : kSingleByte1251;
}

int32_t decodeUtf8(const uint8_t* bytes, size_t length, std::u16string* out) {
  if (!out) return decodeBuffer(65001, bytes, length);
  if (!bytes) return static_cast<int32_t>(out->size());
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + length;
  if (length > 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  while (p < end) out->push_back(decodeUtf8Char(p, end));
  // Units are appended, so this also counts those the string held before; without a string the
  // count comes from decodeBuffer and includes a terminator.
  return static_cast<int32_t>(out->size());
}

// Text counts as UTF-8 only when it opens with the mark; without it each byte is read as one
// Windows-1252 character. Both ways append to out.
size_t decodeAnsiOrUtf8(const uint8_t* bytes, size_t length, std::u16string& out) {
  if (!bytes) return out.size();
  if (length > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    decodeUtf8(bytes, length, &out);
    return out.size();
  }
  out.reserve(out.size() + length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned a = bytes[i];
    out.push_back(a < 0x80 ? static_cast<char16_t>(a) : kSingleByte1252[a - 0x80]);
  }
  return out.size();
}

int hexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Escapes are collected as bytes first because one character may span several: %D0%96 becomes D0
// 96 and then the unit 0x0416. A broken escape or a raw unit above 0x7F fails the whole text. An
// empty result can also come from a good text, so callers must look at failed.
std::u16string urlDecode(std::u16string_view text, bool& failed) {
  failed = false;
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'%') {
      const int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
      const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
      if (high < 0 || low < 0) {
        failed = true;
        return {};
      }
      bytes.push_back(static_cast<char>(high << 4 | low));
      i += 2;
    } else if (c > 0x7F) {
      failed = true;
      return {};
    } else {
      bytes.push_back(static_cast<char>(c));
    }
  }
  // Read as a terminated text, so the name ends at a decoded 0.
  std::u16string result;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  while (p < end) {
    const char16_t c = decodeUtf8Char(p, end);
    if (c == 0) break;
    result.push_back(c);
  }
  return result;
}

namespace {

// Must agree with the branches of utf8EncodeUnits: utf8Encode sizes the output with this and then
// writes without further tests.
inline size_t utf8Length(char16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

// Each unit is written by itself: 0x20AC gives E2 82 AC.
template <typename Sink>
void utf8EncodeUnits(std::u16string_view text, Sink put) {
  for (const char16_t u : text) {
    if (u < 0x80) {
      put(static_cast<char>(u));
    } else if (u < 0x800) {
      put(static_cast<char>(0xC0 | ((u >> 6) & 0x1F)));
      put(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      put(static_cast<char>(0xE0 | (u >> 12)));
      put(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}

}  // namespace

int32_t utf8Encode(std::u16string_view text, char* out, size_t outCapacity) {
  size_t count = 0;
  for (const char16_t u : text) count += utf8Length(u);
  if (count >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
  if (out) {
    // The buffer needs room for the terminator although the answer leaves it out: the single unit
    // 0x20AC needs four bytes and answers 3. Nothing is written when the buffer is too small.
    if (outCapacity < count + 1) return -1;
    utf8EncodeUnits(text, [&out](char b) { *out++ = b; });
    *out = 0;
  }
  return static_cast<int32_t>(count);
}

int32_t utf8EncodeString(std::u16string_view text, std::string& out) {
  out.clear();
  utf8EncodeUnits(text, [&out](char b) { out.push_back(b); });
  return static_cast<int32_t>(out.size());
}

int32_t toBackslashPath(std::u16string_view path, std::u16string& out) {
  out.clear();
  out.reserve(path.size() + 1);
  if (path.empty() || (path[0] != u'\\' && path[0] != u'/')) out.push_back(u'\\');
  for (const char16_t c : path) out.push_back(c == u'/' ? u'\\' : c);
  // The length of the input, without the backslash that may have been added: a/b puts four units
  // in out and answers 3.
  return static_cast<int32_t>(path.size());
}

// Pads digit runs with zeros so that plain text order follows the numbers: with width 3, ch7
// becomes ch007 and sorts before ch12, which becomes ch012. Runs already that long stay as they
// are, and a width of 0 or less pads nothing.
std::u16string naturalSortKey(std::u16string_view text, int width) {
  std::u16string key;
  key.reserve(text.size());
  size_t runStart = 0;
  bool inRun = false;
  auto endRun = [&](size_t runEnd) {
    const size_t runLength = runEnd - runStart;
    if (width > 0 && runLength < static_cast<size_t>(width)) {
      key.append(static_cast<size_t>(width) - runLength, u'0');
    }
    key.append(text.substr(runStart, runLength));
    inRun = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      if (!inRun) {
        runStart = i;
        inRun = true;
      }
      continue;
    }
    if (inRun) endRun(i);
    key.push_back(c);
  }
  if (inRun) endRun(text.size());
  return key;
}

}  // namespace lm
