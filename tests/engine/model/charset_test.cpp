/*
 * Checks the ways a code page is found for a text: from a charset name, from the answer of a
 * statistical detector, and from a test of whether a sample reads as UTF-8. The name tests go
 * through a shared map of names, which can be cleared and built again. The detection tests encode
 * known UTF-8 texts with iconv, let the engine guess the page and decode the bytes with that
 * guess, so that a wrong page shows as a wrong text too. In the results, -1 stands for no usable
 * page.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <span>
#include <string>
#include <vector>

#include "model/LmCharsetDetect.h"
#include "model/LmCharsetNames.h"
#include "model/LmCodePages.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The search looks for known names inside the text. A digit right after a name rules it out, so
// "iso-8859-13" is not taken for "iso-8859-1", but a letter does not: "koi8-ru" still gives the
// page of "koi8-r".
TEST(CharsetNames, NamesAlone) {
  struct Case {
    const char16_t* text;
    int32_t codePage;
  };
  const Case cases[] = {
      {u"windows-1251", 1251},
      {u"UTF-8", 65001},
      {u"Shift_JIS", 932},
      {u"GB2312", 936},
      {u"EUC-KR", -1},
      {u"ks_c_5601-1987", 949},
      {u"Big5", 950},
      {u"KOI8-R", 20866},
      {u"iso-8859-1", 28591},
      // A name followed by a digit is another name, and the longest name wins.
      {u"iso-8859-15", 28605},
      {u"ISO-8859-11", 874},
      {u"koi8-u", 21866},
      {u"x-mac-cyrillic", 10007},
      {u"iso-8859-13", -1},
      {u"iso-8859-16", -1},
      {u"latin10", -1},
      {u"koi8-ru", 20866},
      // Names stand anywhere in the text.
      {u"  \"utf-8\" ", 65001},
      {u"cswindows31latin5", 1254},
      {u"IBM866", -1},
      {u"logicaU16(", -1},  // capitals never match the lower-cased text
      {u"", -1},
      {u"unknown", -1},
  };
  for (const Case& c : cases) {
    // A failure prints the length of the text in units, which helps to find the case in the table.
    EXPECT_EQ(lm::charsetToCodePage(c.text, false), c.codePage)
        << std::u16string_view(c.text).size();
  }
}

// With the second argument true, only what follows the word charset counts: the leading "utf-8"
// loses to "koi8-r", and without that word there is no answer. The name must begin within 11 units
// of the start of the word: 7 letters, blank, equals sign, blank and quote make 11, and one more
// blank is too many.
TEST(CharsetNames, NamesAfterCharset) {
  struct Case {
    const char16_t* text;
    int32_t codePage;
  };
  const Case cases[] = {
      {u"text/html; charset=koi8-r", 20866},
      {u"text/html; CHARSET=Windows-1251", 1251},
      {u"charset = \"big5", 950},   // 11 units after the start of charset
      {u"charset =  \"big5", -1},   // 12
      {u"charset=x-mac-cyrillic", 10007},
      {u"charset=iso-8859-15", 28605},
      {u"text/html; charset=", -1},
      {u"text/html utf-8", -1},     // no charset at all
      {u"utf-8; charset=koi8-r", 20866},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lm::charsetToCodePage(c.text, true), c.codePage)
        << std::u16string_view(c.text).size();
  }
}

TEST(CharsetNames, EveryNameReachesItsOwnPage) {
  const auto& names = lm::charsetNames();
  EXPECT_EQ(names.size(), 131u);
  // Every name given alone must lead to its own page. This fails if a new name contains a shorter
  // one that wins over it, or if its page is not supported.
  for (const auto& [name, codePage] : names) {
    EXPECT_NE(lm::supportedCodePage(codePage), -1);
    // Names with capitals never match as themselves.
    if (name.find_first_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::u16string::npos) continue;
    EXPECT_EQ(lm::charsetToCodePage(name, false), codePage) << std::string(name.begin(), name.end());
    // The prefix puts the name 8 units after the start of charset, inside the limit of 11.
    EXPECT_EQ(lm::charsetToCodePage(u"charset=" + name, true), codePage);
  }
}

TEST(CharsetNames, ByteTextsAreRead1252) {
  EXPECT_EQ(lm::charsetToCodePage("WINDOWS-1252", false), 1252);
  EXPECT_EQ(lm::charsetToCodePage("text/xml; charset=\"utf-8\"", true), 65001);
  EXPECT_EQ(lm::charsetToCodePage("\xC9\xE9 none", false), -1);
  // The cast selects the overload for bytes, which a bare nullptr would not do; a null text is
  // answered with -1.
  EXPECT_EQ(lm::charsetToCodePage(static_cast<const char*>(nullptr), false), -1);
}

// Building twice in a row must not add or lose names, and lookups have to work after the map was
// emptied.
TEST(CharsetNames, ClearedAndBuiltAgain) {
  lm::clearCharsetMap();
  lm::buildCharsetMap();
  lm::buildCharsetMap();
  EXPECT_EQ(lm::charsetNames().size(), 131u);
  EXPECT_EQ(lm::charsetToCodePage(u"gbk", false), 936);
}

// ---------------------------------------------------------------------------
// Detection

Bytes encode(const char* charset, const std::string& utf8) {
  // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in a
  // function that returns bytes.
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  // iconv takes a pointer to writable characters, hence the copy of the constant text.
  std::vector<char> in(utf8.begin(), utf8.end());
  std::vector<char> out(utf8.size() * 4 + 16);
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<size_t>(-1)) << charset;
  // iconv has moved outPtr past the last byte it wrote, so this range is the encoded text without
  // the unused rest of the buffer.
  return Bytes(out.data(), outPtr);
}

std::string repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

const std::string kRussian =
    "Весь вечер он был в каком-то странном, возбуждённом состоянии. Он говорил с жаром о "
    "том, что в России всё делается не так, как следует, что люди живут не по правде, и что "
    "пора бы всем понять, что жизнь дана человеку для счастья. Княжна слушала его молча, "
    "опустив глаза, и только изредка поднимала их на брата. ";
const std::string kWestern =
    "Die Würde des Menschen ist unantastbar. Sie zu achten und zu schützen ist Verpflichtung "
    "aller staatlichen Gewalt. Le cœur a ses raisons que la raison ne connaît point. Où est "
    "la bibliothèque? Élève, garçon, déjà vu, naïve façade. El niño comió una manzana. ";
const std::string kJapanese =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした"
    "所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。";
const std::string kSimplified =
    "从前有一座山，山里有一座庙，庙里有一个老和尚在给小和尚讲故事。他说，很久很久以前，在一个"
    "遥远的国家里，住着一位美丽的公主。她每天都在花园里散步，和小鸟说话，和花朵唱歌。";
const std::string kTraditional =
    "從前有一座山，山裡有一座廟，廟裡有一個老和尚在給小和尚講故事。他說，很久很久以前，在一個"
    "遙遠的國家裡，住著一位美麗的公主。她每天都在花園裡散步，和小鳥說話，和花朵唱歌。";
const std::string kKorean =
    "대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 "
    "나온다. 모든 국민은 인간으로서의 존엄과 가치를 가지며, 행복을 추구할 권리를 가진다. ";
const std::string kThai =
    "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำแน่นอนหรือวรรณยุกต์เช่นเดียวกับภาษาจีน "
    "และออกเสียงแยกคำต่อคำ ";

// Each text is tried once and eight times over, so detection has to work on a short sample as well
// as on a longer one.
TEST(CharsetDetect, RealTextInItsPages) {
  struct Case {
    const std::string* text;
    const char* charset;
    int32_t codePage;
  };
  const Case cases[] = {
      {&kRussian, "CP1251", 1251},       {&kRussian, "KOI8-R", 20866},
      {&kRussian, "IBM866", 866},        {&kRussian, "ISO-8859-5", 28595},
      {&kRussian, "MAC-CYRILLIC", 10007}, {&kRussian, "UTF-8", 65001},
      {&kWestern, "CP1252", 1252},       {&kJapanese, "CP932", 932},
      {&kSimplified, "CP936", 936},      {&kTraditional, "CP950", 950},
      {&kKorean, "CP949", 949},          {&kThai, "CP874", 874},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    for (size_t times : {1, 8}) {
      const Bytes sample = encode(c.charset, repeated(*c.text, times));
      EXPECT_EQ(lm::detectCharsetCodePage(sample.data(), sample.size()), c.codePage);
      // What was detected decodes back to the text.
      const int32_t size = lm::decodeBuffer(c.codePage, sample.data(), sample.size());
      // The first decodeBuffer call, without an output buffer, only returns the size. It is
      // checked before the vector is made, since a negative value would turn into a huge size_t.
      ASSERT_GT(size, 0);
      std::vector<char16_t> decoded(static_cast<size_t>(size));
      lm::decodeBuffer(c.codePage, sample.data(), sample.size(), decoded.data(), decoded.size());
      std::string back;
      // The size includes one unit beyond the text, which is left out of the comparison.
      lm::utf8EncodeString(std::u16string_view(decoded.data(), decoded.size() - 1), back);
      EXPECT_EQ(back, repeated(*c.text, times));
    }
  }
}

TEST(CharsetDetect, Utf16TakesItsOrderFromTheMark) {
  // The three bytes are U+FEFF in UTF-8. iconv writes no mark of its own for an encoding named
  // with its byte order, so the mark has to be part of the text; it becomes FF FE or FE FF.
  const Bytes little = encode("UTF-16LE", "\xEF\xBB\xBF" + kRussian);
  const Bytes big = encode("UTF-16BE", "\xEF\xBB\xBF" + kRussian);
  EXPECT_EQ(lm::detectCharsetCodePage(little.data(), little.size()), 1200);
  EXPECT_EQ(lm::detectCharsetCodePage(big.data(), big.size()), 1201);
  // The bare name "UTF-16" says nothing about the byte order, so the sample must show it. 41 00
  // has no mark, and the answer is -1 even though the bytes look like a little-endian "A".
  const Bytes noMark = {0x41, 0x00};
  EXPECT_EQ(lm::detectorNameToCodePage("UTF-16", noMark.data(), noMark.size()), -1);
}

// Detector answers have a mapping of their own: EUC-KR gives 949 here, while the same name given
// to charsetToCodePage gives -1. The names in this table are resolved without a sample, so a null
// one is passed.
TEST(CharsetDetect, DetectorNames) {
  struct Case {
    const char* name;
    int32_t codePage;
  };
  // Every answer of the installed detector for a page the engine supports,
  // and a few for pages it does not.
  const Case cases[] = {
      {"ASCII", 20127},        {"BIG5", 950},           {"EUC-KR", 949},
      {"UHC", 949},            {"GB18030", 936},        {"SHIFT_JIS", 932},
      {"IBM855", 855},         {"IBM866", 866},         {"KOI8-R", 20866},
      {"MAC-CYRILLIC", 10007}, {"TIS-620", 874},        {"ISO-8859-1", 28591},
      {"ISO-8859-2", 28592},   {"ISO-8859-5", 28595},   {"ISO-8859-11", 874},
      {"ISO-8859-15", 28605},  {"UTF-8", 65001},        {"WINDOWS-1250", 1250},
      {"WINDOWS-1251", 1251},  {"WINDOWS-1252", 1252},  {"WINDOWS-1253", 1253},
      {"WINDOWS-1255", 1255},  {"WINDOWS-1256", 1256},  {"WINDOWS-1257", 1257},
      {"WINDOWS-1258", 1258},  {"UTF-16LE", 1200},      {"UTF-16BE", 1201},
      {"ISO-8859-13", -1},     {"ISO-8859-10", -1},     {"ISO-8859-16", -1},
      {"ISO-8859-7", -1},      {"EUC-JP", -1},          {"EUC-TW", -1},
      {"HZ-GB-2312", -1},      {"ISO-2022-JP", -1},     {"IBM852", -1},
      {"MAC-CENTRALEUROPE", -1}, {"VISCII", -1},        {"UTF-32", -1},
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lm::detectorNameToCodePage(c.name, nullptr, 0), c.codePage) << c.name;
  }
}

// A null sample with a length and a real sample of length zero both give -1.
TEST(CharsetDetect, EmptySample) {
  EXPECT_EQ(lm::detectCharsetCodePage(nullptr, 10), -1);
  const Bytes one = {0};
  EXPECT_EQ(lm::detectCharsetCodePage(one.data(), 0), -1);
}

// A sample counts as UTF-8 if it holds at least one character beyond ASCII and nothing malformed.
// As it may be cut out of a larger text, continuation bytes at its very start and an unfinished
// character at its very end are accepted; the same bytes in the middle are not.
TEST(CharsetDetect, Utf8Sample) {
  struct Case {
    Bytes bytes;
    bool utf8;
  };
  const Case cases[] = {
      {{0x41, 0xD0, 0x9F, 0x42}, true},
      {{0x41, 0x42}, false},                    // ASCII only
      {{0x9F, 0xBF, 0x41, 0xC3, 0xA9}, true},   // starts inside a character
      {{0x41, 0xE2, 0x82}, true},               // cut off by the end
      {{0xC3, 0x41}, false},                    // lead without its continuation
      {{0x41, 0x80}, false},                    // stray continuation
      {{0xFE, 0x41}, false},
      {{0xF0, 0x9F, 0x98, 0x80}, true},
      {{0xC0, 0xE0, 0xEE}, false},              // 1251 text
      {{}, false},
  };
  // The same around long runs of ASCII, which are taken eight bytes at once.
  const Bytes ascii(21, 0x61);
  auto around = [&](Bytes middle) {
    Bytes bytes = ascii;
    bytes.insert(bytes.end(), middle.begin(), middle.end());
    bytes.insert(bytes.end(), ascii.begin(), ascii.end());
    return bytes;
  };
  const Case longer[] = {
      {around({0xD0, 0x9F}), true},
      {around({}), false},
      {around({0xC3}), false},  // a lead followed by ASCII
      {around({0x80}), false},  // a stray continuation
      {around({0xF0, 0x9F, 0x98, 0x80}), true},
  };
  // The tables differ in length and thus in type; spans let one loop run over both.
  for (const auto& table : {std::span<const Case>(cases), std::span<const Case>(longer)}) {
    for (const Case& c : table) {
      EXPECT_EQ(lm::isUtf8Sample(c.bytes.data(), c.bytes.size()), c.utf8)
          << testing::PrintToString(c.bytes);
      // Read in two pieces, cut anywhere, a sample reads the same.
      for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
        // The check has to carry its state from one add to the next. Cut between D0 and 9F, the
        // first piece ends inside a character and the second must finish it; cut after the first
        // 9F of the third case, the BF that follows still counts as the start of the sample. Cuts
        // at 0 and at the full size add an empty piece.
        lm::Utf8SampleCheck check;
        check.add(c.bytes.data(), cut);
        check.add(c.bytes.data() + cut, c.bytes.size() - cut);
        EXPECT_EQ(check.isUtf8(), c.utf8) << testing::PrintToString(c.bytes) << " cut at " << cut;
      }
    }
  }
}

}  // namespace
