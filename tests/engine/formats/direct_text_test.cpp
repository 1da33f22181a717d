// The tokenizer appends runs of book text and hashes names without the state
// machine and addSymbol; for any markup, in any byte-wide code page, both
// ways must build the same model: the same paragraphs, texts, source offsets,
// positions and names.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/model/memory_files.h"
#include "formats/LmAXML.h"
#include "markup_support.h"
#include "model/LmCodePages.h"

namespace {

using lmtest::MemoryFiles;

struct Source {
  const char* name;
  std::string bytes;
  int32_t codePage = lm::kCodePageUtf8;
  uint8_t preformatted = 0;         // the source's own line feeds and tabs kept
  uint64_t charBits = 0;            // e.g. a preformatted style
  int64_t maxModelBytes = lm::LmFormat::kMaxModelBytes;
};

// A tokenizer whose only element is <p>, with runs of text and names on or
// off, that notes every name it completes.
class Tokenizer : public lm::LmAXML {
 public:
  Tokenizer(const Source& source, bool direct) : layer_(source.bytes) {
    directText = direct;
    maxModelBytes = source.maxModelBytes;
    openFormat(nullptr, &layer_, &settings_);
    store.openSinglePartition();
    styleStack.charStyle() |= source.charBits;
    setCodePageNoTable(source.codePage);
    preformatted = source.preformatted;
    parseRange(0, -1);
  }

  bool handleTag(lm::LmXMLTag& t) override {
    if (t.nameHash == lm::hashTagName(u"p")) newParagraph();
    names.push_back(t.nameHash);
    for (int32_t i = 0; i < t.attributeCount(); ++i) names.push_back(t.attribute(i).nameHash);
    return false;
  }

  // The hashes of every element and attribute name, in order.
  std::vector<uint32_t> names;

 private:
  MemoryFiles layer_;
  lm::LmStyleSettings settings_;
};

void expectSameModel(const Source& source) {
  SCOPED_TRACE(source.name);
  const Tokenizer direct(source, true), general(source, false);
  lmtest::expectSameParagraphs(direct, general, [](int32_t offset) { return offset; });
  EXPECT_EQ(direct.modelBytes, general.modelBytes);
  EXPECT_EQ(direct.sourceOffset, general.sourceOffset);
  EXPECT_EQ(direct.runStart, general.runStart);
  EXPECT_EQ(direct.names, general.names);
}

// UTF-8 text of many paragraphs that takes every turn of a run: words of
// ASCII and Cyrillic, typographic quotes and dashes, a character beyond
// U+FFFF, soft hyphens, no-break spaces, blanks of every kind and length,
// references, tags, controls, and now and then a paragraph past the split
// length.
std::string mixedBook(uint32_t seed, size_t size) {
  static const char* const kPieces[] = {
      "word",  "Levin",      "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "\xE2\x80\x94", "\xE2\x80\x9C",
      "\xE2\x80\x9D", "\xF0\x9F\x98\x80", "hy\xC2\xAD" "phen", "\xC2\xA0", " ",
      "  ",    "\n",         "\t",  "\r\n", ",", ".",  "&amp;", "<i>", "</i>", "\x01",
      "\xEE\x90\x81", "<p>", "\xC2\xA0 ", " \xC2\xA0", "x\x7Fy"};
  std::mt19937 random(seed);
  std::string out = "<p>";
  while (out.size() < size) {
    if (random() % 400 == 0) out += std::string(16390 + random() % 20, 'x');
    out += kPieces[random() % std::size(kPieces)];
  }
  return out;
}

// Filler up to offset `at`, then a short paragraph ending in `tail`, so that
// the tail starts at that offset.
std::string bytesAt(int32_t at, const std::string& tail) {
  return std::string(static_cast<size_t>(at - 13), 'a') + "<p>" + std::string(10, 'a') + tail;
}

TEST(DirectText, BuildsTheModelTheGeneralPathBuilds) {
  const Source sources[] = {
      {"ascii", "<p>Plain  text,\tfolded\n blanks\r\n and lines. </p><p> lead</p>x\x7Fy a&amp;b<i>c</i>"},
      {"utf-8", "<p>\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D "
                "\xF0\x9F\x98\x80 \xE4\xB9\xA6 end"},
      {"cut short at the end", "<p>abc \xE2\x82"},
      {"invalid utf-8", "<p>a\x80" "b \xC0\xBC" "p>c\xFF\xFE d \xF8\x80\x80\x80\x80x \xBF\xBF z\xC3"},
      {"windows-1251", "<p>\xC0\xED\xED\xE0 \x97 \xAB\xF2\xE5\xEA\xF1\xF2\xBB\xA0\xAD\x98!",
       lm::kCodePage1251},
      {"windows-1252", "<p>caf\xE9 \x93quoted\x94 \x81\x8D text", lm::kCodePage1252},
      {"shift-jis", "<p>\x82\xA0\x82\xA2 \xB1\xB2 text \x81<p>b", lm::kCodePage932},
      {"soft hyphens", "<p>so\xC2\xAD" "ft hy\xC2\xAD\xC2\xAD" "phens \xC2\xAD"},
      {"no-break spaces", "<p>\xC2\xA0\xC2\xA0<p>a\xC2\xA0 b \xC2\xA0<p>\xC2\xA0 \xC2\xA0</p>c"},
      {"in-band codes", "<p>a\xEE\x90\x81" "b\xEE\x9F\xBF" "c\xEE\xB0\x80" "d\xEF\xBF\xBD"},
      {"names", "<p>a<P>b<pp>c<p-x>d<p_y>e<P2>f<p:q>g<a:p>h</p >i<p class=\"x\" p-q_r2='y'>j"
                "<p\xC3\xA9>k<\xC3\xA9p>l<p/>m<p attr>n"},
      {"byte-order mark inside", "\xEF\xBB\xBF<p>a\xEF\xBB\xBF" "b"},
      {"preformatted source", "<p>a\tb\nc  d\r\ne \xE2\x80\x94\tf", lm::kCodePageUtf8, 1},
      {"preformatted style", "<p>a  b\tc\nd \xC2\xA0 e \xE2\x80\x94 f", lm::kCodePageUtf8, 0,
       lm::kCharPreformatted},
      {"split in ascii", "<p>" + std::string(20000, 'x') + " tail " + std::string(16383, 'y') +
                             "   z"},
      {"split beyond ascii", "<p>" + std::string(16382, 'x') + "\xD0\x96\xD0\x96\xE2\x80\x94" +
                                 "\xC2\xA0" + std::string(16383, 'y') + "\xC2\xA0\xC2\xA0z"},
      {"mixed", mixedBook(1, 300000)},
      {"mixed, windows-1251", mixedBook(2, 100000), lm::kCodePage1251},
  };
  for (const Source& source : sources) expectSameModel(source);
}

TEST(DirectText, BlanksAtEveryAlignment) {
  // Runs go sixteen or eight bytes at a time where they can: blanks, line
  // feeds and tabs that fold and characters that stop a block, at every
  // place in such a block and across two.
  const std::string text =
      "abcdefg  hijklmn   opq r  s t\t\n u \xC2\xA0 v w        x "
      "a long plain stretch of words, then &amp; and some more words<i>i</i> y"
      "\nlines of a wrapped\nparagraph, a\ttab, ends\n \nand blanks\n";
  const struct {
    const char* name;
    uint8_t preformatted;
    uint64_t charBits;
  } styles[] = {{"plain", 0, 0}, {"preformatted source", 1, 0},
                {"preformatted style", 0, lm::kCharPreformatted}};
  for (int shift = 0; shift < 16; ++shift) {
    for (const auto& style : styles) {
      const std::string name = std::to_string(shift) + " " + style.name;
      expectSameModel({name.c_str(), "<p>" + std::string(static_cast<size_t>(shift), 'a') + text,
                       lm::kCodePageUtf8, style.preformatted, style.charBits});
    }
  }
}

TEST(DirectText, CharactersAcrossTheChunkEnd) {
  // A character whose first byte lies before the end of the first chunk
  // (0x8000) and whose last bytes are in the look-ahead; and one cut short
  // there by the end of the stream.
  const struct {
    int32_t at;
    const char* bytes;
  } cases[] = {
      {0x7FFF, "\xD0\x96"},         {0x7FFE, "\xE2\x82\xAC"},     {0x7FFF, "\xE2\x82\xAC"},
      {0x7FFD, "\xF0\x9F\x98\x80"}, {0x7FFF, "\xF0\x9F\x98\x80"}, {0x7FFF, "\xC2\xA0"},
      {0x7FFF, "\xC2\xAD"},         {0x7FFE, "\xEE\x90\x81"},     {0x7FFF, "\xE2\x82"},
  };
  for (const auto& c : cases) {
    for (const char* after : {"b", " b", "<p>b", ""}) {
      const std::string name = std::to_string(c.at) + " " + lmtest::visible(lm::fromAscii(after));
      Source source{name.c_str(), bytesAt(c.at, std::string(c.bytes) + after)};
      expectSameModel(source);
    }
  }
}

TEST(DirectText, ABookCutByTheModelLimitIsCutAtTheSamePlace) {
  // Limits the book passes early, in the middle and near its end; runs go
  // the general way while near the limit.
  for (int64_t limit : {int64_t{40000}, int64_t{700000}, int64_t{1500000}}) {
    const std::string name = "limit " + std::to_string(limit);
    Source source{name.c_str(), mixedBook(3, 1000000)};
    source.maxModelBytes = limit;
    expectSameModel(source);
    EXPECT_TRUE(Tokenizer(source, true).modelCut) << limit;
  }
}

}  // namespace
