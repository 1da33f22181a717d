/*
 * Checks the character decoders, the UTF-8 encoder and the small text helpers of the lm code page
 * module. The single-byte and double-byte pages are compared with iconv through iconvDecode, with
 * the accepted disagreements written out as data, while UTF-8 and UTF-16 also have hand-written
 * bytes and end positions. decodeOne and decodeAll wrap lm::decodeChar, which moves a position
 * past what it read, so a test can check the bytes used as well as the character. The buffer and
 * table decoders are then held to decodeChar's answers on pseudo-random bytes. Where bytes give no
 * character, the expected answer is 0.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/LmCodePages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// glibc's iconv is the outside oracle: the bytes as UTF-16 units, or nothing
// when iconv refuses them.
std::optional<std::u16string> iconvDecode(const char* charset, const Bytes& bytes) {
  // Naming the little-endian form keeps iconv from writing a byte order mark in front of the text,
  // and fixes the order in which the loop below joins the bytes.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv does not know " << charset;
    return std::nullopt;
  }
  std::vector<char> in(bytes.begin(), bytes.end());
  // Four output bytes per input byte plus eight spare, so one input byte gets 12 bytes, or six
  // units. A full output buffer would also make iconv return -1 and be mistaken for refused input.
  std::vector<char> out(bytes.size() * 4 + 8);
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  // iconv advances the pointers and lowers the two remaining counts. Afterwards out.size() -
  // outLeft is the number of bytes written, and inLeft shows whether some input was left unread.
  size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Flush what a combining-aware converter still holds.
  if (done != static_cast<size_t>(-1)) done = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
  iconv_close(cd);
  // A sequence cut short at the end counts as refused too, since iconv returns -1 for incomplete
  // input. The descriptor is already closed here, so this early return does not leak it.
  if (done == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  std::u16string text;
  // Joins two bytes into one unit, low byte first: 0x1F 0x04 becomes 0x041F. The casts to uint8_t
  // matter where char is signed, because a byte such as 0xE9 would otherwise be sign-extended and
  // set the upper bits of the unit.
  for (size_t i = 0; i + 1 < out.size() - outLeft; i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(out[i]) |
                                         static_cast<uint8_t>(out[i + 1]) << 8));
  }
  return text;
}

// The result of decoding a whole byte string. Both members have one entry per decoded character,
// so ends[i] is where text[i] stopped and the next character starts.
struct Decoded {
  std::u16string text;
  std::vector<size_t> ends;  // position after each character
};

// Calls decodeChar until the position reaches the end. The loop relies on decodeChar moving
// forward at each position inside the bytes, even for invalid or truncated input; a decoder that
// stood still would hang the test.
Decoded decodeAll(int32_t codePage, const Bytes& bytes) {
  Decoded result;
  size_t position = 0;
  while (position < bytes.size()) {
    result.text.push_back(lm::decodeChar(codePage, bytes.data(), bytes.size(), position));
    result.ends.push_back(position);
  }
  return result;
}

// Decodes the character at the start and ignores the bytes after it. When used is given it
// receives the number of bytes consumed, which equals the end position because decoding starts at
// 0.
char16_t decodeOne(int32_t codePage, const Bytes& bytes, size_t* used = nullptr) {
  size_t position = 0;
  const char16_t c = lm::decodeChar(codePage, bytes.data(), bytes.size(), position);
  if (used) *used = position;
  return c;
}

// ---------------------------------------------------------------------------
// Single-byte pages against iconv

using Differences = std::map<int, char16_t>;

// Builds entries for bytes expected to decode to the code point of the same number. Both ends of a
// range are included: {0x8F, 0x90} gives 0x8F to U+008F and 0x90 to U+0090.
Differences toThemselves(std::initializer_list<std::pair<int, int>> ranges) {
  Differences d;
  for (auto [first, last] : ranges) {
    for (int b = first; b <= last; ++b) d[b] = static_cast<char16_t>(b);
  }
  return d;
}

// On a byte present in both maps the entry from b wins. The first map is taken by value, so a
// shared list such as macRomanNewer stays unchanged for its other uses.
Differences merged(Differences a, const Differences& b) {
  for (auto [byte, c] : b) a[byte] = c;
  return a;
}

// One page to compare, with its iconv name. A listed byte is checked against the listed value and
// iconv is not asked about it, so a byte that iconv refuses has to be listed or the test stops
// there.
struct SingleBytePage {
  int32_t codePage;
  const char* iconvName;
  Differences differences;  // bytes where the engine does not answer what iconv does
};

std::vector<SingleBytePage> singleBytePages() {
  // Where glibc carries an older version of a Mac table than the published
  // one the engine follows, the published values are listed too.
  const Differences macRomanNewer = {{0xC6, 0x2206}, {0xF0, 0xF8FF}};
  const Differences macIcelandNewer = {
      {0xA0, 0x00DD}, {0xC6, 0x2206}, {0xD0, 0x2013}, {0xD1, 0x2014}, {0xD7, 0x25CA},
      {0xDC, 0x00D0}, {0xDD, 0x00F0}, {0xE0, 0x00FD}, {0xF0, 0xF8FF}, {0xF6, 0x02C6},
      {0xF7, 0x02DC}};
  // For the ASCII page the upper half is expected to drop its top bit, so 0xC1 gives 0x41, the
  // letter A. iconv refuses bytes above 0x7F in ASCII, hence all 128 are listed.
  Differences ascii;
  for (int b = 0x80; b <= 0xFF; ++b) ascii[b] = static_cast<char16_t>(b & 0x7F);
  // An empty map claims agreement with iconv for all 256 bytes. The toThemselves ranges name
  // undefined bytes that must come back as their own number, and the values from 0xF88D to 0xF8FF
  // lie in the Unicode private use area.
  return {
      {437, "IBM437", {}},
      {850, "IBM850", {}},
      {855, "IBM855", {}},
      {860, "IBM860", {}},
      {861, "IBM861", {}},
      {863, "IBM863", {}},
      {865, "IBM865", {}},
      {866, "IBM866", {}},
      {874, "CP874",
       merged(toThemselves({{0x81, 0x84}, {0x86, 0x8F}, {0x90, 0x90}, {0x98, 0x9F}}),
              {{0xDB, 0xF8C1}, {0xDC, 0xF8C2}, {0xDD, 0xF8C3}, {0xDE, 0xF8C4},
               {0xFC, 0xF8C5}, {0xFD, 0xF8C6}, {0xFE, 0xF8C7}, {0xFF, 0xF8C8}})},
      {1250, "CP1250", toThemselves({{0x81, 0x81}, {0x83, 0x83}, {0x88, 0x88}, {0x90, 0x90},
                                     {0x98, 0x98}})},
      {1251, "CP1251", toThemselves({{0x98, 0x98}})},
      {1252, "CP1252", toThemselves({{0x81, 0x81}, {0x8D, 0x8D}, {0x8F, 0x90}, {0x9D, 0x9D}})},
      {1253, "CP1253",
       merged(toThemselves({{0x81, 0x81}, {0x88, 0x88}, {0x8A, 0x8A}, {0x8C, 0x90},
                            {0x98, 0x98}, {0x9A, 0x9A}, {0x9C, 0x9F}}),
              {{0xAA, 0xF8F9}, {0xD2, 0xF8FA}, {0xFF, 0xF8FB}})},
      {1254, "CP1254", toThemselves({{0x81, 0x81}, {0x8D, 0x90}, {0x9D, 0x9E}})},
      {1255, "CP1255",
       merged(toThemselves({{0x81, 0x81}, {0x8A, 0x8A}, {0x8C, 0x90}, {0x9A, 0x9A},
                            {0x9C, 0x9F}}),
              {{0xCA, 0x05BA}, {0xD9, 0xF88D}, {0xDA, 0xF88E}, {0xDB, 0xF88F}, {0xDC, 0xF890},
               {0xDD, 0xF891}, {0xDE, 0xF892}, {0xDF, 0xF893}, {0xFB, 0xF894}, {0xFC, 0xF895},
               {0xFF, 0xF896}})},
      {1256, "CP1256", {}},
      {1257, "CP1257",
       merged(toThemselves({{0x81, 0x81}, {0x83, 0x83}, {0x88, 0x88}, {0x8A, 0x8A},
                            {0x8C, 0x8C}, {0x90, 0x90}, {0x98, 0x98}, {0x9A, 0x9A},
                            {0x9C, 0x9C}, {0x9F, 0x9F}}),
              {{0xA1, 0xF8FC}, {0xA5, 0xF8FD}})},
      {1258, "CP1258", toThemselves({{0x81, 0x81}, {0x8A, 0x8A}, {0x8D, 0x90}, {0x9A, 0x9A},
                                     {0x9D, 0x9E}})},
      {10000, "MACINTOSH", merged(macRomanNewer, {{0xBD, 0x2126}})},
      {10007, "MAC-CYRILLIC", {{0xA2, 0x00A2}, {0xB6, 0x2202}, {0xFF, 0x00A4}}},
      {10017, "MAC-UK", {{0xA2, 0x0490}, {0xB6, 0x0491}, {0xFF, 0x00A4}}},
      {10079, "MAC-IS", merged(macIcelandNewer, {{0xBD, 0x2126}, {0xDB, 0x00A4}})},
      {20127, "ASCII", ascii},
      {20866, "KOI8-R", {}},
      {21866, "KOI8-U", {{0xAE, 0x045E}, {0xBE, 0x040E}}},
      {28591, "ISO-8859-1", {}},
      {28592, "ISO-8859-2", {}},
      {28595, "ISO-8859-5", {}},
      {28605, "ISO-8859-15", {}},
  };
}

// Runs through the 256 byte values of each listed page and makes three checks: one byte is used,
// the page's table holds the same character as the decoder, and the character is the listed one or
// else iconv's.
TEST(CodePages, EverySingleByteMatchesIconvExceptTheListedDifferences) {
  for (const SingleBytePage& page : singleBytePages()) {
    SCOPED_TRACE(page.codePage);
    const char16_t* table = lm::codePageTable(page.codePage);
    for (int b = 0; b <= 0xFF; ++b) {
      const Bytes byte = {static_cast<uint8_t>(b)};
      size_t used = 0;
      const char16_t c = decodeOne(page.codePage, byte, &used);
      ASSERT_EQ(used, 1u);
      // The table covers the upper half of the page, so its index is the byte minus 0x80: byte
      // 0xC0 is entry 0x40. Indexing it with a lower byte would read in front of the table.
      if (b >= 0x80) {
        EXPECT_EQ(table[b - 0x80], c) << "table byte " << b;
      }
      // The list is consulted before iconv, and a listed byte skips the rest of the loop body.
      // Otherwise a byte that iconv refuses would fail the ASSERT below although its expected
      // value is known.
      auto listed = page.differences.find(b);
      if (listed != page.differences.end()) {
        EXPECT_EQ(c, listed->second) << "byte " << b;
        continue;
      }
      const auto expected = iconvDecode(page.iconvName, byte);
      // This is an ASSERT because the next line dereferences the optional and reads its first
      // unit, which is undefined behaviour when iconv refused the byte or gave no text.
      ASSERT_TRUE(expected.has_value() && expected->size() == 1) << "byte " << b;
      EXPECT_EQ(c, (*expected)[0]) << "byte " << b;
    }
  }
}

// In decodeChar the page -1 is simply another unknown number that falls back to 1251. The special
// meaning of -1, looking for a byte order mark, belongs to decodeBuffer and is tested further
// down.
TEST(CodePages, UnknownPagesDecodeAs1251) {
  for (int32_t codePage : {-1, 0, 1, 1234, 28597, 50000}) {
    for (int b = 0; b <= 0xFF; ++b) {
      const Bytes byte = {static_cast<uint8_t>(b)};
      EXPECT_EQ(decodeOne(codePage, byte), decodeOne(1251, byte));
    }
  }
}

// supportedCodePage answers with the page itself or with -1. The sweep starts below zero and runs
// past 65001, the highest page number used in these tests.
TEST(CodePages, SupportedPagesAndTables) {
  int count = 0;
  for (int32_t codePage = -2; codePage <= 70000; ++codePage) {
    const int32_t answer = lm::supportedCodePage(codePage);
    if (answer != -1) {
      EXPECT_EQ(answer, codePage);
      ++count;
    }
  }
  // The total matches the 29 pages compared with iconv above, the four double-byte pages, and
  // 1200, 1201 and 65001. Supporting another page in the swept range changes this number.
  EXPECT_EQ(count, 36);
  // Pages without a table of their own borrow 1252 (double-byte) or 1251.
  for (int32_t codePage : {932, 936, 949, 950}) {
    // The comparison is between pointers, so the pages must share one table; an equal copy at
    // another address would fail.
    EXPECT_EQ(lm::codePageTable(codePage), lm::codePageTable(1252));
  }
  for (int32_t codePage : {1200, 1201, 65001, -1, 28597}) {
    EXPECT_EQ(lm::codePageTable(codePage), lm::codePageTable(1251));
  }
  EXPECT_NE(lm::codePageTable(1251), lm::codePageTable(1252));
  // The expected letter is the Cyrillic capital A, U+0410, not the Latin one that looks the same.
  // This pins the shared fallback table to real 1251 content.
  EXPECT_EQ(lm::codePageTable(1251)[0xC0 - 0x80], u'А');
}

// ---------------------------------------------------------------------------
// Double-byte pages through decodeChar

struct DoubleBytePage {
  int32_t codePage;
  const char* iconvName;
};

// The pages that mix one-byte and two-byte characters. The iconv comparison and the table test at
// the end of the file both loop over this list.
const DoubleBytePage kDoubleBytePages[] = {
    {932, "CP932"}, {936, "CP936"}, {949, "CP949"}, {950, "CP950"}};

TEST(CodePages, DoubleByteSingleBytes) {
  struct Case {
    int32_t codePage;
    uint8_t byte;
    char16_t expected;
  };
  // In 932 the bytes 0xA1 to 0xDF are half-width forms that follow U+FF61 in order: 0xB1 is 0x10
  // further on, which gives 0xFF71. An expected 0 marks a byte that gives no character but is
  // still consumed.
  const Case cases[] = {
      {932, 0x41, u'A'}, {932, 0x80, 0x0080}, {932, 0xA1, 0xFF61}, {932, 0xB1, 0xFF71},
      {932, 0xDF, 0xFF9F}, {932, 0xFD, 0}, {932, 0xFE, 0}, {932, 0xFF, 0},
      {936, 0x7F, 0x7F}, {936, 0x80, 0x20AC}, {936, 0xFF, 0},
      {949, 0x80, 0}, {949, 0xFF, 0}, {950, 0x80, 0}, {950, 0xFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codePage << " byte " << int(c.byte));
    // A single-byte character uses one byte even when another follows.
    const Bytes bytes = {c.byte, 0xA1};
    size_t used = 0;
    EXPECT_EQ(decodeOne(c.codePage, bytes, &used), c.expected);
    EXPECT_EQ(used, 1u);
  }
}

// Tries the leads 0x81 to 0xFE with all 256 trails, which is 32256 pairs per page. The count of
// bytes used decides the check: one-byte answers are compared with the byte alone, two-byte
// answers with iconv.
TEST(CodePages, DoubleBytePairsMatchIconv) {
  for (const DoubleBytePage& page : kDoubleBytePages) {
    SCOPED_TRACE(page.codePage);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0; trail <= 0xFF; ++trail) {
        const Bytes pair = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
        const Bytes single = {static_cast<uint8_t>(lead)};
        size_t used = 0;
        const char16_t c = decodeOne(page.codePage, pair, &used);
        // The decoder itself tells which bytes stand alone, such as 0xA1 in 932. For those the
        // answer must not depend on the byte that follows, so it is compared with decoding the
        // lead by itself.
        const bool singleByte = used == 1;
        if (singleByte) {
          EXPECT_EQ(c, decodeOne(page.codePage, single));
          continue;
        }
        ASSERT_EQ(used, 2u);
        // The user-defined areas give no character.
        const int code = lead << 8 | trail;
        // These ranges are settled before iconv is asked, so the expected 0 holds whether or not
        // iconv maps them to private use characters.
        if ((page.codePage == 932 && lead >= 0xF0 && lead <= 0xF9) ||
            (page.codePage == 950 && code >= 0xC6A1 && code <= 0xC8FE)) {
          EXPECT_EQ(c, 0) << std::hex << code;
          continue;
        }
        const auto expected = iconvDecode(page.iconvName, pair);
        // The default of 0 covers pairs that iconv refuses: the decoder has to consume both bytes
        // and report no character.
        char16_t want = 0;
        if (expected && expected->size() == 1) want = (*expected)[0];
        // Characters in these two private use ranges, called in-band in the tests below, are
        // expected to be replaced by 0 even when iconv gives them. Their neighbours, such as
        // U+E800 and U+F000, pass through.
        if ((want >= 0xE400 && want <= 0xE7FF) || (want >= 0xEC00 && want <= 0xEFFF)) want = 0;
        // iconv reads an invalid trail as a character of its own.
        if (expected && expected->size() == 2) want = 0;
        EXPECT_EQ(c, want) << std::hex << code;
      }
    }
  }
}

// A lead with no trail must still move the position to the end. The result is the x, then one 0,
// with the last end at 2.
TEST(CodePages, DoubleByteLeadAtTheEndGivesNothing) {
  for (const auto& [codePage, lead] :
       std::vector<std::pair<int32_t, uint8_t>>{{932, 0x82}, {936, 0xB0}, {949, 0xB0}, {950, 0xA4}}) {
    const Bytes bytes = {u'x', lead};
    const Decoded d = decodeAll(codePage, bytes);
    EXPECT_EQ(d.text, (std::u16string{u'x', 0}));
    EXPECT_EQ(d.ends.back(), 2u);
  }
  // Spot values through the decoder, and an invalid trail consumed with its lead.
  EXPECT_EQ(decodeAll(932, {0x82, 0xA0}).text, u"\u3042");
  // Three bytes give two characters: 0x82 0x1F is used up as one invalid pair and gives 0, then
  // 0x41 is read afresh as A.
  EXPECT_EQ(decodeAll(932, {0x82, 0x1F, 0x41}).text, (std::u16string{0, u'A'}));
  EXPECT_EQ(decodeAll(936, {0xB0, 0xA1}).text, u"\u554A");
  EXPECT_EQ(decodeAll(949, {0xB0, 0xA1}).text, u"\uAC00");
  // 0x40 is no valid trail in 949, so the pair gives a single 0. The same byte is a valid trail in
  // 950, as the next line shows.
  EXPECT_EQ(decodeAll(949, {0xB0, 0x40}).text, (std::u16string{0}));
  EXPECT_EQ(decodeAll(950, {0xA4, 0x40}).text, u"\u4E00");
}

// ---------------------------------------------------------------------------
// UTF-8 and UTF-16

TEST(CodePages, Utf8Cases) {
  struct Case {
    Bytes bytes;
    std::u16string text;
    std::vector<size_t> ends;
  };
  // The lead byte alone sets the length, and forms of four or more bytes give one question mark.
  // Two-byte forms join five and six bits: 0xC3 0x41 is 3 << 6 | 1, or U+00C1. Three-byte forms
  // join four, six and six: 0xEE 0x90 0x80 is U+E400. Expected zeros are built by count or from a
  // list, because a string made from a plain literal would end at the first 0.
  const Case cases[] = {
      {{0x41, 0xC3, 0xA9}, u"Aé", {1, 3}},
      {{0xDF, 0xBF}, u"\u07FF", {2}},
      {{0xE0, 0xA0, 0x80}, u"\u0800", {3}},
      {{0xEF, 0x80, 0x80}, u"\uF000", {3}},
      {{0xEE, 0x90, 0x80}, std::u16string(1, 0), {3}},  // U+E400, in-band
      {{0xEE, 0xB0, 0x80}, std::u16string(1, 0), {3}},  // U+EC00, in-band
      {{0xEE, 0xA0, 0x80}, u"\uE800", {3}},
      {{0xF0, 0x9F, 0x98, 0x80, 0x41}, u"?A", {4, 5}},
      {{0xF8, 1, 2, 3, 4, 0x41}, u"?A", {5, 6}},
      {{0xFC, 1, 2, 3, 4, 5, 0x41}, u"?A", {6, 7}},
      {{0xFE, 0x41}, u"?A", {1, 2}},
      {{0xFF, 0x41}, u"?A", {1, 2}},
      // Continuation bytes are not checked: a stray one is read as a lead.
      {{0x80, 0x41}, u"\u0001", {2}},
      {{0xA0, 0x80, 0x80}, std::u16string(1, 0), {3}},
      {{0xC3, 0x41}, u"\u00C1", {2}},
      // Cut short by the end: nothing, and the position reaches the end.
      {{0x41, 0xC3}, std::u16string{u'A', 0}, {1, 2}},
      {{0x41, 0xE2, 0x82}, std::u16string{u'A', 0}, {1, 3}},
      {{0xF0, 0x9F, 0x98}, std::u16string(1, 0), {3}},
      {{0xFC, 1, 2}, std::u16string(1, 0), {3}},
  };
  // The ends are compared as well as the text, since a wrong sequence length can still produce the
  // right characters when the bytes after it happen to fit.
  for (const Case& c : cases) {
    const Decoded d = decodeAll(65001, c.bytes);
    EXPECT_EQ(d.text, c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.ends, c.ends) << testing::PrintToString(c.bytes);
  }
}

// Encodes the units 1 to 0xFFFF as one string and decodes it again. U+0000 is left out, as its
// decoded value could not be told from the answer for no character.
TEST(CodePages, Utf8RoundTripOfTheWholeBasicPlane) {
  std::u16string all;
  // The counter is wider than char16_t on purpose: a 16-bit counter would wrap from 0xFFFF to 0
  // and the loop would not end.
  for (char32_t c = 1; c <= 0xFFFF; ++c) all.push_back(static_cast<char16_t>(c));
  std::string bytes;
  lm::utf8EncodeString(all, bytes);
  const Bytes raw(bytes.begin(), bytes.end());
  const Decoded d = decodeAll(65001, raw);
  // Equal sizes also show that surrogates are encoded one by one. U+DBFF and U+DC00 stand side by
  // side in this string; joined into one four-byte form they would decode to a single question
  // mark and the text would be a unit short.
  ASSERT_EQ(d.text.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const char16_t c = all[i];
    const bool inBand = (c >= 0xE400 && c <= 0xE7FF) || (c >= 0xEC00 && c <= 0xEFFF);
    ASSERT_EQ(d.text[i], inBand ? 0 : c) << std::hex << int(c);
  }
  // Outside the surrogates the encoder agrees with iconv.
  std::u16string plain;
  for (char16_t c : all) {
    // iconv refuses surrogates in UTF-8, so these 2048 units are dropped before the comparison and
    // 63487 remain.
    if (c < 0xD800 || c > 0xDFFF) plain.push_back(c);
  }
  std::string encoded;
  lm::utf8EncodeString(plain, encoded);
  // The string still contains the in-band ranges, and iconv must give them back. So the encoder
  // writes them like other characters, and it is the decoder that turns them into 0.
  const auto back = iconvDecode("UTF-8", Bytes(encoded.begin(), encoded.end()));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, plain);
}

// Page 1200 takes the low byte first and 1201 the high byte first. A surrogate pair passes through
// as two separate units: 0x3D 0xD8 in page 1200 is 0xD83D.
TEST(CodePages, Utf16BothOrders) {
  EXPECT_EQ(decodeAll(1200, {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}).text, u"A\U0001F600");
  EXPECT_EQ(decodeAll(1201, {0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}).text, u"A\U0001F600");
  EXPECT_EQ(decodeAll(1200, {0x00, 0xE4}).text, std::u16string(1, 0));  // in-band
  EXPECT_EQ(decodeAll(1201, {0xEF, 0xFF}).text, std::u16string(1, 0));
  EXPECT_EQ(decodeAll(1201, {0xF0, 0x00}).text, u"\uF000");
  // An odd last byte gives nothing.
  const Decoded odd = decodeAll(1200, {0x41, 0x00, 0x42});
  EXPECT_EQ(odd.text, (std::u16string{u'A', 0}));
  EXPECT_EQ(odd.ends, (std::vector<size_t>{2, 3}));
}

// Uses the form of decodeChar with a signed 32-bit length and position. A position at or past the
// length, or below zero, gives 0 and stays where it was, unlike a truncated character inside the
// bytes, which moves it to the end.
TEST(CodePages, IndexFormsAndPositionsOutside) {
  const Bytes bytes = {0xD0, 0x9F, 0x41};
  int32_t position = 0;
  EXPECT_EQ(lm::decodeChar(65001, bytes.data(), 3, position), u'П');
  EXPECT_EQ(position, 2);
  position = 3;
  EXPECT_EQ(lm::decodeChar(65001, bytes.data(), 3, position), 0);
  EXPECT_EQ(position, 3);
  position = -1;
  EXPECT_EQ(lm::decodeChar(65001, bytes.data(), 3, position), 0);
  EXPECT_EQ(position, -1);
  // The length is the bound, whatever follows in memory.
  position = 0;
  // With a length of 1 the lead 0xD0 counts as cut short, although its continuation byte 0x9F is
  // the next byte in the array.
  EXPECT_EQ(lm::decodeChar(65001, bytes.data(), 1, position), 0);
  EXPECT_EQ(position, 1);
}

// ---------------------------------------------------------------------------
// Buffer decoding

std::u16string decodeBufferText(int32_t codePage, const Bytes& bytes, int32_t* result) {
  // The first call has no output and returns the size needed, terminator included. The second
  // fills a buffer of just that size and must report the same number, so measuring and writing
  // cannot drift apart.
  const int32_t size = lm::decodeBuffer(codePage, bytes.data(), bytes.size());
  *result = size;
  if (size <= 0) return {};
  // The filler makes a missing terminator visible: if decodeBuffer did not write the last unit, it
  // would still be # and the check on out.back() would fail.
  std::vector<char16_t> out(static_cast<size_t>(size), u'#');
  EXPECT_EQ(lm::decodeBuffer(codePage, bytes.data(), bytes.size(), out.data(), out.size()), size);
  EXPECT_EQ(out.back(), 0);
  // Built from a count rather than up to the first 0, so zeros inside the text survive and only
  // the terminator is dropped.
  return std::u16string(out.data(), out.size() - 1);
}

TEST(CodePages, DecodeBufferSniffsByteOrderMarks) {
  struct Case {
    int32_t codePage;
    Bytes bytes;
    std::u16string text;
  };
  // With -1 a recognised mark selects the encoding and is left out of the text; without one the
  // bytes are read as 1251. With a page named explicitly the mark is ordinary content, so 65001
  // and 1200 keep it as U+FEFF.
  const Case cases[] = {
      {-1, {0xFF, 0xFE, 0x41, 0x00}, u"A"},
      {-1, {0xFE, 0xFF, 0x04, 0x1F, 0x00, 0x41}, u"ПA"},
      {-1, {0xEF, 0xBB, 0xBF, 0xD0, 0x9F}, u"П"},
      {-1, {0xFE, 0xFF, 0x00, 0x41, 0x00}, std::u16string{u'A', 0}},  // odd last byte
      {-1, {0xEF, 0xBB, 0xBF, 0x41, 0xE2, 0x82}, std::u16string{u'A', 0}},  // cut short
      {-1, {0xFF, 0xFE}, u"яю"},  // two bytes are not sniffed
      {-1, {0xEF, 0xBB, 0xBF}, u""},  // three bytes are, and nothing follows
      {-1, {0xC0, 0xE0}, u"Аа"},
      {1252, {0xFF, 0xFE, 0x41}, u"ÿþA"},  // sniffing only for -1
      {65001, {0xEF, 0xBB, 0xBF, 0x41}, u"\uFEFFA"},
      {1200, {0xFF, 0xFE, 0x41, 0x00}, u"\uFEFFA"},
      {1251, {}, u""},
  };
  for (const Case& c : cases) {
    int32_t result = 0;
    const std::u16string text = decodeBufferText(c.codePage, c.bytes, &result);
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(text, c.text);
    // The returned size counts the terminator: one character gives 2, and empty text gives 1.
    EXPECT_EQ(result, static_cast<int32_t>(c.text.size() + 1));
  }
}

// Compares decodeBuffer with repeated decodeChar calls on the same bytes. The fixed seed repeats
// the same bytes on each run, and the odd length of 4099 makes the two UTF-16 pages finish on a
// lone byte.
TEST(CodePages, DecodeBufferAgreesWithDecodeCharInEveryPage) {
  std::mt19937 random(7);
  Bytes bytes(4099);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  std::vector<int32_t> pages(std::begin(lm::kSupportedCodePages), std::end(lm::kSupportedCodePages));
  // An unknown page is added so that the fallback to 1251 is covered in decodeBuffer too.
  pages.push_back(1234);
  for (int32_t codePage : pages) {
    SCOPED_TRACE(codePage);
    int32_t result = 0;
    const std::u16string text = decodeBufferText(codePage, bytes, &result);
    EXPECT_EQ(text, decodeAll(codePage, bytes).text);
  }
}

TEST(CodePages, DecodeBufferRefusals) {
  const Bytes bytes = {0x41, 0x42, 0x43};
  // A null input is refused when the length says there are bytes. With length 0 it is simply empty
  // text, and the answer 1 is its terminator.
  EXPECT_EQ(lm::decodeBuffer(1251, nullptr, 3), -1);
  EXPECT_EQ(lm::decodeBuffer(1251, nullptr, 0), 1);
  // An output too small keeps what fitted, terminated.
  for (int32_t codePage : {1251, 65001, 932}) {
    // Three letters and a terminator need four units. With three, A and B fit and the last place
    // goes to the 0, while the return value is still -1.
    char16_t out[3] = {u'#', u'#', u'#'};
    EXPECT_EQ(lm::decodeBuffer(codePage, bytes.data(), bytes.size(), out, 3), -1);
    EXPECT_EQ(std::u16string(out, 3), (std::u16string{u'A', u'B', 0}));
    EXPECT_EQ(lm::decodeBuffer(codePage, bytes.data(), bytes.size(), out, 0), -1);
  }
}

TEST(CodePages, DecodeUtf8AndAnsi) {
  const Bytes bom = {0xEF, 0xBB, 0xBF, 0xD0, 0x9F, 0x00, 0x41};
  std::u16string out = u"x";
  // Of the seven bytes the mark takes three and is skipped. The other four give three units, one
  // of them a real 0, and the terminator makes 4. The text is appended, so the x already in the
  // string stays.
  EXPECT_EQ(lm::decodeUtf8(bom.data(), bom.size(), &out), 4);
  EXPECT_EQ(out, (std::u16string{u'x', u'П', 0, u'A'}));
  // Without a string: the buffer count, the mark not skipped.
  EXPECT_EQ(lm::decodeUtf8(bom.data(), bom.size(), nullptr), 5);

  out.clear();
  EXPECT_EQ(lm::decodeAnsiOrUtf8(bom.data(), bom.size(), out), 3u);
  EXPECT_EQ(out, (std::u16string{u'П', 0, u'A'}));
  const Bytes ansi = {0x80, 0x41, 0x00, 0xE9};
  out.assign(1, u'>');
  // This count has no terminator: 5 is the > already in the string plus four new units. Without a
  // mark the bytes are read as in 1252, where 0x80 is the euro sign.
  EXPECT_EQ(lm::decodeAnsiOrUtf8(ansi.data(), ansi.size(), out), 5u);
  EXPECT_EQ(out, (std::u16string{u'>', 0x20AC, u'A', 0, u'é'}));
  // Exactly three bytes of a mark are not enough to switch.
  const Bytes shortBom = {0xEF, 0xBB, 0xBF};
  out.clear();
  lm::decodeAnsiOrUtf8(shortBom.data(), shortBom.size(), out);
  // The three mark bytes come out as 1252 characters. decodeBuffer with -1 differs here, as it
  // accepts a mark that has nothing after it.
  EXPECT_EQ(out, u"ï»¿");
}

// ---------------------------------------------------------------------------
// Text helpers

TEST(CodePages, UrlDecode) {
  // Escapes are turned into bytes and the bytes read as UTF-8, so %E2%82%AC becomes the one
  // character U+20AC. An incomplete escape, a bad hex digit or a character outside ASCII fails the
  // whole text and gives an empty result.
  struct Case {
    std::u16string text;
    std::u16string decoded;
    bool failed;
  };
  const Case cases[] = {
      {u"a%20b%E2%82%AC", u"a b\u20AC", false},
      {u"OEBPS/ch%C3%A9p.xhtml", u"OEBPS/chép.xhtml", false},
      {u"%41%6a", u"Aj", false},
      {u"plain", u"plain", false},
      {u"", u"", false},
      {u"end%", u"", true},
      {u"end%4", u"", true},
      {u"bad%4G", u"", true},
      {u"caf\u00E9", u"", true},
      {u"a%00b", u"a", false},  // a decoded 0 ends the name
  };
  for (const Case& c : cases) {
    // Starts the flag at the opposite of the expected value, so the test also fails if urlDecode
    // leaves it unset.
    bool failed = !c.failed;
    EXPECT_EQ(lm::urlDecode(c.text, failed), c.decoded);
    EXPECT_EQ(failed, c.failed);
  }
}

TEST(CodePages, Utf8Encode) {
  // The five units take 1, 2, 3, 3 and 3 bytes, 12 in total. The last two form a surrogate pair,
  // yet each half is written as its own three-byte sequence.
  const std::u16string text = {u'A', 0x07FF, 0x0800, 0xD83D, 0xDE00};
  const std::string expected = "A\xDF\xBF\xE0\xA0\x80\xED\xA0\xBD\xED\xB8\x80";
  EXPECT_EQ(lm::utf8Encode(text), static_cast<int32_t>(expected.size()));
  // Room for the 12 bytes and a terminator. The returned count leaves the terminator out, but the
  // buffer must still have space for it.
  std::vector<char> buffer(expected.size() + 1, '#');
  EXPECT_EQ(lm::utf8Encode(text, buffer.data(), buffer.size()), 12);
  EXPECT_EQ(std::string(buffer.data()), expected);
  // One byte short of the terminator: nothing written.
  std::vector<char> small(expected.size(), '#');
  EXPECT_EQ(lm::utf8Encode(text, small.data(), small.size()), -1);
  EXPECT_EQ(small[0], '#');
  // The old content is replaced, unlike decodeUtf8, which appends to its string.
  std::string out = "old";
  EXPECT_EQ(lm::utf8EncodeString(text, out), 12);
  EXPECT_EQ(out, expected);
}

TEST(CodePages, PathsSortKeysAndHexDigits) {
  std::u16string out;
  // The return value is the length of the input, not of the result: 17 here, although the leading
  // backslash makes the output 18 units long. Likewise an empty path returns 0 and leaves a single
  // backslash.
  EXPECT_EQ(lm::toBackslashPath(u"word/document.xml", out), 17);
  EXPECT_EQ(out, u"\\word\\document.xml");
  EXPECT_EQ(lm::toBackslashPath(u"/a/b", out), 4);
  EXPECT_EQ(out, u"\\a\\b");
  EXPECT_EQ(lm::toBackslashPath(u"\\a", out), 2);
  EXPECT_EQ(out, u"\\a");
  EXPECT_EQ(lm::toBackslashPath(u"", out), 0);
  EXPECT_EQ(out, u"\\");

  // Each run of digits is padded with zeros to the given width, so 2 and 10 become 002 and 010. A
  // run already longer than the width, such as the seven digits of 1234567 with width 6, is kept
  // whole.
  EXPECT_EQ(lm::naturalSortKey(u"v2.10", 3), u"v002.010");
  EXPECT_EQ(lm::naturalSortKey(u"page7", 6), u"page000007");
  EXPECT_EQ(lm::naturalSortKey(u"page10", 6), u"page000010");
  EXPECT_EQ(lm::naturalSortKey(u"1234567x", 6), u"1234567x");
  EXPECT_EQ(lm::naturalSortKey(u"cover", 6), u"cover");
  EXPECT_EQ(lm::naturalSortKey(u"", 6), u"");
  // The purpose of the padding: compared as plain text, page7 would sort after page10.
  EXPECT_LT(lm::naturalSortKey(u"page7", 6), lm::naturalSortKey(u"page10", 6));

  for (char16_t c = 0; c < 0x100; ++c) {
    int expected = -1;
    if (c >= u'0' && c <= u'9') expected = c - u'0';
    if (c >= u'a' && c <= u'f') expected = c - u'a' + 10;
    if (c >= u'A' && c <= u'F') expected = c - u'A' + 10;
    EXPECT_EQ(lm::hexDigitValue(c), expected);
  }
  EXPECT_EQ(lm::hexDigitValue(0xFF10), -1);  // full-width digit
}

// ---------------------------------------------------------------------------
// Decoding through a double-byte table

TEST(CodePages, DecodeCharWithTableAgreesWithDecodeChar) {
  // One buffer serves the four pages in turn, so it has to be refilled for each page before
  // decodeCharWithTable uses it.
  std::vector<uint32_t> table(lm::kDoubleByteTableSize);
  std::mt19937 random(11);
  for (const DoubleBytePage& page : kDoubleBytePages) {
    SCOPED_TRACE(page.codePage);
    lm::fillDoubleByteTable(page.codePage, table.data());
    EXPECT_EQ(table[0x41], 0x41u);
    if (page.codePage == 932) {
      // The index has the trail in the high byte and the lead in the low byte, so 0x82 0xA0 is
      // entry 0xA082. The low 16 bits of the entry are the character, U+3042, and bit 16 is set,
      // which the entry for the single byte 0x41 lacks.
      EXPECT_EQ(table[0xA0 << 8 | 0x82], 0x13042u);
    }
    for (int round = 0; round < 64; ++round) {
      Bytes bytes(1 + random() % 64);
      // About two bytes in three get their top bit set, so leads and two-byte characters turn up
      // often. Lengths run from 1 to 64, which also lets some rounds end on a lone lead.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 3 ? 0x80 | random() : random());
      size_t plain = 0;
      size_t viaTable = 0;
      while (plain < bytes.size()) {
        const char16_t expected = lm::decodeChar(page.codePage, bytes.data(), bytes.size(), plain);
        EXPECT_EQ(lm::decodeCharWithTable(page.codePage, bytes.data(), bytes.size(), viaTable,
                                          table.data()),
                  expected);
        // Both decoders must stay at the same position. Once they differ, later characters would
        // be compared from different starts, so the test stops at the first mismatch.
        ASSERT_EQ(viaTable, plain);
      }
    }
  }
  // Other pages and a missing table go through decodeChar.
  const Bytes bytes = {0xD0, 0x9F};
  size_t position = 0;
  // The buffer still holds the table of the last page in the loop, yet the answer must be the
  // UTF-8 one: the page number decides whether the table is used.
  EXPECT_EQ(lm::decodeCharWithTable(65001, bytes.data(), bytes.size(), position, table.data()), u'П');
  position = 0;
  EXPECT_EQ(lm::decodeCharWithTable(932, bytes.data(), bytes.size(), position, nullptr),
            decodeOne(932, bytes));
}

}  // namespace
