// The RTF parser appends printable ASCII a run at a time; for any document,
// in any code page, it must build the model the character path builds: the
// same paragraphs, texts, positions, styles and source offsets.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/model/memory_files.h"
#include "formats/LmFormatRTF.h"
#include "markup_support.h"
#include "support/fixtures.h"

namespace {

struct Parsed {
  Parsed(const std::string& bytes, bool runs) : files(bytes) {
    book.plainRuns = runs;
    LmOpenParams params{};
    params.requestedCodePage = -1;
    params.defaultCodePage = 1252;
    book.openFormat(&params, &files, &settings);
    book.finishParse();
  }
  lmtest::MemoryFiles files;
  lm::LmStyleSettings settings;
  lm::LmFormatRTF book;
};

void expectSameModel(const std::string& name, const std::string& bytes) {
  SCOPED_TRACE(name);
  const Parsed runs(bytes, true), characters(bytes, false);
  lmtest::expectSameParagraphs(runs.book, characters.book, [](int32_t offset) { return offset; });
  EXPECT_EQ(runs.book.modelBytes, characters.book.modelBytes);
  EXPECT_EQ(runs.book.sourceOffset, characters.book.sourceOffset);
  EXPECT_EQ(runs.book.getSymbolCount(), characters.book.getSymbolCount());
}

// A document of random pieces that takes every turn of a run: words and
// blanks of every length, groups and control words between letters, hex
// and Unicode escapes with their fallbacks, raw bytes of the code page,
// destinations that never show, fields, pictures, binary data, line ends
// in the source and paragraphs past the split length.
std::string randomDocument(uint32_t seed, int32_t codePage) {
  static const char* const kPieces[] = {
      "word",      "Levin ",          " ",          "   ",        "a",
      "\\par ",    "\\par\r\n",       "\\line ",    "\r\n",       "\t",
      "{\\b bold}", "{\\i x }",       "\\b0 ",      "\\'e9",      "\\'82\\'a0",
      "\\u1072?",  "\\uc0\\u1073 ",   "\\uc2\\u12354\\'82\\'a0", "\\~", "\\_",
      "\\\\",      "\\{",             "\\}",        "{\\*\\bkmkstart mark}", "\\tab ",
      "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}",
      "{\\pict\\pngblip 89504e470d0a1a0a}", "{\\header hidden}", "{\\footnote note}",
      "\\bin3 a{}",  "\\f1 ",          "\\f0 ",      "\xe9\xe8",   "\x82\xa0",
      "\x7f",      "~!@#$%^&*()_+|",  "}",          "{",          "\\qc ",
      "\\pard ",   "\\ldblquote ",    "\\emdash ",  "-",          ";",
  };
  std::mt19937 random(seed);
  std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage) +
                    "{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Cyr;}}";
  const int pieces = 200 + static_cast<int>(random() % 2000);
  out += lmtest::randomPieces(random, kPieces, pieces, 500);
  return out + "}";
}

TEST(RtfRuns, RandomDocumentsBuildTheModelOfTheCharacterPath) {
  for (int32_t page : {1252, 1251, 932, 65001}) {
    for (uint32_t seed = 1; seed <= 40; ++seed)
      expectSameModel("page " + std::to_string(page) + " seed " + std::to_string(seed),
                      randomDocument(seed, page));
  }
}

TEST(RtfRuns, FixturesBuildTheModelOfTheCharacterPath) {
  for (const char* name : {"rtf_cp1251.rtf", "rtf_cp932.rtf", "rtf_pandoc.rtf", "rtf_writer.rtf"}) {
    std::ifstream in(lmtest::fixturePath(std::string("formats/") + name), std::ios::binary);
    ASSERT_TRUE(in) << name;
    expectSameModel(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST(RtfRuns, ACutModelIsCutAlike) {
  // Runs stop short of the model's limit; the character path takes the rest.
  std::string text = "{\\rtf1\\ansi ";
  for (int i = 0; i < 20000; ++i) text += "words of text ";
  text += "}";
  for (int64_t limit : {int64_t{20000}, int64_t{120000}, int64_t{400000}}) {
    SCOPED_TRACE(limit);
    lmtest::MemoryFiles a(text), b(text);
    lm::LmStyleSettings settings;
    lm::LmFormatRTF runs, characters;
    runs.maxModelBytes = characters.maxModelBytes = limit;
    characters.plainRuns = false;
    LmOpenParams params{};
    params.requestedCodePage = -1;
    params.defaultCodePage = 1252;
    runs.openFormat(&params, &a, &settings);
    characters.openFormat(&params, &b, &settings);
    runs.finishParse();
    characters.finishParse();
    EXPECT_EQ(runs.modelCut, 1);
    lmtest::expectSameParagraphs(runs, characters, [](int32_t offset) { return offset; });
  }
}

}  // namespace
